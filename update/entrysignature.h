#pragma once

#include <QByteArray>
#include <QString>

// The signature of a published update. A build with a signing key trusts nothing the version
// reply says about a newer build unless the entry's "signature" verifies over its statement: the
// fields that decide what is downloaded, where it lands and whether it counts as newer. The
// statement's bytes (UTF-8, every line ended by one LF, nothing after the last):
//
//     Kestrum update statement 1
//     arch=<the build's architecture tag, the entry's key under "latest">
//     version=<version as a decimal integer>
//     tag=<tag>
//     file=<file, exactly as the reply gives it; empty when absent>
//     size=<size in bytes as a decimal integer>
//     sha256=<the archive's SHA-256 in 64 lower-case hex digits>
//
// The signature is Ed25519 over those bytes, in base64. scripts/update-entry writes the same
// bytes; the README describes them for publishers.

// What a statement speaks of, as the tool reads the entry (tag with its "v<version>" default,
// size -1 and digest empty when the reply gives none).
struct UpdateStatementFields {
    QString arch;
    int version = 0;
    QString tag;
    QString file;
    qint64 size = -1;
    QString sha256Hex;
};

// The statement's bytes. False, with the reason for the user, when the fields cannot be stated
// unambiguously: no size or no well-formed digest, or a tag or file name holding a control
// character (a line end would let one field pass for another) or text that is not valid Unicode.
bool updateStatement(const UpdateStatementFields &fields, QByteArray &statement, QString &error);

// Whether signatureBase64 is publicKey's (32 raw bytes) signature over the fields' statement.
// False with the reason for the user: a broken key, no signature, a malformed one, fields that
// cannot be stated, or a signature that does not verify.
bool verifyUpdateStatement(const UpdateStatementFields &fields, const QString &signatureBase64,
                           const QByteArray &publicKey, QString &error);

// Ed25519 verification of message with a raw 32-byte public key.
bool verifyEd25519(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
