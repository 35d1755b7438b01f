#include "ui/slidestrip.h"

#include <QHBoxLayout>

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
}

SlideStrip::~SlideStrip() = default;

QStringList SlideStrip::slidePaths() const
{
    // Tiles arrive with the slide gallery; until then the strip holds no slides.
    return {};
}
