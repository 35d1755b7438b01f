/*
 * Paints a small picture of an installer page from four inputs: a name, a colour table, a layout
 * id and a home picture. Each setter stores its input and asks for a repaint, so they may be
 * called in any order and number. The paint handler works out the geometry afresh, looks every
 * skin colour up through colorFor and draws from back to front. The one costly result, the home
 * picture scaled and cropped to the banner, is kept between paints and dropped by setHomePixmap
 * when the picture changes.
 */
#include "ui/skinpreview.h"

#include <QColor>
#include <QPainter>

#include "ui/homepicture.h"
#include "ui/skinpreviewgeometry.h"

namespace {

// The built-in colours are those of the "snow" skin, so a preview that never receives catalog
// colours looks like the default installer.
QMap<QString, QString> builtInColors()
{
    return {
        {QStringLiteral("bg"), QStringLiteral("#ffffff")},
        {QStringLiteral("titleBar"), QStringLiteral("#ffffff")},
        {QStringLiteral("title"), QStringLiteral("#111827")},
        {QStringLiteral("sub"), QStringLiteral("#9ca3af")},
        {QStringLiteral("card"), QStringLiteral("#f3f4f6")},
        {QStringLiteral("banner"), QStringLiteral("#e5e7eb")},
        {QStringLiteral("pathBg"), QStringLiteral("#ffffff")},
        {QStringLiteral("pathBorder"), QStringLiteral("#e5e7eb")},
        {QStringLiteral("pathText"), QStringLiteral("#111827")},
        {QStringLiteral("browseBg"), QStringLiteral("#ffffff")},
        {QStringLiteral("browseBorder"), QStringLiteral("#e5e7eb")},
        {QStringLiteral("browseText"), QStringLiteral("#374151")},
        {QStringLiteral("primary"), QStringLiteral("#1677ff")},
        {QStringLiteral("primaryText"), QStringLiteral("#ffffff")},
        {QStringLiteral("cancelBg"), QStringLiteral("#f3f4f6")},
        {QStringLiteral("cancelText"), QStringLiteral("#4b5563")},
        {QStringLiteral("cancelBorder"), QStringLiteral("#e5e7eb")},
        {QStringLiteral("accent"), QStringLiteral("#1677ff")},
        {QStringLiteral("footer"), QStringLiteral("#ffffff")},
    };
}

const QString defaultAppName = QStringLiteral("应用名称");

} // namespace

