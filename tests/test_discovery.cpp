// Where the tool finds the compiler, the install UI runtime and the messages file, the build
// workspace, and the writer every generated text file goes through.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "pipeline/discovery.h"
#include "support/testsupport.h"

namespace {

// Fixture layout below a temporary root: the executable's directory A is four levels deep, so
// every "A/.." candidate has a place of its own, and the working directory is a sibling tree.
const QString appRel = QStringLiteral("t/u/v/app");
// "cwd" stands beside "t", not above the executable's directory, so an entry below it can be
// reached only through the working directory and never by climbing from "t/u/v/app".
const QString workRel = QStringLiteral("cwd");

// Creates root/rel; a path ending in "/" becomes a directory, anything else a small file.
void create(const QString &root, const QString &rel)
{
    const QString path = root + QLatin1Char('/') + rel;
    if (rel.endsWith(QLatin1Char('/'))) {
        // A failing QVERIFY returns from this helper only. The failure is recorded, but the
        // calling test function carries on with an incomplete tree.
        QVERIFY(QDir().mkpath(path));
        return;
    }
    writeTestFile(path, "x");
}

// Resolves links and ".." so that two spellings of one file compare equal. The result is empty for
// a path that does not exist, so the expected side of a comparison must name something the fixture
// created.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

// Each data row runs between its own init() and cleanup(). The row lists the files to create,
// setUpTree() builds them and enters the "cwd" folder, and the test then calls the free function
// of the same name and compares the path it returns with the expected entry. The searches depend
// on the process's environment and working directory, so both are saved and put back around every
// row.
class DiscoveryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void findIscc_data();
    void findIscc();
    void findRuntimeDist_data();
    void findRuntimeDist();
    void findTemplatesDir_data();
    void findTemplatesDir();
    void linkedExecutableDirectory();

    void writeUtf8WithBom_data();
    void writeUtf8WithBom();
    void writeUtf8WithBomTruncates();
    void writeUtf8WithBomFailure();
    void writeUtf8WithBomOnAFullDisk();

    void buildWorkspace();

private:
    // A fresh tree per test function; the working directory is its "cwd" folder.
    QString setUpTree(const QStringList &entries);

    // Owns the temporary directory. Resetting the pointer deletes the folder with all its
    // contents.
    QScopedPointer<QTemporaryDir> tree;
    QString savedWorkDir;
    QByteArray savedIscc;
    // Kept apart from savedIscc because qgetenv() gives an empty array both for an unset variable
    // and for one set to nothing.
    bool hadIscc = false;
};

// Clears the variable after saving it, so that a compiler configured on the host cannot satisfy a
// row that expects nothing to be found.
void DiscoveryTest::init()
{
    savedWorkDir = QDir::currentPath();
    hadIscc = qEnvironmentVariableIsSet("INNO_SETUP_ISCC");
    savedIscc = qgetenv("INNO_SETUP_ISCC");
    qunsetenv("INNO_SETUP_ISCC");
    tree.reset(new QTemporaryDir);
    QVERIFY(tree->isValid());
}

void DiscoveryTest::cleanup()
{
    // Leave the tree before it is deleted below: some systems refuse to remove a directory that is
    // a process's working directory, and later tests need a current path that exists.
    QDir::setCurrent(savedWorkDir);
    if (hadIscc)
        qputenv("INNO_SETUP_ISCC", savedIscc);
    else
        qunsetenv("INNO_SETUP_ISCC");
    tree.reset();
}

// Builds the entries below the current temporary root and returns that root in canonical form. It
// needs the tree made by init(), and it changes the working directory of the whole process until
// cleanup() runs.
QString DiscoveryTest::setUpTree(const QStringList &entries)
{
    // Canonical, because the working directory comes back from the system with links resolved.
    const QString root = canonical(tree->path());
    create(root, appRel + QLatin1Char('/'));
    create(root, workRel + QLatin1Char('/'));
    for (const QString &entry : entries)
        create(root, entry);
    QDir::setCurrent(root + QLatin1Char('/') + workRel);
    return root;
}

