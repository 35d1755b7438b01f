// Unpacking an update archive off Windows (libarchive) and the rules both hosts share: which
// entries may be written, how a zip's directory is read before anything is unpacked, how stored
// names are decoded, where the new build sits in the unpacked tree, and how PowerShell's outcome
// is read (with scripts standing in for it).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <archive.h>
#include <archive_entry.h>
#include <memory>

#include "buildconstants.h"
#include "support/testsupport.h"
#include "support/zipfixture.h"
#include "update/archiveentries.h"
#include "update/powershellexpand.h"
#include "update/unpack.h"
#include "update/updateroot.h"
#include "update/zipdirectory.h"

// Feeds the updater's unpacking code with archives, paths and scripts made on the spot, then
// compares return values, error texts and the files left on disk. Entry rules, name decoding and
// root search run from data rows. Archives come from two writers: libarchive's, and a fixture
// writer for cases that need exact stored bytes and flags. Directory tests pass the result of
// readZipDirectory to zipEntriesToJudge and that to entriesStayInside, while other tests run
// extractUpdateArchive from end to end. The PowerShell tests read the built command line back as
// PowerShell would, and run shell scripts for the outcomes. Each row starts with its own temporary
// folder.
Q_DECLARE_METATYPE(ArchiveEntry)

namespace {

// One entry for libarchive's zip writer; names are UTF-8 text.
struct ZipItem {
    // The kind decides which fields count: a folder's data is not written, and a link's data
    // becomes its target.
    enum Kind { File, Directory, Symlink };
    QString name;
    QByteArray data; // contents, or a link's text
    Kind kind = File;
};

// Writes a zip with libarchive. charset is its hdrcharset option: "UTF-8" flags names as UTF-8,
// "CP936" writes them in GBK without the flag, as zip tools on Chinese Windows do.
void writeZip(const QString &path, const QList<ZipItem> &items, const char *charset = "UTF-8")
{
    // The check macros return from this function at the first failure, which is why it is void,
    // and the deleter frees the writer on those early exits too. They do not return from the
    // calling test.
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    QCOMPARE(archive_write_set_format_zip(writer.get()), ARCHIVE_OK);
    // The option belongs to the zip format, so the format has to be chosen first and the file
    // opened after both.
    QCOMPARE(archive_write_set_format_option(writer.get(), "zip", "hdrcharset", charset), ARCHIVE_OK);
    QCOMPARE(archive_write_open_filename(writer.get(), QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const ZipItem &item : items) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        // Names go in as wide characters so that libarchive does the conversion to the chosen
        // charset. The temporary wide string lives until the end of this statement, and the copy
        // variant of the setter keeps its own copy.
        archive_entry_copy_pathname_w(entry.get(), reinterpret_cast<const wchar_t *>(item.name.toStdWString().c_str()));
        if (item.kind == ZipItem::Directory) {
            archive_entry_set_filetype(entry.get(), AE_IFDIR);
            archive_entry_set_perm(entry.get(), 0755);
        } else if (item.kind == ZipItem::Symlink) {
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_perm(entry.get(), 0777);
            // A link's target is part of the entry, so it is set before the header is written and
            // needs no data call later.
            archive_entry_set_symlink(entry.get(), item.data.constData());
        } else {
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            archive_entry_set_perm(entry.get(), 0644);
            // The size has to be known before the header goes out, and it must match the data
            // written below, because libarchive does not store bytes past the declared size.
            archive_entry_set_size(entry.get(), item.data.size());
        }
        // libarchive's failures have lower codes than its warnings, so this lets a warning pass
        // and stops on ARCHIVE_FAILED or ARCHIVE_FATAL.
        QVERIFY2(archive_write_header(writer.get(), entry.get()) >= ARCHIVE_WARN, archive_error_string(writer.get()));
        if (item.kind == ZipItem::File)
            QCOMPARE(archive_write_data(writer.get(), item.data.constData(), size_t(item.data.size())),
                     la_ssize_t(item.data.size()));
    }
    // Closing writes the zip's central directory. Freeing the writer would close it as well, but a
    // failure there would go unnoticed.
    QCOMPARE(archive_write_close(writer.get()), ARCHIVE_OK);
}

ZipItem file(const QString &name, const QByteArray &data = "x")
{
    return {name, data, ZipItem::File};
}

ZipItem link(const QString &name, const QByteArray &target)
{
    return {name, target, ZipItem::Symlink};
}

// An executable stand-in for PowerShell.
QString writeScript(const QString &path, const QByteArray &body)
{
    // The first line lets the system start the file as a program. Permissions can be changed only
    // once the file exists, and the execute bit is added to those it already has.
    writeTestFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

ArchiveEntry entry(const QString &name, ArchiveEntry::Kind kind = ArchiveEntry::File, const QString &target = {})
{
    // linkTargetKnown keeps its default here; the row that needs an unknown target clears it
    // afterwards.
    ArchiveEntry made;
    made.name = name;
    made.kind = kind;
    made.linkTarget = target;
    return made;
}

} // namespace

// Qt Test runs the private slots as tests, and calls the slot with the _data suffix first to
// collect the rows for its namesake. The members after "private:" are plain helpers and are not
// run.
class UnpackTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before each data row, so rows do not
    // see each other's files.
    void init();

    void entryPaths_data();
    void entryPaths();
    void entrySets_data();
    void entrySets();
    void entryNamesDecode_data();
    void entryNamesDecode();

    void zipDirectoryIsRead();
    void zipDirectoryJudgesEveryReading();
    void notAZip();

