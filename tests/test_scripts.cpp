// The two Inno Setup script generators: the exact text of setup_silent.iss and setup_outer.iss,
// and the small helpers (escaping, application id, extension and ProgID rules) they share.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "pipeline/innoscript.h"
#include "pipeline/outerscript.h"
#include "pipeline/payloadscript.h"
#include "pipeline/uistage.h"
#include "platform/host.h"

// Checks the generated installer scripts as plain text: nothing is compiled or installed, and each
// test feeds an input structure to a generator and compares the lines that come back. initTestCase
// lays out icons and an application folder in a temporary directory, and the other tests reuse
// those paths. Free helpers split a script into lines, cut out sections and spell the expected
// lines. The last test also runs the staging step and matches the files on disk against the outer
// script's entries. The metatype declaration lets a list of associations travel through a Qt Test
// data column.
Q_DECLARE_METATYPE(FileAssocList)

namespace {

// Creates a four-byte placeholder file. The content does not matter to the scripts, but the file
// has to exist, because an icon that is missing on disk is left out of them.
bool touch(const QString &path)
{
    // Opening a QFile for writing creates the file but not its folders, so the parent path has to
    // be made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("icon") == 4;
}

// Generated scripts are written with line feeds only and end with exactly one.
bool wellFormed(const QString &script)
{
    // Script text that lacks the final feed would lose its last real line in linesOf, so the tests
    // that compare whole scripts check this first.
    return script.endsWith(QLatin1Char('\n')) && !script.endsWith(QLatin1String("\n\n")) &&
           !script.contains(QLatin1Char('\r'));
}

// The payload script for input; a refusal comes back as its message, which no comparison of
// script lines accepts.
QString payloadScriptOf(const PayloadScriptInput &input)
{
    QString script;
    QString error;
    // The message is wrapped in one line that ends with a line feed, so linesOf yields exactly
    // that line and a failed comparison can show why the generator refused.
    if (!buildPayloadScript(input, script, error))
        return QStringLiteral("<refused: %1>\n").arg(error);
    return script;
}

// Splits a script into lines without their line feeds. The index in the result is the zero-based
// line number that several tests use directly.
QStringList linesOf(const QString &script)
{
    QStringList lines = script.split(QLatin1Char('\n'));
    // Splitting "a\nb\n" gives "a", "b" and an empty string; the empty one is no line of the
    // script and would shift comparisons made from the end.
    lines.removeLast(); // after the final line feed
    return lines;
}

// The lines from `first` up to and including `last` (the next section header).
QStringList slice(const QStringList &lines, const QString &first, const QString &last)
{
    // Searching for the closing line starts behind the opening one. An empty `last` is allowed: it
    // finds the first empty line of the section, since a null QString equals an empty one.
    const int from = lines.indexOf(first);
    const int to = lines.indexOf(last, from + 1);
    // One placeholder line that names both markers makes the following comparison fail with a
    // readable reason instead of comparing two empty lists.
    if (from < 0 || to < 0)
        return {QStringLiteral("<missing %1 or %2>").arg(first, last)};
    return lines.mid(from, to - from + 1);
}

// Returns everything from the [Code] header to the end of the script, or an empty list when there
// is no such header, in which case the first contains check of the caller fails.
QStringList codeSection(const QStringList &lines)
{
    const int at = lines.indexOf(QStringLiteral("[Code]"));
    return at < 0 ? QStringList() : lines.mid(at);
}

// The four registry lines of one association, as the payload script writes them.
QStringList registryLines(const QString &ext, const QString &progId, const QString &description, const QString &iconRef)
{
    // The first three lines fill their markers through arg, with all values passed in one call so
    // that a percent sign in a value is not taken for a marker. The last line is joined by hand
    // instead, because its "%1" belongs to the Windows open command and arg would replace it.
    // Values are put in unescaped, so callers pass text without double quotes.
    return {QStringLiteral("Root: HKCR; Subkey: \"%1\"; ValueType: string; ValueData: \"%2\"").arg(ext, progId),
            QStringLiteral("Root: HKCR; Subkey: \"%1\"; ValueType: string; ValueData: \"%2\"; Flags: uninsdeletekey")
                .arg(progId, description),
            QStringLiteral("Root: HKCR; Subkey: \"%1\\DefaultIcon\"; ValueType: string; ValueData: \"%2,0\"")
                .arg(progId, iconRef),
            QStringLiteral("Root: HKCR; Subkey: \"") + progId +
                QStringLiteral("\\shell\\open\\command\"; ValueType: string; ValueData: "
                               "\"\"\"{app}\\{#MyAppExeName}\"\" \"\"%1\"\"\"")};
}

// The end of the payload's [Code] section from CurStepChanged on. With associations, uninstalling
// removes each extension's value only while it still names this application's ProgID (another
// application may have taken the extension over since); `owned` holds "ext ProgID" pairs.
QStringList codeTail(const QStringList &owned)
{
    // This part is expected in every payload script, with or without associations. The result is
    // compared with everything from CurStepChanged to the end, so anything generated after it also
    // fails the test.
    QStringList lines = {QStringLiteral("procedure CurStepChanged(CurStep: TSetupStep);"),
                         QStringLiteral("begin"),
                         QStringLiteral("  if CurStep = ssPostInstall then"),
                         QStringLiteral("    SHChangeNotify($08000000, $0000, 0, 0);"),
                         QStringLiteral("end;")};
    // Without associations neither the helper procedure nor the uninstall step is expected, and no
    // empty line may trail behind the first procedure.
    if (owned.isEmpty())
        return lines;
    lines += QStringList{
        QString(),
        QStringLiteral("procedure RemoveOwnAssociation(const Ext, ProgId: String);"),
        QStringLiteral("var"),
        QStringLiteral("  Current: String;"),
        QStringLiteral("begin"),
        QStringLiteral("  if RegQueryStringValue(HKCR, Ext, '', Current) and (CompareText(Current, ProgId) = 0) then"),
        QStringLiteral("    RegDeleteValue(HKCR, Ext, '');"),
        QStringLiteral("end;"),
        QString(),
        QStringLiteral("procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);"),
        QStringLiteral("begin"),
        QStringLiteral("  if CurUninstallStep = usUninstall then"),
        QStringLiteral("  begin"),
    };
    // One call per association, in input order. A pair such as ".x My_Tool_7ddb1cd9.x" is split at
    // its space, which works because normalized extensions and ProgIDs contain no spaces.
    for (const QString &pair : owned)
        lines << QStringLiteral("    RemoveOwnAssociation('%1', '%2');")
                     .arg(pair.section(QLatin1Char(' '), 0, 0), pair.section(QLatin1Char(' '), 1, 1));
    lines << QStringLiteral("  end;") << QStringLiteral("end;");
    return lines;
}

// The [Files] line for an icon that lies outside the application folder and is therefore packed
// separately under a new name. Quotes in the path are not doubled here, so it suits paths without
// them.
QString copiedIconLine(const QString &absIcon, const QString &destName)
{
    return QStringLiteral("Source: \"%1\"; DestDir: \"{app}\"; DestName: \"%2\"; Flags: ignoreversion")
        .arg(compilerPath(absIcon), destName);
}

// The [Files] line that packs the whole application folder. The patterns begin with a backslash,
// so uninstaller files are left out at the top of the folder while files of the same name deeper
// down stay in. Quotes in the path are left single; the test with quoted paths doubles them
// itself.
QString folderLine(const QString &folder)
{
    return QStringLiteral("Source: \"%1\\*\"; DestDir: \"{app}\"; Excludes: \"\\unins???.exe,\\unins???.dat,"
                          "\\unins???.msg\"; Flags: ignoreversion recursesubdirs createallsubdirs")
        .arg(compilerPath(folder));
}

// The registry line for starting with Windows, expected directly below [Registry] ahead of the
// association lines. The three quotes in a row are one delimiter plus one doubled quote, so the
// stored command is itself quoted and survives spaces in the path.
const QString autostartLine = QStringLiteral(
    "Root: HKCU; Subkey: \"Software\\Microsoft\\Windows\\CurrentVersion\\Run\"; ValueType: string; ValueName: "
    "\"{#MyAppName}\"; ValueData: \"\"\"{app}\\{#MyAppExeName}\"\"\"; Flags: uninsdeletevalue; Tasks: autostart");

} // namespace