SkinPreview::SkinPreview(QWidget *parent)
    : QWidget(parent), colors(builtInColors()), name(defaultAppName), layout(QStringLiteral("classic"))
{
    setObjectName(QStringLiteral("SkinPreview"));
    // The paint handler lays everything out inside this rectangle, so this size and the layout id
    // together decide where the elements go.
    setFixedSize(420, 340);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SkinPreview::~SkinPreview() = default;

void SkinPreview::setAppName(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Blank text brings the placeholder back, so clearing the name field does not leave an empty
    // title.
    name = trimmed.isEmpty() ? defaultAppName : trimmed;
    update();
}

void SkinPreview::setColors(const QJsonObject &values)
{
    // The values are laid over the table and do not replace it: a key that is not listed keeps the
    // colour it had, built in or from an earlier call. A value that is not text is stored as empty
    // text, which overrides the earlier colour and makes colorFor return its grey.
    for (auto it = values.begin(); it != values.end(); ++it)
        colors.insert(it.key(), it.value().isString() ? it.value().toString() : QString());
    update();
}

void SkinPreview::setLayoutId(const QString &id)
{
    // Stored as given: only an id that is exactly "card", "split" or "hero" changes the geometry.
    layout = id.trimmed().isEmpty() ? QStringLiteral("classic") : id;
    update();
}

void SkinPreview::setHomePixmap(const QPixmap &pixmap)
{
    // Copies of one QPixmap share a cache key, so setting the same picture again keeps the crop
    // already made. For another picture the crop must go, because the paint handler would find one
    // of the right size and keep showing the old picture.
    if (pixmap.cacheKey() != home.cacheKey()) {
        shownHome = QPixmap();
        shownHomeBanner = QSize();
    }
    home = pixmap;
    update();
}

QColor SkinPreview::colorFor(const QString &key) const
{
    // A colour text that does not parse (a skin file edited by hand, a value that was not text)
    // is painted like a missing key: an invalid colour would paint black.
    const QColor fallback(QStringLiteral("#888888"));
    // A missing key gets the grey's own text and parses to it; text that is present but unreadable
    // gives an invalid colour, which the next line replaces.
    const QColor color(colors.value(key, fallback.name()));
    return color.isValid() ? color : fallback;
}

namespace {

QFont previewFont(int points, bool bold)
{
    QFont font(QStringLiteral("Microsoft YaHei UI"), points);
    font.setWeight(bold ? 75 : QFont::Normal);
    return font;
}

} // namespace

void SkinPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Computed on every paint, which is why setLayoutId only has to store the id and call update.
    const PreviewGeometry g = previewGeometry(rect(), layout);
    const QFont titleFont = previewFont(13, true);
    const QFont smallFont = previewFont(9, false);
    const QFont installFont = previewFont(10, true);

    // The helpers share one painter, so each sets the pen it needs. This one leaves the painter
    // without a pen, and text drawn in that state would not appear.
    auto fillRounded = [&](const QRect &r, const QString &brushKey, int radius) {
        p.setPen(Qt::NoPen);
        p.setBrush(colorFor(brushKey));
        p.drawRoundedRect(r, radius, radius);
    };
    auto outlineRounded = [&](const QRect &r, const QString &brushKey, const QString &penKey, int radius) {
        p.setPen(QPen(colorFor(penKey), 1));
        p.setBrush(colorFor(brushKey));
        p.drawRoundedRect(r, radius, radius);
    };
    auto text = [&](const QRect &r, const QString &colorKey, const QString &s, Qt::Alignment align) {
        p.setPen(colorFor(colorKey));
        p.drawText(r, int(align), s);
    };
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;

    // The page's edge is not a skin colour: it is a dark line at alpha 40 of 255, about 16 %, so
    // it tints whatever lies beneath. The page comes first because everything after it is painted
    // on top.
    p.setPen(QPen(QColor(15, 23, 42, 40), 1));
    p.setBrush(colorFor(QStringLiteral("bg")));
    p.drawRoundedRect(g.page, 14, 14);

    fillRounded(g.titleBand, QStringLiteral("titleBar"), 14);
    // Band and fill share one colour so that they read as a single shape, and both come before the
    // title texts, which they could otherwise cover.
    p.fillRect(g.titleBandFill, colorFor(QStringLiteral("titleBar")));
    p.setFont(titleFont);
    text(g.appName, QStringLiteral("title"), name, left);
    // This font stays set for every text down to the cancel button; only the install button's text
    // changes it again.
    p.setFont(smallFont);
    text(g.subtitle, QStringLiteral("sub"), QStringLiteral("版本 1.0.0 · 一键安装"), left);
    text(g.closeGlyph, QStringLiteral("sub"), QStringLiteral("×"), Qt::AlignCenter);

    fillRounded(g.card, QStringLiteral("card"), 10);
    fillRounded(g.banner, QStringLiteral("banner"), 8);
    if (!home.isNull()) {
        // Centre-cropped to cover the banner; only the part that shows is scaled.
        if (shownHome.isNull() || shownHomeBanner != g.banner.size()) {
            // An 800 × 600 picture on a 200 × 100 banner is scaled by the larger ratio, 0.25, to
            // 200 × 150, and the part shown starts at (0, 25).
            const BannerCrop crop = coverCrop(home.size(), g.banner.size());
            shownHome = QPixmap::fromImage(
                scaledPart(home.toImage(), crop.scaledSize, QRect(crop.offset, g.banner.size())));
            // Stored together with the crop as the test of whether it still fits. A crop that came
            // out null is tried again at the next paint.
            shownHomeBanner = g.banner.size();
        }
        p.setClipRect(g.banner);
        p.drawPixmap(g.banner.topLeft(), shownHome);
        // The clip has to be lifted here, or nothing drawn below outside the banner would show.
        p.setClipping(false);
    } else {
        text(g.banner, QStringLiteral("sub"), QStringLiteral("首页预览图"), Qt::AlignCenter);
    }

    text(g.pathLabel, QStringLiteral("sub"), QStringLiteral("安装路径"), left);
    outlineRounded(g.pathBox, QStringLiteral("pathBg"), QStringLiteral("pathBorder"), 6);
    // The text is inset by 8 pixels on both sides to keep it off the border; the box itself is
    // drawn at full width.
    text(g.pathBox.adjusted(8, 0, -8, 0), QStringLiteral("pathText"), QStringLiteral("C:\\Program Files\\App"), left);
    outlineRounded(g.browseButton, QStringLiteral("browseBg"), QStringLiteral("browseBorder"), 6);
    text(g.browseButton, QStringLiteral("browseText"), QStringLiteral("浏览"), Qt::AlignCenter);
    text(g.link, QStringLiteral("accent"), QStringLiteral("更多操作 ▾"), left);

    fillRounded(g.footer, QStringLiteral("footer"), 14);
    p.fillRect(g.footerFill, colorFor(QStringLiteral("footer")));
    outlineRounded(g.cancelButton, QStringLiteral("cancelBg"), QStringLiteral("cancelBorder"), 14);
    text(g.cancelButton, QStringLiteral("cancelText"), QStringLiteral("取消"), Qt::AlignCenter);
    fillRounded(g.installButton, QStringLiteral("primary"), 16);
    p.setFont(installFont);
    text(g.installButton, QStringLiteral("primaryText"), QStringLiteral("立即安装"), Qt::AlignCenter);
}
