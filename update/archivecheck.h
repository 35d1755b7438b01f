#pragma once

#include <QByteArray>
#include <QString>

// What the version reply says an update archive must be. Every field is optional; empty text
// and a negative size mean "not given".
struct ArchiveExpectation {
    QString sha256Hex;       // the archive's SHA-256 digest in hex
    qint64 size = -1;        // its size in bytes
    QString signatureBase64; // the entry's Ed25519 signature over its statement (entrysignature.h)
};

// Checks a downloaded archive before anything of it is unpacked: its size and digest when the
// reply gave them. When the build has a signing key (publicKey not empty), the entry's signature
// was verified over its statement before the download began, and the size and digest it vouched
// for must both be given and match. True when every demanded check holds; otherwise false with
// the reason for the user. The file is read in pieces, never held whole.
bool checkUpdateArchive(const QString &path, const ArchiveExpectation &expected, const QByteArray &publicKey,
                        QString &error);
