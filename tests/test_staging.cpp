// The install UI's staging directory: the runtime tree copy, the licence (HTML with its local
// files, or text re-encoded), the pictures and setup.json.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include "pipeline/staging.h"
#include "support/testsupport.h"

namespace {

// Everything below dir, hidden entries included, as sorted relative paths; directories end in
// "/" so empty ones show.
QStringList tree(const QString &dir)
{
    QStringList entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(dir).relativeFilePath(it.filePath());
        entries << (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? rel + QLatin1Char('/') : rel);
    }
    entries.sort();
    return entries;
}

QJsonObject readJson(const QString &path)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(readTestFile(path), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        qWarning() << "setup.json:" << parseError.errorString();
    return document.object();
}

// The local codec is process-wide; a failing comparison must not leave it changed for the rows
// after it.
struct LocaleCodecOverride {
    explicit LocaleCodecOverride(QTextCodec *codec) : saved(QTextCodec::codecForLocale())
    {
        if (codec)
            QTextCodec::setCodecForLocale(codec);
    }
    ~LocaleCodecOverride() { QTextCodec::setCodecForLocale(saved); }
    QTextCodec *saved;
};

QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

const QByteArray utf8Bom("\xEF\xBB\xBF");

} // namespace

class StagingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copyDirRecursiveCopiesTheVisibleTree();
    void copyDirRecursiveFailures_data();
    void copyDirRecursiveFailures();

    void noLicence_data();
    void noLicence();
    void licenceBranchBySuffix_data();
    void licenceBranchBySuffix();
    void htmlLicenceResources();
    void htmlLicenceResourcesStayInsideItsFolder();
    void htmlLicenceReachedThroughALink();
    void textLicenceEncodings_data();
    void textLicenceEncodings();
    void licenceFailures_data();
    void licenceFailures();

    void stagedPictureSuffix_data();
    void stagedPictureSuffix();

    void stagesEverything();
    void pictures_data();
    void pictures();
    void defaultsWithoutLicenceAndVersion();
    void stagingFailures_data();
    void stagingFailures();

private:
    QString path(const QString &rel) const { return dir->filePath(rel); }
    // A runtime tree, a payload and a workspace below the temporary directory.
    StagingInput baseInput();

    QScopedPointer<QTemporaryDir> dir;
};

void StagingTest::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

void StagingTest::cleanup()
{
    dir.reset();
}

void StagingTest::copyDirRecursiveCopiesTheVisibleTree()
{
    const QString source = path("src");
    writeTestFile(source + "/Orvane.exe", QByteArray(300000, 'M'));
    writeTestFile(source + "/platforms/qwindows.dll", "dll");
    writeTestFile(source + "/platforms/.keep", "hidden inside");
    writeTestFile(source + "/.git/config", "hidden folder");
    writeTestFile(source + "/.env", "hidden file");
    QVERIFY(QDir().mkpath(source + "/empty"));
    QVERIFY(QFile::link(source + "/gone", source + "/dangling"));

    // What the target already holds is replaced, not written into: a longer read-only file, and
    // a link that would otherwise carry the copy to a file outside the target.
    const QString target = path("deep/new/target");
    writeTestFile(target + "/platforms/qwindows.dll", "an older and much longer build of the file");
    QVERIFY(QFile::setPermissions(target + "/platforms/qwindows.dll", QFile::ReadOwner));
    writeTestFile(path("elsewhere.exe"), "someone else's file");
    QVERIFY(QFile::link(path("elsewhere.exe"), target + "/Orvane.exe"));

    QString error;
    QVERIFY2(copyDirRecursive(source, target, error), qPrintable(error));
    QCOMPARE(error, QString());
    QCOMPARE(tree(target), (QStringList{"Orvane.exe", "empty/", "platforms/", "platforms/qwindows.dll"}));
    QCOMPARE(readTestFile(target + "/Orvane.exe"), QByteArray(300000, 'M'));
    QCOMPARE(readTestFile(target + "/platforms/qwindows.dll"), QByteArray("dll"));
    QVERIFY(!QFileInfo(target + "/Orvane.exe").isSymLink());
    QCOMPARE(readTestFile(path("elsewhere.exe")), QByteArray("someone else's file"));
}