void DiscoveryTest::findIscc_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("setEnv");
    QTest::addColumn<QString>("env"); // "<root>" stands for the fixture root
    QTest::addColumn<QString>("expected");

    // Off Windows a path that starts with "C:/" is relative, so the fixed install locations
    // resolve below the working directory. That lets the fixture supply them without touching the
    // real system.
    const QString x86 = QStringLiteral("cwd/C:/Program Files (x86)/Inno Setup 6/ISCC.exe");
    const QString x64 = QStringLiteral("cwd/C:/Program Files/Inno Setup 6/ISCC.exe");
    const QString envFile = QStringLiteral("elsewhere/ISCC.exe");

    // All three places hold a file here, so the row fixes the order: the innosetup folder first,
    // the executable's own directory and the variable after it.
    QTest::newRow("innosetup beside the executable wins over the variable")
        << QStringList{"t/u/v/app/innosetup/ISCC.exe", "t/u/v/app/ISCC.exe", envFile} << true
        << "<root>/elsewhere/ISCC.exe"
        << "t/u/v/app/innosetup/ISCC.exe";
    QTest::newRow("beside the executable")
        << QStringList{"t/u/v/app/ISCC.exe", "t/u/v/innosetup/ISCC.exe"} << false << QString()
        << "t/u/v/app/ISCC.exe";
    // From t/u/v/app, one level up is t/u/v, two is t/u and three is t. Each of these rows also
    // creates a candidate that ranks lower, so a search in the wrong order fails.
    QTest::newRow("one level up") << QStringList{"t/u/v/innosetup/ISCC.exe", "t/u/innosetup/ISCC.exe"} << false
                                  << QString() << "t/u/v/innosetup/ISCC.exe";
    QTest::newRow("two levels up") << QStringList{"t/u/innosetup/ISCC.exe", "t/innosetup/ISCC.exe"} << false
                                   << QString() << "t/u/innosetup/ISCC.exe";
    QTest::newRow("three levels up") << QStringList{"t/innosetup/ISCC.exe", x86} << false << QString()
                                     << "t/innosetup/ISCC.exe";
    // The fourth level is the fixture root itself. The file exists there, yet the result must be
    // empty.
    QTest::newRow("four levels up is not searched") << QStringList{"innosetup/ISCC.exe"} << false << QString()
                                                    << QString();
    QTest::newRow("x86 install before the 64-bit one") << QStringList{x86, x64} << false << QString() << x86;
    QTest::newRow("64-bit install after x86 was tried") << QStringList{x64} << true << "<root>/nothing/ISCC.exe"
                                                        << x64;
    // The trailing slash makes ISCC.exe a directory. The search must pass over it and go on to the
    // next candidate instead of stopping.
    QTest::newRow("a directory is no compiler")
        << QStringList{"t/u/v/app/innosetup/ISCC.exe/", "t/u/v/app/ISCC.exe"} << false << QString()
        << "t/u/v/app/ISCC.exe";
    QTest::newRow("variable when no candidate exists") << QStringList{envFile} << true
                                                       << "<root>/elsewhere/ISCC.exe" << envFile;
    // With "tools/ISCC.exe" in the variable the file is cwd/tools/ISCC.exe, and the test also
    // demands that the path comes back absolute.
    QTest::newRow("relative variable from the working directory")
        << QStringList{"cwd/tools/ISCC.exe"} << true << "tools/ISCC.exe"
        << "cwd/tools/ISCC.exe";
    QTest::newRow("variable naming a missing file") << QStringList{envFile} << true << "<root>/missing/ISCC.exe"
                                                    << QString();
    QTest::newRow("variable naming a directory") << QStringList{"elsewhere/"} << true << "<root>/elsewhere"
                                                 << QString();
    // The leading space turns the value into a relative path that names no file. Trimming it would
    // find the compiler and fail the row.
    QTest::newRow("variable is not trimmed") << QStringList{envFile} << true << " <root>/elsewhere/ISCC.exe"
                                             << QString();
    QTest::newRow("variable set but empty") << QStringList{} << true << QString() << QString();
    QTest::newRow("nothing anywhere") << QStringList{} << false << QString() << QString();
}

