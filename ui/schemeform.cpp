/*
 * Turns a packaging scheme into form values without touching a widget. A form starts from
 * freshFormValues, and formWithScheme lays a scheme over whatever values the form holds, keeping
 * the earlier choice where the scheme has nothing usable. Picture paths and slides pass through
 * the helpers at the top on the way in. The catalog is read anew by each function that needs it,
 * so the only thing kept between calls is the fixed layout list.
 */
#include "ui/schemeform.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "pipeline/discovery.h"
#include "ui/folderscan.h"
#include "ui/skincatalog.h"

namespace {

// Pictures and icons are decoded as soon as they are in the form; a path naming a pipe or a
// device would block that, so such a path is not taken from a scheme.
QString drawablePath(const QString &path)
{
    return namesSpecialFile(path) ? QString() : path;
}

// The slides as the strip takes them: native separators, no empty or repeated path (letter case
// ignored), at most as many as it holds.
QStringList stripSlides(const QStringList &paths)
{
    QStringList slides;
    for (const QString &given : paths) {
        // Converting before comparing matters on Windows, where "C:/a.png" and "c:\A.png" then
        // count as one slide. A path that drawablePath rejects is empty here and takes no place in
        // the strip.
        const QString path = QDir::toNativeSeparators(drawablePath(given));
        if (path.isEmpty() || slides.contains(path, Qt::CaseInsensitive))
            continue;
        if (slides.size() >= maxSchemeSlides)
            break;
        slides << path;
    }
    return slides;
}

} // namespace

const QVector<LayoutChoice> &installLayoutChoices()
{
    // Built on the first call and handed out by reference afterwards. It must not become empty,
    // because freshFormValues takes its first entry.
    static const QVector<LayoutChoice> choices = {
        {QStringLiteral("经典上下"), QStringLiteral("classic")},
        {QStringLiteral("左图右表单"), QStringLiteral("split")},
        {QStringLiteral("全幅封面"), QStringLiteral("hero")},
        {QStringLiteral("居中卡片"), QStringLiteral("card")},
    };
    return choices;
}

QStringList offeredSkinIds()
{
    QStringList ids;
    for (const SkinChoice &skin : skinChoicesFromCatalog(loadSkinCatalog()).items)
        ids << skin.id;
    return ids;
}

FormValues freshFormValues()
{
    FormValues form;
    form.version = QStringLiteral("1.0.0");
    form.publisher = QStringLiteral("MyCompany");
    form.iscc = findIscc();
    form.outputDir = QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    const SkinChoices skins = skinChoicesFromCatalog(loadSkinCatalog());
    form.skin = skins.items.value(skins.current).id;
    form.layout = installLayoutChoices().first().id;
    form.assocs = {AssocRowText{1, QString(), QString()}};
    return form;
}

FormValues formWithScheme(const FormValues &before, const PackagingScheme &scheme, const QStringList &skinIds)
{
    FormValues form = before;
    form.sourceDir = scheme.sourceDir;

    const QString folder = scheme.sourceDir.trimmed();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        const QStringList entries = listMainExecutables(folder);
        // An empty listing gives an empty string whatever the index, so an existing folder without
        // programs clears the earlier choice, while a folder that does not exist keeps it.
        form.mainExe = entries.value(defaultMainExecutable(entries, before.appName));
    }
    if (!scheme.mainExe.isEmpty())
        form.mainExe = scheme.mainExe;

    form.appName = scheme.appName;
    form.version = scheme.version;
    form.publisher = scheme.publisher;
    form.defaultDir = scheme.defaultDir;
    form.icon = scheme.icon;
    form.license = scheme.license;
    form.uiImage = drawablePath(scheme.uiImage);
    form.outputDir = scheme.outputDir;
    form.outputName = scheme.outputName;
    if (!scheme.iscc.isEmpty())
        form.iscc = scheme.iscc;

    // A form that has no skin set stays without one, even if the scheme names an offered skin; the
    // layout below follows the same rule.
    if (before.skin && skinIds.contains(scheme.skin))
        form.skin = scheme.skin;
    if (before.layout) {
        for (const LayoutChoice &layout : installLayoutChoices())
            if (layout.id == scheme.layout)
                form.layout = scheme.layout;
    }

    form.slides = stripSlides(scheme.slides);
    form.assocs.clear();
    // The number comes from the row count before the append, so three associations get 1, 2 and 3.
    // A rejected icon path leaves its row in place with the icon empty.
    for (const SchemeAssoc &assoc : scheme.assocs)
        form.assocs << AssocRowText{int(form.assocs.size()) + 1, assoc.ext, drawablePath(assoc.icon)};
    if (form.assocs.isEmpty())
        form.assocs << AssocRowText{1, QString(), QString()};
    return form;
}

QString schemeLoadNote(const PackagingScheme &scheme)
{
    if (scheme.assocsLeftOut <= 0)
        return QString();
    return QStringLiteral("方案中的文件关联超过 %1 条，其余 %2 条未载入。").arg(maxSchemeAssocs).arg(scheme.assocsLeftOut);
}
