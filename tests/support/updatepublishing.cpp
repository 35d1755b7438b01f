/*
 * Plays the publisher's side of an update and prepares a program under test to receive it. A key
 * is made first, a folder is zipped, and an external tool turns the zip into a signed entry; the
 * entry and the zip are then served by a local server. The environment points the tested program
 * at that server and at a log file, from which the boxes it showed are read back.
 */
#include "support/updatepublishing.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>

#include "support/testsupport.h"
#include "support/updateserver.h"

namespace {

// The path is fixed by the build through a macro, so these tests run the tool from where the build
// found it.
const QString entryTool = QStringLiteral(KESTRUM_UPDATE_ENTRY_TOOL);

} // namespace

QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is also false when the program could not be started or takes over 60
    // seconds. The exit status is checked before the code because a crashed process has no
    // meaningful one.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        // Empty stands for failure, so a tool that succeeds without printing looks the same to the
        // caller.
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

bool zipFolder(const QString &root, const QString &prefix, const QString &zipPath)
{
    // Names in the archive are relative to root and put below prefix: root/a/b.txt with prefix P
    // is stored as P/a/b.txt. Only files are written, so empty folders are left out.
    const QString script = QStringLiteral(
        "import os, sys, zipfile\n"
        "root, prefix, out = sys.argv[1:4]\n"
        "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for base, dirs, files in os.walk(root):\n"
        "        for name in sorted(files):\n"
        "            path = os.path.join(base, name)\n"
        "            z.write(path, prefix + '/' + os.path.relpath(path, root))\n");
    QProcess process;
    // After -c, Python's argv[0] is "-c" itself, so the three paths are argv 1 to 3.
    process.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, root, prefix, zipPath});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray makeSigningKey(const QString &keyPath)
{
    // The line end is trimmed because the printed key is later used as a plain value, for example
    // in the environment.
    return runTool(entryTool, {QStringLiteral("--new-key"), keyPath}).trimmed();
}

QByteArray updateEntry(const QString &zipPath, const QStringList &options)
{
    // The zip goes last, after the options.
    return runTool(entryTool, options + QStringList{zipPath});
}

bool publishVersion2(LocalUpdateServer &server, const QString &zipPath, const QString &zipName, const QString &archTag,
                     const QString &signingKey, const QString &tag)
{
    // This address goes into the signed entry, so its path has to match the route set for the
    // archive below.
    const QString archiveUrl = server.url(QStringLiteral("/files/v2.zip"));
    const QByteArray entry = updateEntry(
        zipPath, {QStringLiteral("--version"), QStringLiteral("2"), QStringLiteral("--url"), archiveUrl,
                  QStringLiteral("--arch=") + archTag, QStringLiteral("--tag=") + tag,
                  QStringLiteral("--file=") + zipName, QStringLiteral("--key"), signingKey});
    if (entry.isEmpty())
        return false;
    QJsonObject latest;
    // The reply has the form {"latest": {archTag: entry}}, with the one architecture that was
    // asked for.
    latest.insert(archTag, QJsonDocument::fromJson(entry).object());
    LocalUpdateServer::Route versionRoute;
    versionRoute.body = QJsonDocument(QJsonObject{{QStringLiteral("latest"), latest}}).toJson();
    LocalUpdateServer::Route archiveRoute;
    archiveRoute.bodyFile = zipPath;
    // The second route is not set when the first fails; true means that both are in place.
    return server.setRoute(QStringLiteral("/api/version.php"), versionRoute) &&
           server.setRoute(QStringLiteral("/files/v2.zip"), archiveRoute);
}

void setHarnessToUpdate(QProcessEnvironment &environment, const LocalUpdateServer &server,
                        const QByteArray &buildPublicKey, const QString &caPath, const QString &dialogLog)
{
    // Only the given environment object changes, so this has to happen before the tested program
    // is started with it.
    environment.insert(QStringLiteral("KESTRUM_HARNESS_UPDATE_HOST"), server.host());
    environment.insert(QStringLiteral("KESTRUM_HARNESS_UPDATE_KEY"), QString::fromLatin1(buildPublicKey));
    environment.insert(QStringLiteral("KESTRUM_HARNESS_CA"), caPath);
    environment.insert(QStringLiteral("KESTRUM_HARNESS_ACCEPT_OFFER"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KESTRUM_HARNESS_DIALOG_LOG"), dialogLog);
}

QStringList loggedBoxes(const QString &logPath)
{
    QStringList boxes;
    if (!QFileInfo::exists(logPath))
        return boxes;
    const QList<QByteArray> lines = readTestFile(logPath).split('\n');
    for (const QByteArray &line : lines) {
        // The log holds one JSON object a line, and splitting leaves an empty piece after the last
        // line end.
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject box = QJsonDocument::fromJson(line).object();
        // A box titled "Update" with the text "Ready" becomes "Update: Ready", so a prefix of
        // "Update: " picks boxes by their whole title.
        boxes << box.value(QStringLiteral("title")).toString() + QStringLiteral(": ") +
                     box.value(QStringLiteral("text")).toString();
    }
    return boxes;
}

bool anyStartsWith(const QStringList &boxes, const QString &prefix)
{
    // False for an empty list; an empty prefix matches the first box there is.
    return std::any_of(boxes.begin(), boxes.end(), [&](const QString &box) { return box.startsWith(prefix); });
}
