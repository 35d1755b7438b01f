#include "ui/updateprogressdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

UpdateProgressDialog::UpdateProgressDialog(const QString &title, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(420);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    label = new QLabel(QStringLiteral("正在连接服务器…"), this);
    label->setWordWrap(true);
    bar = new QProgressBar(this);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(true);
    bar->setFormat(QStringLiteral("%p%"));
    cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setCursor(Qt::PointingHandCursor);
    // Not the dialog's default button: an Enter that accepted the offer and repeats into this
    // dialog must not cancel the download it just started. Escape still cancels.
    cancelButton->setAutoDefault(false);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(cancelButton);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addLayout(buttonRow);
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        if (cancellable)
            emit cancelRequested();
    });
}

void UpdateProgressDialog::setProgress(const QString &text, int percent)
{
    label->setText(text);
    if (percent < 0) {
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, 100);
    bar->setValue(qBound(0, percent, 100));
}

void UpdateProgressDialog::setCancelEnabled(bool enabled)
{
    // The flag first: the moment the button goes grey, Escape and closing must already be ignored.
    cancellable = enabled;
    cancelButton->setEnabled(enabled);
}

// Escape and the close event both end up here; a close event the dialog survives is ignored by
// QDialog itself, so the window stays open.
void UpdateProgressDialog::reject()
{
    if (!cancellable)
        return;
    QDialog::reject();
    emit cancelRequested();
}
