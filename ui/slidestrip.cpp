#include "ui/slidestrip.h"

#include <QDir>
#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRunnable>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

#include "ui/slidegeometry.h"
#include "ui/slidepreview.h"
#include "ui/slidethumbnail.h"

namespace {

constexpr int maxSlides = 15;
// A press becomes a drag only after this far (Manhattan) a move; anything shorter is a click.
constexpr int dragThreshold = 8;
constexpr int edgeScrollZone = 28;
constexpr int edgeScrollStep = 18;
constexpr int rearrangeMs = 180;
constexpr int settleMs = 160;

// One thumbnail of the strip. It is placed empty; the strip has its picture decoded elsewhere
// and hands it over with showThumbnail.
class SlideTile : public QFrame {
public:
    SlideTile(const QString &path, SlideStrip *strip, QWidget *body) : QFrame(body), path(path), strip(strip)
    {
        setObjectName(QStringLiteral("SlideTile"));
        setFixedSize(96, 84);
        setCursor(Qt::OpenHandCursor);
        setToolTip(QStringLiteral("点击查看大图，拖动调整顺序"));

        thumbnail = new QLabel(this);
        thumbnail->setGeometry(4, 10, 88, 70);
        thumbnail->setAlignment(Qt::AlignCenter);
        thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);

        auto *close = new QPushButton(QStringLiteral("×"), this);
        close->setObjectName(QStringLiteral("SlideClose"));
        close->setCursor(Qt::PointingHandCursor);
        // A click must not take the focus: the button goes with its tile, the focus would pass
        // on to the next field, and the form would scroll there.
        close->setFocusPolicy(Qt::NoFocus);
        close->setGeometry(74, 0, 20, 20);
        close->raise();
        QObject::connect(close, &QPushButton::clicked, strip, [strip, this] { strip->removeTile(this); });
    }

    ~SlideTile() override
    {
        abandoned->store(true);
        if (dragging)
            releaseMouse();
    }

    // The tile is out of the strip: a decode of its picture that has not begun is skipped.
    void abandonThumbnail() { abandoned->store(true); }

    void showThumbnail(const QImage &image)
    {
        thumbnailPending = false;
        if (!image.isNull())
            thumbnail->setPixmap(QPixmap::fromImage(image));
    }

    const QString path;
    SlideStrip *const strip;
    // Shared with the decode, which only reads it.
    const std::shared_ptr<std::atomic_bool> abandoned = std::make_shared<std::atomic_bool>(false);
    bool thumbnailPending = true;

protected:
    // A press while the strip is busy (a dropped tile still settling) is not recorded, and the
    // gesture it starts stays without effect even once the strip is idle again: its moves would
    // measure the threshold from an older press and grab the tile at that press's point, and its
    // release would open the viewer for a click the strip refused.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            pressed = !strip->isBusy();
            if (pressed) {
                pressScreenPos = event->globalPos();
                pressTilePos = event->pos();
                dragging = false;
            }
        }
        QFrame::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        if (strip->isBusy() && !dragging)
            return;
        if (!dragging) {
            if (!pressed)
                return;
            if ((event->globalPos() - pressScreenPos).manhattanLength() < dragThreshold)
                return;
            if (strip->isBusy())
                return;
            dragging = true;
            setCursor(Qt::ClosedHandCursor);
            grabMouse();
            strip->beginDrag(this, pressTilePos);
        }
        strip->dragMoveTo(event->globalPos());
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            QFrame::mouseReleaseEvent(event);
            return;
        }
        const bool wasDragging = dragging;
        const bool wasPressed = pressed;
        dragging = false;
        pressed = false;
        setCursor(Qt::OpenHandCursor);
        if (wasDragging) {
            releaseMouse();
            strip->releaseDrag();
            return;
        }
        if (strip->isBusy() || !wasPressed)
            return;
        QStringList paths = strip->slidePaths();
        int index = 0;
        for (int i = 0; i < paths.size(); ++i) {
            if (paths.at(i).compare(path, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
        if (paths.isEmpty())
            paths = QStringList{path};
        SlidePreview viewer(paths, index, strip->window());
        viewer.exec();
    }

private:
    QLabel *thumbnail = nullptr;
    QPoint pressScreenPos;
    QPoint pressTilePos;
    // A left press was recorded and its gesture is still going on.
    bool pressed = false;
    bool dragging = false;
};

// Decodes one tile's thumbnail on a worker thread. Slides are usually camera photographs, and a
// 6000 × 4000 JPEG still costs about 80 ms at 1/8 scale, because every coded coefficient must be
// read; fifteen of them one after another froze the window for over a second. Decoded side by
// side on the pool the strip fills in within about 0.4 s while the window stays responsive.
// The job reads only its own copies; the picture goes back to the GUI thread in a call queued on
// the strip (which waits for its pool before it goes), and the tile is looked up there through a
// guarded pointer, because it may have been removed in the meantime.
class ThumbnailJob : public QRunnable {
public:
    ThumbnailJob(SlideTile *tile, SlideStrip *strip)
        : path(tile->path), abandoned(tile->abandoned), tile(tile), strip(strip)
    {
    }

    void run() override
    {
        if (abandoned->load())
            return;
        QImage image = decodeSlideThumbnail(path);
        QMetaObject::invokeMethod(
            strip,
            [tile = tile, image = std::move(image)] {
                if (tile)
                    tile->showThumbnail(image);
            },
            Qt::QueuedConnection);
    }

private:
    const QString path;
    const std::shared_ptr<std::atomic_bool> abandoned;
    const QPointer<SlideTile> tile;
    SlideStrip *const strip;
};

void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

SlideStrip::SlideStrip(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("SlideStrip"));
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(108);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);

    body = new QWidget;
    body->setObjectName(QStringLiteral("SlideBody"));
    rowLayout = new QHBoxLayout(body);
    rowLayout->setContentsMargins(2, 4, 2, 4);
    rowLayout->setSpacing(8);
    rowLayout->addStretch(1);
    setWidget(body);

    thumbnailPool = new QThreadPool(this);
    thumbnailPool->setObjectName(QStringLiteral("SlideThumbnailPool"));
    // A picture the reader cannot decode scaled (PNG, BMP) is decoded in full first, 96 MB for a
    // 6000 × 4000 one; a 32-bit process keeps fewer of those in memory at once.
    if (sizeof(void *) < 8)
        thumbnailPool->setMaxThreadCount(qMin(QThread::idealThreadCount(), 4));
}

