#pragma once

#include <QList>
#include <QStringList>

#include <functional>

#include "ui/dialogs.h"

// Answers the window's message boxes and file choosers while it lives and keeps what was
// asked. Questions get questionAnswer; onRequest, when set, runs first (for example to look at
// the window's state at the moment a box comes up). Each chooser takes the next of chosenPaths
// (an empty text is a cancel), each multi-selection chooser the next of chosenFileLists; a
// chooser with nothing left to take fails the test and cancels.
class DialogRecorder {
public:
    DialogRecorder();
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder &) = delete;
    DialogRecorder &operator=(const DialogRecorder &) = delete;

    // The titles of the boxes shown so far, in order.
    QStringList titles() const;
    // The last box with this title; fails the test when there is none.
    DialogRequest last(const QString &title) const;
    bool has(const QString &title) const;

    QList<DialogRequest> requests;
    QList<FileChooserRequest> chooserRequests;
    QStringList chosenPaths;
    // Each multi-selection chooser takes the next of these (an empty list is a cancel).
    QList<QStringList> chosenFileLists;
    QMessageBox::StandardButton questionAnswer = QMessageBox::No;
    std::function<void(const DialogRequest &)> onRequest;
};
