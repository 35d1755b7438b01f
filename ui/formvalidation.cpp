#include "ui/formvalidation.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool isAllowedLicenceSuffix(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm") || suffix == QLatin1String("txt");
}

} // namespace

QString firstFormProblem(const FormCheckInput &form)
{
    if (form.sourceDir.trimmed().isEmpty() || !QFileInfo(form.sourceDir).isDir())
        return QStringLiteral("请选择有效的绿色工具文件夹。");
    const QString mainExe = form.mainExe.trimmed();
    if (mainExe.isEmpty())
        return QStringLiteral("请指定主程序（exe）。");
    if (form.appName.trimmed().isEmpty())
        return QStringLiteral("请填写应用名称。");
    if (form.outputDir.trimmed().isEmpty())
        return QStringLiteral("请选择输出目录。");
    if (form.iscc.trimmed().isEmpty() || !QFileInfo::exists(form.iscc))
        return QStringLiteral("找不到 ISCC.exe。\n请将 innosetup 放在本程序目录，或点击「浏览…」手动选择。");

    const QString license = form.license.trimmed();
    if (!license.isEmpty() && !QFileInfo::exists(license))
        return QStringLiteral("协议许可文件不存在，请重新选择。");
    if (!license.isEmpty() && !isAllowedLicenceSuffix(license))
        return QStringLiteral("协议许可请使用 HTML（推荐，支持富文本/图片/链接）或 TXT 文件。");
    const QString uiImage = form.uiImage.trimmed();
    if (!uiImage.isEmpty() && !QFileInfo::exists(uiImage))
        return QStringLiteral("安装首页图片不存在，请重新选择。");
    for (const QString &slide : form.slides)
        if (!QFileInfo::exists(slide))
            return QStringLiteral("进度轮播图片不存在：%1").arg(slide);

    if (!form.runtimeDir || form.runtimeDir().isEmpty())
        return QStringLiteral("未找到 Orvane 运行时（orvane/dist/Orvane.exe）。\n\n"
                              "请先编译 orvane 工程，并对 dist 执行 windeployqt。");
    const QString assocProblem = form.assocProblem ? form.assocProblem() : QString();
    if (!assocProblem.isEmpty())
        return assocProblem;

    // A main program chosen from another folder, or deleted since the folder was scanned, would
    // give an installer whose shortcuts point at nothing.
    const QString mainExePath = QDir(form.sourceDir).filePath(mainExe);
    if (!QFileInfo(mainExePath).isFile())
        return QStringLiteral("主程序不存在：%1").arg(QDir::toNativeSeparators(mainExePath));
    return QString();
}

QString sourceFolderQuoteProblem(const QString &sourceDir)
{
    // Windows cannot name such a folder, and the compiler refuses a quote in a file's source path;
    // it can only come from a Linux folder.
    if (!sourceDir.contains(QLatin1Char('"')))
        return QString();
    return QStringLiteral("绿色工具文件夹的路径含有双引号（\"），Inno Setup 无法打包，请改名后再试：%1")
        .arg(QDir::toNativeSeparators(sourceDir.trimmed()));
}
