// The skin chooser's contents for a catalog, and the preview following the choosers.
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "resources/resources.h"
#include "support/testsupport.h"
#include "ui/kstool.h"
#include "ui/skincatalog.h"
#include "ui/skinpreview.h"

namespace {

QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

class SkinCatalogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { registerKestrumResources(); }
    void choices_data();
    void choices();
    void shippedCatalogIsTheCompiledInOne();
    void previewFollowsTheChoosers();
    void homePicture();
};

void SkinCatalogTest::choices_data()
{
    QTest::addColumn<QByteArray>("catalog");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("current");

    QTest::newRow("default selected") << QByteArray(R"({"default":"b","skins":[{"id":"a","name":"A"},{"id":"b","name":"B"}]})")
                                      << QStringList{"A", "B"} << QStringList{"a", "b"} << 1;
    QTest::newRow("unknown default selects the first")
        << QByteArray(R"({"default":"zz","skins":[{"id":"a","name":"A"},{"id":"b","name":"B"}]})")
        << QStringList{"A", "B"} << QStringList{"a", "b"} << 0;
    QTest::newRow("later duplicate wins")
        << QByteArray(R"({"default":"a","skins":[{"id":"a","name":"A1"},{"id":"x","name":"X"},{"id":"a","name":"A2"}]})")
        << QStringList{"A1", "X", "A2"} << QStringList{"a", "x", "a"} << 2;
    QTest::newRow("missing default means snow")
        << QByteArray(R"({"skins":[{"id":"a","name":"A"},{"id":"snow","name":"S"}]})") << QStringList{"A", "S"}
        << QStringList{"a", "snow"} << 1;
    QTest::newRow("default that is not text means snow")
        << QByteArray(R"({"default":3,"skins":[{"id":"snow","name":"S"},{"id":"a"}]})") << QStringList{"S", "a"}
        << QStringList{"snow", "a"} << 0;
    QTest::newRow("nameless skin shows its id, non-object is blank")
        << QByteArray(R"({"default":"q","skins":[{"id":"q"},7,{"id":"r","name":5}]})") << QStringList{"q", "", "r"}
        << QStringList{"q", "", "r"} << 0;
    QTest::newRow("ids compare case-sensitively")
        << QByteArray(R"({"default":"Snow","skins":[{"id":"a","name":"A"},{"id":"snow","name":"S"}]})")
        << QStringList{"A", "S"} << QStringList{"a", "snow"} << 0;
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
    QCOMPARE(choices.items.size(), 12);
    QCOMPARE(choices.current, 0);
    QCOMPARE(choices.items.at(0).name, QStringLiteral("雪白简约"));
    QCOMPARE(choices.items.at(0).colors.size(), 19);
}

void SkinCatalogTest::previewFollowsTheChoosers()
{
    ksTool window;
    auto *preview = dynamic_cast<SkinPreview *>(window.findChild<QWidget *>(QStringLiteral("SkinPreview")));
    QComboBox *skins = comboWithFirstItem(&window, QStringLiteral("雪白简约"));
    QComboBox *layouts = comboWithFirstItem(&window, QStringLiteral("经典上下"));
    QVERIFY(preview && skins && layouts);
    QCOMPARE(preview->colorFor(QStringLiteral("bg")), QColor(QStringLiteral("#ffffff")));
    QCOMPARE(preview->layoutId(), QStringLiteral("classic"));
    QCOMPARE(preview->appName(), QStringLiteral("应用名称"));

    skins->setCurrentIndex(skins->findData(QStringLiteral("midnight")));
    QCOMPARE(preview->colorFor(QStringLiteral("bg")), QColor(QStringLiteral("#0f172a")));
    QCOMPARE(preview->colorFor(QStringLiteral("primary")), QColor(QStringLiteral("#0ea5e9")));

    // A skin without colours keeps the previous colours; one with some keys changes only those.
    skins->addItem(QStringLiteral("bare"), QStringLiteral("bare"));
    skins->setItemData(skins->count() - 1, QJsonObject(), Qt::UserRole + 1);
    skins->setCurrentIndex(skins->count() - 1);
    QCOMPARE(preview->colorFor(QStringLiteral("bg")), QColor(QStringLiteral("#0f172a")));
    skins->addItem(QStringLiteral("partial"), QStringLiteral("partial"));
    skins->setItemData(skins->count() - 1, QJsonObject{{QStringLiteral("primary"), QStringLiteral("#123456")}},
                       Qt::UserRole + 1);
    skins->setCurrentIndex(skins->count() - 1);
    QCOMPARE(preview->colorFor(QStringLiteral("primary")), QColor(QStringLiteral("#123456")));
    QCOMPARE(preview->colorFor(QStringLiteral("bg")), QColor(QStringLiteral("#0f172a")));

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
    const QString notPicture = dir.filePath(QStringLiteral("notes.png"));
    QFile text(notPicture);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();

    ksTool window;
    auto *preview = dynamic_cast<SkinPreview *>(window.findChild<QWidget *>(QStringLiteral("SkinPreview")));
    auto *edit = window.findChild<QLineEdit *>(QStringLiteral("editUiImage"));
    QComboBox *layouts = comboWithFirstItem(&window, QStringLiteral("经典上下"));

    // Surrounding blanks are trimmed before the file is looked for.
    edit->setText(QStringLiteral("  ") + picture + QStringLiteral(" "));
    layouts->setCurrentIndex(1);
    QCOMPARE(preview->homePixmap().size(), QSize(40, 20));

    edit->setText(notPicture);
    layouts->setCurrentIndex(2);
    QVERIFY(preview->homePixmap().isNull());

    edit->setText(dir.filePath(QStringLiteral("missing.png")));
    layouts->setCurrentIndex(3);
    QVERIFY(preview->homePixmap().isNull());
}

QTEST_MAIN(SkinCatalogTest)
#include "test_skincatalog.moc"
