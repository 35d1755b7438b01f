/*
 * Turns the form's values into a build request or into the first message that stops it, and also
 * derives the stage 2 inputs and the warning about extensions that other programs own.
 * checkBeforeBuild runs its checks on the form first and fills a local request afterwards, so a
 * refused form leaves the caller's request untouched.
 */
#include "ui/buildcheck.h"

#include <QStringList>

#include "pipeline/discovery.h"
#include "pipeline/scriptsafety.h"
#include "ui/extensionowners.h"
#include "ui/formvalidation.h"

namespace {

// The parameter is a working copy. One suffix is cut in any letter case: "Tool.EXE" becomes
// "Tool", while "a.exe.exe" becomes "a.exe".
QString withoutExeSuffix(QString name)
{
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

// The fields whose text the generators write into a script, named by the form's labels.
QString unsafeScriptField(const FormValues &form)
{
    // Trimmed the same way as the request built later, so a line break that trimming removes from
    // a field's end is not held against it.
    const QList<ScriptField> fields = {
        {QStringLiteral("工具文件夹"), form.sourceDir.trimmed()},
        {QStringLiteral("主程序"), form.mainExe.trimmed()},
        {QStringLiteral("应用名称"), form.appName.trimmed()},
        {QStringLiteral("版本"), form.version.trimmed()},
        {QStringLiteral("发布者"), form.publisher.trimmed()},
        {QStringLiteral("默认安装目录"), form.defaultDir.trimmed()},
        {QStringLiteral("安装包图标"), form.icon.trimmed()},
        {QStringLiteral("安装包文件名"), form.outputName.trimmed()},
    };
    return firstUnsafeField(fields);
}

} // namespace

QString checkBeforeBuild(const FormValues &form, BuildRequest *request)
{
    // The two functions are called by firstFormProblem after its earlier tests pass, so a form
    // without a folder costs neither the runtime search nor the row checks.
    const FormCheckInput input{
        form,
        [] { return findRuntimeDist(); },
        [&form] {
            QString problem;
            collectAssocRows(form.assocs, &problem);
            return problem;
        },
    };
    QString problem = firstFormProblem(input);
    if (!problem.isEmpty())
        return problem;
    const QString unsafeField = unsafeScriptField(form);
    if (!unsafeField.isEmpty())
        return QStringLiteral("%1 含有不允许的字符（换行等控制字符或“{#”）。").arg(unsafeField);
    problem = sourceFolderQuoteProblem(form.sourceDir);
    if (!problem.isEmpty())
        return problem;
    if (!appNameFitsScripts(form.appName.trimmed()))
        return QStringLiteral("应用名称不能包含这些字符：\\ / : * ? \" < > | { }");

    BuildRequest built;
    built.appName = form.appName.trimmed();
    built.version = form.version.trimmed();
    built.publisher = form.publisher.trimmed();
    built.defaultDir = form.defaultDir.trimmed();
    built.icon = form.icon.trimmed();
    built.license = form.license.trimmed();
    built.homePicture = form.uiImage.trimmed();
    built.outputName = withoutExeSuffix(form.outputName.trimmed());
    built.outputDir = form.outputDir.trimmed();
    built.sourceDir = form.sourceDir.trimmed();
    built.mainExe = form.mainExe.trimmed();
    // The rows passed the form's checks above, so this cannot fail any more.
    built.assocs = collectAssocRows(form.assocs, &problem);
    // The icons are looked up on disk again here, so one deleted since the first pass still stops
    // the build.
    if (!problem.isEmpty())
        return problem;
    if (request)
        *request = built;
    return QString();
}

StageTwoInputs stageTwoInputsOf(const FormValues &form)
{
    StageTwoInputs inputs;
    inputs.mainExe = form.mainExe.trimmed();
    inputs.skin = form.skin.value_or(QString());
    inputs.layout = form.layout.value_or(QString());
    inputs.slides = form.slides;
    return inputs;
}

QString occupiedExtensionsWarning(const FileAssocList &assocs)
{
    QStringList lines;
    for (const FileAssocEntry &entry : assocs) {
        // The extension carries its leading dot. An owner of nothing but spaces counts as none.
        const QString owner = lookUpExtensionOwner(entry.ext).trimmed();
        if (!owner.isEmpty())
            lines << QStringLiteral("%1 已被「%2」关联").arg(entry.ext, owner);
    }
    return lines.join(QLatin1Char('\n'));
}