    void unpacksFilesAndFolders();
    void overwritesExistingFiles();
    void fixtureArchivesUnpack();
    void chineseNames_data();
    void chineseNames();
    void linksInsideAreKept();
    void hostileArchiveWritesNothing_data();
    void hostileArchiveWritesNothing();
    void brokenArchive_data();
    void brokenArchive();

    void updateRoot_data();
    void updateRoot();
    void updateRootFirstMatchWins();
    void searchedNames();

    void powerShellCommandLine_data();
    void powerShellCommandLine();
    void powerShellReadsExactlyTheTwoPaths_data();
    void powerShellReadsExactlyTheTwoPaths();
    void powerShellOutcome_data();
    void powerShellOutcome();
    void powerShellThatDoesNotStart();
    void powerShellTimeout();

private:
    // Held by pointer so that init can replace it; destroying the old object removes its folder
    // and contents.
    std::unique_ptr<QTemporaryDir> dir;
    QString path(const QString &relative) const { return dir->filePath(relative); }
};

void UnpackTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    // A failed check in init makes Qt Test skip the test body, so tests can use path without
    // checking the folder again.
    QVERIFY(dir->isValid());
}

void UnpackTest::entryPaths_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "a/b.txt" << true << "a/b.txt";
    // The accepted form has no trailing slash, so a folder and a file of the same name give the
    // same relative path.
    QTest::newRow("folder entry") << "a/b/" << true << "a/b";
    QTest::newRow("backslashes") << "a\\b.txt" << true << "a/b.txt";
    QTest::newRow("dot segments") << "./a/./b" << true << "a/b";
    // The archive's top folder is an accepted entry with an empty relative path. A caller must
    // tell this from a refusal by the return value, since refused rows expect an empty path too.
    QTest::newRow("top itself") << "./" << true << "";
    // Dots are refused as whole segments, not wherever they occur: "a..b" and "..c" are ordinary
    // names.
    QTest::newRow("dots inside a name") << "a..b/..c" << true << "a..b/..c";
    QTest::newRow("Chinese") << "新版/程序.exe" << true << "新版/程序.exe";
    QTest::newRow("parent") << "../x" << false << "";
    QTest::newRow("parent in the middle") << "a/../../x" << false << "";
    // The path would resolve to "x" inside the folder, yet it is refused: a ".." segment is not
    // worked out but rejected outright.
    QTest::newRow("parent that stays inside") << "a/../x" << false << "";
    QTest::newRow("parent with backslash") << "..\\x" << false << "";
    // Windows drops trailing spaces and dots from names, so ".. " could end up meaning "..". The
    // three-dot row below is refused as well.
    QTest::newRow("parent with trailing space") << ".. /x" << false << "";
    QTest::newRow("three dots") << ".../x" << false << "";
    QTest::newRow("absolute") << "/abs" << false << "";
    QTest::newRow("absolute with backslash") << "\\abs" << false << "";
    QTest::newRow("network share") << "\\\\server\\x" << false << "";
    QTest::newRow("drive with slash") << "C:/x" << false << "";
    QTest::newRow("drive with backslash") << "C:\\x" << false << "";
    // Without a slash after the colon, Windows takes the path from the current folder of drive C,
    // so this is no relative path either.
    QTest::newRow("drive relative") << "C:x" << false << "";
}

void UnpackTest::entryPaths()
{
    QFETCH(QString, name);
    QFETCH(bool, inside);
    QFETCH(QString, expected);
    // The starting value shows that the function sets the output even when it refuses: those rows
    // expect an empty string, not "untouched".
    QString relative = QStringLiteral("untouched");
    QCOMPARE(relativeEntryPath(name, relative), inside);
    QCOMPARE(relative, expected);
}

