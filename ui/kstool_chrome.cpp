// The frameless window chrome: the window puts its own title bar (ui/titlebar.h) above the form,
// and the host layer (platform/windowchrome.h) gives it resizing, dragging, snapping and
// maximising.
#include "ui/kstool.h"

#include <QEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ui/titlebar.h"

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

    titleBar = new TitleBar(root);
    connect(titleBar, &TitleBar::updateCheckRequested, this, [this] { checkForUpdates(true); });
    connect(titleBar, &TitleBar::minimizeRequested, this, &QWidget::showMinimized);
    connect(titleBar, &TitleBar::maximizeToggleRequested, this, &ksTool::toggleMaximized);
    // close(), not quitting: the close handling saves the last scheme as for any close.
    connect(titleBar, &TitleBar::closeRequested, this, &QWidget::close);

    rootLayout->addWidget(titleBar, 0);
    rootLayout->addWidget(form, 1);
    setCentralWidget(root);

    windowChrome.isCaption = [this](int x, int y) { return titleBar->isCaptionPoint(x, y); };
    windowChrome.toggleMaximized = [this] { toggleMaximized(); };
}

void ksTool::toggleMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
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
    if (event->type() == QEvent::WindowStateChange && titleBar)
        titleBar->setMaximized(isMaximized());
    QMainWindow::changeEvent(event);
}
