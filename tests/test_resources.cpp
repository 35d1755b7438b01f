// The compiled-in resources: the application icon, the combo-box chevron, the skin catalog,
// the main window's style sheet and the Inno Setup messages file, read back through ":/" exactly
// as the program reads them.

#include "resources/resources.h"

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QTextCodec>
#include <QWidget>
#include <QtTest>

namespace {

const QString kIconPath = QStringLiteral(":/icons/app.png");
const QString kChevronPath = QStringLiteral(":/down.xpm");
const QString kCatalogPath = QStringLiteral(":/orvane/skins/catalog.json");
const QString kStyleSheetPath = QStringLiteral(":/kstool.qss");
const QString kMessagesFilePath = QStringLiteral(":/templates/ChineseSimplified.isl");

// The position in this list matters: catalogSkins() pairs entry k with the k-th colour of its row,
// and catalogColourKeyOrder() expects the catalog's text in the same order. A key added here needs
// a colour at the same position in every row of catalogSkins_data().
const QStringList kColourKeys = {
    "bg",         "titleBar",     "title",      "sub",     "card",        "banner",   "pathBg",
    "pathBorder", "pathText",     "browseBg",   "browseBorder", "browseText", "primary",
    "primaryText", "cancelBg",    "cancelText", "cancelBorder", "accent",   "footer",
};

// The selectors of the style sheet's rules, in file order.
const QStringList kSelectors = {
    "QMainWindow, QWidget#Root",
    "QWidget#centralwidget, QWidget#FormBody, QScrollArea#FormScroll, "
    "QAbstractScrollArea#FormScroll > QWidget",
    "QWidget#TitleBar",
    "QLabel#WinIcon",
    "QLabel#WinTitle",
    "QLabel#WinSub",
    "QPushButton#WinMinBtn, QPushButton#WinMaxBtn, QPushButton#WinCloseBtn",
    "QPushButton#WinCheckBtn",
    "QPushButton#WinCheckBtn:hover",
    "QPushButton#WinCheckBtn:pressed",
    "QPushButton#WinMinBtn:hover, QPushButton#WinMaxBtn:hover",
    "QPushButton#WinCloseBtn:hover",
    "QGroupBox",
    "QGroupBox::title",
    "QLabel",
    "QLineEdit, QComboBox, QPlainTextEdit",
    "QLineEdit:focus, QComboBox:focus, QPlainTextEdit:focus",
    "QComboBox",
    "QComboBox::drop-down",
    "QComboBox::down-arrow",
    "QComboBox QAbstractItemView",
    "QPushButton",
    "QPushButton:hover",
    "QPushButton:pressed",
    "QPushButton#btnBrowseSource, QPushButton#btnBrowseOutput, QPushButton#btnBrowseIscc",
    "QPushButton#btnBrowseSource:hover, QPushButton#btnBrowseOutput:hover, "
    "QPushButton#btnBrowseIscc:hover",
    "QPushButton#btnBrowseIcon, QPushButton#btnBrowseLicense, QPushButton#btnBrowseUiImage, "
    "QPushButton#btnAddSlides, QPushButton#btnBrowseAssoc, QPushButton#btnAddAssoc",
    "QPushButton#btnBrowseIcon:hover, QPushButton#btnBrowseLicense:hover, "
    "QPushButton#btnBrowseUiImage:hover, QPushButton#btnAddSlides:hover, "
    "QPushButton#btnBrowseAssoc:hover, QPushButton#btnAddAssoc:hover",
    "QPushButton#btnRemoveAssoc",
    "QPushButton#btnRemoveAssoc:hover",
    "QPushButton#btnOpenOutput",
    "QPushButton#btnOpenOutput:hover",
    "QPushButton#btnBuild",
    "QPushButton#btnBuild:hover",
    "QPushButton#btnBuild:pressed",
    "QPushButton#btnBuild:disabled",
    "QPlainTextEdit#logView",
    "QLabel#labelLog",
    "QStatusBar",
    "QStatusBar::item",
    "QProgressBar",
    "QProgressBar::chunk",
    "QScrollBar:vertical",
    "QScrollBar::handle:vertical",
    "QScrollBar::handle:vertical:hover",
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical, "
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical",
    "QLabel#SlideHint",
    "QWidget#SkinPreview",
    "QScrollArea#SlideStrip, QWidget#SlideBody",
    "QFrame#SlideTile",
    "QPushButton#SlideClose",
    "QPushButton#SlideClose:hover",
    "QFrame#SlideTile[dragging=\"true\"]",
    "QDialog#SlidePreview",
    "QLabel#PreviewCaption",
    "QLabel#PreviewCanvas",
    "QPushButton#PreviewClose",
    "QPushButton#PreviewClose:hover",
    "QPushButton#PreviewNav",
    "QPushButton#PreviewNav:hover",
    "QPushButton#PreviewNav:disabled",
};

// A file that cannot be opened gives empty bytes without a message, so callers have to notice
// emptiness themselves.
QByteArray readResource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Gives an empty object when the catalog is missing or does not parse. catalogTopLevel() is the
// test that reports the parse error itself.
QJsonObject catalogRoot()
{
    return QJsonDocument::fromJson(readResource(kCatalogPath)).object();
}

// The selector has its white space collapsed to single blanks; the body is kept as it stands
// between the braces.
struct Rule
{
    QString selector;
    QString body;
};

// Splits a style sheet into its rules; everything outside a rule other than white space and
// comments ends up in `stray`.
QVector<Rule> splitRules(QString text, QString *stray)
{
    text.remove(QRegularExpression(QStringLiteral(R"re(/\*.*?\*/)re"),
                                   QRegularExpression::DotMatchesEverythingOption));
    // Neither part may contain a brace, so this fits flat rules. Text directly before a rule is
    // taken into its selector: "x B{...}" gives "x B", which the comparison with kSelectors then
    // rejects.
    static const QRegularExpression rule(QStringLiteral(R"re(([^{}]*)\{([^{}]*)\})re"));
    QVector<Rule> rules;
    QString rest = text;
    auto it = rule.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // simplified() turns a selector list spread over several lines into one line, the form
        // that kSelectors uses.
        rules.append({m.captured(1).simplified(), m.captured(2)});
        // The matches are positions in `text`, so the rule is overwritten with blanks of the same
        // length to keep both strings aligned. For "A{b:c;} x" the first seven characters become
        // blanks, and trimming leaves "x" as stray.
        rest.replace(m.capturedStart(), m.capturedLength(), QString(m.capturedLength(), ' '));
    }
    *stray = rest.trimmed();
    return rules;
}

