// The skin chooser's contents for a catalog, and the preview following the choosers.
#include <QComboBox>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "support/testsupport.h"
#include "ui/homepicture.h"
#include "ui/kstool.h"
#include "ui/skincatalog.h"
#include "ui/skinpreview.h"
#include "ui/skinpreviewgeometry.h"

namespace {

// Checks how catalog JSON becomes chooser entries and how the choices made in a ksTool window
// reach its miniature preview. Catalog objects go through skinChoicesFromCatalog, and the chosen
// entry's colour object or layout id ends up in the SkinPreview. The home picture goes from the
// path field through readPictureToCover and HomePictureCache to the preview's pixmap, decoded for
// the banner of the current layout. Each window test builds its own ksTool, so selections made in
// one test do not reach the next. Resources are registered once, before the first test.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The cast is unchecked, so the name must belong to a SkinPreview. With no such child the result
// is null, and callers use it without a test, so renaming the preview crashes them instead of
// failing a check.
SkinPreview *previewOf(const ksTool &window)
{
    // The preview has no meta-object of its own; it is found by its object name.
    return static_cast<SkinPreview *>(window.findChild<QWidget *>(QStringLiteral("SkinPreview")));
}

QStringList itemTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Filling with transparent first gives the pixels the widget leaves unpainted a defined value, so
// two renders can be compared as whole images. DrawChildren without DrawWindowBackground keeps the
// window colour out. The image has the widget's own size, so widget coordinates serve as pixel
// coordinates.
QImage render(QWidget *widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The format is passed explicitly, so the suffix of the path has no say in what is written. A
// failing QVERIFY2 returns only from this helper: the test is marked as failed, but its caller
// carries on with the next line.
void savePicture(const QString &path, const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QVERIFY2(image.save(path, format), qPrintable(path));
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data
// supplies the rows for the slot of the same name without the suffix, so the two must be renamed
// together.
class SkinCatalogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { registerKestrumResources(); }
    void choices_data();
    void choices();
    void shippedCatalogIsTheCompiledInOne();
    void previewFollowsTheChoosers();
    void homePicture();
    void shippedChoosersInTheWindow();
    void selectById_data();
    void selectById();
    void partialSkinRepaintsOnlyItsElements();
    void picturesDecodeAtTheSizeShown_data();
    void picturesDecodeAtTheSizeShown();
    void homePictureIsReadOnlyWhenItChanged();
    void typingTheNameDoesNotReadThePictureAgain();
    void webpHomePicturePaintsInTheMiniature();
};

void SkinCatalogTest::choices_data()
{
    QTest::addColumn<QByteArray>("catalog");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("current");

    // The column "current" is an index into the list, not an id: "b" is the second skin, so 1 is
    // expected.
    QTest::newRow("default selected") << QByteArray(R"({"default":"b","skins":[{"id":"a","name":"A"},{"id":"b","name":"B"}]})")
                                      << QStringList{"A", "B"} << QStringList{"a", "b"} << 1;
    QTest::newRow("unknown default selects the first")
        << QByteArray(R"({"default":"zz","skins":[{"id":"a","name":"A"},{"id":"b","name":"B"}]})")
        << QStringList{"A", "B"} << QStringList{"a", "b"} << 0;
    // Duplicates stay in the list, and only the choice of the default looks past the first match:
    // "a" stands at 0 and 2, so the current index is 2.
    QTest::newRow("later duplicate wins")
        << QByteArray(R"({"default":"a","skins":[{"id":"a","name":"A1"},{"id":"x","name":"X"},{"id":"a","name":"A2"}]})")
        << QStringList{"A1", "X", "A2"} << QStringList{"a", "x", "a"} << 2;
    QTest::newRow("missing default means snow")
        << QByteArray(R"({"skins":[{"id":"a","name":"A"},{"id":"snow","name":"S"}]})") << QStringList{"A", "S"}
        << QStringList{"a", "snow"} << 1;
    // This row also covers a missing name: the second skin has only the id "a", which is shown in
    // place of the name.
    QTest::newRow("default that is not text means snow")
        << QByteArray(R"({"default":3,"skins":[{"id":"snow","name":"S"},{"id":"a"}]})") << QStringList{"S", "a"}
        << QStringList{"snow", "a"} << 0;
    // The entry 7 keeps its place with an empty name and id instead of being dropped, so "r" stays
    // at index 2, as in the array. A name that is not text, here 5, counts as missing and gives
    // way to the id.
    QTest::newRow("nameless skin shows its id, non-object is blank")
        << QByteArray(R"({"default":"q","skins":[{"id":"q"},7,{"id":"r","name":5}]})") << QStringList{"q", "", "r"}
        << QStringList{"q", "", "r"} << 0;
    QTest::newRow("ids compare case-sensitively")
        << QByteArray(R"({"default":"Snow","skins":[{"id":"a","name":"A"},{"id":"snow","name":"S"}]})")
        << QStringList{"A", "S"} << QStringList{"a", "snow"} << 0;
    // Without usable skins the chooser still gets one entry, snow, at index 0. The default "x"
    // matches nothing and does not matter here.
    QTest::newRow("no skins") << QByteArray(R"({"default":"x"})") << QStringList{"雪白简约"} << QStringList{"snow"} << 0;
    QTest::newRow("skins not an array") << QByteArray(R"({"skins":{"id":"a"}})") << QStringList{"雪白简约"}
                                        << QStringList{"snow"} << 0;
    QTest::newRow("empty catalog") << QByteArray("{}") << QStringList{"雪白简约"} << QStringList{"snow"} << 0;
}

void SkinCatalogTest::choices()
{
    QFETCH(QByteArray, catalog);
    QFETCH(QStringList, names);
    QFETCH(QStringList, ids);
    QFETCH(int, current);

    // Name and id are collected into separate lists, so a failure shows which of the two differs
    // and at which position. The index is compared last because it means something only once the
    // lists agree.
    const SkinChoices choices = skinChoicesFromCatalog(parse(catalog.constData()));
    QStringList gotNames, gotIds;
    for (const SkinChoice &c : choices.items) {
        gotNames << c.name;
        gotIds << c.id;
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotIds, ids);
    QCOMPARE(choices.current, current);
}

void SkinCatalogTest::shippedCatalogIsTheCompiledInOne()
{
    const QJsonObject catalog = loadSkinCatalog();
    QCOMPARE(catalog.value(QStringLiteral("default")).toString(), QStringLiteral("snow"));
    const SkinChoices choices = skinChoicesFromCatalog(catalog);
    // These counts are tied to the shipped catalog: adding a skin, moving snow from the first
    // place or giving it another colour key must be matched here.
    QCOMPARE(choices.items.size(), 12);
    QCOMPARE(choices.current, 0);
    QCOMPARE(choices.items.at(0).name, QStringLiteral("雪白简约"));
    QCOMPARE(choices.items.at(0).colors.size(), 19);
}

// The steps build on one another: each expects the colours left by the step before, so their order
// cannot be changed freely.
void SkinCatalogTest::previewFollowsTheChoosers()
{
    ksTool window;
    auto *preview = dynamic_cast<SkinPreview *>(window.findChild<QWidget *>(QStringLiteral("SkinPreview")));
    QComboBox *skins = comboWithFirstItem(&window, QStringLiteral("雪白简约"));
    QComboBox *layouts = comboWithFirstItem(&window, QStringLiteral("经典上下"));
    QVERIFY(preview && skins && layouts);
    // Nothing has been chosen yet, so these are the values the preview has as soon as the window
    // is built.
    QCOMPARE(preview->colorFor(QStringLiteral("bg")), QColor(QStringLiteral("#ffffff")));
    QCOMPARE(preview->layoutId(), QStringLiteral("classic"));
    QCOMPARE(preview->appName(), QStringLiteral("应用名称"));

    // findData searches Qt::UserRole, which holds the id. The colour object sits one role further,
    // in Qt::UserRole + 1.
    skins->setCurrentIndex(skins->findData(QStringLiteral("midnight")));
    QCOMPARE(preview->colorFor(QStringLiteral("bg")), QColor(QStringLiteral("#0f172a")));
    QCOMPARE(preview->colorFor(QStringLiteral("primary")), QColor(QStringLiteral("#0ea5e9")));

    // A skin without colours keeps the previous colours; one with some keys changes only those.
    skins->addItem(QStringLiteral("bare"), QStringLiteral("bare"));
    // The colours have to be in place before the entry becomes current, because the preview
    // follows the index change. addItem on a filled box does not move the current index, so
    // nothing is signalled before setCurrentIndex.
    skins->setItemData(skins->count() - 1, QJsonObject(), Qt::UserRole + 1);
    skins->setCurrentIndex(skins->count() - 1);
    QCOMPARE(preview->colorFor(QStringLiteral("bg")), QColor(QStringLiteral("#0f172a")));
    skins->addItem(QStringLiteral("partial"), QStringLiteral("partial"));
    skins->setItemData(skins->count() - 1, QJsonObject{{QStringLiteral("primary"), QStringLiteral("#123456")}},
                       Qt::UserRole + 1);
    skins->setCurrentIndex(skins->count() - 1);
    QCOMPARE(preview->colorFor(QStringLiteral("primary")), QColor(QStringLiteral("#123456")));
    QCOMPARE(preview->colorFor(QStringLiteral("bg")), QColor(QStringLiteral("#0f172a")));

    // The layout changes alone: the primary colour set by the partial skin must still be there
    // afterwards.
    layouts->setCurrentIndex(layouts->findData(QStringLiteral("split")));
    QCOMPARE(preview->layoutId(), QStringLiteral("split"));
    QCOMPARE(preview->colorFor(QStringLiteral("primary")), QColor(QStringLiteral("#123456")));
}

void SkinCatalogTest::homePicture()
{
    QTemporaryDir dir;
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString picture = dir.filePath(QStringLiteral("home.png"));
    QVERIFY(image.save(picture));
    // It has a picture's suffix but text as content, so the decoding has to fail, not the search
    // for the file.
    const QString notPicture = dir.filePath(QStringLiteral("notes.png"));
    QFile text(notPicture);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    // Closing writes the buffered text to disk. Until then the window could find an empty file.
    text.close();

    ksTool window;
    auto *preview = dynamic_cast<SkinPreview *>(window.findChild<QWidget *>(QStringLiteral("SkinPreview")));
    auto *edit = window.findChild<QLineEdit *>(QStringLiteral("editUiImage"));
    QComboBox *layouts = comboWithFirstItem(&window, QStringLiteral("经典上下"));

    // Surrounding blanks are trimmed before the file is looked for.
    edit->setText(QStringLiteral("  ") + picture + QStringLiteral(" "));
    // Each step sets the path and then picks another layout, so the check comes after a chooser
    // change made with the new text. The index differs every time (1, 2, 3) because setting the
    // current index again signals nothing.
    layouts->setCurrentIndex(1);
    // The picture is smaller than the banner, so it keeps its 40 x 20 pixels.
    QCOMPARE(preview->homePixmap().size(), QSize(40, 20));

    edit->setText(notPicture);
    layouts->setCurrentIndex(2);
    // The picture from the step before must go: an unreadable file leaves no pixmap instead of the
    // last good one.
    QVERIFY(preview->homePixmap().isNull());

    edit->setText(dir.filePath(QStringLiteral("missing.png")));
    layouts->setCurrentIndex(3);
    QVERIFY(preview->homePixmap().isNull());
}

void SkinCatalogTest::shippedChoosersInTheWindow()
{
    ksTool window;
    QComboBox *skins = comboWithFirstItem(&window, QStringLiteral("雪白简约"));
    QComboBox *layouts = comboWithFirstItem(&window, QStringLiteral("经典上下"));
    QVERIFY(skins && layouts);
    const QStringList names{"雪白简约", "午夜深空", "海洋蓝", "青松绿", "落日橙", "石墨灰",
                            "樱粉",     "极光青",   "红酒",   "薄雾灰蓝", "青柠", "墨玉"};
    QCOMPARE(itemTexts(skins), names);
    QCOMPARE(skins->currentText(), QStringLiteral("雪白简约"));
    QCOMPARE(skins->currentData().toString(), QStringLiteral("snow"));
    // The extra parentheses keep the commas of the braced list from being taken as separators
    // between the macro's arguments.
    QCOMPARE(itemTexts(layouts), (QStringList{"经典上下", "左图右表单", "全幅封面", "居中卡片"}));
    QCOMPARE(layouts->currentText(), QStringLiteral("经典上下"));
    // Every shipped skin carries its 19 colours in the colour role.
    for (int i = 0; i < skins->count(); ++i)
        QCOMPARE(skins->itemData(i, Qt::UserRole + 1).toJsonObject().size(), 19);
}

// "found" is the return value expected from the call. "selected" is the id that is current
// afterwards, so rows that find nothing repeat the id chosen before them.
void SkinCatalogTest::selectById_data()
{
    QTest::addColumn<bool>("layout");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("selected");

    // Before each row the skin is "midnight" and the layout "hero".
    QTest::newRow("skin found") << false << "ocean" << true << "ocean";
    QTest::newRow("skin of another case") << false << "Ocean" << false << "midnight";
    QTest::newRow("skin with a blank") << false << " ocean" << false << "midnight";
    QTest::newRow("empty skin") << false << "" << false << "midnight";
    // Choosing the current entry again changes no index, yet it counts as found.
    QTest::newRow("the skin already chosen") << false << "midnight" << true << "midnight";
    QTest::newRow("layout found") << true << "card" << true << "card";
    QTest::newRow("layout of another case") << true << "Card" << false << "hero";
    QTest::newRow("unknown layout") << true << "grid" << false << "hero";
    QTest::newRow("empty layout") << true << "" << false << "hero";
}

void SkinCatalogTest::selectById()
{
    QFETCH(bool, layout);
    QFETCH(QString, id);
    QFETCH(bool, found);
    QFETCH(QString, selected);

    ksTool window;
    QComboBox *skins = comboWithFirstItem(&window, QStringLiteral("雪白简约"));
    QComboBox *layouts = comboWithFirstItem(&window, QStringLiteral("经典上下"));
    // Both starting values differ from the first entries, snow and classic, so a failed search
    // that fell back to the first entry would show.
    QVERIFY(window.selectSkinById(QStringLiteral("midnight")));
    QVERIFY(window.selectLayoutById(QStringLiteral("hero")));
    QCOMPARE(previewOf(window)->layoutId(), QStringLiteral("hero"));

    // One body serves both choosers: the flag picks the function to call here and the box to look
    // at on the next line.
    QCOMPARE(layout ? window.selectLayoutById(id) : window.selectSkinById(id), found);
    QCOMPARE((layout ? layouts : skins)->currentData().toString(), selected);
    // The preview follows through the chooser's own change signal.
    SkinPreview *preview = previewOf(window);
    if (layout) {
        QCOMPARE(preview->layoutId(), selected);
    } else {
        // The expected background comes from the chosen entry itself. The id was compared just
        // before, so this cannot pass by reading the colours of the wrong skin.
        const QJsonObject colors = skins->currentData(Qt::UserRole + 1).toJsonObject();
        QCOMPARE(preview->colorFor(QStringLiteral("bg")), QColor(colors.value(QStringLiteral("bg")).toString()));
    }
}

void SkinCatalogTest::partialSkinRepaintsOnlyItsElements()
{
    ksTool window;
    QComboBox *skins = comboWithFirstItem(&window, QStringLiteral("雪白简约"));
    SkinPreview *preview = previewOf(window);
    const QImage before = render(preview);

    skins->addItem(QStringLiteral("只有主色"), QStringLiteral("primary-only"));
    skins->setItemData(skins->count() - 1, QJsonObject{{QStringLiteral("primary"), QStringLiteral("#00ff00")}},
                       Qt::UserRole + 1);
    QVERIFY(window.selectSkinById(QStringLiteral("primary-only")));
    const QImage after = render(preview);

    // The geometry must be asked for the layout the window shows, and a new window shows classic.
    // With another id the checks below would look at the wrong places.
    const QRect install = previewGeometry(preview->rect(), QStringLiteral("classic")).installButton;
    // The point lies 45 pixels right of the middle, beyond the label but still on the button: in a
    // 420 x 340 preview the button spans columns 281 to 394 and the point is at 382.
    QCOMPARE(after.pixelColor(install.center() + QPoint(45, 0)), QColor(Qt::green));
    // One extra pixel on each side allows for smoothed edges, which may mix in the button's
    // colour.
    const QRect around = install.adjusted(-1, -1, 1, 1);
    int changedOutside = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (!around.contains(x, y) && before.pixel(x, y) != after.pixel(x, y))
                ++changedOutside;
    QCOMPARE(changedOutside, 0);

    // A skin without colours after it keeps them all, the green button included.
    skins->addItem(QStringLiteral("无色"), QStringLiteral("bare"));
    // This entry has no value at all in the colour role, unlike the empty object in
    // previewFollowsTheChoosers. Both have to leave the colours as they are.
    QVERIFY(window.selectSkinById(QStringLiteral("bare")));
    QCOMPARE(render(preview), after);
}

void SkinCatalogTest::picturesDecodeAtTheSizeShown_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("place");
    QTest::addColumn<QSize>("decoded");

    // Large pictures come out at the smallest size that still covers the place.
    QTest::newRow("photo, classic banner") << QSize(3000, 2000) << QByteArray("jpg") << QSize(356, 118)
                                           << QSize(356, 237);
    // The larger of the two factors decides. Here the height gives 192 / 500 = 0.384 and the width
    // 165 / 2000 = 0.0825, so the picture becomes 2000 x 0.384 = 768 wide and overhangs the place
    // sideways.
    QTest::newRow("wide, split banner") << QSize(2000, 500) << QByteArray("png") << QSize(165, 192)
                                        << QSize(768, 192);
    // Here the width decides: 272 / 500 = 0.544, and 2000 x 0.544 = 1088.
    QTest::newRow("tall, card banner") << QSize(500, 2000) << QByteArray("jpg") << QSize(272, 72)
                                       << QSize(272, 1088);
    // Smaller ones are not blown up: the painter scales them.
    QTest::newRow("small") << QSize(100, 100) << QByteArray("png") << QSize(356, 118) << QSize(100, 100);
    QTest::newRow("just covers") << QSize(356, 118) << QByteArray("png") << QSize(356, 118) << QSize(356, 118);
    // A default QSize is invalid and means no limit, so the picture keeps its full size.
    QTest::newRow("no place given") << QSize(800, 600) << QByteArray("png") << QSize() << QSize(800, 600);
    // Both file choosers offer WebP; it needs Qt's image-format plugin.
    QTest::newRow("webp photo, classic banner") << QSize(3000, 2000) << QByteArray("webp") << QSize(356, 118)
                                                << QSize(356, 237);
}

void SkinCatalogTest::picturesDecodeAtTheSizeShown()
{
    QFETCH(QSize, picture);
    QFETCH(QByteArray, format);
    QFETCH(QSize, place);
    QTemporaryDir dir;
    // The suffix says nothing: the format comes from the content.
    const QString path = dir.filePath(QStringLiteral("picture.dat"));
    savePicture(path, picture, format.constData());
    QTEST(readPictureToCover(path, place).size(), "decoded");
}

void SkinCatalogTest::homePictureIsReadOnlyWhenItChanged()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.png"));
    const QString second = dir.filePath(QStringLiteral("b.png"));
    savePicture(first, QSize(400, 200), "png");
    savePicture(second, QSize(400, 200), "png");
    const QSize banner(356, 118);

