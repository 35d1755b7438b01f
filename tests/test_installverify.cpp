// Verifying a finished installer, without wine: reading the registry files wine saves, what a
// build's installer must install (by the rules the payload script is written by), and the
// temporary prefix, which goes in every case without following the links inside it. Stand-ins
// for wine and its server (shell scripts) make the steps fail, hang and be stopped.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include "pipeline/innoscript.h"
#include "pipeline/payloadscript.h"
#include "platform/host.h"
#include "support/testsupport.h"
#include "verify/installexpectation.h"
#include "verify/installverify.h"
#include "verify/prefixtree.h"
#include "verify/wineregistry.h"

namespace {

// A .reg file as wine writes it: header lines, then keys relative to the hive's root.
QByteArray regFile(const QByteArray &body)
{
    // regFile puts a version line, a ";;" comment, an "#arch" option and a blank line before each
    // body, so the reader has to pass all of them before the first key. The exact key list in
    // registryKeysAndTypes would show it if one of them were taken for a key.
    return QByteArrayLiteral("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n") + body;
}

// "-" stands for a null (missing) string in the tables.
QString orNull(const QString &text)
{
    // Only the lone dash becomes null. An empty text stays as it is, which lets a row tell
    // "present but empty" from "not there".
    return text == QLatin1String("-") ? QString() : text;
}

// Signal 0 delivers nothing and only asks whether the pid can be signalled. The check on pid > 0
// matters because kill() reads 0 and negative numbers as process groups; an unread pid then counts
// as not gone, so a test waiting on it fails instead of passing. A child that has ended but was
// not yet reaped still counts as there, so callers should poll.
bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0;
}

} // namespace

// Qt Test runs each slot on its own, and a slot named X_data fills the table from which X runs
// once per row. QFETCH finds a column by its name and type, so both must match the addColumn call
// in the paired slot.
class InstallVerifyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void registryValues_data();
    void registryValues();
    void registryKeysAndTypes();
    void registryViews_data();
    void registryViews();

    void leftOutFiles_data();
    void leftOutFiles();
    void expectation_data();
    void expectation();
    void scriptAndExpectationAgree();

    void removalDoesNotFollowLinks();
    void prefixGoesWhateverHappens_data();
    void prefixGoesWhateverHappens();
    void nothingRunsWithoutWineOrInstaller();
    void reportLines();

private:
    QString makeFakeWine(const QString &dir);

    // Shared by registryKeysAndTypes and removalDoesNotFollowLinks, and deleted with the test
    // object. Those two use different names in it; "missing.reg" and "nowhere" must never be
    // created here, since the tests rely on their absence. The other slots that need files make
    // their own folder.
    QTemporaryDir work;
};

// Qt Test calls this before the first test, and a failure here keeps the others from running, so
// they need not check the shared folder again.
void InstallVerifyTest::initTestCase()
{
    QVERIFY(work.isValid());
}

