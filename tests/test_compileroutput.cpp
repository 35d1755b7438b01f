// The compiler's output as the build log shows it: UTF-8 (what the compiler writes to a pipe),
// arriving in chunks that may split a character, and legacy-encoded text from elsewhere.
#include <QtTest>

#include "pipeline/compileroutput.h"

class CompilerOutputTest : public QObject {
    Q_OBJECT

private slots:
    void chunksBecomeText_data();
    void chunksBecomeText();
    void unfinishedCharacterWaitsForTheNextChunk();
    void flushDecodesWhatIsLeft();
};

namespace {
const QString compressing = QStringLiteral("Compressing: C:\\绿色 版\\演示.exe\r\n");
}

void CompilerOutputTest::chunksBecomeText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<QString>("expected");

    const QByteArray utf8 = compressing.toUtf8();
    QTest::newRow("UTF-8 in one piece") << utf8 << utf8.size() << compressing;
    // Every split point inside the three-byte characters is met with these sizes.
    for (int size : {1, 2, 3, 4, 5, 7})
        QTest::newRow(qPrintable(QStringLiteral("UTF-8 in chunks of %1").arg(size))) << utf8 << size << compressing;
    const QByteArray emoji = QStringLiteral("Done 📦\n").toUtf8();
    QTest::newRow("four-byte character split") << emoji << 6 << QStringLiteral("Done 📦\n");
    QTest::newRow("ASCII") << QByteArray("Successful compile (1.2 sec).") << 5
                           << QStringLiteral("Successful compile (1.2 sec).");
    // "中文" in GBK: not UTF-8, so read in the host's legacy encoding (GB18030 off Windows).
    QTest::newRow("GBK line") << QByteArray("Error: \xd6\xd0\xce\xc4\n") << 64 << QStringLiteral("Error: 中文\n");
}

void CompilerOutputTest::chunksBecomeText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, chunkSize);
    QFETCH(QString, expected);
#ifdef Q_OS_WIN
    if (QTest::currentDataTag() == QLatin1String("GBK line"))
        QSKIP("the legacy encoding is the system's code page on Windows");
#endif
    QByteArray pending;
    QString text;
    for (int at = 0; at < bytes.size(); at += chunkSize) {
        pending += bytes.mid(at, chunkSize);
        text += takeCompilerOutput(pending);
    }
    text += takeCompilerOutput(pending, true);
    QCOMPARE(text, expected);
    QVERIFY(pending.isEmpty());
}

void CompilerOutputTest::unfinishedCharacterWaitsForTheNextChunk()
{
    const QByteArray utf8 = QStringLiteral("版").toUtf8(); // three bytes
    QByteArray pending = QByteArray("a") + utf8.left(2);
    QCOMPARE(takeCompilerOutput(pending), QStringLiteral("a"));
    QCOMPARE(pending, utf8.left(2));
    pending += utf8.mid(2);
    QCOMPARE(takeCompilerOutput(pending), QStringLiteral("版"));
    QVERIFY(pending.isEmpty());
}

void CompilerOutputTest::flushDecodesWhatIsLeft()
{
    // A process that ended in the middle of a character: its bytes are not lost.
    QByteArray pending = QByteArray("end ") + QStringLiteral("版").toUtf8().left(2);
    const QString text = takeCompilerOutput(pending, true);
    QVERIFY(text.startsWith(QStringLiteral("end ")));
    QVERIFY(text.size() > 4);
    QVERIFY(pending.isEmpty());
}

QTEST_MAIN(CompilerOutputTest)
#include "test_compileroutput.moc"