void DiscoveryTest::findIscc()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, setEnv);
    QFETCH(QString, env);
    QFETCH(QString, expected);

    const QString root = setUpTree(entries);
    // The placeholder is replaced here because the data function runs before init() has created
    // the tree, when the root is not yet known.
    if (setEnv)
        qputenv("INNO_SETUP_ISCC", QString(env).replace(QStringLiteral("<root>"), root).toLocal8Bit());

    // The "::" is needed: inside the class the plain name means the test method, which hides the
    // free function.
    const QString found = ::findIscc(root + QLatin1Char('/') + appRel);
    if (expected.isEmpty()) {
        QCOMPARE(found, QString());
        return;
    }
    // Checked before the comparison, because canonical() would make a relative result absolute and
    // hide the difference.
    QVERIFY2(QDir::isAbsolutePath(found), qPrintable(found));
    QCOMPARE(canonical(found), canonical(root + QLatin1Char('/') + expected));
}

void DiscoveryTest::findRuntimeDist_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("expected");

    // Relative off Windows, like the "C:/" paths above, so this location too lands below the
    // working directory.
    const QString dev = QStringLiteral("cwd/d:/qtpro/Kestrum/orvane/dist");

    QTest::newRow("beside the executable")
        << QStringList{"t/u/v/app/orvane/dist/Orvane.exe", "t/u/v/orvane/dist/Orvane.exe"}
        << "t/u/v/app/orvane/dist";
    // The folder alone is not enough. The first dist exists but lacks Orvane.exe, so the one a
    // level higher is taken.
    QTest::newRow("candidate without Orvane.exe is skipped")
        << QStringList{"t/u/v/app/orvane/dist/readme.txt", "t/u/v/orvane/dist/Orvane.exe"} << "t/u/v/orvane/dist";
    // t/u lies two levels above t/u/v/app and wins over both the third level and the working
    // directory.
    QTest::newRow("two levels below the development tree")
        << QStringList{"t/u/orvane/dist/Orvane.exe", "t/orvane/dist/Orvane.exe", "cwd/orvane/dist/Orvane.exe"}
        << "t/u/orvane/dist";
    QTest::newRow("three levels up") << QStringList{"t/orvane/dist/Orvane.exe", "cwd/orvane/dist/Orvane.exe"}
                                     << "t/orvane/dist";
    QTest::newRow("working directory") << QStringList{"cwd/orvane/dist/Orvane.exe", dev + "/Orvane.exe"}
                                       << "cwd/orvane/dist";
    QTest::newRow("development location") << QStringList{dev + "/Orvane.exe"} << dev;
    QTest::newRow("a directory named Orvane.exe") << QStringList{"t/u/v/app/orvane/dist/Orvane.exe/"} << QString();
    QTest::newRow("nothing anywhere") << QStringList{"t/u/v/app/orvane/dist/"} << QString();
}

void DiscoveryTest::findRuntimeDist()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);

    const QString root = setUpTree(entries);
    // The working directory is passed in, but it must also be the current one, since the "d:/"
    // candidate resolves against the process's own directory.
    const QString found = ::findRuntimeDist(root + QLatin1Char('/') + appRel, root + QLatin1Char('/') + workRel);
    if (expected.isEmpty()) {
        QCOMPARE(found, QString());
        return;
    }
    QVERIFY2(QDir::isAbsolutePath(found), qPrintable(found));
    // The result uses forward slashes, whatever the platform's native separator is.
    QVERIFY2(!found.contains(QLatin1Char('\\')), qPrintable(found));
    QCOMPARE(canonical(found), canonical(root + QLatin1Char('/') + expected));
}