void UnpackTest::entrySets_data()
{
    // A column of QList<ArchiveEntry> needs the element type known to Qt's meta-type system, which
    // the declaration at the top provides.
    QTest::addColumn<QList<ArchiveEntry>>("entries");
    QTest::addColumn<QString>("offending");
    const auto L = ArchiveEntry::Symlink;
    const auto H = ArchiveEntry::Hardlink;
    QTest::newRow("ordinary build") << QList<ArchiveEntry>{entry("app/", ArchiveEntry::Directory),
                                                           entry("app/Kestrum-32.exe"), entry("app/platforms/q.dll")}
                                    << "";
    QTest::newRow("second entry climbs") << QList<ArchiveEntry>{entry("ok.txt"), entry("a/../../x")} << "a/../../x";
    // A symbolic link's text is read from the folder that holds the link: "v1" in "lib/cur" means
    // "lib/v1".
    QTest::newRow("link to sibling folder")
        << QList<ArchiveEntry>{entry("lib/v1/a.so"), entry("lib/cur", L, "v1")} << "";
    // From "a/b", the text "../c" leads to "a/c". So ".." is allowed in a link as long as the
    // result stays inside, unlike in an entry's own name.
    QTest::newRow("link up but inside") << QList<ArchiveEntry>{entry("a/b/l", L, "../c")} << "";
    QTest::newRow("link to parent of top") << QList<ArchiveEntry>{entry("l", L, "../..")} << "l";
    // Starting in "a", the first ".." reaches the top and the second leaves it.
    QTest::newRow("link climbing from folder") << QList<ArchiveEntry>{entry("a/l", L, "../../x")} << "a/l";
    QTest::newRow("link to absolute path") << QList<ArchiveEntry>{entry("etc", L, "/etc")} << "etc";
    QTest::newRow("link to drive") << QList<ArchiveEntry>{entry("w", L, "C:\\Windows")} << "w";
    QTest::newRow("link with backslash climb") << QList<ArchiveEntry>{entry("w", L, "..\\x")} << "w";
    // An empty target names no place, so the link is refused rather than taken for its own folder.
    QTest::newRow("empty link") << QList<ArchiveEntry>{entry("w", L, "")} << "w";
    // Read as text, "d/../l1/.." comes back to the top and looks harmless. On disk "l1" is the top
    // itself, so the ".." after it leads to the top's parent. Judging each link's text alone would
    // miss this.
    QTest::newRow("climb out through another link")
        << QList<ArchiveEntry>{entry("l1", L, "."), entry("d/l2", L, "../l1/..")} << "d/l2";
    // The link is harmless by itself, but an entry below it would be written wherever the link
    // leads. The entry is the one reported, not the link.
    QTest::newRow("file written through a link")
        << QList<ArchiveEntry>{entry("l", L, "sub"), entry("l/x.txt")} << "l/x.txt";
    QTest::newRow("hard link inside") << QList<ArchiveEntry>{entry("a"), entry("b", H, "a")} << "";
    QTest::newRow("hard link out") << QList<ArchiveEntry>{entry("b", H, "../../etc/passwd")} << "b";
    QTest::newRow("hard link absolute") << QList<ArchiveEntry>{entry("b", H, "/etc/passwd")} << "b";
    // The same rule for hard links: the target "l/passwd" passes through the symbolic link "l", so
    // its textual path does not say which file is meant.
    QTest::newRow("hard link through a link")
        << QList<ArchiveEntry>{entry("l", L, "d"), entry("b", H, "l/passwd")} << "b";
    // The text "x" would be accepted if it were known. With the flag cleared the link is refused,
    // so a target that could not be read counts as a danger.
    ArchiveEntry unreadable = entry("l", L, "x");
    unreadable.linkTargetKnown = false;
    QTest::newRow("link text unknown") << QList<ArchiveEntry>{unreadable} << "l";
}

void UnpackTest::entrySets()
{
    QFETCH(QList<ArchiveEntry>, entries);
    QFETCH(QString, offending);
    QString found = QStringLiteral("untouched");
    // One column carries both expectations: an empty offender means the set is accepted. The next
    // check also shows that the output is emptied on success and does not keep "untouched".
    QCOMPARE(entriesStayInside(entries, found), offending.isEmpty());
    QCOMPARE(found, offending);
}

void UnpackTest::entryNamesDecode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("flagged");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("alternate");
    // Made with the codec instead of written as bytes, so the expected text and the input stay in
    // step.
    const QByteArray gbk = QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("绿色版/程序.exe"));
    QTest::newRow("ASCII") << QByteArray("a/b.exe") << false << "a/b.exe"
                           << "a/b.exe";
    // The flag settles the encoding, so the alternate reading equals the first one.
    QTest::newRow("UTF-8 flagged") << QStringLiteral("绿色版/程序.exe").toUtf8() << true << "绿色版/程序.exe"
                                   << "绿色版/程序.exe";
    // Without the flag, valid UTF-8 is read as UTF-8 first, and the alternate is the same bytes
    // read as GB18030. The two differ here, which is why both need judging.
    QTest::newRow("UTF-8 without the flag")
        << QStringLiteral("绿色版/程序.exe").toUtf8() << false << "绿色版/程序.exe"
        << QTextCodec::codecForName("GB18030")->toUnicode(QStringLiteral("绿色版/程序.exe").toUtf8());
    // These bytes are not valid UTF-8, so the first reading already falls back to the Chinese code
    // page and the alternate agrees with it.
    QTest::newRow("GBK") << gbk << false << "绿色版/程序.exe"
                         << "绿色版/程序.exe";
}

void UnpackTest::entryNamesDecode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, flagged);
    QFETCH(QString, expected);
    QFETCH(QString, alternate);
    QCOMPARE(decodeEntryName(bytes, flagged), expected);
    QCOMPARE(alternateEntryName(bytes, flagged), alternate);
}

void UnpackTest::zipDirectoryIsRead()
{
    const QString zip = path(QStringLiteral("a.zip"));
    writeZip(zip, {{QStringLiteral("app/"), {}, ZipItem::Directory},
                   file(QStringLiteral("app/程序.exe"), "MZ"),
                   link(QStringLiteral("app/cur"), "程序.exe")});
    QList<ZipDirectoryEntry> entries;
    QString error;
    QVERIFY2(readZipDirectory(zip, entries, error), qPrintable(error));
    QCOMPARE(entries.size(), 3);
    // rawName holds the stored bytes, with the folder's trailing slash still on; decoding and
    // tidying come later.
    QCOMPARE(entries.at(0).rawName, QByteArray("app/"));
    QVERIFY(entries.at(0).directory);
    QCOMPARE(entries.at(1).rawName, QStringLiteral("app/程序.exe").toUtf8());
    QVERIFY(entries.at(1).utf8Flag);
    QVERIFY(!entries.at(1).symlink && !entries.at(1).directory);
    // The size is that of the contents "MZ", two bytes.
    QCOMPARE(entries.at(1).size, quint64(2));
    QVERIFY(entries.at(2).symlink);

    // The link's name is plain ASCII, so libarchive left it unflagged: its text is judged in both
    // readings, UTF-8 first.
    const QList<ArchiveEntry> judged = zipEntriesToJudge(zip, entries);
    // One for the folder, one for the flagged file and two for the link make four. The link's name
    // is the same in both readings, so only its target differs between items 2 and 3.
    QCOMPARE(judged.size(), 4);
    QCOMPARE(judged.at(1).name, QStringLiteral("app/程序.exe"));
    QCOMPARE(judged.at(2).kind, ArchiveEntry::Symlink);
    QVERIFY(judged.at(2).linkTargetKnown);
    QCOMPARE(judged.at(2).linkTarget, QStringLiteral("程序.exe"));
    QCOMPARE(judged.at(3).linkTarget,
             QTextCodec::codecForName("GB18030")->toUnicode(QStringLiteral("程序.exe").toUtf8()));
}