    // reads() counts over the cache's whole life, so each expected number is the one before it
    // plus the reads the step should cause.
    HomePictureCache cache;
    // 400 x 200 must cover 356 x 118: 356 / 400 = 0.89 is the larger factor, which gives 356 x
    // 178.
    QCOMPARE(cache.picture(first, banner).size(), QSize(356, 178));
    QCOMPARE(cache.reads(), 1);
    // The blanks are trimmed before the path is compared with the one already read, so this is the
    // same picture and costs no read.
    QCOMPARE(cache.picture(QStringLiteral(" ") + first + QStringLiteral(" "), banner).size(), QSize(356, 178));
    QCOMPARE(cache.reads(), 1);

    QVERIFY(cache.picture(second, banner).size().isValid());
    QCOMPARE(cache.reads(), 2);
    // The decoded size depends on the place, so the same file for another banner has to be decoded
    // again.
    QVERIFY(cache.picture(second, QSize(165, 192)).size().isValid()); // another layout's banner
    QCOMPARE(cache.reads(), 3);

    // Replaced in place by a picture of another size: the file's size changed.
    savePicture(second, QSize(3000, 1000), "png");
    // The new picture is decoded for the same place: 192 / 1000 = 0.192, and 3000 x 0.192 = 576.
    QCOMPARE(cache.picture(second, QSize(165, 192)).size(), QSize(576, 192));
    QCOMPARE(cache.reads(), 4);