void InstallVerifyTest::registryValues_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // "-": no string value

    // The text is escaped twice, once for C++ and once for the .reg format: four backslashes here
    // are two in the file and one in the key. The number after the closing bracket and the "#time"
    // line belong to neither the key nor its values. The rows down to "missing key" all read this
    // one section.
    const QByteArray uninstall = "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\{abc}}_is1] 1700000000\n"
                                 "#time=1da0000000000\n"
                                 "\"DisplayName\"=\"Tom's \\x6f14\\x793a & \\x5de5\\x5177 2.5.0\"\n"
                                 "\"InstallLocation\"=\"C:\\\\Program Files\\\\Tom's \\x6f14\\x793a\\\\\"\n"
                                 "\"Quoted\"=\"say \\\"hi\\\"\"\n"
                                 "@=\"the default\"\n";
    const QString key = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{abc}}_is1");
    QTest::newRow("Chinese value") << uninstall << key << QStringLiteral("DisplayName")
                                   << QStringLiteral("Tom's 演示 & 工具 2.5.0");
    // The value ends in a backslash, so the file has two backslashes right before the closing
    // quote. The reader must take them as a pair; taking the second one together with the quote
    // would make it an escaped quote and run past the end of the value.
    QTest::newRow("backslashes") << uninstall << key << QStringLiteral("InstallLocation")
                                 << QStringLiteral("C:\\Program Files\\Tom's 演示\\");
    QTest::newRow("quotes") << uninstall << key << QStringLiteral("Quoted") << QStringLiteral("say \"hi\"");
    // A null name asks for the key's default value, which the file writes as @ instead of a quoted
    // name.
    QTest::newRow("default value") << uninstall << key << QString() << QStringLiteral("the default");
    // Registry names ignore case, so an upper-case key and a lower-case value name must find the
    // same entry, while the value keeps its own case.
    QTest::newRow("key and value names in other case")
        << uninstall << key.toUpper() << QStringLiteral("displayname") << QStringLiteral("Tom's 演示 & 工具 2.5.0");
    QTest::newRow("missing value") << uninstall << key << QStringLiteral("Publisher") << QStringLiteral("-");
    // One letter more than a key that exists: the lookup must compare the whole key and not be
    // content with a matching beginning.
    QTest::newRow("missing key") << uninstall << key + QStringLiteral("x") << QStringLiteral("DisplayName")
                                 << QStringLiteral("-");

    // Four hex digits when a hex digit follows, as few as needed otherwise.
    QTest::newRow("hex escape before a hex digit")
        << QByteArray("[K]\n\"v\"=\"\\x00e9b\\xe9g\\x4e2da\"\n") << QStringLiteral("K") << QStringLiteral("v")
        << QStringLiteral("\u00e9b\u00e9g\u4e2da");
    // A plain letter follows each escape directly, so an escape that took one character too many
    // or too few would shift the rest. Code 27 is added as a QChar because \e is not a standard
    // C++ escape.
    QTest::newRow("C escapes") << QByteArray("[K]\n\"v\"=\"a\\tb\\nc\\rd\\ae\\bf\\vg\\fh\\ei\"\n")
                               << QStringLiteral("K") << QStringLiteral("v")
                               << QStringLiteral("a\tb\nc\rd\ae\bf\vg\fh") + QChar(27) + QStringLiteral("i");
    // An octal escape takes up to three digits and ends early at a character that is no digit: \1x
    // is code 1 and "x", \02y is code 2 and "y". In \0377 the three digits 037 give 31, which is
    // 0x1f, and the last 7 is plain text.
    QTest::newRow("octal escapes") << QByteArray("[K]\n\"v\"=\"\\1x\\02y\\0377\"\n") << QStringLiteral("K")
                                   << QStringLiteral("v")
                                   << QString(QChar(1)) + QStringLiteral("x") + QChar(2) + QStringLiteral("y") +
                                          QChar(0x1f) + QStringLiteral("7");
    // Names are unescaped by the same rules as values. Three backslashes meet before x661f in the
    // file: the first two are the key separator, the third starts the hex escape.
    QTest::newRow("Chinese key and value names")
        << QByteArray("[Software\\\\Classes\\\\\\x661f\\x6cb3.snote] 1\n\"\\x540d\\x79f0\"=\"\\x503c\"\n")
        << QStringLiteral("Software\\Classes\\星河.snote") << QStringLiteral("名称") << QStringLiteral("值");
    // An escaped bracket belongs to the name, so the key ends at the first bracket without a
    // backslash before it: \[1\] gives [1], and the text goes on to " b".
    QTest::newRow("brackets in a key name")
        << QByteArray("[Software\\\\A\\[1\\] b] 1\n@=\"x\"\n") << QStringLiteral("Software\\A[1] b") << QString()
        << QStringLiteral("x");
    // The type stands between the equals sign and the quote, and the value still counts as a
    // string. The variable in it comes back as written, not expanded.
    QTest::newRow("expandable string") << QByteArray("[K]\n\"Path\"=str(2):\"%SystemRoot%\\\\x\"\n")
                                       << QStringLiteral("K") << QStringLiteral("Path")
                                       << QStringLiteral("%SystemRoot%\\x");
    // The expected text is empty but not the dash, so registryValues demands a value that is empty
    // and yet not null.
    QTest::newRow("empty string") << QByteArray("[K]\n\"e\"=\"\"\n") << QStringLiteral("K") << QStringLiteral("e")
                                  << QString();
    // A dword gives null here just as a missing value does. Whether the value exists at all is a
    // question for hasValue, which registryKeysAndTypes asks about a dword.
    QTest::newRow("number is no string") << QByteArray("[K]\n\"n\"=dword:00000001\n") << QStringLiteral("K")
                                         << QStringLiteral("n") << QStringLiteral("-");
    // A value after binary data written over several lines still belongs to its key.
    QTest::newRow("after continued hex data")
        << QByteArray("[K]\n\"bin\"=hex:01,02,03,\\\n  04,05,\\\n  06\n\"after\"=\"yes\"\n[L]\n\"after\"=\"no\"\n")
        << QStringLiteral("K") << QStringLiteral("after") << QStringLiteral("yes");
}

void InstallVerifyTest::registryValues()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    const WineRegistry registry = WineRegistry::fromText(regFile(body));
    const QString value = registry.stringValue(key, name);
    QCOMPARE(value, orNull(expected));
    // QString's comparison treats null and empty as equal, so the line above would accept either.
    // This one separates a value that is missing or no string from one that is an empty string.
    QCOMPARE(value.isNull(), expected == QLatin1String("-"));
}

