#pragma once

#include <QList>
#include <QPoint>
#include <QScrollArea>
#include <QStringList>

class QHBoxLayout;
class QThreadPool;

// The horizontal strip of progress-page slides in the form. Its order is the slide order.
// A thumbnail can be clicked (the large viewer), removed (its ×) and dragged to a new place;
// while a drag or the dropped tile's settling runs, the order cannot change in any other way.
// A tile appears at once; its picture is decoded on worker threads and shown when it is ready.
class SlideStrip : public QScrollArea {
    Q_OBJECT

public:
    explicit SlideStrip(QWidget *parent = nullptr);
    ~SlideStrip() override;

    // Appends a tile per new path (empty texts and case-insensitive duplicates are skipped, at
    // most 15 slides); returns how many paths were refused for the limit. A busy strip refuses
    // them all.
    int addSlidePaths(const QStringList &paths);
    // The slide paths in order; during a drag the order from before it.
    QStringList slidePaths() const;
    void clearSlides();
    // Removes one tile (its × button); nothing happens while the strip is busy.
    void removeTile(QWidget *tile);

    // A drag is in progress or a dropped tile is still settling: the order must not change.
    bool isBusy() const;

    // How many of the slides still wait for their thumbnail's decode (an unreadable picture's
    // tile stops waiting when the decode gives up, its label left empty).
    int pendingThumbnails() const;

    // The drag, driven by the dragged tile: its start (grabOffset is where the tile was
    // pressed), every mouse move (a screen position) and the button's release.
    void beginDrag(QWidget *tile, const QPoint &grabOffset);
    void dragMoveTo(const QPoint &screenPos);
    void releaseDrag();
    // Commits the new order once the dropped tile has settled.
    void finishDrag();
    void animateTileTo(QWidget *tile, const QPoint &target, int durationMs);

private:
    // The tiles in slide order (during a drag, the order from before it).
    QList<QWidget *> slideTiles() const;
    void placeInRow(const QList<QWidget *> &tiles);
    void stopAnimations(QWidget *tile);

    QWidget *body = nullptr;
    QHBoxLayout *rowLayout = nullptr;
    // Decodes the thumbnails; a child of the strip, waited for by its destructor, so no decode
    // outlives the strip it reports to.
    QThreadPool *thumbnailPool = nullptr;

    // The tiles in layout order when the drag began; empty when no drag is in progress.
    QList<QWidget *> dragOrder;
    QWidget *dragTile = nullptr;
    QPoint grabOffset;
    int dragSlot = -1;
    bool settling = false;
};
