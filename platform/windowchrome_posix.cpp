// The chrome on hosts without Windows' non-client messages: the same hit test decides what a left
// press does, and the window system moves or resizes the window itself (_NET_WM_MOVERESIZE on X11,
// the compositor on Wayland), so snapping and screen edges behave as for any other window.
#include "platform/windowchrome.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

Qt::Edges edgesOf(chrome::HitArea area)
{
    switch (area) {
    case chrome::HitLeft:
        return Qt::LeftEdge;
    case chrome::HitRight:
        return Qt::RightEdge;
    case chrome::HitTop:
        return Qt::TopEdge;
    case chrome::HitBottom:
        return Qt::BottomEdge;
    case chrome::HitTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case chrome::HitTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case chrome::HitBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case chrome::HitBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

Qt::CursorShape resizeCursor(chrome::HitArea area)
{
    switch (area) {
    case chrome::HitLeft:
    case chrome::HitRight:
        return Qt::SizeHorCursor;
    case chrome::HitTop:
    case chrome::HitBottom:
        return Qt::SizeVerCursor;
    case chrome::HitTopLeft:
    case chrome::HitBottomRight:
        return Qt::SizeFDiagCursor;
    default:
        return Qt::SizeBDiagCursor;
    }
}

// Watches the top-level QWindow, which sees every mouse event before the widget under the
// cursor does: presses on the border or the caption become system requests and never reach a
// widget; everything else passes.
class SystemMoveResizeFilter : public QObject {
public:
    SystemMoveResizeFilter(QWidget *window, const WindowChromeHooks &hooks)
        : QObject(window), window(window), hooks(hooks)
    {
        setObjectName(QStringLiteral("SystemMoveResizeFilter"));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            return onPress(static_cast<QMouseEvent *>(event));
        case QEvent::MouseButtonDblClick:
            return onDoubleClick(static_cast<QMouseEvent *>(event));
        case QEvent::MouseMove:
            onHover(static_cast<QMouseEvent *>(event));
            break;
        case QEvent::Leave:
            restoreCursor(nullptr);
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    chrome::HitArea hitAt(const QPoint &global) const
    {
        // Frameless: the widget's geometry is the whole window.
        const QRect frame = window->frameGeometry();
        const chrome::ScreenRect rect{frame.left(), frame.top(), frame.left() + frame.width(),
                                      frame.top() + frame.height()};
        return chrome::hitTest(rect, global.x(), global.y(), window->isMaximized(), hooks.isCaption);
    }

    // A press on the border or the caption hands the pointer to the window manager, which
    // then follows it from the press position, exactly as a native frame would. Only the second
    // press of a double click on the caption is kept back: it maximises or restores instead, and a
    // move requested at the same time would compete with that.
    bool onPress(QMouseEvent *event)
    {
        if (event->button() != Qt::LeftButton)
            return false;
        const chrome::HitArea area = hitAt(event->globalPos());
        if (area == chrome::HitClient)
            return false;
        QWindow *handle = window->windowHandle();
        if (area != chrome::HitCaption)
            return handle->startSystemResize(edgesOf(area));
        if (completesDoubleClick(event)) {
            captionPressed = false;
            return false;
        }
        captionPressed = true;
        lastCaptionPress = event->globalPos();
        lastCaptionPressTime = event->timestamp();
        return handle->startSystemMove();
    }

    bool completesDoubleClick(const QMouseEvent *event) const
    {
        const QStyleHints *hints = QGuiApplication::styleHints();
        return captionPressed &&
               event->timestamp() - lastCaptionPressTime < static_cast<ulong>(hints->mouseDoubleClickInterval()) &&
               (event->globalPos() - lastCaptionPress).manhattanLength() <= hints->mouseDoubleClickDistance();
    }

    bool onDoubleClick(QMouseEvent *event)
    {
        if (event->button() != Qt::LeftButton || hitAt(event->globalPos()) != chrome::HitCaption)
            return false;
        if (hooks.toggleMaximized)
            hooks.toggleMaximized();
        return true;
    }

    // The border shows the resize cursor of its edge; back inside, the cursor of the widget
    // under the mouse returns.
    void onHover(QMouseEvent *event)
    {
        if (event->buttons() != Qt::NoButton)
            return;
        const chrome::HitArea area = hitAt(event->globalPos());
        if (area == chrome::HitClient || area == chrome::HitCaption) {
            restoreCursor(window->childAt(window->mapFromGlobal(event->globalPos())));
            return;
        }
        resizeShape = resizeCursor(area);
        showingResizeCursor = true;
        // The widget the pointer enters sets its own cursor after this filter has run, so the
        // border's cursor goes on once that is done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (showingResizeCursor)
                    window->windowHandle()->setCursor(QCursor(resizeShape));
            },
            Qt::QueuedConnection);
    }

    void restoreCursor(QWidget *under)
    {
        if (!showingResizeCursor)
            return;
        showingResizeCursor = false;
        window->windowHandle()->setCursor(under ? under->cursor() : window->cursor());
    }

    QWidget *window;
    WindowChromeHooks hooks;
    // The last press on the caption that started a move (none after a double click).
    bool captionPressed = false;
    QPoint lastCaptionPress;
    ulong lastCaptionPressTime = 0;
    bool showingResizeCursor = false;
    Qt::CursorShape resizeShape = Qt::ArrowCursor;
};

} // namespace

void applyNativeFrame(QWidget *window, const WindowChromeHooks &hooks)
{
    QWindow *handle = window->windowHandle();
    if (handle)
        handle->installEventFilter(new SystemMoveResizeFilter(window, hooks));
}

bool handleNativeChromeEvent(QWidget *, const QByteArray &, void *, long *, const WindowChromeHooks &)
{
    return false;
}