void InstallVerifyTest::registryKeysAndTypes()
{
    // The table tests parse text in memory; this one goes through a file on disk, and so covers
    // load() and its error as well.
    const QString path = work.filePath(QStringLiteral("system.reg"));
    writeTestFile(path, regFile("[Software\\\\Classes\\\\.kdoc] 1\n@=\"App.kdoc\"\n"
                                "[Software\\\\Classes\\\\App.kdoc\\\\shell\\\\open\\\\command] 1\n"
                                "\"n\"=dword:00000002\n"));
    WineRegistry registry;
    QString error;
    QVERIFY2(WineRegistry::load(path, registry, error), qPrintable(error));
    QVERIFY(registry.hasKey(QStringLiteral("software\\classes\\.KDOC")));
    QVERIFY(registry.hasKey(QStringLiteral("Software\\Classes\\App.kdoc\\shell\\open\\command")));
    // Keys exist only where the file names them.
    QVERIFY(!registry.hasKey(QStringLiteral("Software\\Classes\\App.kdoc")));
    // hasValue answers for a value of any type, here a dword, and ignores the case of the name:
    // "N" finds "n".
    QVERIFY(registry.hasValue(QStringLiteral("Software\\Classes\\App.kdoc\\shell\\open\\command"), QStringLiteral("N")));
    QVERIFY(registry.hasValue(QStringLiteral("Software\\Classes\\.kdoc"), QString()));
    // The key exists but has no @ line, so it has no default value. Having a key must not be taken
    // for having its default.
    QVERIFY(!registry.hasValue(QStringLiteral("Software\\Classes\\App.kdoc\\shell\\open\\command"), QString()));
    // The keys come back in the file's own spelling, not in the folded case that lookups accept.
    // The order shown is both that of the file and the alphabetical one, so this does not settle
    // which of the two keys() follows.
    QCOMPARE(registry.keys(), (QStringList{QStringLiteral("Software\\Classes\\.kdoc"),
                                           QStringLiteral("Software\\Classes\\App.kdoc\\shell\\open\\command")}));

    // A file that cannot be read makes load() return false and name the file in the error. The
    // registry object is the one filled above, and nothing here is said about what it holds
    // afterwards.
    QVERIFY(!WineRegistry::load(work.filePath(QStringLiteral("missing.reg")), registry, error));
    QVERIFY2(error.contains(QStringLiteral("missing.reg")), qPrintable(error));
}

void InstallVerifyTest::registryViews_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("views");
    // On 64-bit Windows, what 32-bit programs write under Software can land below Wow6432Node. For
    // Classes that node may stand on either side of the Classes part, so one key has three places
    // to look in.
    QTest::newRow("classes") << QStringLiteral("Software\\Classes\\.kdoc")
                             << QStringList{QStringLiteral("Software\\Classes\\.kdoc"),
                                            QStringLiteral("Software\\Classes\\Wow6432Node\\.kdoc"),
                                            QStringLiteral("Software\\Wow6432Node\\Classes\\.kdoc")};
    QTest::newRow("software") << QStringLiteral("Software\\Microsoft\\X")
                              << QStringList{QStringLiteral("Software\\Microsoft\\X"),
                                             QStringLiteral("Software\\Wow6432Node\\Microsoft\\X")};
    // A key outside Software has no 32-bit twin, so the list holds the key alone.
    QTest::newRow("elsewhere") << QStringLiteral("System\\X") << QStringList{QStringLiteral("System\\X")};
}

void InstallVerifyTest::registryViews()
{
    QFETCH(QString, key);
    QFETCH(QStringList, views);
    // Lists compare in order, so the key as given must come first and the Wow6432Node forms after
    // it in the order of the table.
    QCOMPARE(wineRegistryViews(key), views);
}

void InstallVerifyTest::leftOutFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("leftOut");
    // The rows fence in one rule: at the top of the folder, "unins", exactly three digits, then
    // .exe, .dat or .msg, in any case. Each row marked false breaks a single part of it, apart
    // from the last, which is an ordinary program.
    QTest::newRow("uninstaller at the top") << QStringLiteral("unins000.exe") << true;
    QTest::newRow("its data, other case") << QStringLiteral("UNINS123.DAT") << true;
    QTest::newRow("its messages") << QStringLiteral("unins001.msg") << true;
    // One leading separator still means the top of the folder, unlike a separator after a folder
    // name, as in the two rows that follow.
    QTest::newRow("leading separator") << QStringLiteral("\\unins000.exe") << true;
    QTest::newRow("deeper down") << QStringLiteral("data/unins000.exe") << false;
    QTest::newRow("deeper down, Windows separator") << QStringLiteral("data\\unins000.dat") << false;
    QTest::newRow("two digits") << QStringLiteral("unins00.exe") << false;
    QTest::newRow("four digits") << QStringLiteral("unins0000.exe") << false;
    QTest::newRow("other extension") << QStringLiteral("unins000.txt") << false;
    QTest::newRow("program") << QStringLiteral("demo.exe") << false;
}

void InstallVerifyTest::leftOutFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, leftOut);
    QCOMPARE(payloadLeavesOut(path), leftOut);
}

