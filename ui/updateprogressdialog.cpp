#include "ui/updateprogressdialog.h"

UpdateProgressDialog::UpdateProgressDialog(QWidget *parent) : QDialog(parent) {}

void UpdateProgressDialog::setCancellable(bool value)
{
    cancellable = value;
}

// Escape and the close event both end up here; a close event the dialog survives is ignored by
// QDialog itself, so the window stays open.
void UpdateProgressDialog::reject()
{
    if (cancellable)
        QDialog::reject();
}