// Each private slot is a test. Where a slot has a partner ending in _data, Qt Test calls that
// partner first and then runs the slot once for each row, with QFETCH reading the columns by name
// and type.
class ScriptsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void escapeInnoDoublesQuotesOnly();
    void appIdFromName();
    void normalizeAssocExt_data();
    void normalizeAssocExt();
    void progId_data();
    void progId();

    void payloadScriptWithoutExtras();
    void payloadRefusesFolderThatIsNotFull_data();
    void payloadRefusesFolderThatIsNotFull();
    void payloadExplicitValues();
    void payloadQuotesInValues();
    void quotedPathsAreEscapedOnlyBetweenQuotes();
    void payloadCodeSection();
    void payloadAssociations_data();
    void payloadAssociations();
    void setupIconLine_data();
    void setupIconLine();

    void outerScript();
    void outerQuotesInValues();
    void outerCodeSection();
    void outerPacksEveryStagedFileOnce_data();
    void outerPacksEveryStagedFileOnce();

private:
    // Being plain private functions and not slots, the two input builders are not run as tests.
    PayloadScriptInput payloadInput() const;
    OuterScriptInput outerInput() const;

    // Shared by all tests and deleted together with the test object. Tests that need further files
    // create them in subfolders of their own, so one test does not change what another one sees.
    QTemporaryDir dir;
    QString app;         // the application folder
    QString insideIcon;  // app/icons/doc.ico
    QString topIcon;     // app/top.ico
    QString siblingIcon; // app2/other.ico: a folder whose name only starts like the application folder's
    QString elsewhereIcon;
    QString setupIcon;
    // Used as the compile folder of the generated scripts. Nothing in initTestCase creates it,
    // because the scripts merely contain its path.
    QString workspace;
};

void ScriptsTest::initTestCase()
{
    // All other paths are built below this folder. The data slots read the path members too, which
    // works because Qt Test runs initTestCase before any of them.
    QVERIFY(dir.isValid());
    app = dir.filePath(QStringLiteral("app"));
    insideIcon = app + QStringLiteral("/icons/doc.ico");
    topIcon = app + QStringLiteral("/top.ico");
    // A bare prefix comparison would find ".../app" at the start of ".../app2/other.ico" and treat
    // the icon as already packed with the application. The association rows expect it to be copied
    // instead.
    siblingIcon = dir.filePath(QStringLiteral("app2/other.ico"));
    elsewhereIcon = dir.filePath(QStringLiteral("elsewhere/x.ico"));
    setupIcon = dir.filePath(QStringLiteral("setup.ico"));
    workspace = dir.filePath(QStringLiteral("ws"));
    for (const QString &path :
         {app + QStringLiteral("/MyApp.exe"), insideIcon, topIcon, siblingIcon, elsewhereIcon, setupIcon})
        QVERIFY(touch(path));
}

// Sets just the fields that the tests have in common. Version, publisher, application id, default
// folder, setup icon and associations stay at their defaults, so a test overrides what it is about
// and everything else takes the generator's fallbacks.
PayloadScriptInput ScriptsTest::payloadInput() const
{
    PayloadScriptInput input;
    input.appName = QStringLiteral("My Tool");
    input.mainExe = QStringLiteral("MyApp.exe");
    input.sourceDir = app;
    input.compileDir = workspace;
    input.outputBaseName = QStringLiteral("payload_Setup");
    return input;
}

// The counterpart for the outer script. The staging folder is a path inside the workspace and need
// not exist, except in the packing test, which replaces it with a folder that was really staged.
OuterScriptInput ScriptsTest::outerInput() const
{
    OuterScriptInput input;
    input.appName = QStringLiteral("My Tool");
    input.compileDir = workspace;
    input.outputBaseName = QStringLiteral("My Tool Setup");
    input.stagingDir = workspace + QStringLiteral("/ui_stage");
    return input;
}

void ScriptsTest::escapeInnoDoublesQuotesOnly()
{
    // Each quote is doubled on its own, so the pair in the middle becomes four. Text that is
    // already escaped is not recognized, which means a value must go through this function exactly
    // once.
    QCOMPARE(escapeInno(QStringLiteral("a\"b\"\"c\"")), QStringLiteral("a\"\"b\"\"\"\"c\"\""));
    // Backslashes, braces, apostrophes, percent signs and Chinese text have to pass through
    // unchanged. Doubling apostrophes for Pascal strings is a separate matter, covered by the test
    // of the code section.
    const QString untouched = QStringLiteral("C:\\x {app} 'q' %1 中文");
    QCOMPARE(escapeInno(untouched), untouched);
}

void ScriptsTest::appIdFromName()
{
    // The id is the MD5 of the name written in groups of 8, 4, 4, 4 and 12 digits: the digest of
    // "abc" is 900150983cd24fb0d6963f7d28e17f72. A fixed value is compared because Inno Setup
    // recognizes an earlier installation by its AppId, so a changed derivation would make updates
    // look like a different application.
    QCOMPARE(appIdFor(QStringLiteral("abc")), QStringLiteral("90015098-3cd2-4fb0-d696-3f7d28e17f72"));
    QCOMPARE(appIdFor(QStringLiteral("  abc\t")), appIdFor(QStringLiteral("abc")));
    QVERIFY(appIdFor(QStringLiteral("abd")) != appIdFor(QStringLiteral("abc")));
    // The name's UTF-8 bytes, not some other encoding: MD5("中文") in UTF-8.
    QCOMPARE(appIdFor(QStringLiteral("中文")), QStringLiteral("a7bac223-9fcd-cb3a-0679-03d8077c4a07"));

    // The payload derives its AppId from the (trimmed) name when none is given.
    for (const QString &name : {QStringLiteral("abc"), QStringLiteral(" abc ")}) {
        // The input leaves the application id empty, which triggers the derivation. Both spellings
        // must give the same AppId line, so stray spaces around a name do not split one
        // application into two.
        PayloadScriptInput input = payloadInput();
        input.appName = name;
        QVERIFY(linesOf(payloadScriptOf(input))
                    .contains(QStringLiteral("AppId={{90015098-3cd2-4fb0-d696-3f7d28e17f72}}")));
    }
}

// The rows describe the rule: lower case, one leading dot, and after it just letters a to z,
// digits, dash and underscore. When nothing remains after filtering, the result is an empty
// string, not a lone dot, and the payload script skips such an association.
void ScriptsTest::normalizeAssocExt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ext");

    QTest::newRow("mixed case") << ".MyDoc"
                                << ".mydoc";
    QTest::newRow("without dot") << "mydoc"
                                 << ".mydoc";
    QTest::newRow("two dots") << "..mydoc"
                              << ".mydoc";
    QTest::newRow("spaces around") << " .MYDOC "
                                   << ".mydoc";
    QTest::newRow("digits, dash, underscore kept") << ".my-doc_2"
                                                   << ".my-doc_2";
    // The space, the exclamation mark and the Chinese character vanish without a replacement. This
    // differs from ProgIDs, where each unsuitable character of the name turns into an underscore.
    QTest::newRow("other characters dropped") << ".my doc!文"
                                              << ".mydoc";
    QTest::newRow("inner dot dropped") << ".tar.gz"
                                       << ".targz";
    QTest::newRow("Chinese only") << ".文档"
                                  << "";
    QTest::newRow("dots only") << "..."
                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void ScriptsTest::normalizeAssocExt()
{
    QFETCH(QString, text);
    QFETCH(QString, ext);
    // The leading colons reach the free function under test. Inside the class the bare name finds
    // this slot, which takes no argument, and the call would not compile.
    QCOMPARE(::normalizeAssocExt(text), ext);
}

