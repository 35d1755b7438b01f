// The skin and layout choosers and the painted preview they drive.
#include "ui/kstool.h"
#include "ui_kstool.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>

#include "ui/homepicture.h"
#include "ui/skincatalog.h"
#include "ui/skinpreview.h"
#include "ui/skinpreviewgeometry.h"

namespace {

constexpr int colorRole = Qt::UserRole + 1;

// Ids are compared exactly: a scheme's "Snow" is not the catalog's "snow".
bool selectItemById(QComboBox *combo, const QString &id)
{
    if (!combo)
        return false;
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i);
        if (data.isValid() && data.toString() == id) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

} // namespace

void ksTool::fillSkinChoosers()
{
    const SkinChoices choices = skinChoicesFromCatalog(loadSkinCatalog());
    for (int i = 0; i < choices.items.size(); ++i) {
        const SkinChoice &skin = choices.items.at(i);
        skinCombo->addItem(skin.name, skin.id);
        skinCombo->setItemData(i, skin.colors, colorRole);
    }
    skinCombo->setCurrentIndex(choices.current);
    layoutCombo->setCurrentIndex(0);
    homePictureCache = new HomePictureCache(this);

    // Connected only now, so the initial selection does not count as a change.
    connect(skinCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &ksTool::onSkinChanged);
    connect(layoutCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &ksTool::onSkinChanged);
    refreshSkinPreview();
}

bool ksTool::selectSkinById(const QString &id)
{
    return selectItemById(skinCombo, id);
}

bool ksTool::selectLayoutById(const QString &id)
{
    return selectItemById(layoutCombo, id);
}

void ksTool::onSkinChanged(int)
{
    refreshSkinPreview();
}

void ksTool::refreshSkinPreview()
{
    if (!skinPreview || !skinCombo)
        return;

    const QVariant colorData = skinCombo->currentData(colorRole);
    const QJsonObject colors = colorData.userType() == QMetaType::QJsonObject
                                   ? colorData.toJsonObject()
                                   : QJsonObject::fromVariantMap(colorData.toMap());
    if (!colors.isEmpty())
        skinPreview->setColors(colors);

    skinPreview->setLayoutId(layoutCombo ? layoutCombo->currentData().toString() : QStringLiteral("classic"));
    skinPreview->setAppName(ui->editAppName->text());

    // Decoded at the size the banner of this layout shows it, and only when the file or that size
    // changed: this runs on every key typed into the application name.
    const QSize banner = previewGeometry(skinPreview->rect(), skinPreview->layoutId()).banner.size();
    const QPixmap picture = homePictureCache ? homePictureCache->picture(ui->editUiImage->text(), banner) : QPixmap();
    skinPreview->setHomePixmap(picture);
    skinPreview->update();
}
