// The frameless window chrome: the window draws its own 72-pixel title bar, and the host layer
// (platform/windowchrome.h) gives it resizing, dragging, snapping and maximising.
#include "ui/kstool.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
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

void ksTool::setupTitleBar()
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_StyledBackground, true);

    // The form keeps living; it only moves below the title bar.
    QWidget *form = takeCentralWidget();

    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("Root"));
    root->setAttribute(Qt::WA_StyledBackground, true);
    auto *rootLayout = new QVBoxLayout(root);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    titleBar = new QWidget(root);
    titleBar->setObjectName(QStringLiteral("TitleBar"));
    titleBar->setAttribute(Qt::WA_StyledBackground, true);
    titleBar->setFixedHeight(72);
    auto *barLayout = new QHBoxLayout(titleBar);
    barLayout->setContentsMargins(22, 10, 10, 8);
    barLayout->setSpacing(8);

    auto *icon = new QLabel(titleBar);
    icon->setObjectName(QStringLiteral("WinIcon"));
    icon->setFixedSize(36, 36);
    icon->setPixmap(QPixmap(QStringLiteral(":/icons/app.png"))
                        .scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    auto *title = new QLabel(QStringLiteral("Velora安装包制作助手"), titleBar);
    title->setObjectName(QStringLiteral("WinTitle"));
    auto *subtitle = new QLabel(QStringLiteral("当前 %1 · Win-%2 · 选择绿色工具目录，一键生成安装包")
                                    .arg(versionText(), QLatin1String(archTag)),
                                titleBar);
    subtitle->setObjectName(QStringLiteral("WinSub"));

    auto *buttonRow = new QWidget(titleBar);
    buttonRow->setObjectName(QStringLiteral("WinBtnRow"));
    auto *rowLayout = new QHBoxLayout(buttonRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    rowLayout->setAlignment(Qt::AlignVCenter);

    auto *checkButton = titleButton(QStringLiteral("WinCheckBtn"), QStringLiteral("检查更新"), titleBar);
    checkButton->setToolTip(QStringLiteral("检查官网是否有新版本"));
    checkButton->setFixedHeight(28);
    auto *minButton = titleButton(QStringLiteral("WinMinBtn"), QStringLiteral("—"), titleBar);
    maxButton = titleButton(QStringLiteral("WinMaxBtn"), QStringLiteral("□"), titleBar);
    auto *closeButton = titleButton(QStringLiteral("WinCloseBtn"), QStringLiteral("×"), titleBar);

    connect(checkButton, &QPushButton::clicked, this, [this] { checkForUpdates(true); });
    connect(minButton, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(maxButton, &QPushButton::clicked, this, &ksTool::toggleMaximized);
    // close(), not quitting: the close handling saves the last scheme as for any close.
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    auto *textColumn = new QVBoxLayout;
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    textColumn->addWidget(title);
    textColumn->addWidget(subtitle);

    barLayout->addWidget(icon, 0, Qt::AlignVCenter);
    barLayout->addLayout(textColumn, 1);
    barLayout->addWidget(buttonRow, 0, Qt::AlignVCenter);
    for (QPushButton *button : {checkButton, minButton, maxButton, closeButton})
        rowLayout->addWidget(button, 0, Qt::AlignVCenter);

    rootLayout->addWidget(titleBar, 0);
    rootLayout->addWidget(form, 1);
    setCentralWidget(root);

    windowChrome.isCaption = [this](int x, int y) { return isCaptionPoint(x, y); };
    windowChrome.toggleMaximized = [this] { toggleMaximized(); };
}

void ksTool::toggleMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

// Caption area is the title bar wherever a press would not reach one of its buttons: the icon,
// the texts, the spacing between the buttons and the margins.
bool ksTool::isCaptionPoint(int screenX, int screenY) const
{
    if (!titleBar)
        return false;
    const QPoint local = titleBar->mapFromGlobal(QPoint(screenX, screenY));
    if (!titleBar->rect().contains(local))
        return false;
    return !qobject_cast<QPushButton *>(titleBar->childAt(local));
}

const WindowChromeHooks &ksTool::chromeHooks() const
{
    return windowChrome;
}

void ksTool::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Showing again after minimising or hiding must not stack the native work twice.
    if (nativeFrameApplied)
        return;
    nativeFrameApplied = true;
    applyNativeFrame(this, windowChrome);
}

bool ksTool::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    if (handleNativeChromeEvent(this, eventType, message, result, windowChrome))
        return true;
    return QMainWindow::nativeEvent(eventType, message, result);
}

void ksTool::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange && maxButton)
        maxButton->setText(isMaximized() ? QStringLiteral("❐") : QStringLiteral("□"));
    QMainWindow::changeEvent(event);
}