// A ProgID is the application name, made fit for a registry key, followed by a dot and the
// extension. The rows separate names that survive unchanged from names that lose characters, as
// the second kind alone receives a suffix from the application id.
void ScriptsTest::progId_data()
{
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("appId"); // empty: derived from the name
    QTest::addColumn<QString>("progId");

    // A name that keeps every character keeps its plain ProgID.
    QTest::newRow("allowed punctuation kept") << "a.b-c_D9" << ".x" << "" << "a.b-c_D9.x";
    QTest::newRow("trimmed first") << "  Tool  " << ".x" << "" << "Tool.x";
    // Without a name there would be nothing in front of the dot, so "App" stands in. A name made
    // of spaces is trimmed first and ends up the same way.
    QTest::newRow("empty name") << "" << ".mydoc" << "" << "App.mydoc";
    QTest::newRow("blank name") << "   " << ".mydoc" << "" << "App.mydoc";
    // The function takes the extension as it comes and strips a single dot before adding its own:
    // "..x" becomes ".x", and "T" plus "." plus ".x" gives "T..x". Reducing several dots to one is
    // the work of normalizeAssocExt, which has to run earlier.
    QTest::newRow("only one dot removed") << "T" << "..x" << "" << "T..x";
    // The id passed here must leave no trace in the result, since "Tool" lost no characters. An
    // explicit id therefore does not change the ProgIDs of plain names.
    QTest::newRow("plain name ignores the id") << "Tool" << ".x" << "0cc9cd4d-0000-0000-0000-000000000000" << "Tool.x";

    // A name that lost characters gets "_" and the first 8 digits of the MD5-based id (of the
    // trimmed name), so names that map to the same row of "_" stay apart.
    QTest::newRow("space") << "My Tool" << ".mydoc" << "" << "My_Tool_7ddb1cd9.mydoc";
    QTest::newRow("space, trimmed name") << "  My Tool " << ".mydoc" << "" << "My_Tool_7ddb1cd9.mydoc";
    // Four characters give four underscores, and the separator in front of the digits makes the
    // fifth. Counting UTF-8 bytes instead of characters would give twelve before the separator.
    QTest::newRow("Chinese name, one _ per character") << "测试工具" << ".mydoc" << "" << "_____7e2f6260.mydoc";
    QTest::newRow("星河笔记") << "星河笔记" << ".snote" << "" << "_____28a72c9e.snote";
    QTest::newRow("月光相册, same length") << "月光相册" << ".snote" << "" << "_____2d8ef691.snote";
    // This row and the next map to the same "a_b"; the digits from the unchanged names, 0cc9cd4d
    // and 65c884f7, are what keeps two applications from sharing one registry key.
    QTest::newRow("a b") << "a b" << ".x" << "" << "a_b_0cc9cd4d.x";
    QTest::newRow("a+b, same replacement") << "a+b" << ".x" << "" << "a_b_65c884f7.x";
    // Two Chinese characters, a space, two more and another space make six underscores before
    // "Pro", which is kept as it is.
    QTest::newRow("mixed name") << "星河 笔记 Pro" << ".snote" << "" << "______Pro_628d78eb.snote";
    // A given id takes precedence over the one derived from the name, and its first eight digits
    // form the suffix.
    QTest::newRow("the payload's id when given") << "星河笔记" << ".snote" << "abcdef01-2345-6789-abcd-ef0123456789"
                                                 << "_____abcdef01.snote";
}

void ScriptsTest::progId()
{
    QFETCH(QString, appName);
    QFETCH(QString, ext);
    QFETCH(QString, appId);
    QFETCH(QString, progId);
    QCOMPARE(progIdFor(appName, ext, appId), progId);
}

