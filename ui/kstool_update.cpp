// The update check and the download: the window's side of the self-update.
#include "ui/kstool.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

void ksTool::setUpdateSettings(const UpdateSettings &settings)
{
    updateSettings = settings;
}

void ksTool::setUpdateProgress(const QString &text, int percent)
{
    if (updateLabel)
        updateLabel->setText(text);
    if (!updateProgressBar)
        return;
    if (percent < 0) {
        updateProgressBar->setRange(0, 0);
        return;
    }
    updateProgressBar->setRange(0, 100);
    updateProgressBar->setValue(qBound(0, percent, 100));
}

void ksTool::closeUpdateDialog()
{
    if (!updateDialog)
        return;
    updateDialog->deleteLater();
    updateDialog = nullptr;
    updateLabel = nullptr;
    updateProgressBar = nullptr;
    updateCancelButton = nullptr;
}

void ksTool::endUpdateAttempt()
{
    updateBusy = false;
    closeUpdateDialog();
}

// SKELETON: the check and the download follow.
void ksTool::checkForUpdates(bool) {}
void ksTool::onUpdateCheckFinished() {}
void ksTool::startInAppUpdate(const QString &, const QString &, const QString &, const ArchiveExpectation &) {}
void ksTool::onUpdateDownloadProgress(qint64, qint64) {}
void ksTool::onUpdateDownloadFinished() {}
void ksTool::cancelUpdateDownload() {}
