#pragma once

#include <QMainWindow>

class QComboBox;
class QNetworkAccessManager;
class QProcess;
class QProgressBar;
class QVBoxLayout;
class SkinPreview;
class SlideStrip;

namespace Ui {
class ksTool;
}

// The one main window: the packaging form, its choosers and previews, and the objects a build
// and an update work with. Slots read the form, call the logic in build/ and update/, and put
// the results back into widgets.
class ksTool : public QMainWindow {
    Q_OBJECT

public:
    explicit ksTool(QWidget *parent = nullptr);
    ~ksTool() override;

private slots:
    void onSkinChanged(int index);
    void refreshSkinPreview();

private:
    void buildForm();
    void buildHomePictureRow();
    void buildSlideRow();
    void buildSkinRow();
    void fillSkinChoosers();
    void buildAssocRow();
    void buildScrollingForm();

    Ui::ksTool *ui = nullptr;
    QProcess *buildProcess = nullptr;
    QProgressBar *progressBar = nullptr;
    QString uiImagePath;
    SlideStrip *slideStrip = nullptr;
    QComboBox *skinCombo = nullptr;
    QComboBox *layoutCombo = nullptr;
    SkinPreview *skinPreview = nullptr;
    QVBoxLayout *assocRowsLayout = nullptr;
    QNetworkAccessManager *networkManager = nullptr;
};
