#pragma once

#include <QByteArray>
#include <QString>

// Where the tool asks for updates and whose signature an update archive must carry. The build
// settles both (KESTRUM_UPDATE_HOST, KESTRUM_UPDATE_PUBLIC_KEY); tests point a window at a local
// server with settings of their own.
struct UpdateSettings {
    // The update server's host name, optionally with ":port". The default names a host under the
    // reserved .invalid domain, so a build nobody configured never reaches a real server.
    QString host;
    // The Ed25519 public key (32 bytes) that must have signed every update archive; empty: no
    // signature is asked for.
    QByteArray signingPublicKey;
};

// The settings compiled into this build.
UpdateSettings compiledUpdateSettings();

// "https://<host>/api/version.php".
QString versionUrl(const UpdateSettings &settings);
// "https://<host>/download.php?arch=<arch>": where the archive is fetched when the version reply
// names no usable URL; arch is the build's architecture tag.
QString fallbackDownloadUrl(const UpdateSettings &settings, const QString &arch);
// "Kestrum/<version> Win-<arch>", sent with every update request.
QByteArray updateUserAgent();