QString styleSheetText()
{
    return QString::fromUtf8(readResource(kStyleSheetPath));
}

// The key is trimmed, while the value keeps any blanks directly after the equals sign.
struct IslEntry
{
    QString key;
    QString value;
};

// The entries of one section of an Inno Setup messages file, in file order. A line in the section
// that is neither blank, a comment nor key=value becomes an entry of its own, so it cannot go
// unnoticed.
QVector<IslEntry> islSection(const QString &text, const QString &section)
{
    QVector<IslEntry> entries;
    // Lines before the first section header belong to no section and are skipped.
    bool inSection = false;
    for (const QString &rawLine : text.split('\n')) {
        // Trimming also removes the carriage return that splitting at '\n' leaves in a file with
        // Windows line ends.
        const QString line = rawLine.trimmed();
        // Any line that begins with a bracket counts as a header and ends the current section. A
        // section that appears twice adds to the same list. Constants such as [name] inside a
        // value do no harm, since their line begins with the key.
        if (line.startsWith('[')) {
            inSection = line.compare('[' + section + ']', Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection || line.isEmpty() || line.startsWith(';'))
            continue;
        // The first equals sign divides the line, so the value may contain more of them: "A=b=c"
        // gives the key "A" and the value "b=c".
        const int equals = line.indexOf('=');
        // Covers both a line without an equals sign (-1) and one that starts with it (0). The
        // whole line becomes the key, which the comparison with the compiler's keys then reports
        // as unknown.
        if (equals <= 0)
            entries.append({line, QString()});
        else
            entries.append({line.left(equals).trimmed(), line.mid(equals + 1)});
    }
    return entries;
}

// What Setup fills into a message at run time: the arguments %1..%9 and constants such as [name].
QStringList messagePlaceholders(const QString &message)
{
    // Digits 1 to 9 only, so the line break %n is not counted and a translation may break its
    // lines elsewhere.
    static const QRegularExpression placeholder(QStringLiteral(R"re(%[1-9]|\[[a-z/]+\])re"));
    QStringList found;
    auto it = placeholder.globalMatch(message);
    while (it.hasNext())
        found.append(it.next().captured(0));
    // A translation may put the arguments in another order or repeat one, so the result is a
    // sorted set: "%2 of %1, %1" gives "%1", "%2".
    found.sort();
    found.removeDuplicates();
    return found;
}

// A Qt message handler is a plain function without a context pointer, so what it needs and what it
// collects are kept at file level.
QtMessageHandler previousHandler = nullptr;
QStringList capturedWarnings;

void captureWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        capturedWarnings.append(message);
    // Messages are passed on, so they still reach the test log and QtTest's own handling.
    previousHandler(type, context, message);
}

} // namespace

