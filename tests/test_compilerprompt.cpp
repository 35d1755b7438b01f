// What the window says at start about the compiler. This program lives in a directory of its
// own, where no compiler lies beside it, so the not-found path is the real one; the found path
// is checked by the main window test beside the bundled compiler.
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "ui/kstool.h"

class CompilerPromptTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { registerKestrumResources(); }
    void init() { qunsetenv("INNO_SETUP_ISCC"); }

    void missingCompilerIsReportedBeforeTheWindowShows()
    {
        DialogRecorder dialogs;
        bool windowVisibleAtBox = true;
        dialogs.onRequest = [&](const DialogRequest &) {
            windowVisibleAtBox = QApplication::topLevelWidgets().size() > 0 &&
                                 QApplication::topLevelWidgets().first()->isVisible();
        };
        ksTool window;
        QCOMPARE(dialogs.requests.size(), 1);
        const DialogRequest box = dialogs.requests.first();
        QCOMPARE(box.kind, DialogRequest::Information);
        QCOMPARE(box.title, QStringLiteral("未找到 Inno Setup 编译器"));
        QCOMPARE(box.text, QStringLiteral("未找到 ISCC.exe。\n\n请将 innosetup 放到本程序目录，或点击「浏览…」选择 ISCC.exe。\n"
                                          "另请先编译 orvane 并用 windeployqt 部署到 orvane/dist。"));
        QVERIFY(!windowVisibleAtBox);
        QVERIFY(window.findChild<QLineEdit *>(QStringLiteral("editIscc"))->text().isEmpty());
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("未找到 ISCC.exe"));
    }

    // The environment variable is the last resort, and it is taken when it names a file.
    void environmentVariableFillsTheField()
    {
        QTemporaryDir dir;
        const QString iscc = dir.filePath(QStringLiteral("Inno Setup/ISCC.exe"));
        QVERIFY(QDir().mkpath(QFileInfo(iscc).path()));
        QFile file(iscc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("INNO_SETUP_ISCC", QFile::encodeName(iscc));

        DialogRecorder dialogs;
        ksTool window;
        QVERIFY(dialogs.requests.isEmpty());
        QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("editIscc"))->text(), QDir::toNativeSeparators(iscc));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("就绪 — 请选择绿色工具文件夹"));
    }
};

QTEST_MAIN(CompilerPromptTest)
#include "test_compilerprompt.moc"