void UnpackTest::zipDirectoryJudgesEveryReading()
{
    // Bytes that are valid UTF-8 but were written without the flag: a reader may take them for
    // GBK. Every reading is judged; here both are harmless names.
    const QString zip = path(QStringLiteral("b.zip"));
    // The last value in each entry is the UTF-8 flag. libarchive's writer would flag the Chinese
    // name when writing UTF-8, so the fixture writer is needed to leave it off.
    writeZipFixture(zip, {{QStringLiteral("新版.exe").toUtf8(), "MZ", ZipFixtureEntry::File, false},
                          {"../evil", "x", ZipFixtureEntry::File, false},
                          {"l", "../../x", ZipFixtureEntry::Symlink, true}});
    QList<ZipDirectoryEntry> entries;
    QString error;
    QVERIFY2(readZipDirectory(zip, entries, error), qPrintable(error));
    QCOMPARE(entries.size(), 3);
    const QList<ArchiveEntry> judged = zipEntriesToJudge(zip, entries);
    QStringList names;
    for (const ArchiveEntry &one : judged)
        names << one.name;
    QVERIFY(names.contains(QStringLiteral("新版.exe")));
    QVERIFY(names.contains(QTextCodec::codecForName("GB18030")->toUnicode(QStringLiteral("新版.exe").toUtf8())));
    QString offending;
    QVERIFY(!entriesStayInside(judged, offending));
    // Two entries break the rules, "../evil" and the link "l". The first in archive order is
    // reported, so the order of the fixture matters here.
    QCOMPARE(offending, QStringLiteral("../evil"));
    QCOMPARE(judged.last().linkTarget, QStringLiteral("../../x"));
}

void UnpackTest::notAZip()
{
    const QString fake = path(QStringLiteral("fake.zip"));
    // The content has no zip signature anywhere, and 300 bytes are more than the 22 of a zip's end
    // record, so the refusal does not hinge on the file being too short.
    writeTestFile(fake, QByteArray(300, 'z'));
    QList<ZipDirectoryEntry> entries;
    QString error;
    QVERIFY(!readZipDirectory(fake, entries, error));
    QCOMPARE(error, QStringLiteral("更新包不是有效的 zip 文件。"));
    // error still holds the earlier message. The check for the file's name below proves that it
    // was replaced, and that a missing file is told apart from a damaged one.
    QVERIFY(!readZipDirectory(path(QStringLiteral("missing.zip")), entries, error));
    QVERIFY(error.contains(QStringLiteral("missing.zip")));
}

void UnpackTest::unpacksFilesAndFolders()
{
    const QString zip = path(QStringLiteral("build.zip"));
    writeZip(zip, {{QStringLiteral("Kestrum/"), {}, ZipItem::Directory},
                   file(QStringLiteral("Kestrum/Kestrum-32.exe"), "MZ new"),
                   file(QStringLiteral("Kestrum/platforms/qwindows.dll"), QByteArray(100000, 'q')),
                   {QStringLiteral("Kestrum/empty/"), {}, ZipItem::Directory}});
    const QString dest = path(QStringLiteral("extract_v2"));
    QVERIFY(QDir().mkpath(dest));
    // Taken before unpacking, since afterwards there would be nothing to compare with.
    const QString workingDirectory = QDir::currentPath();
    QString error;
    QVERIFY2(extractUpdateArchive(zip, dest, error), qPrintable(error));
    // "platforms" has no entry of its own in the zip and must be created for the file inside it,
    // while "empty" exists only through its folder entry.
    QCOMPARE(treeOf(dest), (QStringList{"Kestrum", "Kestrum/Kestrum-32.exe", "Kestrum/empty", "Kestrum/platforms",
                                        "Kestrum/platforms/qwindows.dll"}));
    QCOMPARE(readTestFile(dest + QStringLiteral("/Kestrum/Kestrum-32.exe")), QByteArray("MZ new"));
    QCOMPARE(readTestFile(dest + QStringLiteral("/Kestrum/platforms/qwindows.dll")), QByteArray(100000, 'q'));
    // The working directory the unpacking stepped into is given back.
    QCOMPARE(QDir::currentPath(), workingDirectory);
}

void UnpackTest::fixtureArchivesUnpack()
{
    // The small writer the Windows tests use makes archives a real reader accepts, stored and
    // deflated, flagged and not.
    const QString zip = path(QStringLiteral("fixture.zip"));
    // The different ending makes a cut or repeated stretch show up in the comparison, which a run
    // of one letter could hide.
    const QByteArray big = QByteArray(150000, 'b') + "tail";
    // The optional fifth value asks for deflate. It is given without the UTF-8 flag, so the three
    // entries cover both settings of each.
    writeZipFixture(zip, {{"d/", "", ZipFixtureEntry::Directory, true},
                          {"d/stored.txt", "stored", ZipFixtureEntry::File, true},
                          {"d/deflated.bin", big, ZipFixtureEntry::File, false, true}});
    const QString dest = path(QStringLiteral("extract"));
    QVERIFY(QDir().mkpath(dest));
    QString error;
    QVERIFY2(extractUpdateArchive(zip, dest, error), qPrintable(error));
    QCOMPARE(readTestFile(dest + QStringLiteral("/d/stored.txt")), QByteArray("stored"));
    QCOMPARE(readTestFile(dest + QStringLiteral("/d/deflated.bin")), big);
}

