/*
 * Shows one picture of a list at a time in a modal dialog of fixed size. The constructor settles
 * the canvas size, builds the widgets and calls showSlide, and the buttons and arrow keys go
 * through showSlide as well. That function clears away the previous picture, hands the path to
 * playAnimation or showStill by its suffix, and then updates the caption and buttons. Both ways of
 * showing a picture take their size from fitSlideSize when the file's dimensions can be read.
 */
#include "ui/slidepreview.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "pipeline/orientedimage.h"

namespace {

constexpr int narrowWidth = 360;
constexpr double maxEnlargement = 3.0;

int roundHalfUp(double value)
{
    return int(std::floor(value + 0.5));
}

QPushButton *navButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("PreviewNav"));
    button->setCursor(Qt::PointingHandCursor);
    // The arrow keys belong to the dialog: a focused push button would take them to move the
    // focus instead of the picture. The buttons are for the mouse; Escape closes.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

QSize slideCanvasSize(const QSize &available)
{
    // An available area of 1920 × 1040 gives 1305 × 603, and the width is then cut to 980.
    return QSize(std::clamp(int(available.width() * 0.68), 480, 980),
                 std::clamp(int(available.height() * 0.58), 280, 640));
}

QSize fitSlideSize(const QSize &picture, const QSize &canvas)
{
    // Without usable dimensions there are no proportions to keep, so the whole canvas is the
    // answer.
    if (!picture.isValid() || picture.isEmpty())
        return canvas;
    const QSize fitted = picture.scaled(canvas, Qt::KeepAspectRatio);
    if (fitted.width() >= narrowWidth || picture.width() <= 0)
        return fitted;
    // On a 920 × 620 canvas a 50 × 100 picture fits at 310 × 620, which is under 360 wide. The
    // factor is min(7.2, 3) = 3, so it is shown at 150 × 300, smaller than the plain fit. A 200 ×
    // 600 picture gets factor 1.8 and becomes 360 × 1080, which is too tall, so the last line
    // brings it back to 206 × 620.
    const double factor = std::min(double(narrowWidth) / picture.width(), maxEnlargement);
    const QSize enlarged(roundHalfUp(picture.width() * factor), roundHalfUp(picture.height() * factor));
    if (enlarged.width() <= canvas.width() && enlarged.height() <= canvas.height())
        return enlarged;
    return enlarged.scaled(canvas, Qt::KeepAspectRatio);
}

// The inner max keeps clamp's bounds in order for an empty list, whose last index would be −1.
// current is then 0, and showSlide returns before reading the list.
SlidePreview::SlidePreview(const QStringList &paths, int startIndex, QWidget *parent)
    : QDialog(parent), paths(paths), current(std::clamp(startIndex, 0, std::max(0, int(paths.size()) - 1)))
{
    setObjectName(QStringLiteral("SlidePreview"));
    setWindowTitle(QStringLiteral("查看大图"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    // Without a parent or its screen, canvasSize keeps the default from the class. It has to be
    // final before the canvas label is fixed to it and before the first picture is fitted.
    if (parent) {
        setWindowIcon(parent->windowIcon());
        if (QScreen *screen = parent->screen())
            canvasSize = slideCanvasSize(screen->availableGeometry().size());
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    caption = new QLabel(this);
    caption->setObjectName(QStringLiteral("PreviewCaption"));
    auto *close = new QPushButton(QStringLiteral("×"), this);
    close->setObjectName(QStringLiteral("PreviewClose"));
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(28, 28);
    close->setFocusPolicy(Qt::NoFocus);
    top->addWidget(caption, 1);
    top->addWidget(close);
    column->addLayout(top);

    canvas = new QLabel(this);
    canvas->setObjectName(QStringLiteral("PreviewCanvas"));
    canvas->setAlignment(Qt::AlignCenter);
    canvas->setFixedSize(canvasSize);
    canvas->setScaledContents(false);
    column->addWidget(canvas, 0, Qt::AlignHCenter);

    auto *bottom = new QHBoxLayout;
    previousButton = navButton(QStringLiteral("上一张"), this);
    nextButton = navButton(QStringLiteral("下一张"), this);
    bottom->addStretch();
    bottom->addWidget(previousButton);
    bottom->addWidget(nextButton);
    bottom->addStretch();
    column->addLayout(bottom);
    // Ties the dialog to its layout's size, so the user cannot resize it and the canvas size
    // worked out once stays right.
    column->setSizeConstraint(QLayout::SetFixedSize);

    previousButton->setVisible(paths.size() > 1);
    nextButton->setVisible(paths.size() > 1);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(previousButton, &QPushButton::clicked, this, [this] { showSlide(current - 1); });
    connect(nextButton, &QPushButton::clicked, this, [this] { showSlide(current + 1); });

    // Comes last because it writes to the caption, the canvas and both buttons.
    showSlide(current);
}

SlidePreview::~SlidePreview() = default;

void SlidePreview::keyPressEvent(QKeyEvent *event)
{
    // At either end showSlide clamps the index, so the key shows the same picture again and a GIF
    // starts over. Other keys go on to QDialog, which closes on Escape.
    if (event->key() == Qt::Key_Left)
        showSlide(current - 1);
    else if (event->key() == Qt::Key_Right)
        showSlide(current + 1);
    else
        QDialog::keyPressEvent(event);
}

void SlidePreview::showSlide(int index)
{
    if (paths.isEmpty())
        return;
    current = std::clamp(index, 0, int(paths.size()) - 1);
    const QString path = paths.at(current);

    if (movie) {
        movie->stop();
        // The label lets go of the movie before it is deleted. Resetting the pointer matters too:
        // after a still picture, the next call would otherwise stop a movie that no longer exists.
        canvas->setMovie(nullptr);
        movie->deleteLater();
        movie = nullptr;
    }
    canvas->clear();

    if (QFileInfo(path).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0)
        playAnimation(path);
    else
        showStill(path);

    // One multi-argument arg: a file name holding "%1" or "%2" is shown as it is, not filled in.
    caption->setText(QStringLiteral("%1    %2 / %3")
                         .arg(QFileInfo(path).fileName(), QString::number(current + 1), QString::number(paths.size())));
    previousButton->setEnabled(current > 0);
    // With three slides, index 2 gives 3 < 3, so the next button is disabled on the last one.
    nextButton->setEnabled(current + 1 < paths.size());
}

void SlidePreview::playAnimation(const QString &path)
{
    // This reader only supplies the size; QMovie opens the file itself. If the size is unknown, no
    // scaling is set and the animation plays at its own size.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = orientedSize(reader);

    movie = new QMovie(path, QByteArray(), this);
    movie->setCacheMode(QMovie::CacheAll);
    if (size.isValid() && !size.isEmpty())
        movie->setScaledSize(fitSlideSize(size, canvasSize));
    canvas->setMovie(movie);
    movie->start();
}

void SlidePreview::showStill(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = orientedSize(reader);
    const bool sizeKnown = size.isValid() && !size.isEmpty();
    // The size must be set before read, which then delivers the picture already scaled.
    if (sizeKnown)
        setOrientedScaledSize(reader, fitSlideSize(size, canvasSize));
    QImage image = reader.read();
    // With an unknown size the picture is decoded in full and scaled afterwards, simply to fit the
    // canvas, without the minimum width that fitSlideSize aims for.
    if (!image.isNull() && !sizeKnown)
        image = image.scaled(canvasSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (image.isNull())
        canvas->setText(QStringLiteral("无法预览这张图片"));
    else
        canvas->setPixmap(QPixmap::fromImage(image));
}