    // Only the modification time changed.
    QFile file(second);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // An hour back is far more than any rounding of file times, so the change is certain to be
    // seen. The file must be open for setFileTime, and ReadWrite leaves its content alone.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    file.close();
    cache.picture(second, QSize(165, 192));
    QCOMPARE(cache.reads(), 5);

    // A file that is no picture is not read again either; a missing one is not read at all.
    const QString text = dir.filePath(QStringLiteral("c.png"));
    writeTestFile(text, "not a picture");
    QVERIFY(cache.picture(text, banner).isNull());
    QVERIFY(cache.picture(text, banner).isNull());
    // The first of the two calls counts as a read although it yields nothing. The second is
    // answered from the remembered failure.
    QCOMPARE(cache.reads(), 6);
    QVERIFY(cache.picture(dir.filePath(QStringLiteral("gone.png")), banner).isNull());
    QVERIFY(cache.picture(QString(), banner).isNull());
    QCOMPARE(cache.reads(), 6);
}

void SkinCatalogTest::typingTheNameDoesNotReadThePictureAgain()
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("home.jpg"));
    savePicture(picture, QSize(1200, 800), "jpg");

    ksTool window;
    auto *cache = window.findChild<HomePictureCache *>();
    auto *name = window.findChild<QLineEdit *>(QStringLiteral("editAppName"));
    auto *edit = window.findChild<QLineEdit *>(QStringLiteral("editUiImage"));
    QComboBox *layouts = comboWithFirstItem(&window, QStringLiteral("经典上下"));
    QVERIFY(cache && name && edit && layouts);

    edit->setText(picture);
    // The first key press makes sure the window has taken up the new path, so the count on the
    // next line is a baseline that already includes reading it.
    QTest::keyClicks(name, QStringLiteral("A"));
    const int reads = cache->reads();
    QCOMPARE(previewOf(window)->homePixmap().size(), QSize(356, 237));
    QTest::keyClicks(name, QStringLiteral("pp Name"));
    QCOMPARE(previewOf(window)->appName(), QStringLiteral("App Name"));
    QCOMPARE(cache->reads(), reads);
    QCOMPARE(previewOf(window)->homePixmap().size(), QSize(356, 237));

    // Another layout shows the picture in a banner of another shape.
    layouts->setCurrentIndex(layouts->findData(QStringLiteral("split")));
    // The split banner is 165 x 192, so the height decides: 192 / 800 = 0.24 gives 288 x 192. That
    // is one more decoding, not one for each letter typed before.
    QCOMPARE(cache->reads(), reads + 1);
    QCOMPARE(previewOf(window)->homePixmap().size(), QSize(288, 192));
}

