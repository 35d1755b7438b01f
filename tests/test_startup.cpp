// Program identity, the per-build constants and the interface font rule.
#include <QApplication>
#include <QStandardPaths>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <set>

#include "app/startup.h"
#include "buildconstants.h"
#include "resources/resources.h"

namespace {

// A stand-in font database that knows exactly the given families, and records what was asked.
struct FakeFonts {
    // Empty by default, so a fresh FakeFonts answers no to every family.
    std::set<QString> families;
    QList<QFont> asked;

    // The returned callable holds a pointer to this object, so the FakeFonts must outlive it and
    // stay where it is; the tests keep both within one function.
    FontMatcher matcher()
    {
        return [this](const QFont &font) {
            // Recorded before the answer is worked out, so refused fonts show up in the list too.
            asked.append(font);
            return families.count(font.family()) > 0;
        };
    }
};

} // namespace

// Qt Test runs the slots in declaration order on one shared qApp, so a name, font or translator
// set by one test is still there for the next. Tests that depend on such state set or measure it
// first.
class StartupTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the resources are registered by the time
    // identityIsStable asks for the window icon.
    void initTestCase() { registerKestrumResources(); }
    void fontRule_data();
    void fontRule();
    void preferredFontIsProbedAtNinePoints();
    void identityIsStable();
    void noMatchingFontLeavesTheDefault();
    void perBuildConstants();
    void qtTextsAreChinese();
    void missingTranslationKeepsQtsTexts();
};

void StartupTest::fontRule_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("family"); // empty: no application font
    QTest::newRow("both families") << QStringList{"Microsoft YaHei UI", "Microsoft YaHei"} << "Microsoft YaHei UI";
    QTest::newRow("UI variant only") << QStringList{"Microsoft YaHei UI"} << "Microsoft YaHei UI";
    QTest::newRow("plain family only") << QStringList{"Microsoft YaHei"} << "Microsoft YaHei";
    // Fonts are installed here but neither is a candidate, so the rule must give nothing rather
    // than settle for what is there.
    QTest::newRow("neither") << QStringList{"WenQuanYi Micro Hei", "DejaVu Sans"} << QString();
    QTest::newRow("nothing at all") << QStringList{} << QString();
}

void StartupTest::fontRule()
{
    QFETCH(QStringList, installed);
    QFETCH(QString, family);
    FakeFonts fonts;
    fonts.families = std::set<QString>(installed.begin(), installed.end());

    const std::optional<QFont> chosen = chooseApplicationFont(fonts.matcher());
    // Returning here also keeps the checks below from dereferencing an empty optional.
    if (family.isEmpty()) {
        QVERIFY(!chosen.has_value());
        return;
    }
    QVERIFY(chosen.has_value());
    QCOMPARE(chosen->family(), family);
    QCOMPARE(chosen->pointSize(), 9);
}

void StartupTest::preferredFontIsProbedAtNinePoints()
{
    // With no family known, each probe fails and the rule has to go through its whole list; a
    // match on the first would end the record early.
    FakeFonts fonts;
    chooseApplicationFont(fonts.matcher());
    QCOMPARE(fonts.asked.size(), 2);
    QCOMPARE(fonts.asked.at(0).family(), QStringLiteral("Microsoft YaHei UI"));
    QCOMPARE(fonts.asked.at(0).pointSize(), 9);
    QCOMPARE(fonts.asked.at(1).family(), QStringLiteral("Microsoft YaHei"));
}

void StartupTest::identityIsStable()
{
    FakeFonts fonts;
    // Only the second choice is known, so the font checked below also shows that the given matcher
    // was consulted.
    fonts.families = {QStringLiteral("Microsoft YaHei")};
    applyApplicationIdentity(*qApp, fonts.matcher());

    QCOMPARE(QApplication::applicationName(), QStringLiteral("Velora安装包制作助手"));
    QCOMPARE(QApplication::organizationName(), QStringLiteral("Velora"));
    QCOMPARE(QApplication::applicationVersion(), QStringLiteral("v%1").arg(versionNumber));
    QVERIFY(!QApplication::windowIcon().isNull());
    QCOMPARE(QApplication::font().family(), QStringLiteral("Microsoft YaHei"));
    QCOMPARE(QApplication::font().pointSize(), 9);
    // Per-user data is found under these names from run to run.
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                .endsWith(QStringLiteral("Velora/Velora安装包制作助手")));
}

void StartupTest::noMatchingFontLeavesTheDefault()
{
    // Set explicitly because identityIsStable has already changed the application font; 11 points
    // differs from the rule's 9, so a replaced font would show in the size as well.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    FakeFonts none;
    applyApplicationIdentity(*qApp, none.matcher());
    QCOMPARE(QApplication::font().family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(QApplication::font().pointSize(), 11);
}

void StartupTest::perBuildConstants()
{
    QCOMPARE(versionNumber, 1);
    QCOMPARE(versionText(), QStringLiteral("v1"));
    // Pointer size in bits: 8 bytes give "64", 4 bytes give "32".
    const QString tag = QString::number(sizeof(void *) * 8);
    QCOMPARE(QLatin1String(archTag), tag);
    // The label holds a non-ASCII character, so it is decoded as UTF-8, unlike the Latin-1 tag.
    QCOMPARE(QString::fromUtf8(archLabel), tag + QStringLiteral(" 位"));
#ifdef Q_OS_WIN
    QCOMPARE(QLatin1String(ownExeName), QStringLiteral("Kestrum-%1.exe").arg(tag));
#else
    QCOMPARE(QLatin1String(ownExeName), QStringLiteral("Kestrum-%1").arg(tag));
#endif
}

// The translation ships with the program (Windows) or comes from Debian's package (Linux); either
// way the standard buttons read as the rest of the interface does.
void StartupTest::qtTextsAreChinese()
{
    // Gathered only so that an absent file fails with the list of searched directories, apart from
    // a failure to install.
    QStringList found;
    for (const QString &dir : qtTranslationDirs()) {
        if (QFileInfo::exists(dir + QStringLiteral("/qtbase_zh_CN.qm")))
            found << dir;
    }
    QVERIFY2(!found.isEmpty(), qPrintable(QStringLiteral("no qtbase_zh_CN.qm in ") + qtTranslationDirs().join(", ")));
    QVERIFY(installQtChineseTranslation(*qApp, qtTranslationDirs()));
    // translate() returns the source text when no translator knows it, so these comparisons fail
    // unless the translation is in use.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("是(&Y)"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("否(&N)"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
}

void StartupTest::missingTranslationKeepsQtsTexts()
{
    QTemporaryDir empty;
    // Compared as a before and after count, since qtTextsAreChinese may have left a translator
    // under qApp.
    const int translators = qApp->findChildren<QTranslator *>().size();
    // Covers both an existing directory without the file and a path that does not exist.
    QVERIFY(!installQtChineseTranslation(*qApp, {empty.path(), empty.filePath(QStringLiteral("missing"))}));
    QCOMPARE(qApp->findChildren<QTranslator *>().size(), translators);
}

// Creates the QApplication behind qApp, which the font and icon checks need.
QTEST_MAIN(StartupTest)
#include "test_startup.moc"
