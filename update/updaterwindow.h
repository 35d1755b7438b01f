#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The small window the updater shows while it works: a heading, a status line, a progress bar
// and a detail line (the file being copied). Without close, minimise or maximise buttons, since
// closing it could not stop the update anyway; for the same reason Escape, Alt+F4 and reject()
// leave it open (a window that vanished would leave the user guessing while files are replaced).
class UpdaterWindow : public QDialog {
    Q_OBJECT

public:
    UpdaterWindow();

    void setStatus(const QString &text);
    void setDetail(const QString &text);
    // The busy indicator until the files are known.
    void setBusy();
    void setPercent(int percent);

    QLabel *statusLabel() const { return status; }
    QLabel *detailLabel() const { return detail; }
    QProgressBar *progressBar() const { return progress; }

public slots:
    // Ignored: see above. QDialog answers Escape and the close event through here.
    void reject() override;

private:
    QLabel *status;
    QProgressBar *progress;
    QLabel *detail;
};