// Defaults everywhere, no icon, no associations: the whole text up to [Code], line by line.
void ScriptsTest::payloadScriptWithoutExtras()
{
    const QString script = payloadScriptOf(payloadInput());
    QVERIFY(wellFormed(script));

    // Other tests address single lines by position, for example 3 for the version, 8 for AppId, 13
    // for DefaultDirName and 22 for OutputBaseFilename. Adding or moving a line near the top of
    // the script means adjusting those numbers as well as this list.
    const QStringList expected = {
        QStringLiteral("; Silent payload installer for Orvane"),
        QString(),
        QStringLiteral("#define MyAppName \"My Tool\""),
        QStringLiteral("#define MyAppVersion \"1.0.0\""),
        QStringLiteral("#define MyAppPublisher \"Unknown\""),
        QStringLiteral("#define MyAppExeName \"MyApp.exe\""),
        QString(),
        QStringLiteral("[Setup]"),
        QStringLiteral("AppId={{%1}}").arg(appIdFor(QStringLiteral("My Tool"))),
        QStringLiteral("AppName={#MyAppName}"),
        QStringLiteral("AppVersion={#MyAppVersion}"),
        QStringLiteral("AppVerName={#MyAppName} {#MyAppVersion}"),
        QStringLiteral("AppPublisher={#MyAppPublisher}"),
        QStringLiteral("DefaultDirName={autopf}\\My Tool"),
        QStringLiteral("DefaultGroupName={#MyAppName}"),
        QStringLiteral("DisableProgramGroupPage=yes"),
        QStringLiteral("DisableWelcomePage=yes"),
        QStringLiteral("DisableDirPage=yes"),
        QStringLiteral("DisableReadyPage=yes"),
        QStringLiteral("DisableFinishedPage=yes"),
        QStringLiteral("AllowNoIcons=yes"),
        QStringLiteral("OutputDir=") + compilerPath(workspace),
        QStringLiteral("OutputBaseFilename=payload_Setup"),
        QStringLiteral("Compression=lzma"),
        QStringLiteral("SolidCompression=no"),
        QStringLiteral("LZMAUseSeparateProcess=yes"),
        QStringLiteral("WizardStyle=modern"),
        QStringLiteral("ShowLanguageDialog=no"),
        QStringLiteral("PrivilegesRequired=admin"),
        QStringLiteral("UsedUserAreasWarning=no"),
        QStringLiteral("ArchitecturesAllowed=x86compatible"),
        QStringLiteral("ArchitecturesInstallIn64BitMode=x64compatible"),
        QStringLiteral("UninstallDisplayIcon={app}\\{#MyAppExeName}"),
        QStringLiteral("CloseApplications=force"),
        QStringLiteral("CloseApplicationsFilter=*.exe"),
        QStringLiteral("RestartApplications=no"),
        QStringLiteral("ChangesAssociations=yes"),
        QStringLiteral("VersionInfoVersion={#MyAppVersion}"),
        QStringLiteral("VersionInfoProductName={#MyAppName}"),
        QStringLiteral("VersionInfoCompany={#MyAppPublisher}"),
        QString(),
        QStringLiteral("[Languages]"),
        QStringLiteral("Name: \"zh\"; MessagesFile: \"ChineseSimplified.isl\""),
        QString(),
        QStringLiteral("[Tasks]"),
        QStringLiteral(
            "Name: \"desktopicon\"; Description: \"创建桌面快捷方式\"; GroupDescription: \"附加选项:\"; Flags: "
            "unchecked"),
        QStringLiteral("Name: \"autostart\"; Description: \"开机自动启动\"; GroupDescription: \"附加选项:\"; Flags: "
                       "unchecked"),
        QString(),
        QStringLiteral("[Files]"),
        folderLine(app),
        QString(),
        QStringLiteral("[Icons]"),
        QStringLiteral("Name: \"{group}\\{#MyAppName}\"; Filename: \"{app}\\{#MyAppExeName}\""),
        QStringLiteral("Name: \"{group}\\卸载 {#MyAppName}\"; Filename: \"{uninstallexe}\""),
        QStringLiteral(
            "Name: \"{autodesktop}\\{#MyAppName}\"; Filename: \"{app}\\{#MyAppExeName}\"; Tasks: desktopicon"),
        QString(),
        QStringLiteral("[Registry]"),
        QStringLiteral("Root: HKCU; Subkey: \"Software\\Microsoft\\Windows\\CurrentVersion\\Run\"; ValueType: string; "
                       "ValueName: \"{#MyAppName}\"; ValueData: \"\"\"{app}\\{#MyAppExeName}\"\"\"; Flags: "
                       "uninsdeletevalue; Tasks: autostart"),
        QString(),
        QStringLiteral("[Run]"),
        QStringLiteral("Filename: \"{app}\\{#MyAppExeName}\"; Description: \"立即运行 {#MyAppName}\"; Flags: nowait "
                       "postinstall skipifsilent unchecked"),
        QString(),
        QStringLiteral("[UninstallDelete]"),
        QStringLiteral("Type: filesandordirs; Name: \"{app}\""),
        QString(),
        QStringLiteral("[Code]"),
    };
    const QStringList lines = linesOf(script);
    // Guards the at() calls in the loop, which need a valid index, and also demands that something
    // follows the [Code] header. What follows is checked in payloadCodeSection.
    QVERIFY(lines.size() > expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(lines.at(i), expected.at(i));
    // Where the compiler runs under wine it would read "/tmp/..." relative to the script: the Z:\ form.
    if (QDir::separator() == QLatin1Char('/'))
        QVERIFY(compilerPath(app).startsWith(QStringLiteral("Z:\\")));
}

// Replaces the fallbacks one by one and reads the affected lines by position. Lines that merely
// refer to the #define macros need no check here, as their text is the same for any value.
void ScriptsTest::payloadExplicitValues()
{
    PayloadScriptInput input = payloadInput();
    input.version = QStringLiteral("2.5");
    input.publisher = QStringLiteral("Acme");
    input.mainExe = QStringLiteral("bin/tool.exe");
    input.defaultDir = QStringLiteral("{autopf}\\Acme\\Tool");
    input.appId = QStringLiteral("11111111-2222-3333-4444-555555555555");
    // An empty output name selects the fallback, which is the application name plus "_Payload".
    // The space in "My Tool" stays, unlike in a ProgID.
    input.outputBaseName.clear();

    const QStringList lines = linesOf(payloadScriptOf(input));
    QCOMPARE(lines.at(3), QStringLiteral("#define MyAppVersion \"2.5\""));
    QCOMPARE(lines.at(4), QStringLiteral("#define MyAppPublisher \"Acme\""));
    // The installed path is a Windows path whatever host built the script.
    QCOMPARE(lines.at(5), QStringLiteral("#define MyAppExeName \"bin\\tool.exe\""));
    QCOMPARE(lines.at(8), QStringLiteral("AppId={{11111111-2222-3333-4444-555555555555}}"));
    QCOMPARE(lines.at(13), QStringLiteral("DefaultDirName={autopf}\\Acme\\Tool"));
    QCOMPARE(lines.at(22), QStringLiteral("OutputBaseFilename=My Tool_Payload"));

    // The ProgID of a name that lost characters follows the AppId the script carries.
    input.assocs = {{QStringLiteral(".mydoc"), insideIcon}};
    // "My Tool" loses its space, so its ProgID carries a suffix, here 11111111 from the explicit
    // id and not 7ddb1cd9 from the name. Registry entry and uninstall code have to agree on it, or
    // uninstalling would find a foreign ProgID and leave the extension's value behind.
    QVERIFY(linesOf(payloadScriptOf(input))
                .contains(QStringLiteral("Root: HKCR; Subkey: \".mydoc\"; ValueType: string; ValueData: "
                                         "\"My_Tool_11111111.mydoc\"")));
    QVERIFY(linesOf(payloadScriptOf(input))
                .contains(QStringLiteral("    RemoveOwnAssociation('.mydoc', 'My_Tool_11111111.mydoc');")));
}

// A double quote is doubled where the value sits between double quotes of the script itself
// (#define, the association description) and nowhere else.
void ScriptsTest::payloadQuotesInValues()
{
    PayloadScriptInput input = payloadInput();
    input.appName = QStringLiteral("Say \"Hi\"");
    input.version = QStringLiteral("1\"0");
    input.publisher = QStringLiteral("\"Q\" Ltd");
    input.assocs = {{QStringLiteral(".doc1"), insideIcon}};

    const QString script = payloadScriptOf(input);
    QVERIFY(wellFormed(script));
    const QStringList lines = linesOf(script);
    QCOMPARE(lines.at(2), QStringLiteral("#define MyAppName \"Say \"\"Hi\"\"\""));
    QCOMPARE(lines.at(3), QStringLiteral("#define MyAppVersion \"1\"\"0\""));
    QCOMPARE(lines.at(4), QStringLiteral("#define MyAppPublisher \"\"\"Q\"\" Ltd\""));
    // The folder is written from the name itself, not through the macro, and the value has no
    // quotes around it, so the quotes of the name stay single.
    QCOMPARE(lines.at(13), QStringLiteral("DefaultDirName={autopf}\\Say \"Hi\""));

    // In the ProgID the space and both quotes become underscores: "Say", two underscores, "Hi",
    // one more, and then the separator with the eight digits. The description in the same line
    // keeps the readable name with its quotes doubled.
    const QString description = QStringLiteral(
        "Root: HKCR; Subkey: \"Say__Hi__9b3d636a.doc1\"; ValueType: string; ValueData: \"Say \"\"Hi\"\" .doc1 文件\"; "
        "Flags: uninsdeletekey");
    QVERIFY(lines.contains(description));
    // Collects every line that contains the doubled form and expects just these two, in script
    // order. This catches a quote doubled in a place where the script would show or use both
    // characters.
    const QStringList escapedAt = lines.filter(QStringLiteral("Say \"\"Hi\"\""));
    QCOMPARE(escapedAt, (QStringList{lines.at(2), description}));
}

// A path between double quotes in the script has its quotes doubled; an unquoted value is
// written as it is. Only possible on hosts whose file names may hold a double quote.
// "<folder>\*" with recursesubdirs: an empty folder would pack the root of the drive, a relative
// one whatever lies beside the script.
void ScriptsTest::payloadRefusesFolderThatIsNotFull_data()
{
    // Each row pairs a folder with the exact message. Spaces count as no folder at all, and a
    // relative folder is repeated in the message the way it was entered.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "" << "未填写工具文件夹，无法生成安装内核。";
    QTest::newRow("spaces only") << "   " << "未填写工具文件夹，无法生成安装内核。";
    QTest::newRow("relative") << "app" << "工具文件夹必须是完整路径（从盘符或根目录开始）：app";
    QTest::newRow("dot") << "./绿色 版" << "工具文件夹必须是完整路径（从盘符或根目录开始）：./绿色 版";
}

void ScriptsTest::payloadRefusesFolderThatIsNotFull()
{
    QFETCH(QString, folder);
    QFETCH(QString, message);
    PayloadScriptInput input = payloadInput();
    input.sourceDir = folder;
    // The marker text shows that a refusal leaves the output argument alone, so a caller that
    // keeps an earlier script there does not end up with half of a new one.
    QString script = QStringLiteral("untouched");
    QString error;
    QVERIFY(!buildPayloadScript(input, script, error));
    QCOMPARE(error, message);
    QCOMPARE(script, QStringLiteral("untouched"));
}

void ScriptsTest::quotedPathsAreEscapedOnlyBetweenQuotes()
{
    const QString base = dir.filePath(QStringLiteral("q\"dir"));
    const QString quotedApp = base + QStringLiteral("/app");
    const QString insideQuotedIcon = quotedApp + QStringLiteral("/a\"b.ico");
    const QString outsideIcon = base + QStringLiteral("/x.ico");
    const QString icon = base + QStringLiteral("/setup.ico");
    // Creating the folder doubles as the probe for the host. Windows rejects a double quote in a
    // file name, and then none of the paths below could exist.
    if (!QDir().mkpath(base))
        QSKIP("file names cannot hold a double quote on this host");
    for (const QString &path : {insideQuotedIcon, outsideIcon, icon})
        QVERIFY(touch(path));
    // Ends right before the quote in the folder name, so each expectation below can append it once
    // for an unquoted value or twice for a value between quotes.
    const QString zBase = compilerPath(dir.path()) + QStringLiteral("\\q");

    PayloadScriptInput payload = payloadInput();
    payload.sourceDir = quotedApp;
    payload.compileDir = base + QStringLiteral("/ws");
    payload.setupIcon = icon;
    payload.assocs = {{QStringLiteral(".in"), insideQuotedIcon}, {QStringLiteral(".out"), outsideIcon}};
    const QStringList lines = linesOf(payloadScriptOf(payload));
    QVERIFY(lines.contains(QStringLiteral("OutputDir=") + zBase + QStringLiteral("\"dir\\ws")));
    QVERIFY(lines.contains(QStringLiteral("SetupIconFile=") + zBase + QStringLiteral("\"dir\\setup.ico")));
    // folderLine leaves the quote single, so the replacement produces the expected doubled form.
    // The path appears once in the line, inside quotes.
    QVERIFY(lines.contains(folderLine(quotedApp).replace(QStringLiteral("q\"dir"), QStringLiteral("q\"\"dir"))));
    // The number in assoc_2.ico is the position in the list of associations, not a count of copied
    // icons: the first icon lies in the application folder and is not copied, yet it uses up
    // number 1.
    QVERIFY(lines.contains(QStringLiteral("Source: \"") + zBase +
                           QStringLiteral("\"\"dir\\x.ico\"; DestDir: \"{app}\"; DestName: \"assoc_2.ico\"; Flags: "
                                          "ignoreversion")));
    // The icon inside the application folder is referred to by its path below {app}, and the quote
    // in its own file name is doubled as well.
    QVERIFY(lines.contains(QStringLiteral(
        "Root: HKCR; Subkey: \"My_Tool_7ddb1cd9.in\\DefaultIcon\"; ValueType: string; ValueData: \"{app}\\a\"\"b.ico,0\"")));

    // The outer script follows the same rule: OutputDir has no quotes around it and keeps the
    // single one, while both Source paths double it.
    OuterScriptInput outer = outerInput();
    outer.compileDir = base + QStringLiteral("/ws");
    outer.stagingDir = base + QStringLiteral("/ui_stage");
    const QStringList outerLines = linesOf(buildOuterScript(outer));
    QVERIFY(outerLines.contains(QStringLiteral("OutputDir=") + zBase + QStringLiteral("\"dir\\ws")));
    QVERIFY(outerLines.contains(QStringLiteral("Source: \"") + zBase +
                                QStringLiteral("\"\"dir\\ui_stage\\*\"; DestDir: \"{app}\"; Excludes: "
                                               "\"\\payload_Setup.exe\"; Flags: ignoreversion recursesubdirs "
                                               "createallsubdirs")));
    QVERIFY(outerLines.contains(QStringLiteral("Source: \"") + zBase +
                                QStringLiteral("\"\"dir\\ui_stage\\payload_Setup.exe\"; DestDir: \"{app}\"; Flags: "
                                               "ignoreversion nocompression")));
}

void ScriptsTest::payloadCodeSection()
{
    PayloadScriptInput input = payloadInput();
    input.appName = QStringLiteral("Bob's Tool");
    input.mainExe = QStringLiteral("bin/Bob's.exe");
    // An apostrophe in the name and in the program path, plus a forward slash in the path, go
    // through two conversions here: slashes become backslashes, and apostrophes are doubled for
    // Pascal.
    const QStringList code = codeSection(linesOf(payloadScriptOf(input)));

    // Checks that each line is present, without regard to its place. The tasklist command ends in
    // find, whose exit code is 0 when the program is listed, so a nonzero ResultCode means that it
    // is not running. The failure message is the missing line itself.
    for (const QString &line : {
             QStringLiteral("function InitializeUninstall(): Boolean;"),
             QStringLiteral("  Result := True;"),
             // Pascal string literals: the apostrophe doubled.
             QStringLiteral("  ExeName := ExpandConstant('{app}') + '\\' + 'bin\\Bob''s.exe';"),
             QStringLiteral("  ImageName := ExtractFileName(ExeName);"),
             QStringLiteral("  Params := '/C tasklist /FI \"IMAGENAME eq ' + ImageName + '\" | find /I \"' + ImageName "
                            "+ '\"';"),
             QStringLiteral("  if not Exec(ExpandConstant('{cmd}'), Params, '', SW_HIDE, ewWaitUntilTerminated, "
                            "ResultCode) then"),
             QStringLiteral("  if ResultCode <> 0 then"),
             QStringLiteral(
                 "  if MsgBox('Bob''s Tool 正在运行。' + #13#10 + '卸载前必须先退出程序，否则文件会残留。' + "
                 "#13#10#13#10 + '是否立即强制关闭并继续卸载？', mbConfirmation, MB_YESNO) = IDNO then"),
             QStringLiteral("    Result := False;"),
             QStringLiteral("  Exec(ExpandConstant('{sys}\\taskkill.exe'), '/F /T /IM \"' + ImageName + '\"', '', "
                            "SW_HIDE, ewWaitUntilTerminated, ResultCode);"),
             QStringLiteral("  Sleep(400);"),
             QStringLiteral(
                 "procedure SHChangeNotify(wEventId: Longint; uFlags: Cardinal; dwItem1, dwItem2: Integer);"),
             QStringLiteral("  external 'SHChangeNotify@shell32.dll stdcall';"),
             QStringLiteral("procedure CurStepChanged(CurStep: TSetupStep);"),
             QStringLiteral("  if CurStep = ssPostInstall then"),
             QStringLiteral("    SHChangeNotify($08000000, $0000, 0, 0);"),
         })
        QVERIFY2(code.contains(line), qPrintable(line));
    QCOMPARE(code.last(), QStringLiteral("end;"));
}

// Each row gives the lines expected beyond the fixed ones in three places: copied icons in
// [Files], four registry lines per association, and the pairs that the uninstall code cleans up.
// Entries that are skipped have to be absent from all three.
void ScriptsTest::payloadAssociations_data()
{
    QTest::addColumn<QString>("sourceDir");
    QTest::addColumn<FileAssocList>("assocs");
    QTest::addColumn<QStringList>("iconLines"); // [Files] lines after the folder line
    QTest::addColumn<QStringList>("registry");  // [Registry] lines after the autostart line
    QTest::addColumn<QStringList>("owned");     // "ext ProgID" whose value uninstalling removes

    // The description shown for a file type is built from the plain application name, not from the
    // ProgID, so its space is kept.
    const auto desc = [](const QString &ext) { return QStringLiteral("My Tool ") + ext + QStringLiteral(" 文件"); };

    QTest::newRow("none") << app << FileAssocList() << QStringList() << QStringList() << QStringList();

    // The first icon is packed with the application folder already and is used where it lies; the
    // other two need a copy. Their names assoc_2 and assoc_3 follow the position of the
    // association, so the first one leaves a gap in the numbers.
    QTest::newRow("inside first, then sibling folder and elsewhere")
        << app
        << FileAssocList{{QStringLiteral(".MyDoc"), insideIcon},
                         {QStringLiteral("two"), siblingIcon},
                         {QStringLiteral("..THREE"), elsewhereIcon}}
        << QStringList{copiedIconLine(siblingIcon, QStringLiteral("assoc_2.ico")),
                       copiedIconLine(elsewhereIcon, QStringLiteral("assoc_3.ico"))}
        << registryLines(".mydoc", "My_Tool_7ddb1cd9.mydoc", desc(".mydoc"), "{app}\\icons\\doc.ico") +
               registryLines(".two", "My_Tool_7ddb1cd9.two", desc(".two"), "{app}\\assoc_2.ico") +
               registryLines(".three", "My_Tool_7ddb1cd9.three", desc(".three"), "{app}\\assoc_3.ico")
        << QStringList{".mydoc My_Tool_7ddb1cd9.mydoc", ".two My_Tool_7ddb1cd9.two", ".three My_Tool_7ddb1cd9.three"};

    // Five of the six entries drop out: two extensions are empty after normalizing, and three
    // icons are missing, unset or a folder. The remaining one gets assoc_1 although it is fifth in
    // the input, so numbers count accepted entries. Its extension and its icon path both lose the
    // spaces around them.
    QTest::newRow("skipped entries are not counted")
        << app
        << FileAssocList{{QStringLiteral(".文档"), siblingIcon},
                         {QStringLiteral(".a"), dir.filePath(QStringLiteral("missing.ico"))},
                         {QStringLiteral(".b"), QString()},
                         {QStringLiteral(".c"), app + QStringLiteral("/icons")},
                         {QStringLiteral(" .D "), QStringLiteral("  ") + elsewhereIcon + QStringLiteral(" ")},
                         {QString(), topIcon}}
        << QStringList{copiedIconLine(elsewhereIcon, QStringLiteral("assoc_1.ico"))}
        << registryLines(".d", "My_Tool_7ddb1cd9.d", desc(".d"), "{app}\\assoc_1.ico")
        << QStringList{".d My_Tool_7ddb1cd9.d"};

    // The target is Windows, where the folder name's case does not matter.
    QTest::newRow("folder compared without regard to case")
        << app.toUpper() << FileAssocList{{QStringLiteral(".x"), insideIcon}} << QStringList()
        << registryLines(".x", "My_Tool_7ddb1cd9.x", desc(".x"), "{app}\\icons\\doc.ico")
        << QStringList{".x My_Tool_7ddb1cd9.x"};

    // The separator at the end must not upset the test for being inside the folder, nor leave a
    // second backslash in "{app}\top.ico".
    QTest::newRow("folder with a trailing separator, icon at its top")
        << app + QStringLiteral("/") << FileAssocList{{QStringLiteral(".x"), topIcon}} << QStringList()
        << registryLines(".x", "My_Tool_7ddb1cd9.x", desc(".x"), "{app}\\top.ico")
        << QStringList{".x My_Tool_7ddb1cd9.x"};
}

void ScriptsTest::payloadAssociations()
{
    QFETCH(QString, sourceDir);
    QFETCH(FileAssocList, assocs);
    QFETCH(QStringList, iconLines);
    QFETCH(QStringList, registry);
    QFETCH(QStringList, owned);

    PayloadScriptInput input = payloadInput();
    input.sourceDir = sourceDir;
    input.assocs = assocs;
    const QString script = payloadScriptOf(input);
    QVERIFY(wellFormed(script));
    // From here on the script is compared section by section, with the slices running up to and
    // including the next header. That way the empty line before the header is part of the
    // comparison, and an extra or a missing line shows up.
    const QStringList lines = linesOf(script);

    // Each section is followed by exactly one empty line, whatever the number of associations.
    const QStringList files = QStringList{QStringLiteral("[Files]"), folderLine(sourceDir)} + iconLines +
                              QStringList{QString(), QStringLiteral("[Icons]")};
    QCOMPARE(slice(lines, QStringLiteral("[Files]"), QStringLiteral("[Icons]")), files);
    const QStringList registrySection = QStringList{QStringLiteral("[Registry]"), autostartLine} + registry +
                                        QStringList{QString(), QStringLiteral("[Run]")};
    QCOMPARE(slice(lines, QStringLiteral("[Registry]"), QStringLiteral("[Run]")), registrySection);
    // The tail starts at CurStepChanged and runs to the end of the script, so the cleanup code
    // must be complete for the expected pairs and absent when there are none.
    const int tail = lines.indexOf(QStringLiteral("procedure CurStepChanged(CurStep: TSetupStep);"));
    QVERIFY(tail > 0);
    QCOMPARE(lines.mid(tail), codeTail(owned));
}

void ScriptsTest::setupIconLine_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("line");

    QTest::newRow("none") << QString() << QString();
    // An icon path that does not lead to a file gives no line at all, the same as no icon.
    QTest::newRow("missing file") << dir.filePath(QStringLiteral("nope.ico")) << QString();
    QTest::newRow("present") << setupIcon << QStringLiteral("SetupIconFile=") + compilerPath(setupIcon);
}

