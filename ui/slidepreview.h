#pragma once

#include <QDialog>
#include <QSize>
#include <QStringList>

class QKeyEvent;
class QLabel;
class QMovie;
class QPushButton;

// The picture area of the viewer for a screen whose available area is given: about two
// thirds of it, within 480 × 280 … 980 × 640.
QSize slideCanvasSize(const QSize &available);

// The size a picture is shown at on a canvas: fitted into it keeping its proportions, small
// pictures enlarged too; a picture that would come out narrower than 360 is enlarged towards
// that width instead, at most three times, and never beyond the canvas.
QSize fitSlideSize(const QSize &picture, const QSize &canvas);

// The large viewer a click on a slide opens: one picture at a time of the whole ordered list,
// stepped through with the buttons or the arrow keys. GIFs play; the rest are decoded at the
// size they are shown at. It changes nothing.
class SlidePreview : public QDialog {
public:
    SlidePreview(const QStringList &paths, int startIndex, QWidget *parent = nullptr);
    ~SlidePreview() override;

    void showSlide(int index);
    int currentIndex() const { return current; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showStill(const QString &path);
    void playAnimation(const QString &path);

    const QStringList paths;
    int current = 0;
    QSize canvasSize{920, 620};
    QLabel *canvas = nullptr;
    QLabel *caption = nullptr;
    QPushButton *previousButton = nullptr;
    QPushButton *nextButton = nullptr;
    QMovie *movie = nullptr;
};
