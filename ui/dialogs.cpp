/*
 * Funnels the window's message boxes and file choosers through replaceable responders. The public
 * helpers pack their arguments into a request, and show, choose or chooseOpenFiles either passes
 * it to the installed responder or opens the real Qt dialog. The three responders are independent,
 * so a caller that replaces one still gets real dialogs from the other two.
 */
#include "ui/dialogs.h"

#include <QFileDialog>
#include <QPushButton>

namespace {

// Returned by reference so that setDialogResponder can assign through it. The static is created on
// first use, which keeps it independent of the start-up order of other globals.
DialogResponder &responder()
{
    static DialogResponder installed;
    return installed;
}

QMessageBox::StandardButton show(QWidget *parent, const DialogRequest &request)
{
    // The responder's answer goes back unchanged and is not compared with the buttons the request
    // offers.
    if (responder())
        return responder()(request);
    // Box texts carry paths, compiler output and the update server's words: always plain text, so
    // a name that looks like markup is shown as typed instead of being rendered.
    const QMessageBox::Icon icon = request.kind == DialogRequest::Warning    ? QMessageBox::Warning
                                   : request.kind == DialogRequest::Critical ? QMessageBox::Critical
                                   : request.kind == DialogRequest::Question ? QMessageBox::Question
                                                                             : QMessageBox::Information;
    switch (request.kind) {
    case DialogRequest::Information:
    case DialogRequest::Warning:
    case DialogRequest::Critical:
    case DialogRequest::Question: {
        QMessageBox box(icon, request.title, request.text, request.buttons, parent);
        box.setTextFormat(Qt::PlainText);
        // With NoButton the choice of default is left to Qt.
        if (request.defaultButton != QMessageBox::NoButton)
            box.setDefaultButton(request.defaultButton);
        // A result of -1 means the box ended without one of its buttons. The caller then gets
        // Cancel even if the request did not offer it, so a question's caller must be ready for
        // that value.
        if (box.exec() == -1)
            return QMessageBox::Cancel;
        return box.standardButton(box.clickedButton());
    }
    case DialogRequest::Choice: {
        QMessageBox box(icon, request.title, request.text, QMessageBox::NoButton, parent);
        box.setTextFormat(Qt::PlainText);
        // value() gives an empty label instead of failing when the request lacks a choice.
        QPushButton *accept = box.addButton(request.choices.value(0), QMessageBox::AcceptRole);
        QPushButton *reject = box.addButton(request.choices.value(1), QMessageBox::RejectRole);
        box.setDefaultButton(accept);
        box.setEscapeButton(reject);
        box.exec();
        // These buttons are custom ones with no standard value of their own, so the clicked
        // pointer is compared and translated to Yes or No.
        return box.clickedButton() == accept ? QMessageBox::Yes : QMessageBox::No;
    }
    }
    return QMessageBox::NoButton;
}

FileChooserResponder &fileChooserResponder()
{
    static FileChooserResponder installed;
    return installed;
}

QString choose(QWidget *parent, const FileChooserRequest &request)
{
    if (fileChooserResponder())
        return fileChooserResponder()(request);
    // The folder dialog takes no filter, which is why chooseExistingDirectory leaves that field
    // empty.
    if (request.kind == FileChooserRequest::ExistingDirectory)
        return QFileDialog::getExistingDirectory(parent, request.title, request.start, QFileDialog::ShowDirsOnly);
    if (request.kind == FileChooserRequest::SaveFile)
        return QFileDialog::getSaveFileName(parent, request.title, request.start, request.filter);
    return QFileDialog::getOpenFileName(parent, request.title, request.start, request.filter);
}

} // namespace

void setDialogResponder(DialogResponder newResponder)
{
    // An empty function brings the real boxes back, because show tests the responder before
    // calling it.
    responder() = std::move(newResponder);
}

void showInformation(QWidget *parent, const QString &title, const QString &text)
{
    // The braces fill DialogRequest by position, so reordering its fields would break these calls.
    // The answer is dropped because OK is the one button offered.
    show(parent, {DialogRequest::Information, title, text, QMessageBox::Ok, QMessageBox::NoButton});
}

void showWarning(QWidget *parent, const QString &title, const QString &text)
{
    show(parent, {DialogRequest::Warning, title, text, QMessageBox::Ok, QMessageBox::NoButton});
}

void showCritical(QWidget *parent, const QString &title, const QString &text)
{
    show(parent, {DialogRequest::Critical, title, text, QMessageBox::Ok, QMessageBox::NoButton});
}

bool askChoice(QWidget *parent, const QString &title, const QString &text, const QString &acceptText,
               const QString &rejectText)
{
    // Both button fields stay NoButton because the Choice branch builds its buttons from choices,
    // where the accepting text must come first.
    DialogRequest request{DialogRequest::Choice, title, text, QMessageBox::NoButton, QMessageBox::NoButton};
    request.choices = QStringList{acceptText, rejectText};
    return show(parent, request) == QMessageBox::Yes;
}

QMessageBox::StandardButton askQuestion(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    return show(parent, {DialogRequest::Question, title, text, buttons, defaultButton});
}

void setFileChooserResponder(FileChooserResponder newResponder)
{
    fileChooserResponder() = std::move(newResponder);
}

QString chooseExistingDirectory(QWidget *parent, const QString &title, const QString &start)
{
    return choose(parent, {FileChooserRequest::ExistingDirectory, title, start, QString()});
}

QString chooseOpenFile(QWidget *parent, const QString &title, const QString &start, const QString &filter)
{
    return choose(parent, {FileChooserRequest::OpenFile, title, start, filter});
}

QString chooseSaveFile(QWidget *parent, const QString &title, const QString &start, const QString &filter)
{
    return choose(parent, {FileChooserRequest::SaveFile, title, start, filter});
}

namespace {

// Kept apart from the single-file responder because the answer is a list. A test that covers both
// kinds of chooser has to install both.
FilesChooserResponder &filesChooserResponder()
{
    static FilesChooserResponder installed;
    return installed;
}

} // namespace

void setFilesChooserResponder(FilesChooserResponder newResponder)
{
    filesChooserResponder() = std::move(newResponder);
}

QStringList chooseOpenFiles(QWidget *parent, const QString &title, const QString &start, const QString &filter)
{
    const FileChooserRequest request{FileChooserRequest::OpenFile, title, start, filter};
    if (filesChooserResponder())
        return filesChooserResponder()(request);
    return QFileDialog::getOpenFileNames(parent, title, start, filter);
}