// The tests only read the resources, so they can run alone or in another order. A slot ending in
// _data supplies the rows for the test of the same name, which runs once for each row.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void resourcesPresent_data();
    void resourcesPresent();

    void appIcon();

    void chevron_data();
    void chevron();

    void catalogTopLevel();
    void catalogSkins_data();
    void catalogSkins();
    void catalogColourKeyOrder();

    void styleSheetEncoding();
    void styleSheetRuleOrder();
    void styleSheetReferencedResources();
    void styleSheetAppliesCleanly();

    void messagesFileMatchesCompiler_data();
    void messagesFileMatchesCompiler();
};

void TestResources::initTestCase()
{
    // Runs before the tests, all of which read their data through ":/" paths.
    registerKestrumResources();
}

void TestResources::resourcesPresent_data()
{
    // The messages file has no row here. If it were missing, messagesFileMatchesCompiler() would
    // fail, because empty data does not start with a byte order mark.
    QTest::addColumn<QString>("path");
    QTest::newRow("icon") << kIconPath;
    QTest::newRow("chevron") << kChevronPath;
    QTest::newRow("style sheet") << kStyleSheetPath;
    QTest::newRow("skin catalog") << kCatalogPath;
}

void TestResources::resourcesPresent()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    QVERIFY(file.size() > 0);
}

void TestResources::appIcon()
{
    QImageReader reader(kIconPath);
    // Asked before read(), while the reader still stands at the start of the image data.
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage read = reader.read();
    QVERIFY2(!read.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(read.size(), QSize(256, 256));
    // Has to be checked on the image as it was read: the ARGB32 copy made below has an alpha
    // channel whatever the file holds.
    QVERIFY(read.hasAlphaChannel());

    const QImage image = read.convertToFormat(QImage::Format_ARGB32);
    int transparent = 0;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            // A comparison adds 0 or 1, so these lines count pixels. Partly transparent ones, as
            // on smoothed edges, count in neither sum.
            transparent += alpha == 0;
            opaque += alpha == 255;
        }
    }
    QVERIFY(transparent > 0);
    QVERIFY(opaque > 0);
    // A badge with transparent corners and an opaque middle.
    for (const QPoint corner : {QPoint(0, 0), QPoint(255, 0), QPoint(0, 255), QPoint(255, 255)})
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    QCOMPARE(qAlpha(image.pixel(128, 128)), 255);
}

void TestResources::chevron_data()
{
    // The strings draw the picture: a dot is a coloured pixel and a blank a transparent one. Each
    // is ten characters wide, and the sixth row is blank throughout.
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("pixels");
    const QStringList rows = {
        "..      ..", " ..    .. ", "  ..  ..  ", "   ....   ", "    ..    ", "          ",
    };
    for (int i = 0; i < rows.size(); ++i)
        QTest::addRow("row %d", i) << i << rows.at(i);
}

