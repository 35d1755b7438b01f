// The packaging form: the browse buttons, what choosing a tool folder fills in, the fields that
// follow the application name, and the check before a build.
#include "ui/kstool.h"
#include "ui_kstool.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>

#include "pipeline/discovery.h"
#include "ui/dialogs.h"
#include "ui/formvalues.h"
#include "ui/folderscan.h"
#include "ui/formvalidation.h"
#include "ui/slidestrip.h"

namespace {

// Asks for a file for a field; a chosen file goes into the field with native separators, a
// cancelled chooser leaves it as it was.
void browseFileInto(QWidget *parent, QLineEdit *field, const QString &title, const QString &filter)
{
    const QString chosen = chooseOpenFile(parent, title, field->text(), filter);
    if (!chosen.isEmpty())
        field->setText(QDir::toNativeSeparators(chosen));
}

} // namespace

void ksTool::onBrowseSource()
{
    const QString folder =
        chooseExistingDirectory(this, QStringLiteral("选择绿色工具文件夹"), ui->editSourceDir->text());
    if (folder.isEmpty())
        return;
    ui->editSourceDir->setText(QDir::toNativeSeparators(folder));
    applyFolderDefaults(folder);
    scanExecutables(folder);
}

void ksTool::onBrowseOutput()
{
    const QString folder =
        chooseExistingDirectory(this, QStringLiteral("选择安装包输出目录"), ui->editOutputDir->text());
    if (!folder.isEmpty())
        ui->editOutputDir->setText(QDir::toNativeSeparators(folder));
}

void ksTool::onBrowseIcon()
{
    browseFileInto(this, ui->editIcon, QStringLiteral("选择安装包图标"), QStringLiteral("图标 (*.ico);;所有文件 (*.*)"));
}

void ksTool::onBrowseLicense()
{
    browseFileInto(this, ui->editLicense, QStringLiteral("选择许可协议文件"),
                   QStringLiteral("许可协议 (*.html *.htm *.txt);;所有文件 (*.*)"));
}

void ksTool::onBrowseUiImage()
{
    const QString chosen =
        chooseOpenFile(this, QStringLiteral("选择安装首页图片"), ui->editUiImage->text(),
                       QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.bmp *.webp);;所有文件 (*.*)"));
    if (chosen.isEmpty())
        return;
    ui->editUiImage->setText(QDir::toNativeSeparators(chosen));
    refreshSkinPreview();
}

void ksTool::onBrowseIscc()
{
    browseFileInto(this, ui->editIscc, QStringLiteral("选择 ISCC.exe"),
                   QStringLiteral("ISCC (ISCC.exe);;可执行文件 (*.exe)"));
}

// Choosing a folder resets the name and both fields that follow it, whatever they held.
void ksTool::applyFolderDefaults(const QString &folder)
{
    const QString name = folderNameOf(folder);
    ui->editAppName->setText(name);
    ui->editDefaultDir->setText(derivedInstallDir(name));
    ui->editOutputName->setText(derivedOutputName(name));
}

void ksTool::scanExecutables(const QString &folder)
{
    ui->comboMainExe->clear();
    const QStringList entries = listMainExecutables(folder);
    ui->comboMainExe->addItems(entries);
    if (entries.isEmpty()) {
        ui->logView->appendPlainText(QStringLiteral("警告：未在该文件夹中找到 .exe。"));
        statusBar()->showMessage(QStringLiteral("未找到主程序 exe"));
        return;
    }
    ui->comboMainExe->setCurrentIndex(defaultMainExecutable(entries, ui->editAppName->text()));
    statusBar()->showMessage(QStringLiteral("已扫描到 %1 个可执行文件").arg(entries.size()));
}

// Whether a field follows the name is decided afresh from its text on every change, so a user
// who replaced the install directory or the installer name keeps it.
void ksTool::onAppNameChanged(const QString &name)
{
    if (name.isEmpty())
        return;
    if (installDirFollowsName(ui->editDefaultDir->text()))
        ui->editDefaultDir->setText(derivedInstallDir(name));
    if (outputNameFollowsName(ui->editOutputName->text()))
        ui->editOutputName->setText(derivedOutputName(name));
    refreshSkinPreview();
}

FormValues ksTool::readForm() const
{
    FormValues form;
    form.sourceDir = ui->editSourceDir->text();
    form.mainExe = ui->comboMainExe->currentText();
    form.appName = ui->editAppName->text();
    form.version = ui->editVersion->text();
    form.publisher = ui->editPublisher->text();
    form.defaultDir = ui->editDefaultDir->text();
    form.icon = ui->editIcon->text();
    form.license = ui->editLicense->text();
    form.uiImage = ui->editUiImage->text();
    form.outputDir = ui->editOutputDir->text();
    form.outputName = ui->editOutputName->text();
    form.iscc = ui->editIscc->text();
    if (skinCombo)
        form.skin = skinCombo->currentData().toString();
    if (layoutCombo)
        form.layout = layoutCombo->currentData().toString();
    if (slideStrip)
        form.slides = slideStrip->slidePaths();
    form.assocs = assocRowTexts();
    return form;
}