void DiscoveryTest::findTemplatesDir_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("expected"); // empty: the fallback A/templates

    const QString isl = QStringLiteral("/ChineseSimplified.isl");

    QTest::newRow("beside the executable") << QStringList{"t/u/v/app/templates" + isl, "t/u/v/templates" + isl}
                                           << "t/u/v/app/templates";
    QTest::newRow("a folder without the file is skipped")
        << QStringList{"t/u/v/app/templates/other.isl", "t/u/v/templates" + isl} << "t/u/v/templates";
    QTest::newRow("two levels up") << QStringList{"t/u/templates" + isl, "cwd/templates" + isl} << "t/u/templates";
    QTest::newRow("working directory") << QStringList{"cwd/templates" + isl} << "cwd/templates";
    QTest::newRow("development location") << QStringList{"cwd/d:/qtpro/Kestrum/templates" + isl}
                                          << "cwd/d:/qtpro/Kestrum/templates";
    // This search climbs one level less than the other two: t/templates holds the file, and the
    // fallback is still returned.
    QTest::newRow("three levels up is not searched") << QStringList{"t/templates" + isl} << QString();
    QTest::newRow("nothing anywhere") << QStringList{} << QString();
}

void DiscoveryTest::findTemplatesDir()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);

    const QString root = setUpTree(entries);
    const QString appDir = root + QLatin1Char('/') + appRel;
    // Found folders are compared in canonical form. The fallback is compared as plain text,
    // because it may not exist and would then have no canonical path.
    const QString found = ::findTemplatesDir(appDir, root + QLatin1Char('/') + workRel);
    if (expected.isEmpty()) {
        // The caller names the missing file inside this directory, existing or not.
        QCOMPARE(found, appDir + QStringLiteral("/templates"));
        return;
    }
    QVERIFY2(QDir::isAbsolutePath(found), qPrintable(found));
    QCOMPARE(canonical(found), canonical(root + QLatin1Char('/') + expected));
}

// An executable reached through a link: "A/.." is the parent of the real directory, and the path
// handed back must still name the file that was found.
void DiscoveryTest::linkedExecutableDirectory()
{
    // The app folder is left empty, so both files can be reached only through its parent.
    const QString root = setUpTree({"real/x/app/", "real/x/innosetup/ISCC.exe", "real/x/orvane/dist/Orvane.exe"});
    const QString link = root + QStringLiteral("/linked-app");
    QVERIFY(QFile::link(root + QStringLiteral("/real/x/app"), link));

    const QString iscc = ::findIscc(link);
    // Shortening "linked-app/.." as text would give the fixture root, where there is no innosetup
    // folder. The system follows the link first and arrives at real/x, so the returned path has to
    // keep that meaning.
    QVERIFY2(QFileInfo(iscc).isFile(), qPrintable(iscc));
    QCOMPARE(canonical(iscc), root + QStringLiteral("/real/x/innosetup/ISCC.exe"));

    const QString runtime = ::findRuntimeDist(link, root + QLatin1Char('/') + workRel);
    QVERIFY2(QFileInfo(runtime + QStringLiteral("/Orvane.exe")).isFile(), qPrintable(runtime));
    QCOMPARE(canonical(runtime), root + QStringLiteral("/real/x/orvane/dist"));
}

void DiscoveryTest::writeUtf8WithBom_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text with both line ends kept") << QString::fromUtf8("[Setup]\r\nAppName=演示\n").toUtf8();
    // The length is given because the first byte is zero and would otherwise end the array at
    // once. The bytes are not valid UTF-8 and must pass through unchanged.
    QTest::newRow("binary bytes") << QByteArray("\x00\xff\x0d\x0a\x1a", 5);
}

void DiscoveryTest::writeUtf8WithBom()
{
    QFETCH(QByteArray, content);

    const QString path = tree->filePath(QStringLiteral("out.iss"));
    QString error;
    QVERIFY(::writeUtf8WithBom(path, content, error));
    QCOMPARE(error, QString());
    // The mark is three bytes and comes first even when the content is empty.
    QCOMPARE(readTestFile(path), QByteArray("\xEF\xBB\xBF") + content);
}

