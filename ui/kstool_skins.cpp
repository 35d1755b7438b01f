// The skin and layout choosers and the painted preview they drive.
#include "ui/kstool.h"
#include "ui_kstool.h"

#include <QComboBox>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QLineEdit>

#include "ui/skincatalog.h"
#include "ui/skinpreview.h"

namespace {
constexpr int colorRole = Qt::UserRole + 1;
}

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

    // Connected only now, so the initial selection does not count as a change.
    connect(skinCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &ksTool::onSkinChanged);
    connect(layoutCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, &ksTool::onSkinChanged);
    refreshSkinPreview();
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

    QPixmap picture;
    const QString imagePath = ui->editUiImage->text().trimmed();
    if (!imagePath.isEmpty() && QFileInfo::exists(imagePath)) {
        QImageReader reader(imagePath);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull())
            picture = QPixmap::fromImage(image);
    }
    skinPreview->setHomePixmap(picture);
    skinPreview->update();
}
