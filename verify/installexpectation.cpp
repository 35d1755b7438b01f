/*
 * Turns a build request into the files, associations and names an install should leave behind,
 * passing the values through the payload's own helpers. expectationFor() reads the disk for file
 * and icon sizes, and the other two functions only assemble text from its result, so it has to run
 * first. A missing source folder is reported in listingError while the other fields are still
 * filled in.
 */
#include "verify/installexpectation.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

#include "pipeline/innoscript.h"
#include "pipeline/payloadscript.h"

InstallExpectation expectationFor(const BuildRequest &request)
{
    InstallExpectation expectation;
    expectation.appName = request.appName;
    expectation.appId = appIdFor(request.appName);
    expectation.version = payloadVersion(request.version);
    expectation.publisher = payloadPublisher(request.publisher);
    // Where the platform's separator is a backslash, "bin\tool.exe" becomes "bin/tool.exe", the
    // form the file list uses.
    expectation.mainExe = QDir::fromNativeSeparators(request.mainExe);

    const QString folder = request.sourceDir.trimmed();
    const QFileInfo folderInfo(folder);
    if (folder.isEmpty() || !folderInfo.isDir()) {
        expectation.listingError = QStringLiteral("工具文件夹不存在：%1").arg(folder);
    } else {
        const QDir root(folderInfo.absoluteFilePath());
        // The compiler sees dot files (its wine prefix shows them) and packs hidden and system
        // files like any other.
        QDirIterator it(root.absolutePath(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            it.next();
            const QString relative = root.relativeFilePath(it.filePath());
            if (payloadLeavesOut(relative))
                continue;
            expectation.files << ExpectedFile{relative, it.fileInfo().size()};
        }
        // The iterator promises no order. The comparison is case-sensitive, so "B.txt" comes
        // before "a.txt".
        std::sort(expectation.files.begin(), expectation.files.end(),
                  [](const ExpectedFile &a, const ExpectedFile &b) { return a.relativePath < b.relativePath; });
    }

    // Runs even when the folder could not be listed. An icon file that does not exist gives a size
    // of 0.
    for (const PayloadAssoc &assoc :
         payloadAssociations(request.appName, expectation.appId, request.sourceDir, request.assocs))
        expectation.assocs << ExpectedAssoc{assoc.ext, assoc.progId, assoc.iconTarget, QFileInfo(assoc.iconSource).size()};
    return expectation;
}

QStringList expectedShortcuts(const InstallExpectation &expectation)
{
    // For an application named "Demo" the first shortcut is "Demo\Demo.lnk".
    const QString group = expectation.appName + QLatin1Char('\\');
    return {group + expectation.appName + QStringLiteral(".lnk"),
            group + QStringLiteral("卸载 ") + expectation.appName + QStringLiteral(".lnk")};
}

QString expectedUninstallKey(const InstallExpectation &expectation)
{
    return QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
           payloadUninstallKeyName(expectation.appId);
}