void InstallVerifyTest::expectation_data()
{
    QTest::addColumn<QStringList>("files");       // "path=content"
    QTest::addColumn<QStringList>("assocs");      // "ext|icon", icon "in:<relative>", "out:<name>" or "none:<name>"
    QTest::addColumn<QStringList>("expectedFiles"); // "path:size"
    QTest::addColumn<QStringList>("expectedAssocs"); // "ext|iconTarget|iconSize"

    // The sizes in the tables are the byte counts of these contents: "MZ" is 2 and "12345" is 5.
    // The second path has Chinese letters, a space, brackets and braces, characters that a pattern
    // or a script constant could take for its own.
    const QStringList app = {QStringLiteral("demo.exe=MZ"), QStringLiteral("data/深层 目录/值 [1] {x}.bin=12345")};
    // The expected files are sorted by path, not listed in the order they were written: demo.exe
    // is created first but comes after data/.
    QTest::newRow("plain folder") << app << QStringList() << QStringList{
        QStringLiteral("data/深层 目录/值 [1] {x}.bin:5"), QStringLiteral("demo.exe:2")} << QStringList();
    // Hidden files and files in hidden folders are installed too, so the listing must ask for
    // them. The dot sorts before the letters, which puts both at the front.
    QTest::newRow("dot files") << app + QStringList{QStringLiteral(".portable=p"), QStringLiteral(".cfg/settings.ini=abc")}
                               << QStringList()
                               << QStringList{QStringLiteral(".cfg/settings.ini:3"), QStringLiteral(".portable:1"),
                                              QStringLiteral("data/深层 目录/值 [1] {x}.bin:5"), QStringLiteral("demo.exe:2")}
                               << QStringList();
    // Both uninstaller names at the top are dropped whatever their case, while the one below data/
    // stays, with size 4 for "kept".
    QTest::newRow("uninstaller names") << QStringList{QStringLiteral("demo.exe=MZ"), QStringLiteral("unins000.exe=old"),
                                                      QStringLiteral("Unins000.DAT=old"), QStringLiteral("data/unins001.dat=kept")}
                                       << QStringList()
                                       << QStringList{QStringLiteral("data/unins001.dat:4"), QStringLiteral("demo.exe:2")}
                                       << QStringList();
    // Extensions come out in lower case with a leading dot: .KDoc gives .kdoc and two gives .two.
    // An icon inside the folder keeps its relative path, with backslashes, and is also listed as a
    // file. One from outside is called assoc_ plus the position of its association, here 2, and is
    // not among the files.
    QTest::newRow("icons inside and outside")
        << app + QStringList{QStringLiteral("icons/文档.ico=inside")}
        << QStringList{QStringLiteral(".KDoc|in:icons/文档.ico"), QStringLiteral("two|out:other type.ico")}
        << QStringList{QStringLiteral("data/深层 目录/值 [1] {x}.bin:5"), QStringLiteral("demo.exe:2"),
                       QStringLiteral("icons/文档.ico:6")}
        << QStringList{QStringLiteral(".kdoc|icons\\文档.ico|6"), QStringLiteral(".two|assoc_2.ico|7")};
    // Skipped associations do not count: the outside icon of the second accepted one is assoc_2.
    QTest::newRow("invalid associations skipped")
        << app
        << QStringList{QStringLiteral("...|out:a.ico"), QStringLiteral(".gone|none:missing.ico"),
                       QStringLiteral("first|out:first.ico"), QStringLiteral("second|out:second.ico")}
        << QStringList{QStringLiteral("data/深层 目录/值 [1] {x}.bin:5"), QStringLiteral("demo.exe:2")}
        << QStringList{QStringLiteral(".first|assoc_1.ico|7"), QStringLiteral(".second|assoc_2.ico|7")};
}

void InstallVerifyTest::expectation()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, assocs);
    QFETCH(QStringList, expectedFiles);
    QFETCH(QStringList, expectedAssocs);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Tom's 应用"));
    // Only the first "=" divides path from content; section(…, 1) takes all the rest, so a content
    // may itself hold an equals sign.
    for (const QString &file : files)
        writeTestFile(folder + QLatin1Char('/') + file.section(QLatin1Char('='), 0, 0),
                      file.section(QLatin1Char('='), 1).toUtf8());
    // The expectation lists files only, and no row names this folder. If folders were ever listed,
    // every row would fail here.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/empty folder")));

    BuildRequest request;
    request.appName = QStringLiteral("Tom's 应用");
    request.sourceDir = folder;
    request.mainExe = QStringLiteral("demo.exe");
    // An entry is taken apart at the first "|" and then at the first ":". For "two|out:other
    // type.ico" that gives the extension "two", the place "out" and the name "other type.ico".
    for (const QString &assoc : assocs) {
        const QString ext = assoc.section(QLatin1Char('|'), 0, 0);
        const QString icon = assoc.section(QLatin1Char('|'), 1);
        const QString where = icon.section(QLatin1Char(':'), 0, 0);
        const QString name = icon.section(QLatin1Char(':'), 1);
        QString path = where == QLatin1String("in") ? folder + QLatin1Char('/') + name : dir.filePath(name);
        // An "in" icon was already written with the files, and a "none" icon is left unwritten so
        // that its association is refused. Only "out" makes a file, beside the folder and not in
        // it; its 7 bytes are the size that the tables expect.
        if (where == QLatin1String("out"))
            writeTestFile(path, "outside");
        request.assocs << FileAssocEntry{ext, QDir::toNativeSeparators(path)};
    }

    const InstallExpectation expectation = expectationFor(request);
    // Checked first, because a listing that failed would otherwise show up below only as a
    // puzzling difference between file lists.
    QVERIFY2(expectation.listingError.isEmpty(), qPrintable(expectation.listingError));
    QStringList gotFiles;
    for (const ExpectedFile &file : expectation.files)
        gotFiles << QStringLiteral("%1:%2").arg(file.relativePath).arg(file.size);
    QCOMPARE(gotFiles, expectedFiles);
    QStringList gotAssocs;
    for (const ExpectedAssoc &assoc : expectation.assocs) {
        gotAssocs << QStringLiteral("%1|%2|%3").arg(assoc.ext, assoc.iconTarget).arg(assoc.iconSize);
        // The expected id comes from the shared function, so the test fixes that both sides use
        // the same one and not what it looks like.
        QCOMPARE(assoc.progId, progIdFor(request.appName, assoc.ext));
    }
    QCOMPARE(gotAssocs, expectedAssocs);

    QCOMPARE(expectation.appId, appIdFor(request.appName));
    // The request sets neither version nor publisher, so these are the defaults.
    // scriptAndExpectationAgree sets both and checks that they are carried over.
    QCOMPARE(expectation.version, QStringLiteral("1.0.0"));
    QCOMPARE(expectation.publisher, QStringLiteral("Unknown"));
    // Two closing braces after one opening brace are right. Inno Setup reads "{{" in a script as
    // one literal "{" but leaves "}}" alone, so AppId={{X}} becomes {X}}, and it adds _is1 to form
    // the key.
    QCOMPARE(expectedUninstallKey(expectation),
             QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{%1}}_is1").arg(expectation.appId));
    QCOMPARE(expectedShortcuts(expectation),
             (QStringList{QStringLiteral("Tom's 应用\\Tom's 应用.lnk"), QStringLiteral("Tom's 应用\\卸载 Tom's 应用.lnk")}));
}

