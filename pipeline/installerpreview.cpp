#include "pipeline/installerpreview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "pipeline/discovery.h"
#include "pipeline/stagedpicture.h"
#include "pipeline/staging.h"
#include "platform/host.h"

namespace {

// The preview stages pictures as a build does; one that cannot be read or written is left out.
QString previewPicture(const QString &source, const QString &dir, const QString &stem)
{
    const StagedPicture picture = stagePicture(source, dir, stem);
    return picture.outcome == StagedPicture::Staged ? picture.name : QString();
}

QString trimmedOr(const QString &text, const QString &fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

QString previewDirectory()
{
    return privateTempRoot() + QStringLiteral("/kest-preview");
}

QString previewRuntimeProgram(const QString &runtimeDir)
{
    if (runtimeDir.isEmpty())
        return QString();
    const QString program = runtimeDir + QStringLiteral("/Orvane.exe");
    return QFileInfo::exists(program) ? program : QString();
}

QStringList previewArguments(const QString &dir)
{
    return {QStringLiteral("--base"), QDir::toNativeSeparators(dir), QStringLiteral("--preview")};
}

bool writePreviewDirectory(const PreviewInput &input, QString &error)
{
    const QString dir = input.previewDir;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);

    SetupDescription description;
    // The home picture is named only when its copy is there: setup.json must not send the
    // runtime after a file the directory does not hold.
    const QString home = input.homePicture.trimmed();
    if (!home.isEmpty())
        description.installImage = previewPicture(home, dir, stagedHomePictureStem());
    // As in a build, a slide keeps its strip index when an earlier one is missing.
    for (int i = 0; i < input.slides.size(); ++i) {
        const QString name = previewPicture(input.slides.at(i), dir, stagedSlideStem(i));
        if (!name.isEmpty())
            description.installImages << name;
    }
    if (description.installImages.isEmpty() && !description.installImage.isEmpty())
        description.installImages << description.installImage;

    description.appName = trimmedOr(input.appName, QStringLiteral("预览应用"));
    description.appVersion = trimmedOr(input.version, QStringLiteral("1.0.0"));
    description.publisher = input.publisher.trimmed();
    description.defaultDir = input.defaultDir.trimmed();
    description.payloadExe = QStringLiteral("payload_Setup.exe");
    description.mainExe = input.mainExe.trimmed();
    description.skin = input.skin;
    description.layout = input.layout;
    if (!copyLicense(input.license.trimmed(), dir, description.licenseFile, error))
        return false;

    QJsonObject object = setupJsonObject(description);
    // Unlike a build's, a preview's setup.json names a licence only when one was staged.
    if (description.licenseFile.isEmpty())
        object.remove(QStringLiteral("licenseFile"));

    if (!writeWholeFile(dir + QStringLiteral("/setup.json"), QJsonDocument(object).toJson(QJsonDocument::Indented))) {
        error = QStringLiteral("无法写入预览配置。");
        return false;
    }
    return true;
}
