// The chrome on hosts without Windows' non-client messages: the same hit test decides what a left
// press does, and the window system moves or resizes the window itself (_NET_WM_MOVERESIZE on X11,
// the compositor on Wayland), so snapping and screen edges behave as for any other window.
#include "platform/windowchrome.h"

#include <QCursor>
#include <QEvent>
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

    bool onPress(QMouseEvent *event)
    {
        if (event->button() != Qt::LeftButton)
            return false;
        QWindow *handle = window->windowHandle();
        const chrome::HitArea area = hitAt(event->globalPos());
        if (area == chrome::HitCaption)
            return handle->startSystemMove();
        if (area != chrome::HitClient)
            return handle->startSystemResize(edgesOf(area));
        return false;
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
        window->windowHandle()->setCursor(QCursor(resizeCursor(area)));
        showingResizeCursor = true;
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
    bool showingResizeCursor = false;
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