void TestResources::chevron()
{
    QFETCH(int, row);
    QFETCH(QString, pixels);

    QImageReader reader(kChevronPath);
    QCOMPARE(reader.format(), QByteArray("xpm"));
    // Converting a null image gives a null image again, so the check after this line still catches
    // a failed read.
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), QSize(10, 6));
    // Keeps pixels.at(x) within range in the loop below.
    QCOMPARE(pixels.size(), image.width());

    for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, row);
        if (pixels.at(x) == '.') {
            // The comparison includes alpha, so a dot has to be fully opaque. The colour is
            // #6b7280, the same grey that styleSheetAppliesCleanly() expects for label text.
            QCOMPARE(QColor::fromRgba(pixel), QColor(0x6B, 0x72, 0x80, 255));
        } else {
            // The colour stored under a fully transparent pixel cannot be seen, so alpha alone is
            // compared.
            QCOMPARE(qAlpha(pixel), 0);
        }
    }
}

void TestResources::catalogTopLevel()
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(readResource(kCatalogPath), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(document.isObject());
    const QJsonObject root = document.object();
    // The keys come back sorted, and comparing the full list also rejects an extra top-level key.
    QCOMPARE(root.keys(), (QStringList{"default", "skins"}));
    // This id belongs to the first row of catalogSkins_data(), so the default names a skin that is
    // in the catalog.
    QCOMPARE(root.value("default").toString(), QStringLiteral("snow"));
    QVERIFY(root.value("skins").isArray());
    // The rows of catalogSkins_data() cover the indexes 0 to 11. Without this count a thirteenth
    // skin would go unnoticed; adding one means changing this number, the rows and the block count
    // in catalogColourKeyOrder().
    QCOMPARE(root.value("skins").toArray().size(), 12);
}

