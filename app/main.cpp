#include <QApplication>

#include "app/startup.h"
#include "resources/resources.h"
#include "ui/kstool.h"

int main(int argc, char *argv[])
{
    registerKestrumResources();
    QApplication app(argc, argv);
    applyApplicationIdentity(app);
    installQtChineseTranslation(app, qtTranslationDirs());

    ksTool window;
    window.setWindowIcon(QApplication::windowIcon()); // the icon loaded at start-up, not read again
    window.show();
    return app.exec();
}
