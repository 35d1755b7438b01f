/*
 * Lays out the bar once in the constructor and keeps only the maximise button for later, since its
 * glyph is the one thing that changes. Clicks leave as signals connected straight to the buttons.
 * The window is expected to feed state back through setMaximized() and to ask isCaptionPoint()
 * where a press counts as caption, which relies on every clickable child being a QPushButton.
 */
#include "ui/titlebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "buildconstants.h"

namespace {

QPushButton *titleButton(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    // Like a system title bar's buttons they take no keyboard focus: the form keeps it at start,
    // and Space or Enter never checks for updates or closes the window by surprise.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TitleBar::TitleBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TitleBar"));
    // A QWidget subclass does not paint a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(72);
    auto *barLayout = new QHBoxLayout(this);
    barLayout->setContentsMargins(22, 10, 10, 8);
    barLayout->setSpacing(8);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("WinIcon"));
    icon->setFixedSize(36, 36);
    icon->setPixmap(QPixmap(QStringLiteral(":/icons/app.png"))
                        .scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    auto *title = new QLabel(QStringLiteral("Velora安装包制作助手"), this);
    title->setObjectName(QStringLiteral("WinTitle"));
    // Both values go into one arg() call, so a percent sign inside the version text is not taken
    // for a placeholder.
    auto *subtitle = new QLabel(QStringLiteral("当前 %1 · Win-%2 · 选择绿色工具目录，一键生成安装包")
                                    .arg(versionText(), QLatin1String(archTag)),
                                this);
    subtitle->setObjectName(QStringLiteral("WinSub"));

    auto *buttonRow = new QWidget(this);
    buttonRow->setObjectName(QStringLiteral("WinBtnRow"));
    auto *rowLayout = new QHBoxLayout(buttonRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    rowLayout->setAlignment(Qt::AlignVCenter);

    auto *checkButton = titleButton(QStringLiteral("WinCheckBtn"), QStringLiteral("检查更新"), this);
    checkButton->setToolTip(QStringLiteral("检查官网是否有新版本"));
    checkButton->setFixedHeight(28);
    auto *minButton = titleButton(QStringLiteral("WinMinBtn"), QStringLiteral("—"), this);
    maxButton = titleButton(QStringLiteral("WinMaxBtn"), QStringLiteral("□"), this);
    auto *closeButton = titleButton(QStringLiteral("WinCloseBtn"), QStringLiteral("×"), this);

    connect(checkButton, &QPushButton::clicked, this, &TitleBar::updateCheckRequested);
    connect(minButton, &QPushButton::clicked, this, &TitleBar::minimizeRequested);
    connect(maxButton, &QPushButton::clicked, this, &TitleBar::maximizeToggleRequested);
    connect(closeButton, &QPushButton::clicked, this, &TitleBar::closeRequested);

    auto *textColumn = new QVBoxLayout;
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    textColumn->addWidget(title);
    textColumn->addWidget(subtitle);

    barLayout->addWidget(icon, 0, Qt::AlignVCenter);
    // The stretch of 1 gives the texts all spare width, which keeps the button row at the right
    // edge.
    barLayout->addLayout(textColumn, 1);
    barLayout->addWidget(buttonRow, 0, Qt::AlignVCenter);
    // Adding a button to this layout makes buttonRow its parent in place of the bar; the list
    // order is the order from left to right.
    for (QPushButton *button : {checkButton, minButton, maxButton, closeButton})
        rowLayout->addWidget(button, 0, Qt::AlignVCenter);
}

bool TitleBar::isCaptionPoint(int screenX, int screenY) const
{
    const QPoint local = mapFromGlobal(QPoint(screenX, screenY));
    if (!rect().contains(local))
        return false;
    // childAt() returns the innermost child, or null on bare bar. At (5, 5), inside the margins,
    // it is null, and in a 6-pixel gap between buttons it is buttonRow; neither casts to a button,
    // so both are caption. A disabled button would still not be.
    return !qobject_cast<QPushButton *>(childAt(local));
}

// Changes the glyph only, not the window's state, so it has to be called whenever that state
// changes, by whatever route.
void TitleBar::setMaximized(bool maximized)
{
    maxButton->setText(maximized ? QStringLiteral("❐") : QStringLiteral("□"));
}