void UnpackTest::overwritesExistingFiles()
{
    const QString dest = path(QStringLiteral("extract"));
    // The old contents are longer than the new "new". If the file were overwritten without being
    // cut to length, the rest of the old text would remain and the comparison would fail.
    writeTestFile(dest + QStringLiteral("/a/old.txt"), "long old contents");
    writeTestFile(dest + QStringLiteral("/keep.txt"), "kept");
    const QString zip = path(QStringLiteral("o.zip"));
    writeZip(zip, {file(QStringLiteral("a/old.txt"), "new")});
    QString error;
    QVERIFY2(extractUpdateArchive(zip, dest, error), qPrintable(error));
    QCOMPARE(readTestFile(dest + QStringLiteral("/a/old.txt")), QByteArray("new"));
    // This file is not in the archive: unpacking adds to the folder and does not clear it first.
    QCOMPARE(readTestFile(dest + QStringLiteral("/keep.txt")), QByteArray("kept"));
}

void UnpackTest::chineseNames_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::newRow("UTF-8 flagged") << QByteArray("UTF-8");
    QTest::newRow("GBK from Chinese Windows") << QByteArray("CP936");
}

void UnpackTest::chineseNames()
{
    QFETCH(QByteArray, charset);
    // The archive's own file name is Chinese too, so opening it is tested along with the names
    // inside.
    const QString zip = path(QStringLiteral("中文.zip"));
    writeZip(zip, {file(QStringLiteral("绿色版/主程序.exe"), "MZ"), file(QStringLiteral("绿色版/说明.txt"), "t")},
             charset.constData());

    // The fixture really holds the names in that encoding, flagged or not.
    QList<ZipDirectoryEntry> entries;
    QString error;
    QVERIFY2(readZipDirectory(zip, entries, error), qPrintable(error));
    QCOMPARE(entries.size(), 2);
    // Under CP936 the flag must be missing; otherwise the second row would not test the guess at
    // the encoding at all.
    QCOMPARE(entries.first().utf8Flag, charset == "UTF-8");
    QCOMPARE(entries.first().rawName,
             QTextCodec::codecForName(charset)->fromUnicode(QStringLiteral("绿色版/主程序.exe")));

    const QString dest = path(QStringLiteral("extract"));
    QVERIFY(QDir().mkpath(dest));
    QVERIFY2(extractUpdateArchive(zip, dest, error), qPrintable(error));
    // Both rows expect the same tree, so the names on disk must not depend on how the archive
    // stored them.
    QCOMPARE(treeOf(dest), (QStringList{"绿色版", "绿色版/主程序.exe", "绿色版/说明.txt"}));
}

void UnpackTest::linksInsideAreKept()
{
    const QString zip = path(QStringLiteral("l.zip"));
    writeZip(zip, {file(QStringLiteral("lib/v1/a.so"), "so"), link(QStringLiteral("lib/cur"), "v1")});
    const QString dest = path(QStringLiteral("extract"));
    QVERIFY(QDir().mkpath(dest));
    QString error;
    QVERIFY2(extractUpdateArchive(zip, dest, error), qPrintable(error));
    // Qt returns the target as an absolute path, so the stored "v1" shows up as "lib/v1" below the
    // unpack folder.
    QCOMPARE(QFileInfo(dest + QStringLiteral("/lib/cur")).symLinkTarget(), dest + QStringLiteral("/lib/v1"));
    // Reading through the link proves that it leads to the unpacked folder and was not written as
    // a small text file.
    QCOMPARE(readTestFile(dest + QStringLiteral("/lib/cur/a.so")), QByteArray("so"));
}

void UnpackTest::hostileArchiveWritesNothing_data()
{
    QTest::addColumn<QList<ZipFixtureEntry>>("entries");
    QTest::addColumn<QString>("offending");
    const auto F = ZipFixtureEntry::File;
    const auto L = ZipFixtureEntry::Symlink;
    // Rows can be added only after the columns are declared, so this shared set has to come after
    // the two addColumn calls.
    addHostileArchiveRows();
    // libarchive turns the back slashes of names written on Windows (as these are) into slashes.
    QTest::newRow("\\\\server\\x") << hostileArchive("\\\\server\\x", "x") << "//server/x";
    QTest::newRow("..\\x") << hostileArchive("..\\x", "x") << "../x";
    // The first two entries are harmless and come before the bad one. An unpacker that checked
    // entries while writing would already have left files behind by the time it refused "l/x".
    QTest::newRow("file through a link") << QList<ZipFixtureEntry>{{"ok/first.txt", "1", F, true},
                                                                   {"l", "ok", L, true},
                                                                   {"l/x", "x", F, true}}
                                         << "l/x";
}