// Both scripts carry the same icon line at the end of [Setup]; without it the empty line follows.
void ScriptsTest::setupIconLine()
{
    QFETCH(QString, icon);
    QFETCH(QString, line);
    // As with the extension test, the colons select the free function over the slot of the same
    // name.
    QCOMPARE(::setupIconLine(icon), line);

    // Two or three lines, depending on the icon. Including the [Languages] header shows that a
    // missing icon leaves neither a blank line too many nor an incomplete directive.
    const QStringList tail = line.isEmpty() ? QStringList{QString(), QStringLiteral("[Languages]")}
                                            : QStringList{line, QString(), QStringLiteral("[Languages]")};

    PayloadScriptInput payload = payloadInput();
    payload.setupIcon = icon;
    const QStringList payloadLines = linesOf(payloadScriptOf(payload));
    // indexOf gives -1 when the line is missing, and adding one makes that 0, so the check below
    // covers both the search and the position.
    const int afterCompany = payloadLines.indexOf(QStringLiteral("VersionInfoCompany={#MyAppPublisher}")) + 1;
    QVERIFY(afterCompany > 0);
    QCOMPARE(payloadLines.mid(afterCompany, tail.size()), tail);

    OuterScriptInput outer = outerInput();
    outer.setupIcon = icon;
    const QStringList outerLines = linesOf(buildOuterScript(outer));
    const int afterWarning = outerLines.indexOf(QStringLiteral("UsedUserAreasWarning=no")) + 1;
    QVERIFY(afterWarning > 0);
    QCOMPARE(outerLines.mid(afterWarning, tail.size()), tail);
}