void StagingTest::copyDirRecursiveFailures_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing source") << "missing" << "源目录不存在：<root>/missing";
    QTest::newRow("source is a file") << "src/file.txt" << "源目录不存在：<root>/src/file.txt";
    // The target already holds a directory where the file should go: neither removing nor
    // writing it works, whoever runs the test.
    QTest::newRow("file cannot be written") << "src" << "复制失败：<root>/src/sub/blocked.dll";
}

void StagingTest::copyDirRecursiveFailures()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);

    writeTestFile(path("src/file.txt"), "x");
    writeTestFile(path("src/sub/blocked.dll"), "x");
    writeTestFile(path("target/sub/blocked.dll/inside"), "x");

    QString error;
    QVERIFY(!copyDirRecursive(path(source), path("target"), error));
    QCOMPARE(error, expected.replace("<root>", dir->path()));
}

void StagingTest::noLicence_data()
{
    QTest::addColumn<QString>("licence");
    QTest::newRow("empty path") << QString();
    QTest::newRow("missing file") << "gone/license.html";
}

void StagingTest::noLicence()
{
    QFETCH(QString, licence);
    QVERIFY(QDir().mkpath(path("stage")));

    QString staged = "left over";
    QString error;
    QVERIFY(copyLicense(licence.isEmpty() ? licence : path(licence), path("stage"), staged, error));
    QCOMPARE(staged, QString());
    QCOMPARE(error, QString());
    QCOMPARE(tree(path("stage")), QStringList());
}

void StagingTest::licenceBranchBySuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("staged");

    QTest::newRow("htm") << "terms.htm" << "license.html";
    QTest::newRow("HTML in capitals") << "TERMS.HTML" << "license.html";
    QTest::newRow("txt") << "terms.txt" << "license.txt";
    QTest::newRow("any other suffix is text") << "terms.rtf" << "license.txt";
    QTest::newRow("no suffix") << "LICENSE" << "license.txt";
}

void StagingTest::licenceBranchBySuffix()
{
    QFETCH(QString, name);
    QFETCH(QString, staged);

    const QByteArray content = "<p>Terms</p>\n";
    writeTestFile(path("in/" + name), content);
    QVERIFY(QDir().mkpath(path("stage")));

    QString stagedName;
    QString error;
    QVERIFY2(copyLicense(path("in/" + name), path("stage"), stagedName, error), qPrintable(error));
    QCOMPARE(stagedName, staged);
    QCOMPARE(tree(path("stage")), QStringList{staged});
    // HTML is copied as is; text gains the byte order mark of the re-encoding.
    const QByteArray expected = staged == "license.html" ? content : utf8Bom + content;
    QCOMPARE(readTestFile(path("stage/" + staged)), expected);
}

void StagingTest::htmlLicenceResources()
{
    const QByteArray html = R"html(<html><head><link HREF = "css/site.css" rel="stylesheet"></head><body>
<img src="img/logo.png"><img src='./img/logo.png'><img src="img\logo.png">
<img src="  img/spaced.png  "><img src="img\back.png">
<a href="https://example.com/img/logo.png">web</a>
<a href="#top">anchor</a>
<a href="mailto:legal@example.com">mail</a>
<img src="DATA:image/png;base64,iVBORw0KGgo=">
<a href="javascript:void(0)">script</a>
<img src="../outside.png">
<img src="img/../img/logo2.png">
<img src="img/missing.png">
<a href="folder/sub">a folder</a>
<a href="">empty</a>
</body></html>
)html";
    writeTestFile(path("lic/terms.html"), html);
    writeTestFile(path("lic/img/logo.png"), "logo");
    writeTestFile(path("lic/img/logo2.png"), "logo2");
    writeTestFile(path("lic/img/spaced.png"), "spaced");
    writeTestFile(path("lic/css/site.css"), "css");
    writeTestFile(path("lic/folder/sub/inside.txt"), "not referenced");
    writeTestFile(path("lic/img/back.png"), "back");
    // Only a folder of that odd name would make a web address look local.
    writeTestFile(path("lic/https:/example.com/img/logo.png"), "web");
    writeTestFile(path("lic/unreferenced.txt"), "not referenced");
    writeTestFile(path("outside.png"), "outside");
    QVERIFY(QDir().mkpath(path("stage")));

    QString staged;
    QString error;
    QVERIFY2(copyLicense(path("lic/terms.html"), path("stage"), staged, error), qPrintable(error));
    QCOMPARE(staged, QStringLiteral("license.html"));
    QCOMPARE(tree(path("stage")), (QStringList{"css/", "css/site.css", "img/", "img/back.png", "img/logo.png",
                                               "img/spaced.png", "license.html"}));
    QCOMPARE(readTestFile(path("stage/license.html")), html);
    QCOMPARE(readTestFile(path("stage/img/logo.png")), QByteArray("logo"));
    QCOMPARE(readTestFile(path("stage/css/site.css")), QByteArray("css"));
}