void UnpackTest::hostileArchiveWritesNothing()
{
    QFETCH(QList<ZipFixtureEntry>, entries);
    QFETCH(QString, offending);
    // The unpack directory sits two levels down, so "../.." still lands in the test's own folder.
    const QString zip = path(QStringLiteral("hostile.zip"));
    writeZipFixture(zip, entries);
    const QString dest = path(QStringLiteral("update/extract_v9"));
    QVERIFY(QDir().mkpath(dest));
    // Taken after the zip and the unpack folder are made, so those two do not count as changes.
    const QStringList before = treeOf(dir->path());

    QString error;
    QVERIFY(!extractUpdateArchive(zip, dest, error));
    QCOMPARE(error, QStringLiteral("更新包里有文件会被解压到更新目录之外（%1），已拒绝整个更新包。").arg(offending));
    QCOMPARE(treeOf(dest), QStringList());
    // Catches what an empty unpack folder cannot show: from "update/extract_v9" a file stored as
    // "../../x" would land directly in the test's folder.
    QCOMPARE(treeOf(dir->path()), before);
}

void UnpackTest::brokenArchive_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("not a zip") << QByteArray(2000, 'n');
    // The length is given because the data contains zero bytes; without it QByteArray would stop
    // at the first one and keep five bytes instead of eight.
    QTest::newRow("cut short") << QByteArray("PK\x03\x04\x14\x00\x00\x00", 8);
}

void UnpackTest::brokenArchive()
{
    QFETCH(QByteArray, contents);
    const QString zip = path(QStringLiteral("broken.zip"));
    writeTestFile(zip, contents);
    const QString dest = path(QStringLiteral("extract"));
    QVERIFY(QDir().mkpath(dest));
    QString error;
    QVERIFY(!extractUpdateArchive(zip, dest, error));
    // The wording depends on where reading fails, so only the presence of a message is checked.
    // The missing archive below has a fixed text and is compared in full.
    QVERIFY(!error.isEmpty());
    QCOMPARE(treeOf(dest), QStringList());

    QVERIFY(!extractUpdateArchive(path(QStringLiteral("missing.zip")), dest, error));
    QCOMPARE(error,
             QStringLiteral("找不到更新包：%1").arg(QDir::toNativeSeparators(path(QStringLiteral("missing.zip")))));
}

void UnpackTest::updateRoot_data()
{
    // "expected" is relative to the unpack folder: empty means that folder itself, and a null
    // string means that no root is found.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("expected");
    const QString own = QLatin1String(ownExeName);
    // A program at the top level wins over one deeper down, so the folder "a" is not chosen.
    QTest::newRow("top level") << QStringList{own, "a/Kestrum.exe"} << QStringList{} << "";
    QTest::newRow("other name at top level") << QStringList{"Kestrum.exe", "readme.txt"} << QStringList{} << "";
    QTest::newRow("one wrapper folder") << QStringList{"Kestrum v2/" + own, "Kestrum v2/Qt5Core.dll"} << QStringList{}
                                        << "Kestrum v2";
    QTest::newRow("nested folders") << QStringList{"a/b/c/Kestrum-64.exe", "a/b/x.txt"} << QStringList{} << "a/b/c";
    // The program in "a/b/c/d" is four folders down and the one in "z/y" two, so depth decides,
    // not the alphabet.
    QTest::newRow("shallowest wins") << QStringList{"a/b/c/d/Kestrum-32.exe", "z/y/Kestrum.exe"} << QStringList{}
                                     << "z/y";
    // With no known program, a single folder alone at the top is taken as the wrapper. Only one
    // level is stepped into: the result is "app", not "app/lib".
    QTest::newRow("no program, one folder") << QStringList{"app/tool.exe", "app/lib/x.dll"} << QStringList{} << "app";
    // A loose file next to the folder means that the folder is no mere wrapper, so the top itself
    // is the root. Two folders give the same answer in the next row.
    QTest::newRow("no program, loose files") << QStringList{"app/tool.exe", "notes.txt"} << QStringList{} << "";
    QTest::newRow("no program, two folders") << QStringList{"a/x", "b/y"} << QStringList{} << "";
    QTest::newRow("no program, one empty folder") << QStringList{} << QStringList{"only"} << "only";
    // Null instead of "", because an empty tree has no root at all.
    QTest::newRow("empty") << QStringList{} << QStringList{} << QString();
}

void UnpackTest::updateRoot()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);
    const QString extract = path(QStringLiteral("extract_v2"));
    QVERIFY(QDir().mkpath(extract));
    for (const QString &name : files)
        writeTestFile(extract + QLatin1Char('/') + name, "x");
    for (const QString &name : folders)
        QVERIFY(QDir().mkpath(extract + QLatin1Char('/') + name));

    const QString root = findUpdateRoot(extract, updateExecutableNames());
    // Null has to be tested first, since a null QString also counts as empty and would otherwise
    // be compared with the unpack folder.
    if (expected.isNull())
        QCOMPARE(root, QString());
    else if (expected.isEmpty())
        QCOMPARE(root, extract);
    else
        QCOMPARE(root, extract + QLatin1Char('/') + expected);
}

