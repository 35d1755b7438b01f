#pragma once

#include <QDialog>

// The update's progress dialog. While the download runs, Escape and closing the dialog cancel it
// (the dialog rejects, and the window aborts the transfer). Once the archive is complete, the
// checking, unpacking and hand-over that follow cannot be stopped half-way, so from then on the
// dialog stays: Escape, its close button, Alt+F4 and reject() do nothing.
class UpdateProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit UpdateProgressDialog(QWidget *parent = nullptr);

    void setCancellable(bool cancellable);
    bool isCancellable() const { return cancellable; }

public slots:
    void reject() override;

private:
    bool cancellable = true;
};
