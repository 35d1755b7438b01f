#include <QApplication>
#include <QIcon>

#include "app/startup.h"
#include "resources/resources.h"
#include "ui/kstool.h"

int main(int argc, char *argv[])
{
    registerKestrumResources();
    QApplication app(argc, argv);
    applyApplicationIdentity(app);

    ksTool window;
    window.setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));
    window.show();
    return app.exec();
}
