#include <QApplication>

#include "app/startup.h"
#include "cli/commandlinebuild.h"
#include "cli/console.h"
#include "cli/interrupts.h"
#include "resources/resources.h"
#include "update/applyupdate.h"
#include "ui/kstool.h"

int main(int argc, char *argv[])
{
    registerKestrumResources();

    // Builds from a scheme without a window, so without a display (CI machines).
    if (isCommandLineInvocation(argc, argv)) {
        QCoreApplication app(argc, argv);
        applyApplicationNames();
        watchInterrupts();
        return runCommandLine(QCoreApplication::arguments(), standardConsole());
    }

    QApplication app(argc, argv);
    applyApplicationIdentity(app);
    installQtChineseTranslation(app, qtTranslationDirs());

    // The copy that the self-update starts: it replaces the installation, then ends.
    const QStringList arguments = QApplication::arguments();
    if (isUpdaterInvocation(arguments))
        return runApplyUpdate(arguments);

    ksTool window;
    window.setWindowIcon(QApplication::windowIcon()); // the icon loaded at start-up, not read again
    window.show();
    return app.exec();
}
