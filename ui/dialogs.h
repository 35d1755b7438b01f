#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Every modal message box and file chooser of the window goes through here, so tests can
// answer them and read what was asked without a dialog blocking the event loop.
struct DialogRequest {
    enum Kind { Information, Warning, Critical, Question, Choice };
    Kind kind = Information;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // A Choice's own buttons: the accepting one, then the rejecting one.
    QStringList choices;
};

// Answers a request instead of showing it. The default (none installed) shows a real box.
using DialogResponder = std::function<QMessageBox::StandardButton(const DialogRequest &)>;
void setDialogResponder(DialogResponder responder);

void showInformation(QWidget *parent, const QString &title, const QString &text);
void showWarning(QWidget *parent, const QString &title, const QString &text);
void showCritical(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton askQuestion(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton);
// A box with an information icon and two buttons of its own: acceptText (the default) and
// rejectText (also what Escape and closing the box choose). True when acceptText was clicked.
// A responder answers it with Yes for acceptText, anything else for rejectText.
bool askChoice(QWidget *parent, const QString &title, const QString &text, const QString &acceptText,
               const QString &rejectText);

// A file or folder chooser. start is where it opens (empty: the platform chooses).
struct FileChooserRequest {
    enum Kind { ExistingDirectory, OpenFile, SaveFile };
    Kind kind = OpenFile;
    QString title;
    QString start;
    QString filter;
};

// Answers a chooser instead of showing it: the chosen path as the platform dialog returns it
// (forward slashes), or an empty text for a cancelled dialog. The default shows a real dialog.
using FileChooserResponder = std::function<QString(const FileChooserRequest &)>;
void setFileChooserResponder(FileChooserResponder responder);

// A directory chooser that shows directories only.
QString chooseExistingDirectory(QWidget *parent, const QString &title, const QString &start);
QString chooseOpenFile(QWidget *parent, const QString &title, const QString &start, const QString &filter);
// A save chooser; start may name the file proposed.
QString chooseSaveFile(QWidget *parent, const QString &title, const QString &start, const QString &filter);

// A multi-selection file chooser: the chosen paths in the dialog's order (forward slashes), or
// none for a cancelled dialog. Its requests carry the kind OpenFile.
using FilesChooserResponder = std::function<QStringList(const FileChooserRequest &)>;
void setFilesChooserResponder(FilesChooserResponder responder);
QStringList chooseOpenFiles(QWidget *parent, const QString &title, const QString &start, const QString &filter);