// A reference that looks local but leads out of the licence's folder through a link would carry
// a file from anywhere on the machine into the installer.
void StagingTest::htmlLicenceResourcesStayInsideItsFolder()
{
    writeTestFile(path("secret/key.png"), "private");
    writeTestFile(path("secret/other.png"), "private too");
    writeTestFile(path("lic/real.png"), "real");
    QVERIFY(QFile::link(path("secret"), path("lic/img")));
    QVERIFY(QFile::link(path("secret/other.png"), path("lic/link.png")));
    QVERIFY(QFile::link(path("lic/real.png"), path("lic/inner.png")));
    writeTestFile(path("lic/terms.html"), R"(<img src="img/key.png"><img src="link.png"><img src="inner.png">)");
    QVERIFY(QDir().mkpath(path("stage")));

    QString staged;
    QString error;
    QVERIFY2(copyLicense(path("lic/terms.html"), path("stage"), staged, error), qPrintable(error));
    QCOMPARE(tree(path("stage")), (QStringList{"inner.png", "license.html"}));
    QCOMPARE(readTestFile(path("stage/inner.png")), QByteArray("real"));
    QVERIFY(!QFileInfo(path("stage/inner.png")).isSymLink());
}

// The containment check compares resolved paths on both sides, so a licence opened through a
// linked folder still brings its own pictures.
void StagingTest::htmlLicenceReachedThroughALink()
{
    writeTestFile(path("real/terms.html"), R"(<img src="img/logo.png">)");
    writeTestFile(path("real/img/logo.png"), "logo");
    QVERIFY(QFile::link(path("real"), path("alias")));
    QVERIFY(QDir().mkpath(path("stage")));

    QString staged;
    QString error;
    QVERIFY2(copyLicense(path("alias/terms.html"), path("stage"), staged, error), qPrintable(error));
    QCOMPARE(tree(path("stage")), (QStringList{"img/", "img/logo.png", "license.html"}));
}

void StagingTest::textLicenceEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("localeCodec"); // empty: the test environment's (UTF-8)
    QTest::addColumn<QString>("text");

    const QString chinese = QString::fromUtf8("软件许可协议\r\n第一条：©\n");
    QTextCodec *gb18030 = QTextCodec::codecForName("GB18030");
    QVERIFY(gb18030);
    const QByteArray ansi = gb18030->fromUnicode(chinese);
    // The fixture is only honest if the local bytes are not UTF-8 by accident.
    QVERIFY(QString::fromUtf8(ansi).contains(QChar::ReplacementCharacter));

    QTest::newRow("UTF-16 LE with mark") << QByteArray("\xFF\xFE") + utf16le(chinese) << QByteArray() << chinese;
    QTest::newRow("UTF-16 LE with a stray last byte")
        << QByteArray("\xFF\xFE") + utf16le(chinese) + 'x' << QByteArray() << chinese;
    QTest::newRow("UTF-16 LE mark only") << QByteArray("\xFF\xFE") << QByteArray() << QString();
    QTest::newRow("UTF-8 with mark keeps a single mark") << utf8Bom + chinese.toUtf8() << QByteArray() << chinese;
    QTest::newRow("UTF-8 without mark") << chinese.toUtf8() << QByteArray() << chinese;
    QTest::newRow("UTF-8 in a GB18030 locale stays UTF-8") << chinese.toUtf8() << QByteArray("GB18030") << chinese;
    QTest::newRow("local 8-bit (GB18030)") << ansi << QByteArray("GB18030") << chinese;
    // A licence written on Chinese Windows and packaged on a Linux host whose locale is UTF-8.
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    QVERIFY(gbk);
    const QString gbkText = QString::fromUtf8("软件许可协议\r\n第一条：双方同意。\n");
    QTest::newRow("GBK under a UTF-8 locale") << gbk->fromUnicode(gbkText) << QByteArray("UTF-8") << gbkText;
    QTest::newRow("empty file") << QByteArray() << QByteArray() << QString();
}