void TestResources::catalogSkins_data()
{
    // The position in the catalog's array is tested too, so moving a skin fails even when its
    // content is unchanged.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    // Colours in the order of kColourKeys.
    QTest::addColumn<QStringList>("colours");

    // To read a row, count along kColourKeys: the 13th key is "primary", so this skin's primary
    // colour is the 13th value, #1677ff.
    QTest::newRow("snow") << 0 << "snow" << QString::fromUtf8("雪白简约")
        << QStringList{"#ffffff", "#ffffff", "#111827", "#9ca3af", "#f3f4f6", "#e5e7eb", "#ffffff",
                       "#e5e7eb", "#111827", "#ffffff", "#e5e7eb", "#374151", "#1677ff", "#ffffff",
                       "#f3f4f6", "#4b5563", "#e5e7eb", "#1677ff", "#ffffff"};
    // Here "primary" (#0ea5e9, 13th) and "accent" (#38bdf8, 18th) differ, so mixing up the two
    // keys is caught. In the snow row both are #1677ff and it would pass.
    QTest::newRow("midnight") << 1 << "midnight" << QString::fromUtf8("午夜深空")
        << QStringList{"#0f172a", "#0f172a", "#f8fafc", "#94a3b8", "#1e293b", "#334155", "#0f172a",
                       "#334155", "#f1f5f9", "#1e293b", "#475569", "#e2e8f0", "#0ea5e9", "#ffffff",
                       "#1e293b", "#cbd5e1", "#334155", "#38bdf8", "#0f172a"};
    QTest::newRow("ocean") << 2 << "ocean" << QString::fromUtf8("海洋蓝")
        << QStringList{"#eff6ff", "#eff6ff", "#0c4a6e", "#64748b", "#dbeafe", "#bfdbfe", "#ffffff",
                       "#93c5fd", "#0c4a6e", "#ffffff", "#93c5fd", "#1d4ed8", "#2563eb", "#ffffff",
                       "#dbeafe", "#1e40af", "#93c5fd", "#2563eb", "#eff6ff"};
    QTest::newRow("forest") << 3 << "forest" << QString::fromUtf8("青松绿")
        << QStringList{"#f0fdf4", "#f0fdf4", "#14532d", "#6b7280", "#dcfce7", "#bbf7d0", "#ffffff",
                       "#86efac", "#14532d", "#ffffff", "#86efac", "#15803d", "#16a34a", "#ffffff",
                       "#dcfce7", "#166534", "#86efac", "#16a34a", "#f0fdf4"};
    QTest::newRow("sunset") << 4 << "sunset" << QString::fromUtf8("落日橙")
        << QStringList{"#fff7ed", "#fff7ed", "#7c2d12", "#9a3412", "#ffedd5", "#fed7aa", "#ffffff",
                       "#fdba74", "#7c2d12", "#ffffff", "#fdba74", "#c2410c", "#ea580c", "#ffffff",
                       "#ffedd5", "#9a3412", "#fdba74", "#ea580c", "#fff7ed"};
    QTest::newRow("graphite") << 5 << "graphite" << QString::fromUtf8("石墨灰")
        << QStringList{"#f8fafc", "#f8fafc", "#111827", "#6b7280", "#e5e7eb", "#d1d5db", "#ffffff",
                       "#d1d5db", "#111827", "#ffffff", "#d1d5db", "#4b5563", "#374151", "#ffffff",
                       "#e5e7eb", "#4b5563", "#d1d5db", "#4b5563", "#f8fafc"};
    QTest::newRow("sakura") << 6 << "sakura" << QString::fromUtf8("樱粉")
        << QStringList{"#fff1f2", "#fff1f2", "#881337", "#9f1239", "#ffe4e6", "#fecdd3", "#ffffff",
                       "#fda4af", "#881337", "#ffffff", "#fda4af", "#be123c", "#e11d48", "#ffffff",
                       "#ffe4e6", "#9f1239", "#fda4af", "#e11d48", "#fff1f2"};
    QTest::newRow("aurora") << 7 << "aurora" << QString::fromUtf8("极光青")
        << QStringList{"#ecfeff", "#ecfeff", "#134e4a", "#0f766e", "#ccfbf1", "#99f6e4", "#ffffff",
                       "#5eead4", "#134e4a", "#ffffff", "#5eead4", "#0f766e", "#0d9488", "#ffffff",
                       "#ccfbf1", "#115e59", "#5eead4", "#0d9488", "#ecfeff"};
    QTest::newRow("wine") << 8 << "wine" << QString::fromUtf8("红酒")
        << QStringList{"#faf5f5", "#faf5f5", "#450a0a", "#7f1d1d", "#fee2e2", "#fecaca", "#ffffff",
                       "#fca5a5", "#450a0a", "#ffffff", "#fca5a5", "#991b1b", "#b91c1c", "#ffffff",
                       "#fee2e2", "#7f1d1d", "#fca5a5", "#b91c1c", "#faf5f5"};
    QTest::newRow("mist") << 9 << "mist" << QString::fromUtf8("薄雾灰蓝")
        << QStringList{"#f1f5f9", "#f1f5f9", "#0f172a", "#64748b", "#e2e8f0", "#cbd5e1", "#ffffff",
                       "#cbd5e1", "#0f172a", "#ffffff", "#cbd5e1", "#475569", "#0369a1", "#ffffff",
                       "#e2e8f0", "#475569", "#cbd5e1", "#0284c7", "#f1f5f9"};
    QTest::newRow("citrus") << 10 << "citrus" << QString::fromUtf8("青柠")
        << QStringList{"#f7fee7", "#f7fee7", "#365314", "#4d7c0f", "#ecfccb", "#d9f99d", "#ffffff",
                       "#bef264", "#365314", "#ffffff", "#bef264", "#4d7c0f", "#65a30d", "#ffffff",
                       "#ecfccb", "#3f6212", "#bef264", "#65a30d", "#f7fee7"};
    // The one skin whose "primaryText", the 14th value, is not white: #042f2e on the primary
    // colour #14b8a6.
    QTest::newRow("ink") << 11 << "ink" << QString::fromUtf8("墨玉")
        << QStringList{"#09090b", "#09090b", "#fafafa", "#a1a1aa", "#18181b", "#27272a", "#09090b",
                       "#3f3f46", "#fafafa", "#18181b", "#3f3f46", "#e4e4e7", "#14b8a6", "#042f2e",
                       "#18181b", "#a1a1aa", "#3f3f46", "#2dd4bf", "#09090b"};
}