// The animations move tiles of the body; none may run on into a strip that is going away. Nor
// may a decode: those not begun are dropped, and the strip waits for the running ones (one
// picture each, usually well under a second); what they send back is discarded with the strip.
SlideStrip::~SlideStrip()
{
    thumbnailPool->clear();
    thumbnailPool->waitForDone();
    for (QPropertyAnimation *animation : findChildren<QPropertyAnimation *>())
        animation->stop();
    dragTile = nullptr;
    dragOrder.clear();
    settling = false;
}

bool SlideStrip::isBusy() const
{
    return dragTile || settling;
}

int SlideStrip::pendingThumbnails() const
{
    int pending = 0;
    for (QWidget *tile : slideTiles()) {
        if (static_cast<SlideTile *>(tile)->thumbnailPending)
            ++pending;
    }
    return pending;
}

int SlideStrip::addSlidePaths(const QStringList &paths)
{
    if (isBusy())
        return paths.size();
    QStringList current = slidePaths();
    int refused = 0;
    for (const QString &given : paths) {
        const QString path = QDir::toNativeSeparators(given);
        if (path.isEmpty() || current.contains(path, Qt::CaseInsensitive))
            continue;
        if (current.size() >= maxSlides) {
            ++refused;
            continue;
        }
        auto *tile = new SlideTile(path, this, body);
        rowLayout->insertWidget(rowLayout->count() - 1, tile, 0, Qt::AlignTop);
        thumbnailPool->start(new ThumbnailJob(tile, this));
        current.append(path);
    }
    return refused;
}

QStringList SlideStrip::slidePaths() const
{
    QStringList paths;
    for (QWidget *tile : slideTiles())
        paths.append(static_cast<SlideTile *>(tile)->path);
    return paths;
}

QList<QWidget *> SlideStrip::slideTiles() const
{
    if (!dragOrder.isEmpty())
        return dragOrder;
    QList<QWidget *> tiles;
    for (int i = 0; i < rowLayout->count(); ++i) {
        if (auto *tile = dynamic_cast<SlideTile *>(rowLayout->itemAt(i)->widget()))
            tiles.append(tile);
    }
    return tiles;
}

void SlideStrip::removeTile(QWidget *tile)
{
    if (isBusy())
        return;
    if (auto *slide = dynamic_cast<SlideTile *>(tile))
        slide->abandonThumbnail();
    rowLayout->removeWidget(tile);
    tile->hide();
    tile->deleteLater();
}

void SlideStrip::clearSlides()
{
    if (isBusy())
        return;
    for (int i = rowLayout->count() - 1; i >= 0; --i) {
        if (QWidget *tile = rowLayout->itemAt(i)->widget()) {
            if (auto *slide = dynamic_cast<SlideTile *>(tile))
                slide->abandonThumbnail();
            rowLayout->removeWidget(tile);
            tile->hide();
            tile->deleteLater();
        }
    }
}