void DiscoveryTest::writeUtf8WithBomTruncates()
{
    const QString path = tree->filePath(QStringLiteral("out.iss"));
    QString error;
    // Leaves 4099 bytes, mark included. The second write must leave exactly four, with nothing of
    // the longer text behind them.
    QVERIFY(::writeUtf8WithBom(path, QByteArray(4096, 'a'), error));
    QVERIFY(::writeUtf8WithBom(path, "b", error));
    // The literal is split because "b" is a hex digit and would be read as part of the \xBF
    // escape.
    QCOMPARE(readTestFile(path), QByteArray("\xEF\xBB\xBF"
                                       "b"));
}

void DiscoveryTest::writeUtf8WithBomFailure()
{
    // Relative on purpose: the message shows the path exactly as it was passed.
    QVERIFY(QDir::setCurrent(tree->path()));
    // The parent folder is missing, and the writer must report that instead of creating it.
    const QString path = QStringLiteral("no-such-folder/setup_silent.iss");
    QString error;
    QVERIFY(!::writeUtf8WithBom(path, "x", error));
    QCOMPARE(error, QStringLiteral("无法写入：no-such-folder/setup_silent.iss"));
    QVERIFY(!QFileInfo::exists(path));
}

void DiscoveryTest::writeUtf8WithBomOnAFullDisk()
{
    // Opens like any file; every write fails with "no space left on device".
    QVERIFY(QFileInfo::exists(QStringLiteral("/dev/full")));
    QString error;
    QVERIFY(!::writeUtf8WithBom(QStringLiteral("/dev/full"), "[Setup]\n", error));
    QCOMPARE(error, QStringLiteral("无法写入：/dev/full"));
    QVERIFY(!::writeWholeFile(QStringLiteral("/dev/full"), QByteArray(100000, '{')));
    // Short content matters as well as long: a buffered file can accept a few bytes and fail only
    // when they are flushed.
    QVERIFY(!::writeWholeFile(QStringLiteral("/dev/full"), "{}"));
}

void DiscoveryTest::buildWorkspace()
{
    const QString workspace = ::buildWorkspace();
    QVERIFY2(workspace.endsWith(QStringLiteral("/Kestrum_build")), qPrintable(workspace));
    QVERIFY(QFileInfo(workspace).isDir());

    // A file just created belongs to the user running the test, which gives the user's id without
    // a platform call.
    QFile probe(tree->filePath(QStringLiteral("owner-probe")));
    QVERIFY(probe.open(QIODevice::WriteOnly));
    probe.close();
    const uint me = QFileInfo(probe.fileName()).ownerId();

    const QFileInfo parent(QFileInfo(workspace).path());
    const QFileInfo temp(QDir::tempPath());
    // A usual /tmp, writable by everyone, counts as shared even when the test runs as its owner. A
    // private directory with mode 0700 does not, and then the workspace lies directly in it.
    const bool shared = temp.ownerId() != me || (temp.permissions() & (QFile::WriteGroup | QFile::WriteOther));
    if (!shared) {
        QCOMPARE(parent.canonicalFilePath(), temp.canonicalFilePath());
        return;
    }

    // A shared temporary directory: the workspace sits in a directory of our own that no one
    // else may enter, so its fixed name cannot be prepared by another user.
    QVERIFY(parent.canonicalFilePath() != temp.canonicalFilePath());
    // Asked separately because owner and permissions are read from a link's target, so a link to a
    // directory of ours would pass the checks below.
    QVERIFY(!parent.isSymLink());
    QCOMPARE(parent.ownerId(), me);
    const QFile::Permissions othersAccess = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Mode 0700 leaves nothing under this mask, while 0755 would leave the read and enter bits of
    // group and others.
    QCOMPARE(parent.permissions() & othersAccess, QFile::Permissions());
}

QTEST_GUILESS_MAIN(DiscoveryTest)
#include "test_discovery.moc"
