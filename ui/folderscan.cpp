/*
 * Derives form defaults from a chosen folder: names and paths come from plain text work, and the
 * executables from reading the folder and its direct sub-folders. The derive and follow functions
 * share the same two constants, so a value derived here is recognised later as still following the
 * name.
 */
#include "ui/folderscan.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString autopfPrefix = QStringLiteral("{autopf}\\");
const QString setupSuffix = QStringLiteral("_Setup");

// The main-program candidates directly in dir, each with prefix before its name.
void appendExecutables(const QDir &dir, const QString &prefix, QStringList &entries)
{
    // Qt matches name filters without regard to case here, so "TOOL.EXE" is listed too.
    const QStringList names = dir.entryList({QStringLiteral("*.exe")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names)
        if (!looksLikeUninstaller(name))
            entries << prefix + name;
}

} // namespace

QString folderNameOf(const QString &folder)
{
    // Without a separator both searches give -1, so the whole text is returned. A path ending in a
    // separator gives an empty name.
    const int separator = qMax(folder.lastIndexOf(QLatin1Char('/')), folder.lastIndexOf(QLatin1Char('\\')));
    return folder.mid(separator + 1);
}

QString derivedInstallDir(const QString &appName)
{
    return autopfPrefix + appName;
}

QString derivedOutputName(const QString &appName)
{
    return appName + setupSuffix;
}

bool installDirFollowsName(const QString &text)
{
    return text.isEmpty() || text.startsWith(autopfPrefix);
}

bool outputNameFollowsName(const QString &text)
{
    return text.isEmpty() || text.endsWith(setupSuffix);
}

bool looksLikeUninstaller(const QString &fileName)
{
    const QString lower = fileName.toLower();
    // "unins000.exe" is caught by the first test, "MyUninstaller.exe" by the second.
    return lower.startsWith(QLatin1String("unins")) || lower.contains(QLatin1String("uninstall"));
}

QStringList listMainExecutables(const QString &folder)
{
    QStringList entries;
    const QDir root(folder);
    appendExecutables(root, QString(), entries);
    // Windows lists folders by name; a Linux directory comes in no useful order, so sort here.
    const QStringList subFolders =
        root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &sub : subFolders)
        appendExecutables(QDir(root.filePath(sub)), sub + QLatin1Char('/'), entries);
    return entries;
}

int defaultMainExecutable(const QStringList &entries, const QString &appName)
{
    // For "bin/My.App.exe" the compared name is "My.App", so the application name "my.app" selects
    // it.
    for (int i = 0; i < entries.size(); ++i)
        if (QFileInfo(entries.at(i)).completeBaseName().compare(appName, Qt::CaseInsensitive) == 0)
            return i;
    return entries.isEmpty() ? -1 : 0;
}
