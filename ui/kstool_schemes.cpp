// Packaging schemes: the form as one JSON object, the save and open commands, and
// last-scheme.json, which brings the form of the last session back at the next start.
#include "ui/kstool.h"
#include "ui_kstool.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLayoutItem>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QStatusBar>
#include <QVBoxLayout>

#include "ui/assocrows.h"
#include "ui/assocrules.h"
#include "ui/dialogs.h"
#include "ui/formvalues.h"
#include "ui/scheme.h"
#include "ui/slidestrip.h"

namespace {

const QString schemeFilter = QStringLiteral("方案 (*.json)");

QString documentsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Pictures and icons are decoded as soon as they are in the form; a path naming a pipe or a
// device would block that, so such a path is not taken from a scheme.
QString drawablePath(const QString &path)
{
    return namesSpecialFile(path) ? QString() : path;
}

} // namespace

QJsonObject ksTool::currentScheme() const
{
    const FormValues form = readForm();
    PackagingScheme scheme;
    scheme.sourceDir = form.sourceDir.trimmed();
    scheme.mainExe = form.mainExe.trimmed();
    scheme.appName = form.appName.trimmed();
    scheme.version = form.version.trimmed();
    scheme.publisher = form.publisher.trimmed();
    scheme.defaultDir = form.defaultDir.trimmed();
    scheme.icon = form.icon.trimmed();
    scheme.license = form.license.trimmed();
    scheme.uiImage = form.uiImage.trimmed();
    scheme.outputDir = form.outputDir.trimmed();
    scheme.outputName = form.outputName.trimmed();
    scheme.iscc = form.iscc.trimmed();
    scheme.skin = chooserIdAsShown(form.skin, QStringLiteral("snow"));
    scheme.layout = chooserIdAsShown(form.layout, QStringLiteral("classic"));
    scheme.slides = form.slides;

    for (const AssocRowText &row : form.assocs) {
        const SchemeAssoc assoc{row.ext.trimmed(), row.icon.trimmed()};
        if (!assoc.ext.isEmpty() || !assoc.icon.isEmpty())
            scheme.assocs << assoc;
    }
    return schemeToJson(scheme);
}

// The order matters: the folder scan picks its default program by the name the form holds, and
// a new name rewrites the install directory and installer name, which the scheme then sets.
void ksTool::applyScheme(const QJsonObject &obj)
{
    const PackagingScheme scheme = schemeFromJson(obj);

    ui->editSourceDir->setText(scheme.sourceDir);
    const QString folder = ui->editSourceDir->text().trimmed();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        scanExecutables(folder);

    if (!scheme.mainExe.isEmpty()) {
        const int index = ui->comboMainExe->findText(scheme.mainExe, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            ui->comboMainExe->setCurrentIndex(index);
        } else {
            ui->comboMainExe->addItem(scheme.mainExe);
            ui->comboMainExe->setCurrentIndex(ui->comboMainExe->count() - 1);
        }
    }

    ui->editAppName->setText(scheme.appName);
    ui->editVersion->setText(scheme.version);
    ui->editPublisher->setText(scheme.publisher);
    ui->editDefaultDir->setText(scheme.defaultDir);
    ui->editIcon->setText(scheme.icon);
    ui->editLicense->setText(scheme.license);
    ui->editUiImage->setText(drawablePath(scheme.uiImage));
    ui->editOutputDir->setText(scheme.outputDir);
    ui->editOutputName->setText(scheme.outputName);
    if (!scheme.iscc.isEmpty())
        ui->editIscc->setText(scheme.iscc);

    selectSkinById(scheme.skin);
    selectLayoutById(scheme.layout);

    if (slideStrip) {
        QStringList slides;
        for (const QString &slide : scheme.slides)
            slides << drawablePath(slide);
        slideStrip->clearSlides();
        slideStrip->addSlidePaths(slides);
    }

    if (assocRows) {
        assocRows->clearRows();
        for (const SchemeAssoc &assoc : scheme.assocs)
            addFileAssocRow(assoc.ext, drawablePath(assoc.icon));
        if (scheme.assocs.isEmpty())
            addFileAssocRow();
        if (scheme.assocsLeftOut > 0)
            ui->logView->appendPlainText(QStringLiteral("方案中的文件关联超过 %1 条，其余 %2 条未载入。")
                                             .arg(maxSchemeAssocs)
                                             .arg(scheme.assocsLeftOut));
    }

    refreshSkinPreview();
}

QString ksTool::lastSchemePath() const
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        return QString();
    QDir().mkpath(dir);
    return dir + QStringLiteral("/last-scheme.json");
}

void ksTool::saveLastScheme()
{
    const QString path = lastSchemePath();
    if (!path.isEmpty())
        writeSchemeFile(path, currentScheme());
}

// Once, right after start; a missing or damaged file leaves the form's defaults in place.
void ksTool::restoreLastScheme()
{
    QJsonObject scheme;
    const QString path = lastSchemePath();
    if (!path.isEmpty() && readSchemeFile(path, &scheme) == SchemeFileStatus::Read)
        applyScheme(scheme);
}

void ksTool::onSaveScheme()
{
    const QString path = chooseSaveFile(this, QStringLiteral("保存打包方案"),
                                        documentsDir() + QStringLiteral("/安装方案.json"), schemeFilter);
    if (path.isEmpty())
        return;
    if (!writeSchemeFile(path, currentScheme())) {
        showWarning(this, QStringLiteral("保存失败"), QStringLiteral("无法写入：%1").arg(path));
        return;
    }
    saveLastScheme();
    statusBar()->showMessage(QStringLiteral("方案已保存"), 3000);
}

void ksTool::onOpenScheme()
{
    const QString path = chooseOpenFile(this, QStringLiteral("打开打包方案"), documentsDir(), schemeFilter);
    if (path.isEmpty())
        return;
    QJsonObject scheme;
    switch (readSchemeFile(path, &scheme)) {
    case SchemeFileStatus::Unreadable:
        showWarning(this, QStringLiteral("打开失败"), QStringLiteral("无法读取：%1").arg(path));
        return;
    case SchemeFileStatus::NotAScheme:
        showWarning(this, QStringLiteral("打开失败"), QStringLiteral("方案文件格式不对。"));
        return;
    case SchemeFileStatus::Read:
        break;
    }
    applyScheme(scheme);
    saveLastScheme();
    statusBar()->showMessage(QStringLiteral("已载入方案"), 3000);
}