void TestResources::catalogSkins()
{
    QFETCH(int, index);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QStringList, colours);
    // Makes sure that colours.at(k) exists for each key in the loop below, and catches a row with
    // a value too many or too few.
    QCOMPARE(colours.size(), kColourKeys.size());

    const QJsonArray skins = catalogRoot().value("skins").toArray();
    QVERIFY(index < skins.size());
    QVERIFY(skins.at(index).isObject());
    const QJsonObject skin = skins.at(index).toObject();
    QCOMPARE(skin.value("id").toString(), id);
    QCOMPARE(skin.value("name").toString(), name);
    QVERIFY(skin.value("colors").isObject());

    const QJsonObject colors = skin.value("colors").toObject();
    QStringList keys = colors.keys();
    QStringList expectedKeys = kColourKeys;
    // QJsonObject has already lost the order of the file, so both lists are sorted and compared as
    // sets. A missing key fails as well as an additional one.
    keys.sort();
    expectedKeys.sort();
    QCOMPARE(keys, expectedKeys);

    // Six lower-case digits are required, so "#FFFFFF" and the short form "#fff" are both refused.
    static const QRegularExpression hexColour(QStringLiteral("^#[0-9a-f]{6}$"));
    for (int k = 0; k < kColourKeys.size(); ++k) {
        const QString key = kColourKeys.at(k);
        const QJsonValue value = colors.value(key);
        QVERIFY2(value.isString(), qPrintable(key));
        QVERIFY2(hexColour.match(value.toString()).hasMatch(), qPrintable(key + ": " + value.toString()));
        // The key is put in front of both sides so that a failure message shows which colour is
        // wrong.
        QCOMPARE(key + "=" + value.toString(), key + "=" + colours.at(k));
    }
}

void TestResources::catalogColourKeyOrder()
{
    // JSON objects lose their key order once parsed; the file itself lists each skin's colours
    // in the documented order, so check the text.
    const QString text = QString::fromUtf8(readResource(kCatalogPath));
    // The body may not contain braces, so a match covers the colours of one skin and cannot run on
    // into the next.
    static const QRegularExpression colorsBlock(QStringLiteral(R"re("colors"\s*:\s*\{([^{}]*)\})re"));
    // A quoted word counts as a key only when a colon follows. Values such as "#ffffff" are
    // followed by a comma or the closing brace, and their # is not a word character.
    static const QRegularExpression key(QStringLiteral(R"re("(\w+)"\s*:)re"));
    int blocks = 0;
    auto it = colorsBlock.globalMatch(text);
    while (it.hasNext()) {
        const QString body = it.next().captured(1);
        QStringList keys;
        auto keyIt = key.globalMatch(body);
        while (keyIt.hasNext())
            keys.append(keyIt.next().captured(1));
        QCOMPARE(keys, kColourKeys);
        ++blocks;
    }
    // Without this count the test would pass if the pattern matched nothing, because the loop
    // would not run.
    QCOMPARE(blocks, 12);
}

void TestResources::styleSheetEncoding()
{
    const QByteArray data = readResource(kStyleSheetPath);
    // Empty data decodes without an error, so a missing style sheet has to be caught before the
    // decoding.
    QVERIFY(!data.isEmpty());
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    QVERIFY(utf8);
    // QString::fromUtf8() replaces bad bytes without telling. The converter state counts them in
    // invalidChars, and reports a character cut off at the end of the data in remainingChars.
    QTextCodec::ConverterState state;
    utf8->toUnicode(data.constData(), data.size(), &state);
    QCOMPARE(state.invalidChars, 0);
    QCOMPARE(state.remainingChars, 0);
}

