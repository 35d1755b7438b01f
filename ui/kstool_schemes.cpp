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
#include "ui/schemeform.h"
#include "ui/slidestrip.h"

namespace {

const QString schemeFilter = QStringLiteral("方案 (*.json)");

QString documentsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

// Both the save command and last-scheme.json get their object here, so the two files have the same
// shape. Texts are trimmed on the way out, while the slide paths pass through unchanged.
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
    // The fallback ids here match the defaults of PackagingScheme, the same ones schemeFromJson
    // gives when a file lacks the key.
    scheme.skin = chooserIdAsShown(form.skin, QStringLiteral("snow"));
    scheme.layout = chooserIdAsShown(form.layout, QStringLiteral("classic"));
    scheme.slides = form.slides;

    for (const AssocRowText &row : form.assocs) {
        // A row is dropped only when both texts are blank after trimming. An extension without an
        // icon, or an icon without an extension, is saved, so a half-filled row comes back on
        // loading.
        const SchemeAssoc assoc{row.ext.trimmed(), row.icon.trimmed()};
        if (!assoc.ext.isEmpty() || !assoc.icon.isEmpty())
            scheme.assocs << assoc;
    }
    return schemeToJson(scheme);
}

// The values come from the rules the command line uses too (formWithScheme). The order of the
// writes matters: the folder scan fills the chooser and picks its default program by the name
// the form still holds, and a new name rewrites the install directory and installer name, which
// the scheme then sets.
void ksTool::applyScheme(const QJsonObject &obj)
{
    const PackagingScheme scheme = schemeFromJson(obj);
    // The merge starts from what the form holds now, so readForm() has to run before the first
    // write below. That is how an empty iscc in the scheme can leave the present compiler path
    // alone.
    const FormValues next = formWithScheme(readForm(), scheme, offeredSkinIds());

    ui->editSourceDir->setText(next.sourceDir);
    const QString folder = next.sourceDir.trimmed();
    // A scheme from another machine may name a folder that does not exist here. The scan is then
    // skipped and the chooser keeps its earlier entries.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        scanExecutables(folder);
    // This has to follow the scan, which clears the chooser and selects a default of its own. The
    // comparison is exact: with "app.exe" in the list, a scheme's "App.exe" is added as a further
    // entry and selected, so the scheme's value survives even when the scan did not find it.
    if (!next.mainExe.isEmpty()) {
        const int index = ui->comboMainExe->findText(next.mainExe, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            ui->comboMainExe->setCurrentIndex(index);
        } else {
            ui->comboMainExe->addItem(next.mainExe);
            ui->comboMainExe->setCurrentIndex(ui->comboMainExe->count() - 1);
        }
    }

    ui->editAppName->setText(next.appName);
    ui->editVersion->setText(next.version);
    ui->editPublisher->setText(next.publisher);
    ui->editDefaultDir->setText(next.defaultDir);
    ui->editIcon->setText(next.icon);
    ui->editLicense->setText(next.license);
    ui->editUiImage->setText(next.uiImage);
    ui->editOutputDir->setText(next.outputDir);
    ui->editOutputName->setText(next.outputName);
    if (next.iscc != ui->editIscc->text())
        ui->editIscc->setText(next.iscc);

    // An unset skin or layout leaves its chooser untouched, and so does an id the chooser does not
    // list.
    if (next.skin)
        selectSkinById(*next.skin);
    if (next.layout)
        selectLayoutById(*next.layout);

    // Cleared first, so the scheme's slides replace those in the strip instead of joining them.
    if (slideStrip) {
        slideStrip->clearSlides();
        slideStrip->addSlidePaths(next.slides);
    }

    if (assocRows) {
        assocRows->clearRows();
        for (const AssocRowText &row : next.assocs)
            addFileAssocRow(row.ext, row.icon);
        const QString note = schemeLoadNote(scheme);
        if (!note.isEmpty())
            ui->logView->appendPlainText(note);
    }

    // Needed even though a changed name or skin refreshes the preview too: those refreshes depend
    // on a change, and a scheme that differs only in its home picture would otherwise leave the
    // old picture showing.
    refreshSkinPreview();
}

// Asking for the path also creates the folder, so a first save has somewhere to go. The result is
// empty when the system offers no data location, and callers test for that.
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

// The last scheme is updated only after the chosen file was written; a cancelled or failed save
// leaves it as it was.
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

// The file is read and checked completely before applyScheme runs, so a bad file changes nothing
// in the form.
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
    // This stores the form as it stands after loading, not the opened file, so values the form
    // kept for itself are included.
    saveLastScheme();
    statusBar()->showMessage(QStringLiteral("已载入方案"), 3000);
}