void UnpackTest::updateRootFirstMatchWins()
{
    // Two copies at the same depth: whichever the directory walk meets first is the root.
    const QString extract = path(QStringLiteral("extract"));
    writeTestFile(extract + QStringLiteral("/one/Kestrum-32.exe"), "1");
    writeTestFile(extract + QStringLiteral("/two/Kestrum-64.exe"), "2");
    QString first;
    // The order of "one" and "two" is up to the file system, so the expected folder is found by
    // repeating the walk with the same names. A fixed expectation would fail on some machines.
    QDirIterator walk(extract, updateExecutableNames(), QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    QVERIFY(walk.hasNext());
    first = QFileInfo(walk.next()).absolutePath();
    QCOMPARE(findUpdateRoot(extract, updateExecutableNames()), first);
    QVERIFY(first.endsWith(QLatin1String("/one")) || first.endsWith(QLatin1String("/two")));
}

void UnpackTest::searchedNames()
{
    // The comparison covers order as well as content: the name of this very build comes first.
    QCOMPARE(updateExecutableNames(),
             (QStringList{QLatin1String(ownExeName), "Kestrum-32.exe", "Kestrum-64.exe", "Kestrum.exe"}));
}

void UnpackTest::powerShellCommandLine_data()
{
    // The scripts are written with Windows separators; the test turns them around on other hosts.
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QString>("script");
    QTest::newRow("plain") << "C:/Temp/Kestrum_update/Kestrum-32.zip"
                           << "C:/Temp/Kestrum_update/extract_v2"
                           << "Expand-Archive -LiteralPath 'C:\\Temp\\Kestrum_update\\Kestrum-32.zip' "
                              "-DestinationPath 'C:\\Temp\\Kestrum_update\\extract_v2' -Force";
    QTest::newRow("single quotes doubled") << "C:/Users/O'Brien/a.zip"
                                           << "C:/x/it's/extract_v2"
                                           << "Expand-Archive -LiteralPath 'C:\\Users\\O''Brien\\a.zip' "
                                              "-DestinationPath 'C:\\x\\it''s\\extract_v2' -Force";
    // PowerShell takes four typographic quotes for the ASCII one, so a path containing one would
    // end the string early and the rest would run as commands. Each is doubled with its own kind.
    QTest::newRow("every kind of single quote doubled")
        << "C:/Users/D’Souza/x’; calc; #‘‚‛.zip"
        << "C:/Users/D’Souza/extract_v‛2"
        << "Expand-Archive -LiteralPath 'C:\\Users\\D’’Souza\\x’’; calc; #‘‘‚‚‛‛.zip' "
           "-DestinationPath 'C:\\Users\\D’’Souza\\extract_v‛‛2' -Force";
    // -LiteralPath takes its text as it stands, but the destination is read as a wildcard pattern.
    // So "[a]" stays in the first path and becomes "`[a`]" in the second, and a backtick there
    // becomes two.
    QTest::newRow("wildcards escaped in the destination only")
        << "C:/[a]/*?`.zip"
        << "C:/[a]/x*?`"
        << "Expand-Archive -LiteralPath 'C:\\[a]\\*?`.zip' -DestinationPath 'C:\\`[a`]\\x`*`?``' -Force";
    // PowerShell expands variables and "$(...)" in double-quoted strings but not in single-quoted
    // ones, so these characters need no escape.
    QTest::newRow("double quotes and dollars are plain inside single quotes")
        << "C:/\"$env:x\"/a.zip"
        << "C:/$(calc)/d"
        << "Expand-Archive -LiteralPath 'C:\\\"$env:x\"\\a.zip' -DestinationPath 'C:\\$(calc)\\d' -Force";
}

namespace {

bool isSingleQuote(QChar c)
{
    // The range covers four characters, U+2018 to U+201B, which with the ASCII quote makes the
    // five.
    return c == QLatin1Char('\'') || (c.unicode() >= 0x2018 && c.unicode() <= 0x201b);
}

// The single-quoted strings of a PowerShell line and the text between them, split as PowerShell's
// tokenizer does: any of the five quotes opens and closes a string, and inside one a quote
// followed by another stands for the second. Empty when a string is left open.
QStringList splitSingleQuoted(const QString &line)
{
    // Starts with the text before the first quote, so even positions hold plain text and odd ones
    // the contents of strings. "a 'b' c" gives "a ", "b" and " c".
    QStringList parts{QString()};
    bool quoted = false;
    for (int at = 0; at < line.size(); ++at) {
        const QChar c = line.at(at);
        if (!isSingleQuote(c)) {
            parts.last() += c;
            continue;
        }
        // Pairs count only inside a string; outside, two quotes in a row open and close an empty
        // one. In 'a''b' the first of the middle pair is skipped and the second kept, giving
        // "a'b".
        if (quoted && at + 1 < line.size() && isSingleQuote(line.at(at + 1))) {
            parts.last() += line.at(++at);
            continue;
        }
        quoted = !quoted;
        parts << QString();
    }
    // An open string means that the line is broken. The empty list then fails the caller's check
    // for five parts.
    return quoted ? QStringList() : parts;
}

// What PowerShell's wildcard reading makes of a pattern that names one path: "`" takes the next
// character literally; empty when an unescaped wildcard is left.
QString wildcardLiteral(const QString &pattern)
{
    QString path;
    for (int at = 0; at < pattern.size(); ++at) {
        const QChar c = pattern.at(at);
        // "`[a`]" gives "[a]", and two backticks give one. A backtick at the very end has nothing
        // to escape, so it falls through to the check below and makes the result empty.
        if (c == QLatin1Char('`') && at + 1 < pattern.size()) {
            path += pattern.at(++at);
            continue;
        }
        if (QStringLiteral("[]*?`").contains(c))
            return QString();
        path += c;
    }
    return path;
}

} // namespace

void UnpackTest::powerShellReadsExactlyTheTwoPaths_data()
{
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("dest");
    // Three rows for each of the five quotes, so one that the escaping forgot shows up under its
    // own row name.
    for (const QString &quote : {QStringLiteral("'"), QStringLiteral("‘"), QStringLiteral("’"), QStringLiteral("‚"),
                                 QStringLiteral("‛")}) {
        QTest::addRow("file name with %s", qPrintable(quote))
            << QStringLiteral("C:/Temp/Kestrum_update/x%1; calc; #.zip").arg(quote)
            << QStringLiteral("C:/Temp/Kestrum_update/extract_v2");
        QTest::addRow("profile with %s", qPrintable(quote))
            << QStringLiteral("C:/Users/D%1Souza/AppData/Local/Temp/Kestrum_update/a.zip").arg(quote)
            << QStringLiteral("C:/Users/D%1Souza/AppData/Local/Temp/Kestrum_update/extract_v2").arg(quote);
        // arg replaces every "%1", so the folder ends in three quotes in a row. The destination
        // also ends in one, right before the closing quote, where a miscount would swallow that
        // quote.
        QTest::addRow("two in a row, %s", qPrintable(quote))
            << QStringLiteral("C:/a%1%1'/b.zip").arg(quote) << QStringLiteral("C:/a%1%1'/%1").arg(quote);
    }
    QTest::newRow("brackets in the profile") << "C:/Users/[me] (x)/a.zip"
                                             << "C:/Users/[me] (x)/Kestrum_update/extract_[v2]";
    QTest::newRow("every quote at the ends") << "'‘’‚‛.zip" << "‛‚’‘'";
}

void UnpackTest::powerShellReadsExactlyTheTwoPaths()
{
    QFETCH(QString, zip);
    QFETCH(QString, dest);
    // The script is the last argument, after "-Command".
    const QStringList parts = splitSingleQuoted(expandArchiveArguments(zip, dest).last());
    // Two strings with text before, between and after them make five parts. A quote that escaped
    // its string would change the number or leave the list empty.
    QCOMPARE(parts.size(), 5);
    QCOMPARE(parts.at(0), QStringLiteral("Expand-Archive -LiteralPath "));
    QCOMPARE(parts.at(1), QDir::toNativeSeparators(zip));
    QCOMPARE(parts.at(2), QStringLiteral(" -DestinationPath "));
    // The destination is unescaped twice, first as a quoted string and then as a wildcard pattern,
    // and must come out as the path that went in.
    QCOMPARE(wildcardLiteral(parts.at(3)), QDir::toNativeSeparators(dest));
    QCOMPARE(parts.at(4), QStringLiteral(" -Force"));
}

void UnpackTest::powerShellCommandLine()
{
    QFETCH(QString, zip);
    QFETCH(QString, dest);
    QFETCH(QString, script);
    // The script stays one single argument. -NoProfile keeps a user's profile scripts from running
    // first, and Bypass keeps the execution policy from stopping the command.
    QStringList expected{"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", script};
#ifndef Q_OS_WIN
    // Native separators are the host's; only Windows turns "/" around.
    expected.last().replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    QCOMPARE(expandArchiveArguments(zip, dest), expected);
}

void UnpackTest::powerShellOutcome_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("error");
    const QByteArray gbk = QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("找不到路径"));
    QTest::newRow("success") << QByteArray("exit 0\n") << true << "";
    // Both streams have text here and the error stream is the one shown. echo's line end is kept,
    // so the message is not trimmed.
    QTest::newRow("error output wins") << QByteArray("echo out; echo 'Expand-Archive : bad' >&2; exit 1\n") << false
                                       << "Expand-Archive : bad\n";
    // printf adds no line end, so the expected text has none. The bytes are not UTF-8 and must be
    // decoded as the local code page.
    QTest::newRow("error output in the local code page")
        << QByteArray("printf '" + gbk + "' >&2; exit 1\n") << false << "找不到路径";
    QTest::newRow("normal output when no error output")
        << QByteArray("echo only out; exit 3\n") << false << "only out\n";
    // With both streams empty, the exit code is all that is left to report.
    QTest::newRow("exit code when silent") << QByteArray("exit 7\n") << false << "解压失败（退出码 7）";
    // A crash has no exit code of its own; what the process object reports is shown (the signal).
    QTest::newRow("crash") << QByteArray("kill -9 $$\n") << false << "解压失败（退出码 9）";
}

