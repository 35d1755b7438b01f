// The file association rows through the real window: the row widgets, live red marking and
// the icon preview, the row limit, removal, the icon chooser, and the conversion of the rows
// into the validated list the build uses, asked of the rows' widget and of the window the build
// asks.
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "pipeline/fileassoc.h"
#include "resources/resources.h"
#include "support/dialogrecorder.h"
#include "support/testsupport.h"
#include "ui/assocrows.h"
#include "ui/extensionowners.h"
#include "ui/kstool.h"

// Drives the association rows of a live ksTool window and compares what they show and return with
// fixed expectations. init() gives a test a new recorder and window, cleanup() deletes both, and
// the icon files written once by initTestCase() are shared. fillRows() types texts into the row
// widgets, collect() and occupiedWarning() ask the rows' widget, and some tests then ask the
// window the same question by slot name. Rows and fields are reached through object names and
// layout positions, so renaming a child or moving the list inside its container breaks the
// helpers.
Q_DECLARE_METATYPE(FileAssocList)

namespace {

// Compared as a whole string with a field's styleSheet(), so it has to match the widget's text
// character for character. A field in order is expected to have an empty style sheet, not another
// style.
const QString badStyle =
    QStringLiteral("QLineEdit { border: 1px solid #ef4444; border-radius: 8px; background: rgba(255,255,255,0.75); }");

// Row texts in a table: an icon written as "@name" is the path of that fixture file.
struct RowSpec {
    // The text as a user would type it, before dots, spaces and letter case are normalised.
    QString ext;
    QString icon;
};
using RowSpecs = QList<RowSpec>;

// Puts a list on one line for comparison: two entries come out as ".mydoc=doc.ico .txt=other.ico".
// The folder of the icon is dropped, because it lies in a temporary directory whose name changes
// from run to run. An empty list gives an empty string.
QString describe(const FileAssocList &entries)
{
    QStringList parts;
    for (const FileAssocEntry &entry : entries)
        parts << entry.ext + QLatin1Char('=') + QFileInfo(entry.icon).fileName();
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Lets the row table travel in a QVariant, which addColumn() and QFETCH need. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace that holds RowSpec.
Q_DECLARE_METATYPE(RowSpecs)

class AssocTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest finds these slots by name: initTestCase() runs once at the start, init() and
    // cleanup() run around a test function and again for each of its data rows. A slot ending in
    // _data fills the table for the function it is named after.
    void initTestCase();
    void init();
    void cleanup();

    void rowHasItsFiveChildren();
    void rowsBecomeEntriesOrTheFirstProblem_data();
    void rowsBecomeEntriesOrTheFirstProblem();
    void fieldsAreMarkedLive_data();
    void fieldsAreMarkedLive();
    void rowAddedWithTextsIsMarkedAtOnce();
    void twentyRowsAtMost();
    void removingTheOnlyRowLeavesABlankOne();
    void rowIconChooser();
    void noOwnerOutsideWindows();
    void ownedExtensionsAreNamed_data();
    void ownedExtensionsAreNamed();
    void clearedRowsLeaveAtOnce();

private:
    // Looked up afresh on each call, so it follows the window init() has just made.
    QPushButton *addButton() const { return window->findChild<QPushButton *>(QStringLiteral("btnAddAssoc")); }
    // The rows' widget: the one in the window, the add button's parent.
    AssocRows *assocRows() const { return window->findChild<AssocRows *>(); }
    // The rows in display order, read from the list layout (the container holds the hint, the
    // list, then the add button).
    QList<QWidget *> rows() const;
    // Searches inside one row, since the same object names recur in the other rows. Searching from
    // the window would find the field of whichever row comes first.
    QLineEdit *field(QWidget *row, const char *name) const { return row->findChild<QLineEdit *>(QLatin1String(name)); }
    QString fixture(const QString &icon) const;
    void fillRows(const RowSpecs &specs);
    FileAssocList collect(QString *error) const;
    QString occupiedWarning() const;

    // Holds the icon files for the whole run and is deleted with the test object. Tests share it,
    // so they should not change the files in it.
    QTemporaryDir root;
    DialogRecorder *dialogs = nullptr;
    ksTool *window = nullptr;
};

void AssocTest::initTestCase()
{
    registerKestrumResources();
    // Makes the list type known to the meta-object system by name; a test below receives it as the
    // return value of a window method that is invoked by name.
    qRegisterMetaType<FileAssocList>();
    QVERIFY(root.isValid());
    // One picture serves all the fixtures, as the tests turn on a file's name and format and not
    // on what it shows. If a save fails here, QtTest skips the test functions.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(79, 70, 229));
    QVERIFY(image.save(root.filePath(QStringLiteral("doc.ico")), "ICO"));
    // Holds a space, braces, non-ASCII letters and an upper-case suffix, and still counts as a
    // usable icon. Braces alone are fine; the pair "{#" in the file below is not.
    QVERIFY(image.save(root.filePath(QStringLiteral("图标 {1}.ICO")), "ICO"));
    QVERIFY(image.save(root.filePath(QStringLiteral("picture.png")), "PNG"));
    // This file and the next really exist. Otherwise the rows using them would stop at the
    // missing-file check and say nothing about the check on the characters of the path.
    QVERIFY(image.save(root.filePath(QStringLiteral("{#emit 1}.ico")), "ICO"));
    QVERIFY(image.save(root.filePath(QStringLiteral("line\nbreak.ico")), "ICO"));
}

void AssocTest::init()
{
    // The recorder is made before the window, so it is in place while the window is constructed.
    // Whatever it noted by then is cleared below, which lets the tests count boxes from zero.
    dialogs = new DialogRecorder;
    window = new ksTool;
    dialogs->requests.clear();
}

void AssocTest::cleanup()
{
    // The reverse of the order in init(): the recorder outlives the window.
    delete window;
    delete dialogs;
}

// Goes from the add button to its parent's layout, takes item 1, which is the list, and collects
// the widgets in it. Reading the layout instead of searching for children matters after a removal:
// the row leaves the layout at once, while its widget may still exist for a moment.
QList<QWidget *> AssocTest::rows() const
{
    QLayout *list = addButton()->parentWidget()->layout()->itemAt(1)->layout();
    QList<QWidget *> result;
    for (int i = 0; i < list->count(); ++i)
        result << list->itemAt(i)->widget();
    return result;
}

// "@doc.ico" becomes the full path of doc.ico in the temporary directory; a text without "@", the
// empty one included, comes back as it is. The file need not exist: "@missing.ico" gives a path
// that leads nowhere.
QString AssocTest::fixture(const QString &icon) const
{
    return icon.startsWith(QLatin1Char('@')) ? root.filePath(icon.mid(1)) : icon;
}

// Expects a window with its single starting row and at least one spec. Three specs mean two clicks
// on the add button, after which the rows are filled in order.
void AssocTest::fillRows(const RowSpecs &specs)
{
    for (int i = 1; i < specs.size(); ++i)
        QTest::mouseClick(addButton(), Qt::LeftButton);
    const QList<QWidget *> all = rows();
    // A wrong number of rows ends the helper here, before all[i] could be read past the end.
    QCOMPARE(all.size(), specs.size());
    for (int i = 0; i < specs.size(); ++i) {
        field(all[i], "AssocExt")->setText(specs[i].ext);
        // The icon field is read-only for typing, but setText() still works on it and sends
        // textChanged(), so the live checks react as they do after a choice.
        field(all[i], "AssocIcon")->setText(fixture(specs[i].icon));
    }
}

FileAssocList AssocTest::collect(QString *error) const
{
    return assocRows()->collectFileAssocs(error);
}

QString AssocTest::occupiedWarning() const
{
    return assocRows()->occupiedAssocWarning();
}

void AssocTest::rowHasItsFiveChildren()
{
    // These three checks pin what the helpers rely on: one AssocRows in the window, with the add
    // button as its direct child.
    QVERIFY(assocRows());
    QCOMPARE(window->findChildren<AssocRows *>().size(), 1);
    QCOMPARE(addButton()->parentWidget(), assocRows());
    const QList<QWidget *> all = rows();
    QCOMPARE(all.size(), 1);
    QWidget *row = all.first();
    QCOMPARE(row->objectName(), QStringLiteral("AssocRow"));
    auto *box = qobject_cast<QHBoxLayout *>(row->layout());
    QVERIFY(box);
    QCOMPARE(box->spacing(), 8);
    QCOMPARE(box->contentsMargins(), QMargins());

    // The two lists run in step with the layout's items. Only the icon path has a stretch, so it
    // alone takes up the width left over when the window grows.
    const QStringList names = {"AssocExt", "AssocIconPreview", "AssocIcon", "btnBrowseAssoc", "btnRemoveAssoc"};
    const QList<int> stretches = {0, 0, 1, 0, 0};
    QCOMPARE(box->count(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(box->itemAt(i)->widget()->objectName(), names[i]);
        QCOMPARE(box->stretch(i), stretches[i]);
    }

    QLineEdit *ext = field(row, "AssocExt");
    // Equal minimum and maximum sizes mean the field cannot be resized by the layout.
    QCOMPARE(ext->minimumSize(), QSize(96, 36));
    QCOMPARE(ext->maximumSize(), QSize(96, 36));
    QCOMPARE(ext->placeholderText(), QStringLiteral(".后缀"));
    auto *preview = row->findChild<QLabel *>(QStringLiteral("AssocIconPreview"));
    QCOMPARE(preview->maximumSize(), QSize(36, 36));
    QCOMPARE(preview->minimumSize(), QSize(36, 36));
    QCOMPARE(preview->alignment(), Qt::AlignCenter);
    QLineEdit *icon = field(row, "AssocIcon");
    QCOMPARE(icon->minimumHeight(), 36);
    QCOMPARE(icon->maximumHeight(), 36);
    QVERIFY(icon->isReadOnly());
    QCOMPARE(icon->placeholderText(), QStringLiteral("对应的 .ico 图标路径"));
    // Each pair holds the button's object name, then its text and minimum width.
    for (const auto &button : {qMakePair(QStringLiteral("btnBrowseAssoc"), qMakePair(QStringLiteral("浏览…"), 72)),
                               qMakePair(QStringLiteral("btnRemoveAssoc"), qMakePair(QStringLiteral("删除"), 64))}) {
        auto *b = row->findChild<QPushButton *>(button.first);
        QCOMPARE(b->text(), button.second.first);
        // The style sheet may widen the browse button (its rule allows up to 110 pixels).
        QCOMPARE(b->minimumSize(), QSize(button.second.second, 36));
        QCOMPARE(b->maximumHeight(), 36);
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
    }
}

// A row gives the typed texts, the list expected from describe(), and the expected message. An
// empty message means the conversion succeeds; with a message the list must be empty.
void AssocTest::rowsBecomeEntriesOrTheFirstProblem_data()
{
    QTest::addColumn<RowSpecs>("specs");
    QTest::addColumn<QString>("entries");
    QTest::addColumn<QString>("message");
    auto row = [](const char *ext, const QString &icon) { return RowSpec{QString::fromUtf8(ext), icon}; };
    const QString ico = QStringLiteral("@doc.ico");

    QTest::newRow("normalised") << RowSpecs{row(".MyDoc", ico)} << ".mydoc=doc.ico" << "";
    // "  ..MYDOC " loses its spaces, extra dot and capitals and becomes ".mydoc", while "txt"
    // gains the dot it lacked.
    QTest::newRow("dots and spaces around") << RowSpecs{row("  ..MYDOC ", ico), row("txt", QStringLiteral("@图标 {1}.ICO"))}
                                            << ".mydoc=doc.ico .txt=图标 {1}.ICO" << "";
    // A row with both fields blank is skipped, and spaces count as blank. With nothing left the
    // result is an empty list and no error.
    QTest::newRow("all blank") << RowSpecs{row("", ""), row(" ", " ")} << "" << "";
    // The blank second row gives no entry but keeps its number, so the user finds the faulty row
    // at the position the message names.
    QTest::newRow("blank rows count in the numbering")
        << RowSpecs{row(".a", ico), row("", ""), row(".b", QStringLiteral("@missing.ico"))} << ""
        << "关联第 3 行：图标文件不存在。";
    // Both texts normalise to ".txt". The later row is the one reported, and the message shows the
    // normalised form, not "TXT".
    QTest::newRow("duplicate across letter case")
        << RowSpecs{row(".txt", ico), row("TXT", ico)} << "" << "关联第 2 行：后缀 .txt 重复。";
    QTest::newRow("duplicate through dots") << RowSpecs{row("mydoc", ico), row("...MyDoc", ico)} << ""
                                            << "关联第 2 行：后缀 .mydoc 重复。";
    QTest::newRow("three dots") << RowSpecs{row("...", ico)} << "" << "关联第 1 行：后缀无效。";
    QTest::newRow("png icon") << RowSpecs{row(".x", QStringLiteral("@picture.png"))} << ""
                              << "关联第 1 行：请使用 .ico 图标文件。";
    // The file is looked for before its type is judged, so a missing PNG is reported as missing.
    QTest::newRow("missing png icon") << RowSpecs{row(".x", QStringLiteral("@missing.png"))} << ""
                                      << "关联第 1 行：图标文件不存在。";
    QTest::newRow("icon without extension") << RowSpecs{row("", ico)} << "" << "关联第 1 行：请填写文件后缀。";
    QTest::newRow("extension without icon") << RowSpecs{row(".x", "")} << "" << "关联第 1 行：请选择对应的 .ico 图标。";
    // The checks run in their order: the missing extension before the missing file, the missing
    // file before the invalid extension.
    QTest::newRow("no extension and a missing icon") << RowSpecs{row("", QStringLiteral("@missing.png"))} << ""
                                                     << "关联第 1 行：请填写文件后缀。";
    QTest::newRow("three dots and a missing icon") << RowSpecs{row("...", QStringLiteral("@missing.ico"))} << ""
                                                   << "关联第 1 行：图标文件不存在。";
    // Row 3 lacks its extension too, but the conversion stops at row 2.
    QTest::newRow("first problem wins") << RowSpecs{row(".a", ico), row(".b", ""), row("", ico)} << ""
                                        << "关联第 2 行：请选择对应的 .ico 图标。";
    // The installer registers extensions of letters, digits, "_" and "-" only; anything else
    // would be registered under another name, or not at all.
    for (const char *ext : {".my doc", "文档", ".tar.gz", "a*b"})
        QTest::newRow(ext) << RowSpecs{row(ext, ico)} << ""
                           << "关联第 1 行：后缀只能包含英文字母、数字、“_”和“-”。";
    // The icon's path goes into the payload script, where it must not change the structure.
    QTest::newRow("preprocessor in the icon path") << RowSpecs{row(".x", QStringLiteral("@{#emit 1}.ico"))} << ""
                                                   << "关联第 1 行：图标路径含有不允许的字符（换行等控制字符或“{#”）。";
    QTest::newRow("line break in the icon path") << RowSpecs{row(".x", QStringLiteral("@line\nbreak.ico"))} << ""
                                                 << "关联第 1 行：图标路径含有不允许的字符（换行等控制字符或“{#”）。";
    QTest::newRow("digits, underscore and dash") << RowSpecs{row(".Doc_2-x", ico)} << ".doc_2-x=doc.ico" << "";
}

void AssocTest::rowsBecomeEntriesOrTheFirstProblem()
{
    QFETCH(RowSpecs, specs);
    QFETCH(QString, entries);
    QFETCH(QString, message);
    fillRows(specs);

    // A marker that cannot be a real message: it shows that a successful conversion leaves the
    // caller's text alone and does not clear it.
    QString error = QStringLiteral("untouched");
    const FileAssocList result = collect(&error);
    if (message.isEmpty()) {
        QCOMPARE(error, QStringLiteral("untouched"));
        QCOMPARE(describe(result), entries);
        for (const FileAssocEntry &entry : result)
            QCOMPARE(entry.icon, QDir::toNativeSeparators(entry.icon));
    } else {
        QCOMPARE(error, message);
        // No partial list on failure, even where earlier rows were in order.
        QVERIFY(result.isEmpty());
    }
    // Without an error text the result is the same.
    QCOMPARE(describe(collect(nullptr)), message.isEmpty() ? entries : QString());

    // The window, which the check before a build and the build ask, answers as its rows do.
    QString windowError = QStringLiteral("untouched");
    FileAssocList fromWindow;
    // Called by name, so the window needs an invokable method with exactly this signature.
    // invokeMethod() returns false if it is not found.
    QVERIFY(QMetaObject::invokeMethod(window, "collectFileAssocs", Q_RETURN_ARG(FileAssocList, fromWindow),
                                      Q_ARG(QString *, &windowError)));
    QCOMPARE(windowError, message.isEmpty() ? QStringLiteral("untouched") : message);
    QCOMPARE(describe(fromWindow), describe(result));
}

void AssocTest::fieldsAreMarkedLive_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("extBad");
    QTest::addColumn<bool>("iconBad");
    QTest::addColumn<bool>("previewShown");
    QTest::newRow("blank") << "" << "" << false << false << false;
    QTest::newRow("complete") << ".mydoc" << "@doc.ico" << false << false << true;
    QTest::newRow("upper-case ICO") << ".mydoc" << "@图标 {1}.ICO" << false << false << true;
    // Half a row is marked at the empty half: an extension makes the blank icon field red, and in
    // the next case an icon does the same to the blank extension.
    QTest::newRow("extension only") << ".mydoc" << "" << false << true << false;
    QTest::newRow("icon only") << "" << "@doc.ico" << true << false << true;
    QTest::newRow("three dots") << "..." << "@doc.ico" << true << false << true;
    QTest::newRow("Chinese extension") << "文档" << "@doc.ico" << true << false << true;
    QTest::newRow("png icon") << ".mydoc" << "@picture.png" << false << true << false;
    QTest::newRow("missing icon") << ".mydoc" << "@missing.ico" << false << true << false;
    QTest::newRow("spaces only") << "  " << "  " << false << false << false;
    // A path the build refuses to write into the payload script.
    QTest::newRow("preprocessor in the icon path") << ".mydoc" << "@{#emit 1}.ico" << false << true << false;
    QTest::newRow("line break in the icon path") << ".mydoc" << "@line\nbreak.ico" << false << true << false;
    // Both fields are marked, because the live marking judges them side by side. The conversion
    // would stop at the first problem and name the missing extension.
    QTest::newRow("unsafe icon path without extension") << "" << "@{#emit 1}.ico" << true << true << false;
}

void AssocTest::fieldsAreMarkedLive()
{
    QFETCH(QString, ext);
    QFETCH(QString, icon);
    QFETCH(bool, extBad);
    QFETCH(bool, iconBad);
    QFETCH(bool, previewShown);
    QWidget *row = rows().first();
    // Start from the opposite state, so each field has to change.
    field(row, "AssocExt")->setText(QStringLiteral("..."));
    // Leaves the extension marked and the preview filled, so the blank case proves that both are
    // taken back.
    field(row, "AssocIcon")->setText(fixture(QStringLiteral("@doc.ico")));

    field(row, "AssocExt")->setText(ext);
    field(row, "AssocIcon")->setText(fixture(icon));

    QCOMPARE(field(row, "AssocExt")->styleSheet(), extBad ? badStyle : QString());
    QCOMPARE(field(row, "AssocIcon")->styleSheet(), iconBad ? badStyle : QString());
    // In this Qt, pixmap() returns a pointer that is null when the label has no picture; a null
    // pixmap counts as no preview as well.
    const QPixmap *shown = row->findChild<QLabel *>(QStringLiteral("AssocIconPreview"))->pixmap();
    QCOMPARE(shown && !shown->isNull(), previewShown);
    if (previewShown)
        QCOMPARE(shown->size(), QSize(28, 28));
}

void AssocTest::rowAddedWithTextsIsMarkedAtOnce()
{
    // The texts arrive with the new row and nothing is typed later, so the marks and preview must
    // come from adding it. The row joins the blank one already there and stands last.
    QVERIFY(QMetaObject::invokeMethod(window, "addFileAssocRow", Q_ARG(QString, QStringLiteral("...")),
                                      Q_ARG(QString, root.filePath(QStringLiteral("doc.ico")))));
    QWidget *row = rows().last();
    QCOMPARE(rows().size(), 2);
    QCOMPARE(field(row, "AssocExt")->text(), QStringLiteral("..."));
    QCOMPARE(field(row, "AssocExt")->styleSheet(), badStyle);
    QVERIFY(row->findChild<QLabel *>(QStringLiteral("AssocIconPreview"))->pixmap());
}

void AssocTest::twentyRowsAtMost()
{
    // With the starting row, nineteen clicks make twenty.
    for (int i = 0; i < 19; ++i)
        QTest::mouseClick(addButton(), Qt::LeftButton);
    QCOMPARE(rows().size(), 20);
    QVERIFY(dialogs->requests.isEmpty());

    QTest::mouseClick(addButton(), Qt::LeftButton);
    QCOMPARE(rows().size(), 20);
    QCOMPARE(dialogs->titles(), QStringList{QStringLiteral("提示")});
    QCOMPARE(dialogs->last(QStringLiteral("提示")).text, QStringLiteral("最多添加 20 条文件关联。"));

    // A removed row is out of the list at once, so the next click may add again.
    QWidget *fifth = rows().at(4);
    QTest::mouseClick(fifth->findChild<QPushButton *>(QStringLiteral("btnRemoveAssoc")), Qt::LeftButton);
    QCOMPARE(rows().size(), 19);
    // Compares the pointer alone, so it holds whether or not the removed widget still exists.
    QVERIFY(!rows().contains(fifth));
    QTest::mouseClick(addButton(), Qt::LeftButton);
    QCOMPARE(rows().size(), 20);
    QCOMPARE(dialogs->requests.size(), 1);

    // QPointer turns null when its widget is destroyed. QTRY_VERIFY keeps the event loop running,
    // which a deferred deletion needs to take place.
    QPointer<QWidget> gone(fifth);
    QTRY_VERIFY(gone.isNull());
}

void AssocTest::removingTheOnlyRowLeavesABlankOne()
{
    QWidget *only = rows().first();
    field(only, "AssocExt")->setText(QStringLiteral(".mydoc"));
    QTest::mouseClick(only->findChild<QPushButton *>(QStringLiteral("btnRemoveAssoc")), Qt::LeftButton);

    const QList<QWidget *> after = rows();
    QCOMPARE(after.size(), 1);
    // The blank row is a new widget, not the old one emptied, so pointers to the removed row must
    // not be used again.
    QVERIFY(after.first() != only);
    QVERIFY(field(after.first(), "AssocExt")->text().isEmpty());
    QVERIFY(field(after.first(), "AssocIcon")->text().isEmpty());
    QString error;
    QVERIFY(collect(&error).isEmpty());
    QVERIFY(error.isEmpty());
}

void AssocTest::rowIconChooser()
{
    QTest::mouseClick(addButton(), Qt::LeftButton);
    QWidget *second = rows().at(1);
    field(second, "AssocExt")->setText(QStringLiteral(".mydoc"));
    // The extension without an icon marks the field first; choosing an icon below has to clear
    // that mark.
    QCOMPARE(field(second, "AssocIcon")->styleSheet(), badStyle);
    const QString icon = root.filePath(QStringLiteral("doc.ico"));

    dialogs->chosenPaths = QStringList{icon};
    QTest::mouseClick(second->findChild<QPushButton *>(QStringLiteral("btnBrowseAssoc")), Qt::LeftButton);
    const FileChooserRequest asked = dialogs->chooserRequests.last();
    QCOMPARE(asked.kind, FileChooserRequest::OpenFile);
    QCOMPARE(asked.title, QStringLiteral("选择关联文件图标"));
    QCOMPARE(asked.filter, QStringLiteral("图标 (*.ico);;所有文件 (*.*)"));
    // The row has no icon yet, so the chooser gets no starting place.
    QVERIFY(asked.start.isEmpty());
    QCOMPARE(field(second, "AssocIcon")->text(), QDir::toNativeSeparators(icon));
    QCOMPARE(field(second, "AssocIcon")->styleSheet(), QString());
    // The other row stays blank: a browse button fills the row it belongs to.
    QVERIFY(field(rows().first(), "AssocIcon")->text().isEmpty());

    // Cancelled: the row keeps its icon; the chooser started there.
    dialogs->chosenPaths = QStringList{QString()};
    QTest::mouseClick(second->findChild<QPushButton *>(QStringLiteral("btnBrowseAssoc")), Qt::LeftButton);
    QCOMPARE(dialogs->chooserRequests.last().start, QDir::toNativeSeparators(icon));
    QCOMPARE(field(second, "AssocIcon")->text(), QDir::toNativeSeparators(icon));
}

// Only Windows keeps a registry of extension owners; elsewhere no extension is taken.
void AssocTest::noOwnerOutsideWindows()
{
    // The row is complete and valid, so the empty warning cannot come from a faulty row.
    fillRows({{QStringLiteral(".txt"), QStringLiteral("@doc.ico")}});
    QCOMPARE(occupiedWarning(), QString());
}

void AssocTest::ownedExtensionsAreNamed_data()
{
    QTest::addColumn<RowSpecs>("specs");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QStringList>("asked");
    const QString ico = QStringLiteral("@doc.ico");
    QTest::newRow("one owned") << RowSpecs{{"txt", ico}} << ".txt 已被「txtfile」关联" << QStringList{".txt"};
    // Five rows, two lines of warning: the blank row is not looked up, ".mydoc" has no owner, and
    // the owner of ".blank" is nothing but spaces. The spaces around " logfile " are gone from the
    // text.
    QTest::newRow("owned ones in row order")
        << RowSpecs{{".LOG", ico}, {"", ""}, {".mydoc", ico}, {".txt", ico}, {".blank", ico}}
        << ".log 已被「logfile」关联\n.txt 已被「txtfile」关联" << QStringList{".log", ".mydoc", ".txt", ".blank"};
    // Bad rows are the check's to report; nobody is asked.
    QTest::newRow("a bad row") << RowSpecs{{".txt", ico}, {".x", ""}} << "" << QStringList{};
    QTest::newRow("no rows") << RowSpecs{{"", ""}} << "" << QStringList{};
}

void AssocTest::ownedExtensionsAreNamed()
{
    QFETCH(RowSpecs, specs);
    QFETCH(QString, warning);
    QFETCH(QStringList, asked);
    QStringList lookedUp;
    setExtensionOwnerLookup([&](const QString &ext) {
        lookedUp << ext;
        // An extension not in the map, such as ".mydoc", gives an empty string, which means no
        // owner.
        const QMap<QString, QString> owners = {{".txt", "txtfile"}, {".log", " logfile "}, {".blank", "  "}};
        return owners.value(ext);
    });
    fillRows(specs);
    const QString shown = occupiedWarning();
    QCOMPARE(lookedUp, asked);
    // Emptied so that the window's own lookups are counted apart; they must be the same extensions
    // in the same order.
    lookedUp.clear();
    QString fromWindow = QStringLiteral("<not called>");
    const bool called = QMetaObject::invokeMethod(window, "occupiedAssocWarning", Q_RETURN_ARG(QString, fromWindow));
    setExtensionOwnerLookup(nullptr);

    QCOMPARE(shown, warning);
    QVERIFY(called);
    QCOMPARE(fromWindow, warning);
    QCOMPARE(lookedUp, asked);
}

// Opening a scheme replaces the rows: the old ones are out of the list at once, before their
// widgets go, and rows added then count from 1 again.
void AssocTest::clearedRowsLeaveAtOnce()
{
    fillRows({{QStringLiteral(".a"), QStringLiteral("@doc.ico")}, {QStringLiteral(".b"), QString()}});
    const QList<QWidget *> old = rows();
    assocRows()->clearRows();
    // Clearing leaves no row at all, unlike the remove button, which puts a blank one in place of
    // the last.
    QCOMPARE(assocRows()->rowCount(), 0);
    QVERIFY(rows().isEmpty());
    QString error = QStringLiteral("untouched");
    QVERIFY(collect(&error).isEmpty());
    QCOMPARE(error, QStringLiteral("untouched"));

    QVERIFY(QMetaObject::invokeMethod(window, "addFileAssocRow", Q_ARG(QString, QStringLiteral(".c")),
                                      Q_ARG(QString, QString())));
    QCOMPARE(rows().size(), 1);
    QVERIFY(!old.contains(rows().first()));
    QVERIFY(collect(&error).isEmpty());
    // Were the two old rows still counted, this message would name row 3.
    QCOMPARE(error, QStringLiteral("关联第 1 行：请选择对应的 .ico 图标。"));

    QPointer<QWidget> first(old.first()), second(old.last());
    QTRY_VERIFY(first.isNull() && second.isNull());
}

// Makes the main function with a QApplication. The test class is declared in this source file, so
// its moc output is included right after.
QTEST_MAIN(AssocTest)
#include "test_assoc.moc"
