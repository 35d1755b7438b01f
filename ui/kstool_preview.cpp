// The live preview: the real install UI with the form's current settings, without a build.
#include "ui/kstool.h"
#include "ui_kstool.h"

#include <QComboBox>
#include <QLineEdit>

#include "pipeline/discovery.h"
#include "pipeline/installerpreview.h"
#include "platform/host.h"
#include "ui/dialogs.h"
#include "ui/formvalues.h"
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

    const FormValues form = readForm();
    PreviewInput input;
    input.previewDir = previewDirectory();
    input.appName = form.appName;
    input.version = form.version;
    input.publisher = form.publisher;
    input.defaultDir = form.defaultDir;
    input.license = form.license;
    input.homePicture = form.uiImage;
    input.mainExe = form.mainExe;
    input.skin = chooserIdAsShown(form.skin, QStringLiteral("snow"));
    input.layout = chooserIdAsShown(form.layout, QStringLiteral("classic"));
    input.slides = form.slides;

    QString error;
    if (!writePreviewDirectory(input, error)) {
        showWarning(this, title, error);
        return;
    }
    if (!startHostProgramDetached(runtime, previewArguments(input.previewDir)))
        showWarning(this, title, QStringLiteral("启动安装界面失败。"));
}
