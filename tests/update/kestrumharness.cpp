// Kestrum as its main() runs it, for tests that need the real program as a separate process: the
// updater mode, and the window talking to a test's update server. Two differences: every message
// box is answered (OK; an offer with Yes or No as the test asks) and written, one JSON object per
// line, to the file named by KESTRUM_HARNESS_DIALOG_LOG; and the window asks the update host and
// trusts the certificate authority the test names. Without a log the boxes are real ones, for
// trying an update by hand against a local server.
//   KESTRUM_HARNESS_DIALOG_LOG   where the boxes go ({"kind","title","text"} per line)
//   KESTRUM_HARNESS_ACCEPT_OFFER "1": accept a two-button offer, else decline it
//   KESTRUM_HARNESS_UPDATE_HOST  update host (and ":port"); KESTRUM_HARNESS_UPDATE_KEY its signing
//                                key (base64); KESTRUM_HARNESS_CA a PEM file of certificates to trust
//   KESTRUM_HARNESS_TEMP         the user's temporary folder on Windows (TMP and TEMP): under wine
//                                those come from the prefix's registry, not from the test
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "app/startup.h"
#include "resources/resources.h"
#include "ui/dialogs.h"
#include "ui/kstool.h"
#include "update/applyupdate.h"
#include "update/updatesettings.h"

namespace {

QString kindName(DialogRequest::Kind kind)
{
    switch (kind) {
    case DialogRequest::Information:
        return QStringLiteral("information");
    case DialogRequest::Warning:
        return QStringLiteral("warning");
    case DialogRequest::Critical:
        return QStringLiteral("critical");
    case DialogRequest::Question:
        return QStringLiteral("question");
    case DialogRequest::Choice:
        return QStringLiteral("choice");
    }
    return QString();
}

void recordDialog(const DialogRequest &request)
{
    const QString logPath = qEnvironmentVariable("KESTRUM_HARNESS_DIALOG_LOG");
    if (logPath.isEmpty())
        return;
    QFile log(logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QJsonObject line{{QStringLiteral("kind"), kindName(request.kind)},
                           {QStringLiteral("title"), request.title},
                           {QStringLiteral("text"), request.text}};
    log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    log.flush();
}

void answerDialogs()
{
    setDialogResponder([](const DialogRequest &request) {
        recordDialog(request);
        if (request.kind == DialogRequest::Choice)
            return qEnvironmentVariable("KESTRUM_HARNESS_ACCEPT_OFFER") == QLatin1String("1") ? QMessageBox::Yes
                                                                                              : QMessageBox::No;
        return QMessageBox::Ok;
    });
}

void trustTestAuthority()
{
    const QString caPath = qEnvironmentVariable("KESTRUM_HARNESS_CA");
    if (caPath.isEmpty())
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(caPath));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

// Set before anything asks for the temporary folder; the updater and the programs it starts
// inherit it, as they would the user's own.
void useTestTemporaryFolder()
{
    const QString folder = qEnvironmentVariable("KESTRUM_HARNESS_TEMP");
    if (folder.isEmpty())
        return;
    const QByteArray native = QDir::toNativeSeparators(folder).toLocal8Bit();
    qputenv("TMP", native);
    qputenv("TEMP", native);
}

UpdateSettings testUpdateSettings()
{
    UpdateSettings settings = compiledUpdateSettings();
    settings.host = qEnvironmentVariable("KESTRUM_HARNESS_UPDATE_HOST");
    const QByteArray key = qgetenv("KESTRUM_HARNESS_UPDATE_KEY");
    settings.signingPublicKey = key.isEmpty() ? QByteArray() : QByteArray::fromBase64(key);
    return settings;
}

} // namespace

int main(int argc, char *argv[])
{
    useTestTemporaryFolder();
    registerKestrumResources();
    QApplication app(argc, argv);
    applyApplicationIdentity(app);
    installQtChineseTranslation(app, qtTranslationDirs());
    if (!qEnvironmentVariableIsEmpty("KESTRUM_HARNESS_DIALOG_LOG"))
        answerDialogs();

    const QStringList arguments = QApplication::arguments();
    if (isUpdaterInvocation(arguments))
        return runApplyUpdate(arguments);

    trustTestAuthority();
    ksTool window;
    window.setUpdateSettings(testUpdateSettings());
    window.setWindowIcon(QApplication::windowIcon());
    window.show();
    return app.exec();
}