// The payload script installs exactly what the expectation looks for: its exclusions are the
// shared patterns, and every accepted association's icon is installed and registered where the
// expectation looks for it.
void InstallVerifyTest::scriptAndExpectationAgree()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("app"));
    writeTestFile(folder + QStringLiteral("/demo.exe"), "MZ");
    writeTestFile(folder + QStringLiteral("/icons/in.ico"), "in");
    writeTestFile(dir.filePath(QStringLiteral("out.ico")), "out");

    BuildRequest request;
    request.appName = QStringLiteral("应用");
    request.version = QStringLiteral("3.1");
    request.publisher = QStringLiteral("某公司");
    request.sourceDir = folder;
    request.mainExe = QStringLiteral("demo.exe");
    // The association with no icon file comes first on purpose. It is skipped without using up a
    // number, so .in is the first accepted one and .out the second; counting raw entries would
    // make the outside icon assoc_3.
    request.assocs = {{QStringLiteral(".bad"), dir.filePath(QStringLiteral("none.ico"))},
                      {QStringLiteral(".in"), folder + QStringLiteral("/icons/in.ico")},
                      {QStringLiteral(".out"), dir.filePath(QStringLiteral("out.ico"))}};
    const InstallExpectation expectation = expectationFor(request);
    QCOMPARE(expectation.assocs.size(), 2);

    // The script gets the raw associations, the bad one included, and must do its own skipping.
    // Only the application id is handed over from the expectation.
    PayloadScriptInput input;
    input.appName = request.appName;
    input.version = request.version;
    input.publisher = request.publisher;
    input.mainExe = request.mainExe;
    input.sourceDir = folder;
    input.compileDir = dir.filePath(QStringLiteral("build"));
    input.appId = expectation.appId;
    input.assocs = request.assocs;
    QString script;
    QString error;
    QVERIFY2(buildPayloadScript(input, script, error), qPrintable(error));

    // In an Inno Setup exclude, a leading backslash ties the pattern to the top of the source
    // folder. Without it, files of the same name in subfolders would be left out too, and
    // payloadLeavesOut keeps those.
    QStringList excludes;
    for (const QString &pattern : payloadExcludedTopLevelPatterns())
        excludes << QLatin1Char('\\') + pattern;
    QVERIFY(script.contains(QStringLiteral("Excludes: \"%1\";").arg(excludes.join(QLatin1Char(',')))));
    QVERIFY(script.contains(QStringLiteral("AppId={{%1}}\n").arg(expectation.appId)));
    QVERIFY(script.contains(QStringLiteral("#define MyAppVersion \"%1\"\n").arg(expectation.version)));
    QVERIFY(script.contains(QStringLiteral("#define MyAppPublisher \"%1\"\n").arg(expectation.publisher)));
    // Each association needs two entries: the program id's DefaultIcon, pointing at the installed
    // icon file with index 0, and the extension's key, whose value is the program id. For .in the
    // icon is {app}\icons\in.ico,0.
    for (const ExpectedAssoc &assoc : expectation.assocs) {
        QVERIFY2(script.contains(QStringLiteral("Subkey: \"%1\\DefaultIcon\"; ValueType: string; ValueData: \"{app}\\%2,0\"")
                                     .arg(assoc.progId, assoc.iconTarget)),
                 qPrintable(assoc.ext));
        QVERIFY(script.contains(QStringLiteral("Subkey: \"%1\"; ValueType: string; ValueData: \"%2\"\n")
                                    .arg(assoc.ext, assoc.progId)));
    }
    // Only the icon from outside is packed on its own, under the name the expectation uses.
    QVERIFY(script.contains(QStringLiteral("DestName: \"assoc_2.ico\"")));
    // The inside icon already comes with the folder. A second DestName would mean that it, or the
    // refused association's icon, was packed separately.
    QCOMPARE(script.count(QStringLiteral("DestName:")), 1);
}