void StagingTest::textLicenceEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, localeCodec);
    QFETCH(QString, text);

    writeTestFile(path("in/license.txt"), bytes);
    QVERIFY(QDir().mkpath(path("stage")));

    QTextCodec *codec = localeCodec.isEmpty() ? nullptr : QTextCodec::codecForName(localeCodec);
    LocaleCodecOverride locale(codec);
    QString staged;
    QString error;
    QVERIFY2(copyLicense(path("in/license.txt"), path("stage"), staged, error), qPrintable(error));
    QCOMPARE(staged, QStringLiteral("license.txt"));
    QCOMPARE(readTestFile(path("stage/license.txt")), utf8Bom + text.toUtf8());
}

void StagingTest::licenceFailures_data()
{
    QTest::addColumn<QString>("licence");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("expected");

    QTest::newRow("HTML cannot be copied") << "in/terms.html" << "no-stage" << "无法复制许可协议：<root>/in/terms.html";
    QTest::newRow("text cannot be read") << "in/folder.txt" << "stage" << "无法读取许可协议：<root>/in/folder.txt";
    QTest::newRow("text cannot be written") << "in/terms.txt" << "no-stage" << "无法写入：<root>/no-stage/license.txt";
}

void StagingTest::licenceFailures()
{
    QFETCH(QString, licence);
    QFETCH(QString, target);
    QFETCH(QString, expected);

    writeTestFile(path("in/terms.html"), "<p>x</p>");
    writeTestFile(path("in/terms.txt"), "x");
    QVERIFY(QDir().mkpath(path("in/folder.txt"))); // exists, but is no file that can be read
    QVERIFY(QDir().mkpath(path("stage")));

    QString staged;
    QString error;
    QVERIFY(!copyLicense(path(licence), path(target), staged, error));
    QCOMPARE(error, expected.replace("<root>", dir->path()));
}

void StagingTest::stagedPictureSuffix_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("upper case") << "/p/Home.JPG" << "jpg";
    QTest::newRow("last dot only") << "/p/slide.tar.GIF" << "gif";
    QTest::newRow("no suffix") << "/p/banner" << "png";
    QTest::newRow("dot in the folder only") << "/p.d/banner" << "png";
    QTest::newRow("trailing dot") << "/p/banner." << "png";
}

void StagingTest::stagedPictureSuffix()
{
    QFETCH(QString, picture);
    QFETCH(QString, suffix);
    QCOMPARE(::stagedPictureSuffix(picture), suffix);
}

StagingInput StagingTest::baseInput()
{
    writeTestFile(path("runtime/Orvane.exe"), "MZ runtime");
    writeTestFile(path("runtime/README.txt"), "notes for the runtime's developers");
    writeTestFile(path("runtime/lib/README.txt"), "nested notes stay");
    writeTestFile(path("runtime/lib/core.dll"), "dll");
    writeTestFile(path("runtime/.hidden"), "not staged");
    writeTestFile(path("runtime/.cache/blob"), "not staged");
    writeTestFile(path("ws/payload_Setup.exe"), "MZ payload");

    StagingInput input;
    input.runtimeDir = path("runtime");
    input.stageDir = path("ws/ui_stage");
    input.payloadExe = path("ws/payload_Setup.exe");
    input.appName = QStringLiteral("演示工具");
    input.version = QStringLiteral("2.1.0");
    input.publisher = QStringLiteral("Demo Co");
    input.defaultDir = QStringLiteral("{autopf}\\演示工具");
    input.mainExe = QStringLiteral("bin\\demo.exe");
    input.skin = QStringLiteral("snow");
    input.layout = QStringLiteral("hero");
    return input;
}