void UnpackTest::powerShellOutcome()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, succeeds);
    QFETCH(QString, error);
    const QString program = writeScript(path(QStringLiteral("powershell")), body);
    QString got = QStringLiteral("untouched");
    QCOMPARE(runExpandArchive(program, expandArchiveArguments(QStringLiteral("/a.zip"), QStringLiteral("/d")), got),
             succeeds);
    // On success the message is left as it was, so a caller must go by the return value and not by
    // whether the text is empty.
    QCOMPARE(got, succeeds ? QStringLiteral("untouched") : error);
}

void UnpackTest::powerShellThatDoesNotStart()
{
    QString error;
    // The program file is never created, so the start itself fails, and this has its own message
    // apart from a failed run.
    QVERIFY(!runExpandArchive(path(QStringLiteral("no-such-powershell")), {}, error));
    QCOMPARE(error, QStringLiteral("无法启动 PowerShell 解压。"));
}

void UnpackTest::powerShellTimeout()
{
    // A run that outlives its limit is killed and reported; the limit is shortened for the test.
    const QString marker = path(QStringLiteral("finished"));
    // The marker is touched after the sleep, so it would exist only if the script got past its 30
    // seconds.
    const QString program =
        writeScript(path(QStringLiteral("powershell")), "sleep 30\ntouch '" + QFile::encodeName(marker) + "'\n");
    QString error;
    QVERIFY(!runExpandArchive(program, {}, error, 15000, 300));
    QCOMPARE(error, QStringLiteral("解压超时。"));
    QVERIFY(!QFileInfo::exists(marker));
}

// Supplies main, which creates the Qt application and runs the tests. The include after it is
// needed because a class with Q_OBJECT is defined in a source file, not a header.
QTEST_MAIN(UnpackTest)
#include "test_unpack.moc"
