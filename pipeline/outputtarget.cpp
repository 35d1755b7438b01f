/*
 * Checks the installer's destination in order of side effects: the strings first, then where the
 * directory really lies, and only then the steps that write to disk. The first failure sets the
 * message and ends the check. Links are resolved on both sides before the comparison, so a link
 * leading into the workspace is caught too.
 */
#include "pipeline/outputtarget.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include "pipeline/scriptsafety.h"
#include "platform/host.h"

namespace {

// The path with every link resolved, also when its last parts do not exist yet: the longest
// existing beginning is resolved and the rest appended.
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).path();
        // A root is its own parent, so a missing drive ends the loop here.
        if (parent == existing)
            return QDir::cleanPath(existing + rest);
        // With only /a/link existing, /a/link/new/x makes rest "/x", then "/new/x", which is
        // appended to the link's target.
        rest.prepend(QLatin1Char('/') + QFileInfo(existing).fileName());
        existing = parent;
    }
    return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
}

bool isSameOrInside(const QString &path, const QString &root)
{
    const Qt::CaseSensitivity cs = hostPathCaseSensitivity();
    // The added slash keeps /work2 from counting as inside /work.
    return path.compare(root, cs) == 0 || path.startsWith(root + QLatin1Char('/'), cs);
}

} // namespace

bool checkOutputTarget(const QString &outputDir, const QString &outputName, const QString &workspace,
                       QString &error)
{
    if (outputName.isEmpty()) {
        error = QStringLiteral("安装包文件名为空（去掉“.exe”后没有剩下任何字符），请填写安装包文件名。");
        return false;
    }
    if (!isWindowsFileName(outputName)) {
        error = QStringLiteral("安装包文件名“%1”含有文件名不能使用的字符：\\ / : * ? \" < > |").arg(outputName);
        return false;
    }
    if (outputDir.isEmpty()) {
        error = QStringLiteral("请选择输出目录。");
        return false;
    }

    const QString shown = QDir::toNativeSeparators(outputDir);
    if (isSameOrInside(resolvedPath(outputDir), resolvedPath(workspace))) {
        error = QStringLiteral("输出目录位于生成工作区内，生成结束时会随工作区一起删除：\n%1\n请选择其他输出目录。").arg(shown);
        return false;
    }
    if (!QDir().mkpath(outputDir) || !QFileInfo(outputDir).isDir()) {
        error = QStringLiteral("无法创建输出目录：\n%1").arg(shown);
        return false;
    }
    // Opening creates a real file; the destructor removes it on return.
    QTemporaryFile probe(outputDir + QStringLiteral("/.kestrum-write-test-XXXXXX"));
    if (!probe.open()) {
        error = QStringLiteral("输出目录无法写入（%1）：\n%2").arg(probe.errorString(), shown);
        return false;
    }
    return true;
}
