#pragma once

#include <QByteArray>
#include <QString>

// What the version reply says an update archive must be. Every field is optional; empty text
// and a negative size mean "not given".
struct ArchiveExpectation {
    QString sha256Hex;       // the archive's SHA-256 digest in hex
    qint64 size = -1;        // its size in bytes
    QString signatureBase64; // Ed25519 signature over the raw 32-byte SHA-256 digest
};

// Checks a downloaded archive before anything of it is unpacked: its size and digest when the
// reply gave them, and, when the build has a signing key (publicKey, 32 raw bytes), a signature
// that verifies with that key, which then must be present. True when every demanded check holds;
// otherwise false with the reason for the user. The file is read in pieces, never held whole.
bool checkUpdateArchive(const QString &path, const ArchiveExpectation &expected, const QByteArray &publicKey,
                        QString &error);