void TestResources::styleSheetRuleOrder()
{
    QString stray;
    const QVector<Rule> rules = splitRules(styleSheetText(), &stray);
    QVERIFY2(stray.isEmpty(), qPrintable("text outside any rule: " + stray));

    QStringList selectors;
    for (const Rule &rule : rules)
        selectors.append(rule.selector);
    // Order is part of the check because, between rules of equal weight, the later one wins. A
    // moved rule can change the look of the window without any change to its text.
    QCOMPARE(selectors, kSelectors);

    for (const Rule &rule : rules) {
        const QString body = rule.body.trimmed();
        QVERIFY2(!body.isEmpty(), qPrintable(rule.selector));
        // A closing semicolon is required after the last declaration too, so that one added below
        // it does not run into it.
        QVERIFY2(body.endsWith(';'), qPrintable(rule.selector));
        for (const QString &declaration : body.split(';', Qt::SkipEmptyParts)) {
            // Skips pieces that hold nothing but white space, as a doubled semicolon separated by
            // a blank would give.
            if (declaration.trimmed().isEmpty())
                continue;
            QVERIFY2(declaration.contains(':'), qPrintable(rule.selector + " / " + declaration));
        }
    }
}

void TestResources::styleSheetReferencedResources()
{
    static const QRegularExpression url(QStringLiteral(R"re(url\(([^)]*)\))re"));
    QStringList referenced;
    auto it = url.globalMatch(styleSheetText());
    while (it.hasNext())
        referenced.append(it.next().captured(1).trimmed());
    // Repeats are kept in the list, so a second use of the same picture fails here as well as a
    // new path. Quotation marks would be part of the captured text.
    QCOMPARE(referenced, QStringList{":/down.xpm"});
    for (const QString &path : referenced)
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
}

void TestResources::styleSheetAppliesCleanly()
{
    QWidget window;
    // Gives the window the name that the style sheet's QWidget#Root rule looks for.
    window.setObjectName("Root");
    // This label has no object name and so gets the general QLabel colour; the next one is named
    // for QLabel#labelLog, whose more specific rule has to win over it.
    auto *plain = new QLabel("plain", &window);
    auto *logLabel = new QLabel("log", &window);
    logLabel->setObjectName("labelLog");

    // The list is global, so warnings from earlier are dropped before the handler goes in.
    capturedWarnings.clear();
    previousHandler = qInstallMessageHandler(captureWarnings);
    window.setStyleSheet(styleSheetText());
    // Polishing applies the style sheet to a widget without showing it. Without these calls the
    // palettes read below might still hold the default colours.
    window.ensurePolished();
    plain->ensurePolished();
    logLabel->ensurePolished();
    // Put back before the checks, since a failing check leaves the function at once and would
    // otherwise leave the handler installed for later tests.
    qInstallMessageHandler(previousHandler);

    // Looks for Qt's complaint that it could not parse a style sheet; other warnings do not fail
    // the test.
    for (const QString &warning : qAsConst(capturedWarnings))
        QVERIFY2(!warning.contains("parse", Qt::CaseInsensitive), qPrintable(warning));
    QCOMPARE(plain->palette().color(QPalette::WindowText), QColor("#6b7280"));
    QCOMPARE(logLabel->palette().color(QPalette::WindowText), QColor("#4338ca"));
}

void TestResources::messagesFileMatchesCompiler_data()
{
    QTest::addColumn<QString>("section");
    QTest::newRow("Messages") << "Messages";
    QTest::newRow("CustomMessages") << "CustomMessages";
}