void StagingTest::stagesEverything()
{
    StagingInput input = baseInput();
    writeTestFile(path("pics/license.txt"), "Terms");
    writeTestFile(path("pics/home.png"), "home");
    writeTestFile(path("pics/a.png"), "a");
    writeTestFile(path("pics/b.JPEG"), "b");
    input.license = path("pics/license.txt");
    input.homePicture = path("pics/home.png");
    input.slides = QStringList{path("pics/a.png"), path("pics/b.JPEG")};
    // Left from an earlier build: the stage starts afresh.
    writeTestFile(input.stageDir + "/stale.txt", "old");

    QString error;
    QVERIFY2(stageInstallUi(input, error), qPrintable(error));
    QCOMPARE(tree(input.stageDir),
             (QStringList{"Orvane.exe", "install_home.png", "install_slide_0.png", "install_slide_1.jpeg", "lib/",
                          "lib/README.txt", "lib/core.dll", "license.txt", "payload_Setup.exe", "setup.json"}));
    QCOMPARE(readTestFile(input.stageDir + "/payload_Setup.exe"), QByteArray("MZ payload"));
    QCOMPARE(readTestFile(input.stageDir + "/Orvane.exe"), QByteArray("MZ runtime"));
    QCOMPARE(readTestFile(input.stageDir + "/install_slide_1.jpeg"), QByteArray("b"));
    QCOMPARE(readTestFile(input.stageDir + "/license.txt"), utf8Bom + "Terms");

    const QByteArray raw = readTestFile(input.stageDir + "/setup.json");
    QVERIFY2(!raw.startsWith(utf8Bom), "setup.json carries no byte order mark");
    QVERIFY2(raw.contains("\n    \"appName\""), raw.constData());
    const QJsonObject expected{{"appName", QStringLiteral("演示工具")},
                               {"appVersion", "2.1.0"},
                               {"publisher", "Demo Co"},
                               {"payloadExe", "payload_Setup.exe"},
                               {"licenseFile", "license.txt"},
                               {"installImage", "install_home.png"},
                               {"installImages", QJsonArray{"install_slide_0.png", "install_slide_1.jpeg"}},
                               {"defaultDir", QStringLiteral("{autopf}\\演示工具")},
                               {"mainExe", "bin\\demo.exe"},
                               {"skin", "snow"},
                               {"layout", "hero"}};
    QCOMPARE(readJson(input.stageDir + "/setup.json"), expected);
}

void StagingTest::pictures_data()
{
    QTest::addColumn<QString>("home");       // file name under pics/, "-" for a missing file
    QTest::addColumn<QStringList>("slides"); // likewise
    QTest::addColumn<QString>("installImage");
    QTest::addColumn<QStringList>("installImages");

    QTest::newRow("home picture in capitals is the only slide")
        << "Home.JPG" << QStringList{} << "install_home.jpg" << QStringList{"install_home.jpg"};
    QTest::newRow("no pictures at all") << QString() << QStringList{} << QString() << QStringList{};
    QTest::newRow("a vanished slide keeps the others' indices")
        << "home.png" << QStringList{"-", "one.gif", "-", "three"} << "install_home.png"
        << QStringList{"install_slide_1.gif", "install_slide_3.png"};
    QTest::newRow("every slide vanished") << "home.webp" << QStringList{"-", "-"} << "install_home.webp"
                                          << QStringList{"install_home.webp"};
    QTest::newRow("vanished home picture") << "-" << QStringList{"zero.png"} << QString()
                                           << QStringList{"install_slide_0.png"};
}

