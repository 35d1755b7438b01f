#include "update/updatesettings.h"

#include "buildconstants.h"
#include "updatebuildsettings.h"

UpdateSettings compiledUpdateSettings()
{
    UpdateSettings settings;
    settings.host = QString::fromUtf8(kUpdateHostSetting);
    // A key that is not 32 bytes of base64 still counts as configured: every archive is then
    // refused, which is what a build meant to check signatures must do with a broken key.
    const QByteArray key(kUpdatePublicKeySetting);
    if (!key.isEmpty()) {
        settings.signingPublicKey = QByteArray::fromBase64(key);
        if (settings.signingPublicKey.isEmpty())
            settings.signingPublicKey = key;
    }
    return settings;
}

QString versionUrl(const UpdateSettings &settings)
{
    return QStringLiteral("https://%1/api/version.php").arg(settings.host);
}

QString fallbackDownloadUrl(const UpdateSettings &settings, const QString &arch)
{
    return QStringLiteral("https://%1/download.php?arch=%2").arg(settings.host, arch);
}

QByteArray updateUserAgent()
{
    return QStringLiteral("Kestrum/%1 Win-%2").arg(versionText(), QLatin1String(archTag)).toUtf8();
}