// From here until finishDrag the row layout is empty and the tiles are placed by hand, so the
// others can slide aside while the dragged one follows the mouse.
void SlideStrip::beginDrag(QWidget *tile, const QPoint &offset)
{
    if (!tile || isBusy())
        return;
    dragOrder.clear();
    for (int i = 0; i < rowLayout->count(); ++i) {
        if (QWidget *widget = rowLayout->itemAt(i)->widget())
            dragOrder.append(widget);
    }
    if (!dragOrder.contains(tile)) {
        dragOrder.clear();
        return;
    }

    QList<QPoint> positions;
    for (QWidget *widget : dragOrder)
        positions.append(widget->pos());
    while (QLayoutItem *item = rowLayout->takeAt(0))
        delete item;
    for (int i = 0; i < dragOrder.size(); ++i)
        dragOrder.at(i)->move(positions.at(i));
    body->setMinimumSize(slideRowWidth(dragOrder.size()), 98);

    dragTile = tile;
    grabOffset = offset;
    dragSlot = dragOrder.indexOf(tile);

    tile->setProperty("dragging", true);
    repolish(tile);
    auto *shadow = new QGraphicsDropShadowEffect(tile);
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 5);
    shadow->setColor(QColor(79, 70, 229, 150));
    tile->setGraphicsEffect(shadow);
    tile->raise();
}

void SlideStrip::dragMoveTo(const QPoint &screenPos)
{
    if (!dragTile || settling)
        return;
    const int x = clampSlideDragX(body->mapFromGlobal(screenPos).x() - grabOffset.x(), body->width());
    dragTile->move(x, 0); // lifted 4 pixels above the row
    dragTile->raise();

    const int slot = slideDropSlot(dragTile->geometry().center().x(), dragOrder.size());
    if (slot != dragSlot) {
        dragSlot = slot;
        int k = 0;
        for (QWidget *tile : dragOrder) {
            if (tile == dragTile)
                continue;
            if (k == dragSlot)
                ++k;
            animateTileTo(tile, slideSlotPosition(k), rearrangeMs);
            ++k;
        }
    }

    // Only moves scroll: a mouse held still at the edge leaves the strip where it is.
    const int viewportX = viewport()->mapFromGlobal(screenPos).x();
    if (viewportX < edgeScrollZone)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - edgeScrollStep);
    else if (viewportX > viewport()->width() - edgeScrollZone)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + edgeScrollStep);
}

void SlideStrip::animateTileTo(QWidget *tile, const QPoint &target, int durationMs)
{
    if (!tile)
        return;
    stopAnimations(tile);
    if (tile->pos() == target)
        return;
    auto *animation = new QPropertyAnimation(tile, "pos", this);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(tile->pos());
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SlideStrip::stopAnimations(QWidget *tile)
{
    for (QPropertyAnimation *animation : findChildren<QPropertyAnimation *>()) {
        if (animation->targetObject() == tile && animation->propertyName() == "pos")
            animation->stop();
    }
}

void SlideStrip::releaseDrag()
{
    if (!dragTile || settling)
        return;
    settling = true;
    const int slot = qBound(0, dragSlot, qMax(0, dragOrder.size() - 1));
    const QPoint target = slideSlotPosition(slot);
    if (dragTile->pos() == target) {
        finishDrag();
        return;
    }
    stopAnimations(dragTile);
    auto *animation = new QPropertyAnimation(dragTile, "pos", this);
    animation->setDuration(settleMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(dragTile->pos());
    animation->setEndValue(target);
    connect(animation, &QPropertyAnimation::finished, this, [this] {
        if (settling)
            finishDrag();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SlideStrip::finishDrag()
{
    QWidget *dropped = dragTile;
    const int slot = dragSlot;
    settling = false;
    dragTile = nullptr;
    dragSlot = -1;

    for (QPropertyAnimation *animation : findChildren<QPropertyAnimation *>())
        animation->stop();

    if (dropped) {
        dropped->setGraphicsEffect(nullptr);
        dropped->setProperty("dragging", false);
        repolish(dropped);
    }

    QList<QWidget *> order = dragOrder;
    dragOrder.clear();
    if (dropped) {
        order.removeAll(dropped);
        order.insert(qMax(0, qMin(order.size(), slot)), dropped);
    }
    placeInRow(order);
    body->setMinimumSize(0, 0);
}

void SlideStrip::placeInRow(const QList<QWidget *> &tiles)
{
    while (QLayoutItem *item = rowLayout->takeAt(0))
        delete item;
    for (QWidget *tile : tiles)
        rowLayout->addWidget(tile, 0, Qt::AlignTop);
    rowLayout->addStretch(1);
}
