#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The update's progress dialog: a line saying what runs, a bar and a 取消 button. While the
// download runs, the button, Escape and closing the dialog ask to cancel it (cancelRequested()).
// Once the archive is complete, the checking, unpacking and hand-over that follow cannot be
// stopped half-way, so from then on (setCancelEnabled(false)) the button is grey and Escape, the
// close button, Alt+F4 and reject() do nothing.
class UpdateProgressDialog : public QDialog {
    Q_OBJECT

public:
    // title: the dialog's title ("正在更新到 <tag>"). The dialog starts at "正在连接服务器…", 0 %.
    explicit UpdateProgressDialog(const QString &title, QWidget *parent = nullptr);

    // The line and the bar; a percentage below 0 makes the bar busy (no known end).
    void setProgress(const QString &text, int percent);
    void setCancelEnabled(bool enabled);
    bool isCancelEnabled() const { return cancellable; }

public slots:
    void reject() override;

signals:
    // The user asked to cancel while cancelling was possible (once per button click, Escape or
    // close).
    void cancelRequested();

private:
    QLabel *label = nullptr;
    QProgressBar *bar = nullptr;
    QPushButton *cancelButton = nullptr;
    bool cancellable = true;
};