void TestResources::messagesFileMatchesCompiler()
{
    QFETCH(QString, section);

    // The file is written out with one byte order mark of its own; the compiler then reads it as
    // UTF-8, which the code page 0 of its [LangOptions] relies on.
    const QByteArray bom("\xEF\xBB\xBF");
    // A missing resource gives empty data here and fails at the next check.
    const QByteArray data = readResource(kMessagesFilePath);
    QVERIFY2(data.startsWith(bom), "the messages file does not start with a UTF-8 byte order mark");
    // A second mark would be read as a character at the start of the first line.
    QVERIFY2(!data.mid(bom.size()).startsWith(bom), "the messages file starts with more than one byte order mark");
    QTextCodec::ConverterState state;
    // Decoding starts after the three bytes of the mark, and the length is shortened by the same
    // amount.
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(data.constData() + bom.size(), data.size() - bom.size(), &state);
    QCOMPARE(state.invalidChars, 0);
    QCOMPARE(state.remainingChars, 0);
    // The converter state reports bytes that are bad now. A replacement character saved by an
    // earlier faulty conversion is valid UTF-8 and has to be looked for separately.
    QVERIFY(!text.contains(QChar::ReplacementCharacter));

    // The English messages of the compiler the build placed beside the executables.
    const QString defaultPath = QCoreApplication::applicationDirPath() + "/innosetup/Default.isl";
    QFile defaultFile(defaultPath);
    if (!defaultFile.open(QIODevice::ReadOnly))
        QFAIL(qPrintable(defaultPath + " is missing: build the target kestrum_innosetup, which copies the "
                                       "Inno Setup compiler beside the executables"));
    QString english = QString::fromUtf8(defaultFile.readAll());
    // A mark left in front would keep the first line from being recognised as a header or a
    // comment by islSection().
    if (english.startsWith(QChar(0xFEFF)))
        english.remove(0, 1);

    const QVector<IslEntry> original = islSection(english, section);
    const QVector<IslEntry> translated = islSection(text, section);
    // Two empty lists would compare as equal, so the test would pass without comparing anything.
    QVERIFY2(!original.isEmpty(), qPrintable(defaultPath + " has no entries in [" + section + "]"));

    QStringList originalKeys;
    for (const IslEntry &entry : original)
        originalKeys.append(entry.key);
    QStringList translatedKeys;
    for (const IslEntry &entry : translated)
        translatedKeys.append(entry.key);
    // Missing and unknown keys are collected first so that a failure names all of them at once,
    // where comparing the lists directly would stop at the first difference.
    QStringList missing;
    for (const QString &key : qAsConst(originalKeys)) {
        if (!translatedKeys.contains(key))
            missing.append(key);
    }
    QStringList unknown;
    for (const QString &key : qAsConst(translatedKeys)) {
        if (!originalKeys.contains(key))
            unknown.append(key);
    }
    QVERIFY2(missing.isEmpty(), qPrintable("not translated: " + missing.join(", ")));
    QVERIFY2(unknown.isEmpty(), qPrintable("not in Default.isl: " + unknown.join(", ")));
    // Catches what the two lists above cannot: another order, or a key given twice. The keys A, B,
    // B against A, B have nothing missing and nothing unknown, yet fail here. It also guarantees
    // equal lengths, which the loop below needs to pair entries by index.
    QCOMPARE(translatedKeys, originalKeys);

    for (int i = 0; i < original.size(); ++i) {
        const IslEntry &source = original.at(i);
        const IslEntry &target = translated.at(i);
        // The placeholders are compared as sets, so a translation has to use the same arguments
        // and constants but may arrange them freely.
        const QStringList expected = messagePlaceholders(source.value);
        const QStringList actual = messagePlaceholders(target.value);
        QVERIFY2(actual == expected,
                 qPrintable(source.key + ": " + actual.join(' ') + " instead of " + expected.join(' ')));
        // Empty has to match empty in both directions: a text left untranslated fails, and so does
        // text supplied where the compiler's own message is blank.
        QVERIFY2(target.value.isEmpty() == source.value.isEmpty(),
                 qPrintable(source.key + ": \"" + target.value + "\" for \"" + source.value + "\""));
    }
}

// styleSheetAppliesCleanly() creates widgets, so the program needs the QApplication that this
// macro provides.
QTEST_MAIN(TestResources)
#include "test_resources.moc"
