#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class LocalUpdateServer;
class QProcessEnvironment;

// Publishing a new build for the whole-update tests, the way the vendor does it, and reading
// what the test harness logged on the way.

// Runs a helper command to its end and returns its output; a failure warns with what the command
// said and returns nothing.
QByteArray runTool(const QString &program, const QStringList &arguments);

// Zips the folder root into zipPath with its entries below prefix/, names in UTF-8 (flagged so)
// and files with their Unix modes, as zip tools on Linux write them.
bool zipFolder(const QString &root, const QString &prefix, const QString &zipPath);

// A fresh Ed25519 signing key at keyPath (scripts/update-entry --new-key); its public half as the
// build setting takes it (base64), empty when the key could not be made.
QByteArray makeSigningKey(const QString &keyPath);

// The entry scripts/update-entry prints for the archive at zipPath with these options (--version,
// --url, --key, ...); empty when the tool failed.
QByteArray updateEntry(const QString &zipPath, const QStringList &options);

// Serves the archive at zipPath as version 2 of archTag's build on server: /files/v2.zip, and
// /api/version.php naming it as zipName with tag, its size, digest and the signature of
// signingKey (scripts/update-entry). False when any step failed.
bool publishVersion2(LocalUpdateServer &server, const QString &zipPath, const QString &zipName, const QString &archTag,
                     const QString &signingKey, const QString &tag = QStringLiteral("v2"));

// Points the test harness at server for an update it accepts: the host, the build's public key
// (base64), the CA it trusts and the log its boxes go to. caPath and dialogLog as the harness is
// to read them (wine's drive form for the Windows harness).
void setHarnessToUpdate(QProcessEnvironment &environment, const LocalUpdateServer &server,
                        const QByteArray &buildPublicKey, const QString &caPath, const QString &dialogLog);

// The boxes the harness (and its updater) logged, as "title: text"; none when there is no log.
QStringList loggedBoxes(const QString &logPath);
bool anyStartsWith(const QStringList &boxes, const QString &prefix);
