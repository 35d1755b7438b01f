/*
 * Lets the user pair file extensions with icons in a column of rows and hands the pairs on as
 * associations. The widgets in rowsLayout are the only store of this data, so counting, numbering
 * and reading go by what the layout holds at that moment. Typing or browsing leads to
 * refreshAssocRow, which judges one row by itself, while collectFileAssocs reads the whole list
 * and occupiedAssocWarning builds on its result. Fields are found by object name, so the names
 * given in addFileAssocRow must match those looked up elsewhere.
 */
#include "ui/assocrows.h"

#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "ui/assocrules.h"
#include "ui/dialogs.h"
#include "ui/buildcheck.h"

namespace {

// Checked in onAddFileAssoc alone. The hint and the limit message spell out 20 in their own text,
// so change all three together.
constexpr int maxAssocRows = 20;

const QString badFieldStyle =
    QStringLiteral("QLineEdit { border: 1px solid #ef4444; border-radius: 8px; background: rgba(255,255,255,0.75); }");

// Gives null when the row has no line edit of that name; callers check for this before use.
QLineEdit *rowField(QWidget *row, const char *name)
{
    return row->findChild<QLineEdit *>(QLatin1String(name));
}

QPushButton *rowButton(QWidget *row, const QString &text, const char *name, int width)
{
    auto *button = new QPushButton(text, row);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(width, 36);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

AssocRows::AssocRows(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *hint = new QLabel(QStringLiteral("可添加多条。填写后缀（如 .mydoc）并指定对应 .ico；不需要则不添加。"
                                           "安装后该后缀文件将显示此图标，并用主程序打开。最多 20 条。"),
                            this);
    hint->setObjectName(QStringLiteral("SlideHint"));
    hint->setWordWrap(true);

    // Created without a parent; column takes it over in addLayout below. Both must happen before
    // addFileAssocRow, which appends to this layout.
    rowsLayout = new QVBoxLayout;
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(6);

    auto *addAssoc = new QPushButton(QStringLiteral("添加关联…"), this);
    addAssoc->setObjectName(QStringLiteral("btnAddAssoc"));
    addAssoc->setFixedSize(100, 36);
    addAssoc->setCursor(Qt::PointingHandCursor);
    connect(addAssoc, &QPushButton::clicked, this, &AssocRows::onAddFileAssoc);

    column->addWidget(hint);
    column->addLayout(rowsLayout);
    column->addWidget(addAssoc, 0, Qt::AlignLeft);
    addFileAssocRow();
}

void AssocRows::addFileAssocRow(const QString &ext, const QString &icon)
{
    // Needs no parent here: adding it to rowsLayout, already nested in this widget's layout, makes
    // it a child of this widget.
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("AssocRow"));
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);

    auto *extEdit = new QLineEdit(row);
    extEdit->setObjectName(QStringLiteral("AssocExt"));
    extEdit->setFixedHeight(36);
    extEdit->setFixedWidth(96);
    extEdit->setPlaceholderText(QStringLiteral(".后缀"));
    if (!ext.isEmpty())
        extEdit->setText(ext);

    auto *preview = new QLabel(row);
    preview->setObjectName(QStringLiteral("AssocIconPreview"));
    preview->setFixedSize(36, 36);
    preview->setAlignment(Qt::AlignCenter);

    auto *iconEdit = new QLineEdit(row);
    iconEdit->setObjectName(QStringLiteral("AssocIcon"));
    iconEdit->setFixedHeight(36);
    // Blocks typing only; setText still works and still emits textChanged, so a browsed path is
    // marked like any other edit.
    iconEdit->setReadOnly(true);
    iconEdit->setPlaceholderText(QStringLiteral("对应的 .ico 图标路径"));
    if (!icon.isEmpty())
        iconEdit->setText(icon);

    QPushButton *browse = rowButton(row, QStringLiteral("浏览…"), "btnBrowseAssoc", 72);
    QPushButton *remove = rowButton(row, QStringLiteral("删除"), "btnRemoveAssoc", 64);

    box->addWidget(extEdit, 0);
    box->addWidget(preview, 0);
    box->addWidget(iconEdit, 1);
    box->addWidget(browse, 0);
    box->addWidget(remove, 0);
    rowsLayout->addWidget(row);