void StagingTest::pictures()
{
    QFETCH(QString, home);
    QFETCH(QStringList, slides);
    QFETCH(QString, installImage);
    QFETCH(QStringList, installImages);

    const auto picture = [this](const QString &name) {
        if (name == "-")
            return path("pics/vanished.png");
        writeTestFile(path("pics/" + name), name.toUtf8());
        return path("pics/" + name);
    };
    StagingInput input = baseInput();
    if (!home.isEmpty())
        input.homePicture = picture(home);
    for (const QString &slide : slides)
        input.slides << picture(slide);

    QString error;
    QVERIFY2(stageInstallUi(input, error), qPrintable(error));
    const QJsonObject json = readJson(input.stageDir + "/setup.json");
    QCOMPARE(json.value("installImage"), QJsonValue(installImage));
    QVERIFY(json.value("installImages").isArray());
    QCOMPARE(json.value("installImages").toArray(), QJsonArray::fromStringList(installImages));

    QStringList staged = tree(input.stageDir).filter(QRegularExpression("^install_"));
    QStringList expected = installImages;
    if (!installImage.isEmpty() && !expected.contains(installImage))
        expected << installImage;
    expected.sort();
    QCOMPARE(staged, expected);
    if (!installImage.isEmpty())
        QCOMPARE(readTestFile(input.stageDir + "/" + installImage), home.toUtf8());
}

void StagingTest::defaultsWithoutLicenceAndVersion()
{
    StagingInput input = baseInput();
    input.version.clear();
    input.publisher.clear();
    input.defaultDir.clear();

    QString error;
    QVERIFY2(stageInstallUi(input, error), qPrintable(error));
    const QJsonObject json = readJson(input.stageDir + "/setup.json");
    QCOMPARE(json.keys(), (QStringList{"appName", "appVersion", "defaultDir", "installImage", "installImages",
                                       "layout", "licenseFile", "mainExe", "payloadExe", "publisher", "skin"}));
    QCOMPARE(json.value("appVersion"), QJsonValue("1.0.0"));
    QCOMPARE(json.value("licenseFile"), QJsonValue(""));
    QCOMPARE(json.value("publisher"), QJsonValue(""));
    QCOMPARE(json.value("defaultDir"), QJsonValue(""));
    QVERIFY(tree(input.stageDir).filter("license").isEmpty());
}

void StagingTest::stagingFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("kept"); // staged before the failure, and still there

    QTest::newRow("no runtime") << "runtime" << "未找到 orvane/dist/Orvane.exe" << QString();
    QTest::newRow("runtime folder vanished") << "runtime folder" << "源目录不存在：<root>/runtime-gone" << QString();
    QTest::newRow("payload missing") << "payload" << "无法复制 payload_Setup.exe 到 UI 舞台目录" << "Orvane.exe";
    QTest::newRow("licence unreadable") << "licence" << "无法读取许可协议：<root>/bad/license.txt"
                                        << "payload_Setup.exe";
    QTest::newRow("home picture cannot be copied") << "home" << "无法复制安装首页图片：<root>/bad/home.png"
                                                   << "payload_Setup.exe";
    QTest::newRow("slide cannot be copied") << "slide" << "无法复制进度轮播图片：<root>/bad/slide.png"
                                            << "install_slide_0.png";
    QTest::newRow("setup.json cannot be written") << "json" << "无法写入 setup.json" << "install_slide_0.png";
}

void StagingTest::stagingFailures()
{
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    QFETCH(QString, kept);

    StagingInput input = baseInput();
    writeTestFile(path("pics/good.png"), "good");
    input.slides << path("pics/good.png");
    // Directories where files are expected: they exist, but no copy can read them.
    for (const char *name : {"bad/license.txt", "bad/home.png", "bad/slide.png"})
        QVERIFY(QDir().mkpath(path(name)));

    if (fault == "runtime")
        input.runtimeDir.clear();
    else if (fault == "runtime folder")
        input.runtimeDir = path("runtime-gone");
    else if (fault == "payload")
        QVERIFY(QFile::remove(input.payloadExe));
    else if (fault == "licence")
        input.license = path("bad/license.txt");
    else if (fault == "home")
        input.homePicture = path("bad/home.png");
    else if (fault == "slide")
        input.slides << path("bad/slide.png");
    else if (fault == "json")
        QVERIFY(QDir().mkpath(path("runtime/setup.json"))); // comes along with the runtime tree

    QString error;
    QVERIFY(!stageInstallUi(input, error));
    QCOMPARE(error, expected.replace("<root>", dir->path()));
    if (!kept.isEmpty())
        QVERIFY2(QFileInfo::exists(input.stageDir + "/" + kept), qPrintable(kept));
}

QTEST_GUILESS_MAIN(StagingTest)
#include "test_staging.moc"
