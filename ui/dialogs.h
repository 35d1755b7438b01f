#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Every modal message box of the window goes through here, so tests can answer them and read
// what was asked without a dialog blocking the event loop.
struct DialogRequest {
    enum Kind { Information, Warning, Question };
    Kind kind = Information;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers a request instead of showing it. The default (none installed) shows a real box.
using DialogResponder = std::function<QMessageBox::StandardButton(const DialogRequest &)>;
void setDialogResponder(DialogResponder responder);

void showInformation(QWidget *parent, const QString &title, const QString &text);
void showWarning(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton askQuestion(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton);