void InstallVerifyTest::removalDoesNotFollowLinks()
{
    // Outside the prefix: what its drive link and the user's folder link point at.
    const QString outside = work.filePath(QStringLiteral("outside"));
    writeTestFile(outside + QStringLiteral("/keep.txt"), "keep");
    writeTestFile(outside + QStringLiteral("/home/Documents/mine.txt"), "mine");

    const QString prefix = work.filePath(QStringLiteral("fake prefix"));
    writeTestFile(prefix + QStringLiteral("/drive_c/windows/system32/kernel32.dll"), "MZ");
    writeTestFile(prefix + QStringLiteral("/drive_c/.hidden"), "h");
    writeTestFile(prefix + QStringLiteral("/system.reg"), "WINE REGISTRY Version 2\n");
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/dosdevices")));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/drive_c/users/me")));
    QVERIFY(QFile::link(outside, prefix + QStringLiteral("/dosdevices/z:")));
    // A relative link back into the prefix itself. Following it would walk drive_c a second time
    // under another name.
    QVERIFY(QFile::link(QStringLiteral("../drive_c"), prefix + QStringLiteral("/dosdevices/c:")));
    QVERIFY(QFile::link(outside + QStringLiteral("/home/Documents"), prefix + QStringLiteral("/drive_c/users/me/Documents")));
    QVERIFY(QFile::link(outside + QStringLiteral("/keep.txt"), prefix + QStringLiteral("/drive_c/linked file.txt")));
    // QFileInfo::exists() follows links and says no for this one, so the removal has to look for
    // the link itself; if it were passed over, the prefix could not be removed.
    QVERIFY(QFile::link(work.filePath(QStringLiteral("nowhere")), prefix + QStringLiteral("/dangling")));
    // A folder without write permission still goes.
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/drive_c/locked")));
    // Written before the permission is taken away, since afterwards nothing can be created in the
    // folder. For the same reason an ordinary user cannot delete x until the folder is made
    // writable again.
    writeTestFile(prefix + QStringLiteral("/drive_c/locked/x"), "x");
    QVERIFY(QFile::setPermissions(prefix + QStringLiteral("/drive_c/locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    QVERIFY(removeTreeWithoutFollowingLinks(prefix));
    QVERIFY(!QFileInfo::exists(prefix));
    // The whole tree outside is compared, so a single lost file shows, whether it was reached
    // through the drive link, the folder link or the file link.
    QCOMPARE(treeOf(outside), (QStringList{QStringLiteral("home"), QStringLiteral("home/Documents"),
                                           QStringLiteral("home/Documents/mine.txt"), QStringLiteral("keep.txt")}));
    QCOMPARE(readTestFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));

    // Given a link itself, only the link goes.
    const QString link = work.filePath(QStringLiteral("link to outside"));
    QVERIFY(QFile::link(outside, link));
    QVERIFY(removeTreeWithoutFollowingLinks(link));
    // isSymLink() looks at the link itself. exists() would look through it at the target, which
    // must still be there, and so could not show that the link went.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}

// A stand-in for wine in dir: "wine reg ..." (the first run) makes the prefix the way FAKE_WINE_BOOT
// says ("ok": with its 32-bit half; "no32": without; "fail": exit code 3), each with a drive link
// to the outside folder in FAKE_WINE_OUTSIDE; any other program is "the installer", which
// FAKE_WINE_INSTALL runs ("fail": exit code 2; "hang": writes its pid to FAKE_WINE_PIDS and
// waits). The server stand-in notes its arguments in FAKE_WINE_RECORD.
QString InstallVerifyTest::makeFakeWine(const QString &dir)
{
    // The drive link is made before the boot case is chosen, so even a failed prefix holds a way
    // out to the outside folder. In the hanging case exec keeps the shell's pid for sleep, so the
    // number written to FAKE_WINE_PIDS is that of the process that must be ended, with no child
    // left over.
    writeTestFile(dir + QStringLiteral("/wine"), R"(#!/bin/sh
echo "wine $*" >> "$FAKE_WINE_RECORD"
if [ "$1" = reg ]; then
    mkdir -p "$WINEPREFIX/dosdevices" "$WINEPREFIX/drive_c/windows/system32"
    ln -s "$FAKE_WINE_OUTSIDE" "$WINEPREFIX/dosdevices/z:"
    case "$FAKE_WINE_BOOT" in
        fail) exit 3 ;;
        no32) exit 0 ;;
    esac
    mkdir -p "$WINEPREFIX/drive_c/windows/syswow64"
    echo MZ > "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll"
    exit 0
fi
case "$FAKE_WINE_INSTALL" in
    fail) echo "installer says no"; exit 2 ;;
    hang) echo $$ > "$FAKE_WINE_PIDS"; exec sleep 120 ;;
