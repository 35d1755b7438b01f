#include "ui/skinpreview.h"

#include <QColor>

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
    setFixedSize(420, 340);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

SkinPreview::~SkinPreview() = default;

void SkinPreview::setAppName(const QString &text)
{
    const QString trimmed = text.trimmed();
    name = trimmed.isEmpty() ? defaultAppName : trimmed;
    update();
}

void SkinPreview::setColors(const QJsonObject &values)
{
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
    home = pixmap;
    update();
}

QColor SkinPreview::colorFor(const QString &key) const
{
    return QColor(colors.value(key, QStringLiteral("#888888")));
}