    // The lambdas may keep the bare row pointer because the senders are its children: when the row
    // is deleted, its connections go too.
    connect(browse, &QPushButton::clicked, this, [this, row] { browseAssocIcon(row); });
    connect(extEdit, &QLineEdit::textChanged, this, [this, row] { refreshAssocRow(row); });
    connect(iconEdit, &QLineEdit::textChanged, this, [this, row] { refreshAssocRow(row); });
    connect(remove, &QPushButton::clicked, this, [this, row] { removeAssocRow(row); });
    // The initial texts were set before the signals were connected, so the first marking and
    // preview need this call.
    refreshAssocRow(row);
}

// As with removing one row: out of the list at once, the widgets deleted later.
void AssocRows::clearRows()
{
    // takeAt hands over the layout item but leaves the widget alive and visible, hence the hiding
    // and the separate deletion of both. It returns null once the layout is empty, which ends the
    // loop.
    while (QLayoutItem *item = rowsLayout->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
}

int AssocRows::rowCount() const
{
    return rowsLayout->count();
}

void AssocRows::browseAssocIcon(QWidget *row)
{
    QLineEdit *iconEdit = rowField(row, "AssocIcon");
    if (!iconEdit)
        return;
    const QString chosen = chooseOpenFile(window(), QStringLiteral("选择关联文件图标"), iconEdit->text(),
                                          QStringLiteral("图标 (*.ico);;所有文件 (*.*)"));
    if (chosen.isEmpty())
        return;
    iconEdit->setText(QDir::toNativeSeparators(chosen));
    // Choosing the same path again emits no textChanged, so this call redraws the preview even
    // then, for instance after the icon file was replaced on disk.
    refreshAssocRow(row);
}

// The row leaves the list at once (counts and the build see it gone); the widget itself goes
// when the event loop comes back, after the click that removed it has been handled.
void AssocRows::removeAssocRow(QWidget *row)
{
    rowsLayout->removeWidget(row);
    row->hide();
    row->deleteLater();
    // The count has already dropped through removeWidget, so removing the last row puts a blank
    // one in its place.
    if (rowsLayout->count() == 0)
        addFileAssocRow();
}

void AssocRows::onAddFileAssoc()
{
    // Not a test for equality, since addFileAssocRow called directly can take the list past the
    // limit.
    if (rowsLayout->count() >= maxAssocRows) {
        showInformation(window(), QStringLiteral("提示"), QStringLiteral("最多添加 20 条文件关联。"));
        return;
    }
    addFileAssocRow();
}

void AssocRows::refreshAssocRow(QWidget *row)
{
    if (!row)
        return;
    QLineEdit *extEdit = rowField(row, "AssocExt");
    QLineEdit *iconEdit = rowField(row, "AssocIcon");
    if (!extEdit || !iconEdit)
        return;

    const AssocRowMarks marks = assocRowMarks(extEdit->text(), iconEdit->text());
    // An empty style sheet drops the red border and lets the inherited style show again.
    extEdit->setStyleSheet(marks.extBad ? badFieldStyle : QString());
    iconEdit->setStyleSheet(marks.iconBad ? badFieldStyle : QString());

    auto *preview = row->findChild<QLabel *>(QStringLiteral("AssocIconPreview"));
    if (!preview)
        return;
    // Cleared first so that the old icon doesn't linger when the new path is bad or yields no
    // pixmap.
    preview->clear();
    if (marks.iconShown) {
        const QPixmap pixmap = QIcon(iconEdit->text().trimmed()).pixmap(28, 28, QIcon::Normal, QIcon::Off);
        if (!pixmap.isNull())
            preview->setPixmap(pixmap);
    }
}

QList<AssocRowText> AssocRows::assocRowTexts() const
{
    QList<AssocRowText> rows;
    for (int i = 0; i < rowsLayout->count(); ++i) {
        QWidget *row = rowsLayout->itemAt(i)->widget();
        if (!row)
            continue;
        QLineEdit *extEdit = rowField(row, "AssocExt");
        QLineEdit *iconEdit = rowField(row, "AssocIcon");
        // The number is the row's current position: with three rows, removing the second turns the
        // former third into number 2.
        if (extEdit && iconEdit)
            rows << AssocRowText{i + 1, extEdit->text(), iconEdit->text()};
    }
    return rows;
}

FileAssocList AssocRows::collectFileAssocs(QString *error) const
{
    return collectAssocRows(assocRowTexts(), error);
}

QString AssocRows::occupiedAssocWarning() const
{
    // The error text is what tells bad rows from an empty list, as both give no associations.
    QString error;
    const FileAssocList assocs = collectFileAssocs(&error);
    if (!error.isEmpty())
        return QString();
    return occupiedExtensionsWarning(assocs);
}