esac
exit 0
)");
    // It writes to the same record as wine, so the order of the lines shows which of the two was
    // called last.
    writeTestFile(dir + QStringLiteral("/wineserver"), "#!/bin/sh\necho \"wineserver $*\" >> \"$FAKE_WINE_RECORD\"\nexit 0\n");
    // Without the execute bit the scripts could not be started, and each row would fail for a
    // reason other than its own.
    for (const QString &name : {QStringLiteral("wine"), QStringLiteral("wineserver")})
        QFile::setPermissions(dir + QLatin1Char('/') + name, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

void InstallVerifyTest::prefixGoesWhateverHappens_data()
{
    QTest::addColumn<QString>("boot");
    QTest::addColumn<QString>("install");
    QTest::addColumn<int>("installTimeoutMs");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("message");

    // Each row breaks off one step later or in another way, and the message must name that step.
    // The columns of later steps do not matter in the first two rows: their installer never gets
    // to run.
    QTest::newRow("prefix cannot be made") << QStringLiteral("fail") << QStringLiteral("ok") << 60000 << false
                                           << QStringLiteral("创建 wine 前缀：退出码 3");
    QTest::newRow("no 32-bit half") << QStringLiteral("no32") << QStringLiteral("ok") << 60000 << false
                                    << QStringLiteral("缺少 32 位部分");
    // The step's exit code comes first and what the program printed follows on a new line, so the
    // user sees the installer's own words.
    QTest::newRow("installer fails") << QStringLiteral("ok") << QStringLiteral("fail") << 60000 << false
                                     << QStringLiteral("安装程序：退出码 2\ninstaller says no");
    // The installer would sleep for 120 seconds and is given 1.5, so the time limit is what ends
    // it.
    QTest::newRow("installer times out") << QStringLiteral("ok") << QStringLiteral("hang") << 1500 << false
                                         << QStringLiteral("安装程序：超时");
    // With a limit of 60 seconds the stop request comes well before the timeout, which keeps the
    // two messages apart.
    QTest::newRow("stopped while installing") << QStringLiteral("ok") << QStringLiteral("hang") << 60000 << true
                                              << QStringLiteral("验证已停止");
}

void InstallVerifyTest::prefixGoesWhateverHappens()
{
    QFETCH(QString, boot);
    QFETCH(QString, install);
    QFETCH(int, installTimeoutMs);
    QFETCH(bool, stop);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bin = makeFakeWine(dir.filePath(QStringLiteral("bin")));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    writeTestFile(outside + QStringLiteral("/keep.txt"), "keep");
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    const QString pids = dir.filePath(QStringLiteral("pids.txt"));
    // Set in the test's own environment because the scripts, started as child processes, inherit
    // it. Each row sets all five again, so none sees a value from the row before.
    qputenv("FAKE_WINE_RECORD", QFile::encodeName(record));
    qputenv("FAKE_WINE_OUTSIDE", QFile::encodeName(outside));
    qputenv("FAKE_WINE_PIDS", QFile::encodeName(pids));
    qputenv("FAKE_WINE_BOOT", boot.toUtf8());
    qputenv("FAKE_WINE_INSTALL", install.toUtf8());
    // Spaces, quotes, brackets and Chinese letters make a path that only survives if it is passed
    // as one argument, not pasted into a command line.
    const QString installer = dir.filePath(QStringLiteral("安装 包/Tom's \"setup\" [1].exe"));
    writeTestFile(installer, "MZ");

    VerifyOptions options;
    options.wineProgram = bin + QStringLiteral("/wine");
    options.wineserverProgram = bin + QStringLiteral("/wineserver");
    options.workParent = dir.filePath(QStringLiteral("tmp"));
    options.installTimeoutMs = installTimeoutMs;
    QStringList steps;
    options.progress = [&](const QString &line) { steps << line; };
    int asked = 0;
    // Says stop only once the pid file exists, that is, when the installer is already running.
    // Stopping earlier would end an earlier step and leave no process whose end could be checked.
    options.stopRequested = [&] {
        ++asked;
        return stop && QFileInfo::exists(pids);
    };

    InstallExpectation expectation;
    expectation.appName = QStringLiteral("应用");
    const VerifyReport report = verifyInstaller(installer, expectation, options);

    // A step that breaks off means the installer could not be judged, which is another outcome
    // than Failed, the one reportLines uses with files missing or left over.
    QCOMPARE(report.outcome, VerifyReport::Outcome::CouldNotRun);
    QVERIFY2(report.message.contains(message), qPrintable(report.message));
    QVERIFY(report.missingAfterInstall.isEmpty());
    QVERIFY(report.leftAfterUninstall.isEmpty());
    // The prefix went, its drive link with it, and not what the link points at.
    QVERIFY(!report.workDir.isEmpty());
    QVERIFY(report.workDirRemoved);
    QVERIFY(!QFileInfo::exists(report.workDir));
    // Hidden entries are listed too, so nothing may stay in the work folder, not even a dot file.
    QCOMPARE(QDir(options.workParent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(readTestFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
    // Wine's server was told to end everything in the prefix, and it ran in that prefix.
    const QString ran = QString::fromUtf8(readTestFile(record));
    QVERIFY2(ran.trimmed().endsWith(QStringLiteral("wineserver -k")), qPrintable(ran));
    // The line break in the text makes this the complete first call: the prefix is created by a
    // registry command that sets the graphics driver, before the installer runs.
    QVERIFY2(ran.startsWith(QStringLiteral("wine reg add HKCU\\Software\\Wine\\Drivers /v Graphics /t REG_SZ /d null /f\n")),
             qPrintable(ran));
    QCOMPARE(steps.first(), QStringLiteral("正在创建临时 wine 前缀…"));
    QCOMPARE(steps.last(), QStringLiteral("正在删除临时 wine 前缀…"));
    // Only these rows reach a long wait. The timeout row counts the calls too, so the stop
    // question must be asked during the wait even when the answer stays no.
    if (install == QLatin1String("hang")) {
        QVERIFY(asked > 0);
        QVERIFY(ran.contains(QStringLiteral("wine ") + QFileInfo(installer).absoluteFilePath()));
        // The hanging installer was ended with the verification.
        bool ok = false;
        const qint64 pid = readTestFile(pids).trimmed().toLongLong(&ok);
        QVERIFY(ok);
        // The process may take a moment to disappear after it was told to end, so this asks again
        // for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(processGone(pid), 10000);
    }
}

void InstallVerifyTest::nothingRunsWithoutWineOrInstaller()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString installer = dir.filePath(QStringLiteral("setup.exe"));
    writeTestFile(installer, "MZ");
    VerifyOptions options;
    options.workParent = dir.filePath(QStringLiteral("tmp"));
    options.wineProgram = dir.filePath(QStringLiteral("no such wine"));
    InstallExpectation expectation;

    VerifyReport report = verifyInstaller(installer, expectation, options);
    QCOMPARE(report.outcome, VerifyReport::Outcome::CouldNotRun);
    QVERIFY2(report.message.contains(QStringLiteral("找不到")) && report.message.contains(options.wineProgram),
             qPrintable(report.message));
    // A missing wine is found before anything is created: even the parent of the work folder is
    // absent.
    QVERIFY(!QFileInfo::exists(options.workParent));

    // "sh" is a program that can be found by name, so the search for wine succeeds and the missing
    // installer becomes the reason to stop.
    options.wineProgram = QStringLiteral("sh");
    options.wineserverProgram = QStringLiteral("sh");
    report = verifyInstaller(dir.filePath(QStringLiteral("missing.exe")), expectation, options);
    QCOMPARE(report.outcome, VerifyReport::Outcome::CouldNotRun);
    QVERIFY2(report.message.contains(QStringLiteral("missing.exe")), qPrintable(report.message));

    // An expectation that could not list its folder has nothing to compare with. Its error is
    // passed on word for word, though the installer exists, and no work folder is made.
    expectation.listingError = QStringLiteral("工具文件夹不存在：/nowhere");
    report = verifyInstaller(installer, expectation, options);
    QCOMPARE(report.message, expectation.listingError);
    QVERIFY(!QFileInfo::exists(options.workParent));
    QCOMPARE(verificationRefusal(), QString());
}

void InstallVerifyTest::reportLines()
{
    VerifyReport report;
    report.outcome = VerifyReport::Outcome::Failed;
    report.installDir = QStringLiteral("C:\\Program Files\\应用");
    report.missingAfterInstall << QStringLiteral("文件 data\\readme.txt");
    // Five more than the report shows. A list prints its first 20 entries and then one line with
    // the rest, 25 - 20 = 5.
    for (int i = 0; i < 25; ++i)
        report.leftAfterUninstall << QStringLiteral("文件 C:\\left\\%1.txt").arg(i);
    report.prefixMs = 15000;
    report.installMs = 42000;
    // A negative time stands for a step without a measured time and prints as a dash. The total is
    // a figure of its own: 60.5 is not the sum of 15.0 and 42.0.
    report.uninstallMs = -1;
    report.totalMs = 60500;
    const QStringList lines = verifyReportLines(report);
    QCOMPARE(lines.first(), QStringLiteral("验证未通过。"));
    QVERIFY(lines.contains(QStringLiteral("安装位置：C:\\Program Files\\应用")));
    const int missing = lines.indexOf(QStringLiteral("安装后缺少："));
    // indexOf gives -1 when the line is absent and 0 for the verdict line, so this asks for the
    // heading to be present and below the verdict.
    QVERIFY(missing > 0);
    QCOMPARE(lines.at(missing + 1), QStringLiteral("  - 文件 data\\readme.txt"));
    const int left = lines.indexOf(QStringLiteral("卸载后残留："));
    QVERIFY(left > missing);
    QCOMPARE(lines.at(left + 1), QStringLiteral("  - 文件 C:\\left\\0.txt"));
    // The entries start one line below the heading, so number 19, the twentieth, stands at left +
    // 20 and the line for the remaining ones at left + 21.
    QCOMPARE(lines.at(left + 20), QStringLiteral("  - 文件 C:\\left\\19.txt"));
    QCOMPARE(lines.at(left + 21), QStringLiteral("  ……另有 5 项"));
    QCOMPARE(lines.last(), QStringLiteral("用时（秒）：准备前缀 15.0，安装 42.0，卸载 —，共 60.5"));

    // The outcome is left at its default, which must read as "could not run". With no folder,
    // lists or times set, the report is the single line with the reason and no line of timings.
    VerifyReport broken;
    broken.message = QStringLiteral("安装程序：超时");
    QCOMPARE(verifyReportLines(broken), QStringList{QStringLiteral("无法完成验证：安装程序：超时")});
    // Only the first line of the message joins the heading. Each further line, here a program's
    // output, becomes its own line indented by two spaces.
    broken.message = QStringLiteral("安装程序：退出码 1\nShellExecuteEx failed: File not found.");
    QCOMPARE(verifyReportLines(broken), (QStringList{QStringLiteral("无法完成验证：安装程序：退出码 1"),
                                                     QStringLiteral("  ShellExecuteEx failed: File not found.")}));

    VerifyReport passed;
    passed.outcome = VerifyReport::Outcome::Passed;
    passed.checkedFiles = 7;
    passed.checkedShortcuts = 2;
    passed.checkedAssocs = 1;
    QCOMPARE(verifyReportLines(passed).first(),
             QStringLiteral("验证通过：安装后 7 个文件、2 个快捷方式、卸载信息和 1 个文件关联都在，卸载后都已清除。"));
}

// Gives the tests a QCoreApplication, which timed waits and child processes build on, but no GUI,
// so they run without a display.
QTEST_GUILESS_MAIN(InstallVerifyTest)
#include "test_installverify.moc"
