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

    QStringList slidePaths() const;

private:
    QWidget *body = nullptr;
    QHBoxLayout *rowLayout = nullptr;
};
