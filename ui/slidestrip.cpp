#include "ui/slidestrip.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

constexpr int maxSlides = 15;

// One thumbnail of the strip. The picture is decoded at thumbnail size: slides are often
// camera-sized photographs, and the strip only ever shows them 88 × 64.
class SlideTile : public QFrame {
public:
    SlideTile(const QString &path, SlideStrip *strip, QWidget *body) : QFrame(body), path(path), strip(strip)
    {
        setObjectName(QStringLiteral("SlideTile"));
        setFixedSize(96, 84);
        setCursor(Qt::OpenHandCursor);
        setToolTip(QStringLiteral("点击查看大图，拖动调整顺序"));

        auto *thumbnail = new QLabel(this);
        thumbnail->setGeometry(4, 10, 88, 70);
        thumbnail->setAlignment(Qt::AlignCenter);
        thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize fullSize = reader.size();
        if (fullSize.isValid())
            reader.setScaledSize(fullSize.scaled(88, 64, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        const QImage image = reader.read();
        if (!image.isNull())
            thumbnail->setPixmap(QPixmap::fromImage(
                image.scaled(88, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));

        auto *close = new QPushButton(QStringLiteral("×"), this);
        close->setObjectName(QStringLiteral("SlideClose"));
        close->setCursor(Qt::PointingHandCursor);
        close->setGeometry(74, 0, 20, 20);
        close->raise();
        QObject::connect(close, &QPushButton::clicked, strip, [strip, this] { strip->removeTile(this); });
    }

    const QString path;
    SlideStrip *const strip;
};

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
}

SlideStrip::~SlideStrip() = default;

bool SlideStrip::isBusy() const
{
    return false;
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
        rowLayout->insertWidget(rowLayout->count() - 1, new SlideTile(path, this, body), 0, Qt::AlignTop);
        current.append(path);
    }
    return refused;
}

QStringList SlideStrip::slidePaths() const
{
    QStringList paths;
    for (int i = 0; i < rowLayout->count(); ++i) {
        if (auto *tile = dynamic_cast<SlideTile *>(rowLayout->itemAt(i)->widget()))
            paths.append(tile->path);
    }
    return paths;
}

void SlideStrip::removeTile(QWidget *tile)
{
    if (isBusy())
        return;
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
            rowLayout->removeWidget(tile);
            tile->hide();
            tile->deleteLater();
        }
    }
}
