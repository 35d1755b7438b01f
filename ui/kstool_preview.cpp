// The live preview: the real install UI with the form's current settings, without a build.
#include "ui/kstool.h"
#include "ui_kstool.h"

#include <QComboBox>
#include <QLineEdit>

#include "pipeline/discovery.h"
#include "pipeline/installerpreview.h"
#include "platform/host.h"
#include "ui/dialogs.h"
#include "ui/slidestrip.h"

void ksTool::onPreviewInstaller()
{
    const QString title = QStringLiteral("无法预览");
    // Checked before anything is written, so a missing runtime leaves the last preview as it was.
    const QString runtime = previewRuntimeProgram(findRuntimeDist());
    if (runtime.isEmpty()) {
        showWarning(this, title, QStringLiteral("未找到 orvane/dist/Orvane.exe。"));
        return;
    }

    PreviewInput input;
    input.previewDir = previewDirectory();
    input.appName = ui->editAppName->text();
    input.version = ui->editVersion->text();
    input.publisher = ui->editPublisher->text();
    input.defaultDir = ui->editDefaultDir->text();
    input.license = ui->editLicense->text();
    input.homePicture = ui->editUiImage->text();
    input.mainExe = ui->comboMainExe->currentText();
    // The chooser's own id, even an empty one; the defaults stand in only for a missing chooser.
    input.skin = skinCombo ? skinCombo->currentData().toString() : QStringLiteral("snow");
    input.layout = layoutCombo ? layoutCombo->currentData().toString() : QStringLiteral("classic");
    if (slideStrip)
        input.slides = slideStrip->slidePaths();

    QString error;
    if (!writePreviewDirectory(input, error)) {
        showWarning(this, title, error);
        return;
    }
    if (!startHostProgramDetached(runtime, previewArguments(input.previewDir)))
        showWarning(this, title, QStringLiteral("启动安装界面失败。"));
}
