#pragma once

#include <QScrollArea>
#include <QStringList>

class QHBoxLayout;

// The horizontal strip of progress-page slides in the form. Its order is the slide order.
class SlideStrip : public QScrollArea {
    Q_OBJECT

public:
    explicit SlideStrip(QWidget *parent = nullptr);
    ~SlideStrip() override;

    // Appends a tile per new path (empty texts and case-insensitive duplicates are skipped, at
    // most 15 slides); returns how many paths were refused for the limit.
    int addSlidePaths(const QStringList &paths);
    QStringList slidePaths() const;
    void clearSlides();
    // Removes one tile (its × button); nothing happens while the strip is busy.
    void removeTile(QWidget *tile);

    // A drag is in progress or a dropped tile is still settling: the order must not change.
    bool isBusy() const;

private:
    QWidget *body = nullptr;
    QHBoxLayout *rowLayout = nullptr;
};