// The file chooser offers WebP: such a home picture is read (Qt's image-format plugin, on every
// platform the tool runs on) and painted into the miniature's banner.
void SkinCatalogTest::webpHomePicturePaintsInTheMiniature()
{
    QTemporaryDir dir;
    // Red left half, blue right half, stored losslessly so the colours come back exactly.
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    // Blanks, curly quotes, braces and non-Latin letters in the name show that the path survives
    // the way from the dialog through the text field to the reader.
    const QString path = dir.filePath(QStringLiteral("首页 “封面” {1}.webp"));
    QImageWriter writer(path, "webp");
    // At quality 100 Qt's WebP plugin writes losslessly. A lower value would blur the border
    // between the halves and shift the colours compared below.
    writer.setQuality(100);
    QVERIFY2(writer.write(image), qPrintable(QStringLiteral("cannot write WebP: %1").arg(writer.errorString())));
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray header = written.read(12);
    // A WebP file starts with "RIFF", four bytes of length and "WEBP", twelve bytes in all. This
    // rules out that another format was written under the suffix.
    QVERIFY2(header.startsWith("RIFF") && header.endsWith("WEBP"), header.toHex().constData());
    written.close();

    DialogRecorder dialogs;
    // The answer has to be ready before the click, since the click is what asks for a file.
    dialogs.chosenPaths = QStringList{path};
    ksTool window;
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnBrowseUiImage")), Qt::LeftButton);
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("editUiImage"))->text(), QDir::toNativeSeparators(path));
    SkinPreview *preview = previewOf(window);
    QCOMPARE(preview->homePixmap().size(), QSize(300, 100));
    const QImage painted = render(preview);
    const QRect banner = previewGeometry(preview->rect(), QStringLiteral("classic")).banner;
    // Scaled to cover the banner, the picture changes colour near column 178 of 356, so points 10
    // pixels from either end lie well inside their halves and clear of the rim.
    QCOMPARE(painted.pixelColor(banner.left() + 10, banner.center().y()), QColor(Qt::red));
    QCOMPARE(painted.pixelColor(banner.right() - 10, banner.center().y()), QColor(Qt::blue));
}

// Supplies a main() with a QApplication, which the widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(SkinCatalogTest)
#include "test_skincatalog.moc"