// Compares everything up to the [Code] header with all optional values left at their defaults. As
// in the payload test, positions in this list are used elsewhere: 8 for AppPublisher, 9 for
// DefaultDirName and 19 for OutputBaseFilename.
void ScriptsTest::outerScript()
{
    const QString script = buildOuterScript(outerInput());
    QVERIFY(wellFormed(script));

    // The payload has two entries that belong together: the tree line excludes it at the top of
    // the staged folder, and the line after it adds it without compression, as it is a compressed
    // installer already. Changing the name in one line alone would pack the file twice or not at
    // all.
    const QStringList expected = {
        QStringLiteral("; Outer shell — extracts Orvane and launches it"),
        QString(),
        QStringLiteral("#define MyAppName \"My Tool\""),
        QStringLiteral("#define MyAppVersion \"1.0.0\""),
        QString(),
        QStringLiteral("[Setup]"),
        QStringLiteral("AppName={#MyAppName} 安装向导"),
        QStringLiteral("AppVersion={#MyAppVersion}"),
        QStringLiteral("AppPublisher=Unknown"),
        QStringLiteral("DefaultDirName={tmp}\\kest_ui_{#MyAppName}"),
        QStringLiteral("DisableDirPage=yes"),
        QStringLiteral("DisableProgramGroupPage=yes"),
        QStringLiteral("DisableReadyPage=yes"),
        QStringLiteral("DisableWelcomePage=yes"),
        QStringLiteral("DisableFinishedPage=yes"),
        QStringLiteral("DisableStartupPrompt=yes"),
        QStringLiteral("CreateAppDir=yes"),
        QStringLiteral("Uninstallable=no"),
        QStringLiteral("OutputDir=") + compilerPath(workspace),
        QStringLiteral("OutputBaseFilename=My Tool Setup"),
        QStringLiteral("Compression=lzma"),
        QStringLiteral("SolidCompression=no"),
        QStringLiteral("LZMAUseSeparateProcess=yes"),
        QStringLiteral("WizardStyle=modern"),
        QStringLiteral("ShowLanguageDialog=no"),
        QStringLiteral("PrivilegesRequired=admin"),
        QStringLiteral("UsedUserAreasWarning=no"),
        QString(),
        QStringLiteral("[Languages]"),
        QStringLiteral("Name: \"zh\"; MessagesFile: \"ChineseSimplified.isl\""),
        QString(),
        QStringLiteral("[Files]"),
        QStringLiteral("Source: \"%1\\*\"; DestDir: \"{app}\"; Excludes: \"\\payload_Setup.exe\"; Flags: ignoreversion "
                       "recursesubdirs createallsubdirs")
            .arg(compilerPath(workspace + QStringLiteral("/ui_stage"))),
        QStringLiteral("Source: \"%1\\payload_Setup.exe\"; DestDir: \"{app}\"; Flags: ignoreversion nocompression")
            .arg(compilerPath(workspace + QStringLiteral("/ui_stage"))),
        QString(),
        QString(),
        QStringLiteral("[Code]"),
    };
    const QStringList lines = linesOf(script);
    // Keeps the indexes in the loop valid and requires code below the [Code] header.
    QVERIFY(lines.size() > expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(lines.at(i), expected.at(i));
}

// Reads the affected lines by position, using values with quotes at the start, in the middle and
// at the end.
void ScriptsTest::outerQuotesInValues()
{
    OuterScriptInput input = outerInput();
    input.appName = QStringLiteral("Say \"Hi\"");
    input.version = QStringLiteral("3\"1");
    input.publisher = QStringLiteral("\"Q\" Ltd");
    input.outputBaseName = QStringLiteral("Say \"Hi\" Setup");

    const QStringList lines = linesOf(buildOuterScript(input));
    QCOMPARE(lines.at(2), QStringLiteral("#define MyAppName \"Say \"\"Hi\"\"\""));
    QCOMPARE(lines.at(3), QStringLiteral("#define MyAppVersion \"3\"\"1\""));
    QCOMPARE(lines.at(8), QStringLiteral("AppPublisher=\"\"Q\"\" Ltd"));
    // The folder refers to the name through the macro, so its text does not depend on the name and
    // shows no quotes.
    QCOMPARE(lines.at(9), QStringLiteral("DefaultDirName={tmp}\\kest_ui_{#MyAppName}"));
    QCOMPARE(lines.at(19), QStringLiteral("OutputBaseFilename=Say \"\"Hi\"\" Setup"));
}

void ScriptsTest::outerCodeSection()
{
    const QStringList code = codeSection(linesOf(buildOuterScript(outerInput())));

    // Presence alone is tested here, covering the Windows constants and imports, the procedure
    // that hides the wizard and the start of the program. The order that matters is checked
    // separately below.
    for (const QString &line : {
             QStringLiteral("  GWL_EXSTYLE = -20;"),
             QStringLiteral("  WS_EX_APPWINDOW = $00040000;"),
             QStringLiteral("  WS_EX_TOOLWINDOW = $00000080;"),
             QStringLiteral("  BM_CLICK = $00F5;"),
             QStringLiteral("function ShowWindow(hWnd: LongInt; nCmdShow: Integer): Boolean;"),
             QStringLiteral("  external 'ShowWindow@user32.dll stdcall';"),
             QStringLiteral("function GetWindowLong(hWnd: LongInt; nIndex: Integer): LongInt;"),
             QStringLiteral("  external 'GetWindowLongW@user32.dll stdcall';"),
             QStringLiteral("function SetWindowLong(hWnd: LongInt; nIndex: Integer; dwNewLong: LongInt): LongInt;"),
             QStringLiteral("  external 'SetWindowLongW@user32.dll stdcall';"),
             QStringLiteral("function PostMessage(hWnd: LongInt; Msg: Cardinal; wParam, lParam: LongInt): LongInt;"),
             QStringLiteral("  external 'PostMessageW@user32.dll stdcall';"),
             QStringLiteral("procedure HideInnoWizard;"),
             QStringLiteral("  WizardForm.BorderStyle := bsNone;"),
             QStringLiteral("  WizardForm.Left := -32000;"),
             QStringLiteral("  ExStyle := (ExStyle and (not WS_EX_APPWINDOW)) or WS_EX_TOOLWINDOW;"),
             QStringLiteral("function ShouldSkipPage(PageID: Integer): Boolean;"),
             QStringLiteral("procedure InitializeWizard;"),
             QStringLiteral("procedure CurPageChanged(CurPageID: Integer);"),
             QStringLiteral("  if (CurPageID = wpReady) or (CurPageID = wpFinished) then"),
             QStringLiteral("    PostMessage(WizardForm.NextButton.Handle, BM_CLICK, 0, 0);"),
             QStringLiteral("procedure CurStepChanged(CurStep: TSetupStep);"),
             QStringLiteral("    Exec(ExpandConstant('{app}\\Orvane.exe'), '', ExpandConstant('{app}'), SW_SHOWNORMAL, "
                            "ewWaitUntilTerminated, ResultCode);"),
         })
        QVERIFY2(code.contains(line), qPrintable(line));
    // The Orvane start comes after the wizard is hidden again at the post-install step.
    const int post = code.indexOf(QStringLiteral("  else if CurStep = ssPostInstall then"));
    QVERIFY(post > 0);
    QVERIFY(code.indexOf(QStringLiteral("    HideInnoWizard;"), post) > post);
    // Exec waits until the started program has ended, so hiding the wizard after it would leave
    // the wizard visible the whole time. If either line were missing, its index of -1 would fail
    // one of these two checks.
    QVERIFY(code.indexOf(QStringLiteral("    HideInnoWizard;"), post) <
            code.indexOf(QStringLiteral("    Exec(ExpandConstant('{app}\\Orvane.exe'), '', ExpandConstant('{app}'), "
                                        "SW_SHOWNORMAL, ewWaitUntilTerminated, ResultCode);")));
    QCOMPARE(code.last(), QStringLiteral("end;"));
}

// The value of one parameter of a [Files] entry ("Source", "Excludes", "Flags") without its
// quotes; empty when the entry has none.
static QString entryParam(const QString &entry, const QString &name)
{
    // Parameters are separated by a semicolon and a space, and the split does not look at quotes,
    // so it relies on values that do not contain this pair themselves.
    for (const QString &part : entry.split(QStringLiteral("; "))) {
        if (!part.startsWith(name + QStringLiteral(": ")))
            continue;
        const QString value = part.mid(name.size() + 2);
        // The length check keeps a single quote character from counting as both the opening and
        // the closing one. Quotes doubled inside the value are turned back into single ones, which
        // undoes escapeInno and makes the result comparable with a real path.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            return value.mid(1, value.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return value;
    }
    return QString();
}

// Whether a [Files] entry packs a file of the staged folder (its path below the folder, with back
// slashes). A tree entry ("<folder>\*" with recursesubdirs) packs whatever its Excludes patterns
// leave in, any other entry the one file it names. Patterns follow Inno Setup's rule for those
// without wildcards: with a leading backslash they match from the top of the tree, otherwise at
// any depth, whole path components without regard to case; a matching folder leaves out all below.
static bool packs(const QString &entry, const QString &folder, const QString &relative)
{
    // The folder has to be in the form the script uses, as compilerPath gives it, because it is
    // compared with the Source text directly.
    const QString source = entryParam(entry, QStringLiteral("Source"));
    // This covers entries that name one file, such as the payload line. Case is ignored as on
    // Windows.
    if (source.compare(folder + QLatin1Char('\\') + relative, Qt::CaseInsensitive) == 0)
        return true;
    // Any other Source is a tree entry for this folder or packs nothing of interest. Without
    // recursesubdirs an entry is not treated as a tree, so files in subfolders cannot be credited
    // to it.
    if (source != folder + QStringLiteral("\\*") ||
        !entryParam(entry, QStringLiteral("Flags")).split(QLatin1Char(' ')).contains(QStringLiteral("recursesubdirs")))
        return false;
    const QStringList parts = relative.toLower().split(QLatin1Char('\\'));
    for (const QString &pattern :
         entryParam(entry, QStringLiteral("Excludes")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The backslash is remembered and then removed, as otherwise the split would yield an
        // empty first component that matches nothing.
        const bool anchored = pattern.startsWith(QLatin1Char('\\'));
        const QStringList name = pattern.mid(anchored ? 1 : 0).toLower().split(QLatin1Char('\\'));
        // Slides the pattern along the path component by component. For
        // "locales\payload_Setup.exe" the pattern "\payload_Setup.exe" matches at position 1, but
        // it is anchored and the file stays in; without the backslash the same match would leave
        // it out. A pattern with more components than the path skips the loop.
        for (int from = 0; from + name.size() <= parts.size(); ++from)
            if ((!anchored || from == 0) && parts.mid(from, name.size()) == name)
                return false;
    }
    return true;
}

void ScriptsTest::outerPacksEveryStagedFileOnce_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("runtimeFiles");

    QTest::newRow("runtime files at the top") << "pack1" << QStringList{"Orvane.exe", "README.txt", "setup.dat"};
    // The file in the subfolder shares the payload's name but is an ordinary runtime file, so the
    // tree line must still pack it. Its neighbour shows that the rest of that subfolder is
    // unaffected.
    QTest::newRow("runtime file named like the payload in a subfolder")
        << "pack2" << QStringList{"Orvane.exe", "locales/payload_Setup.exe", "locales/zh.pak"};
    // The name deeper down differs from the payload's in case alone, and patterns ignore case, so
    // once more it is the anchor that keeps the file in the tree.
    QTest::newRow("spaces and Chinese in the path, other case deeper down")
        << "工作 区" << QStringList{"Orvane.exe", "资源/PAYLOAD_SETUP.EXE"};
}

// Every staged file goes into the outer installer exactly once, the payload stored as it is and
// everything else compressed: the payload line names the file staging writes (setup.json's
// payloadExe), and the tree line leaves out that file only, wherever else the name occurs.
void ScriptsTest::outerPacksEveryStagedFileOnce()
{
    QFETCH(QString, base);
    QFETCH(QStringList, runtimeFiles);

    // Each row works in a folder of its own, which keeps files staged for one row out of the count
    // for the next.
    const QString root = dir.filePath(base);
    for (const QString &file : runtimeFiles)
        QVERIFY(touch(root + QStringLiteral("/runtime/") + file));
    QVERIFY(touch(root + QStringLiteral("/payload_Setup.exe")));
    // Runs the real staging step instead of building a folder by hand, so the test fails when
    // staging and the outer script disagree about a file name.
    StagingInput staging;
    staging.runtimeDir = root + QStringLiteral("/runtime");
    staging.stageDir = root + QStringLiteral("/ui_stage");
    staging.payloadExe = root + QStringLiteral("/payload_Setup.exe");
    staging.appName = QStringLiteral("My Tool");
    QString error;
    QStringList notes;
    QVERIFY2(stageInstallUi(staging, notes, error), qPrintable(error));
    QFile json(staging.stageDir + QStringLiteral("/setup.json"));
    QVERIFY(json.open(QIODevice::ReadOnly));
    // The name is read from what staging wrote, not repeated as a constant. An unreadable or
    // incomplete file gives an empty name, which the check below reports before the comparisons
    // start.
    const QString payloadName =
        QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("payloadExe")).toString();
    QVERIFY(!payloadName.isEmpty());

    OuterScriptInput input = outerInput();
    input.stagingDir = staging.stageDir;
    // The empty string as the closing marker ends the slice at the first blank line after [Files].
    // The header and that blank line are then cut off, so a size above two means at least one
    // entry.
    const QStringList section = slice(linesOf(buildOuterScript(input)), QStringLiteral("[Files]"), QString());
    QVERIFY2(section.size() > 2, qPrintable(section.join(QLatin1Char('\n'))));
    const QStringList entries = section.mid(1, section.size() - 2);
    for (const QString &entry : entries) {
        const QString excludes = entryParam(entry, QStringLiteral("Excludes"));
        // packs compares patterns literally, so a wildcard would make its answer meaningless.
        // Should the generator start using them, packs has to learn them first.
        QVERIFY2(!excludes.contains(QLatin1Char('*')) && !excludes.contains(QLatin1Char('?')), qPrintable(entry));
    }

    const QString folder = compilerPath(staging.stageDir);
    bool payloadSeen = false;
    // Hidden files are asked for explicitly, since the iterator would pass over them and a staged
    // file could be missing from the installer unnoticed.
    QDirIterator it(staging.stageDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Brings the path into the form that packs expects: relative to the staged folder and with
        // backslashes.
        const QString relative =
            QDir(staging.stageDir).relativeFilePath(it.next()).replace(QLatin1Char('/'), QLatin1Char('\\'));
        QStringList packedBy;
        for (const QString &entry : entries)
            if (packs(entry, folder, relative))
                packedBy << entry;
        // Zero entries would mean a file missing after installation, two would mean a file stored
        // twice. The message lists the entries that claim the file.
        QVERIFY2(packedBy.size() == 1, qPrintable(relative + QStringLiteral(" packed by: ") + packedBy.join(" | ")));
        const bool stored =
            entryParam(packedBy.first(), QStringLiteral("Flags")).split(QLatin1Char(' ')).contains("nocompression");
        const bool isPayload = relative == payloadName;
        // The flag and the payload have to coincide in both directions. The comparison uses the
        // whole relative path, so "locales\payload_Setup.exe" is not the payload and has to be
        // compressed.
        QVERIFY2(stored == isPayload, qPrintable(relative));
        payloadSeen = payloadSeen || isPayload;
    }
    // The loop alone would also pass for an empty folder or one without the payload. This makes
    // sure that the file named in setup.json was really staged and checked.
    QVERIFY(payloadSeen);
}

// The main function creates a QCoreApplication and no graphical one, so the tests run without a
// display. The moc output is included below because the class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(ScriptsTest)
#include "test_scripts.moc"
