#pragma once

#include <QJsonObject>
#include <QFile>
#include <QMainWindow>
#include <QProcess>

#include <memory>

#include "pipeline/fileassoc.h"
#include "platform/windowchrome.h"
#include "update/archivecheck.h"
#include "update/updatesettings.h"

class QCloseEvent;
class QShowEvent;
class QPushButton;
class QComboBox;
class QDialog;
class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QVBoxLayout;
class AssocRows;
class BuildRun;
struct BuildLateInputs;
struct BuildRequest;
class HomePictureCache;
class SkinPreview;
struct AssocRowText;
struct FormValues;
class SlideStrip;
class TitleBar;
class UpdateProgressDialog;
class UpdateDownload;
struct UpdateDownloadOutcome;

namespace Ui {
class ksTool;
}

// The one main window: the packaging form, its choosers and previews, and the objects a build
// and an update work with. Slots read the form, call the logic in pipeline/ and update/, and put
// the results back into widgets.
class ksTool : public QMainWindow {
    Q_OBJECT

public:
    explicit ksTool(QWidget *parent = nullptr);
    ~ksTool() override;

    // Makes the chooser item whose id is exactly id current (which refreshes the preview); false,
    // with the selection unchanged, when no item has that id (kstool_skins.cpp).
    bool selectSkinById(const QString &id);
    bool selectLayoutById(const QString &id);

    // What the window tells its chrome: where its caption area is, and how it maximises
    // (kstool_chrome.cpp).
    const WindowChromeHooks &chromeHooks() const;

    // Where this window asks for updates; the build's own settings unless replaced (tests point
    // the window at a local server). Takes effect from the next check.
    void setUpdateSettings(const UpdateSettings &settings);
    // Whether a check or an update runs (from its download's start to its failure or hand-over):
    // a requested check meanwhile only says to wait.
    bool isUpdateBusy() const { return updateBusy; }

    // The form as it stands, every field read once (kstool_form.cpp).
    FormValues readForm() const;

public slots:
    // Downloads the update at url, checks it and hands over to the updater, with the progress
    // dialog; what accepting an offer does (kstool_update.cpp). expected is what the version reply
    // says the archive must be; a direct call expects nothing beyond what the build itself
    // demands.
    void startInAppUpdate(const QString &url, const QString &fileName, const QString &remoteTag,
                          const ArchiveExpectation &expected = ArchiveExpectation());
    // Maximises a normal window and restores a maximised one (kstool_chrome.cpp).
    void toggleMaximized();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The frameless window chrome (kstool_chrome.cpp).
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private slots:
    // The form (kstool_form.cpp).
    void onBrowseSource();
    void onBrowseOutput();
    void onBrowseIcon();
    void onBrowseLicense();
    void onBrowseUiImage();
    void onBrowseIscc();
    void onAppNameChanged(const QString &name);

    // The association rows, handed to their widget (kstool_assoc.cpp).
    void addFileAssocRow(const QString &ext = QString(), const QString &icon = QString());
    FileAssocList collectFileAssocs(QString *error) const;
    QString occupiedAssocWarning() const;

    // Packaging schemes and last-scheme.json (kstool_schemes.cpp).
    QJsonObject currentScheme() const;
    void applyScheme(const QJsonObject &obj);
    QString lastSchemePath() const;
    void saveLastScheme();
    void restoreLastScheme();
    void onSaveScheme();
    void onOpenScheme();
    // The slide strip's button (kstool_slides.cpp).
    void onAddSlides();

    void onSkinChanged(int index);
    void refreshSkinPreview();

    // The live installer preview (kstool_preview.cpp).
    void onPreviewInstaller();

    // The build (kstool_build.cpp): the checks and questions before it, then a BuildRun does the
    // work and the window shows what it reports.
    void onBuild();
    void onOpenOutput();

    // The update check (kstool_update.cpp).
    void checkForUpdates(bool manual = false);
    void onUpdateCheckFinished();
    void cancelUpdateDownload();

private:
    // The window's own title bar in place of the system's (kstool_chrome.cpp).
    void setupTitleBar();

    void buildForm();
    void buildHomePictureRow();
    void buildSlideRow();
    void buildSkinRow();
    void fillSkinChoosers();
    void buildAssocRow();
    void buildScrollingForm();
    void showCompilerDiscovery();

    void applyFolderDefaults(const QString &folder);
    void scanExecutables(const QString &folder);
    // The association rows' texts as typed, numbered from 1 with blank rows counted.
    QList<AssocRowText> assocRowTexts() const;

    // The build (kstool_build.cpp).
    // What the build reads from the form later: the compiler at every start, the choosers and
    // the slides when stage 2 begins.
    BuildLateInputs buildLateInputs() const;
    void onBuildFailed(const QString &message);
    void onBuildSucceeded(const QString &installerPath);
    // The one end of every build: the button back, the progress as the run left it, the run gone.
    void endBuildRun();
    // Whether a close may go on: true when no build runs or the user agrees to stop it.
    bool mayCloseDuringBuild();
    void abandonBuild();

    // The update (kstool_update.cpp). What the download reports at its end: a verified archive
    // goes on to the hand-over.
    void onUpdateDownloadFinished(const UpdateDownloadOutcome &outcome);
    void closeUpdateDialog();
    // Ends an update attempt that failed: the dialog goes, checks may run again.
    void endUpdateAttempt();
    // After a checked download: the hand-over to the updater (update/handoff.h), then the quit
    // (kstool_handoff.cpp).
    void installDownloadedUpdate(const QString &archivePath, const QString &tag);

    Ui::ksTool *ui = nullptr;
    // The chrome: null until setupTitleBar has run; the native frame work runs once, at the
    // first show.
    TitleBar *titleBar = nullptr;
    bool nativeFrameApplied = false;
    // Until the title bar exists there is no caption: the hit test leaves every point alone.
    WindowChromeHooks windowChrome;

    // The running build, a child of the window; null when none runs.
    BuildRun *buildRun = nullptr;
    QProgressBar *progressBar = nullptr;

    SlideStrip *slideStrip = nullptr;
    QComboBox *skinCombo = nullptr;
    QComboBox *layoutCombo = nullptr;
    SkinPreview *skinPreview = nullptr;
    HomePictureCache *homePictureCache = nullptr;
    AssocRows *assocRows = nullptr;
    QNetworkAccessManager *networkManager = nullptr;

    // The self-update (kstool_update.cpp, kstool_handoff.cpp).
    UpdateSettings updateSettings;
    // From a check's request to its reply, and from the start of an update to its failure or
    // hand-over: no second check starts meanwhile.
    bool updateBusy = false;
    // The running download (null before it starts and once it has finished).
    UpdateDownload *updateDownload = nullptr;
    UpdateProgressDialog *updateDialog = nullptr;
};
