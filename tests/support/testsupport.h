#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QEvent;
class QWidget;

// An event filter made of a function: installed on objects (or the application), it runs hook on
// each of their events before they see it; hook returns true to eat the event. Lets a test act at
// the moment something happens inside synchronous code, such as the moment a button goes grey.
class EventHook : public QObject {
public:
    explicit EventHook(std::function<bool(QObject *, QEvent *)> hook);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool(QObject *, QEvent *)> hook;
};

// The visible text of a label, button, line edit (its text) or group box (its title).
QString widgetText(const QWidget *widget);

// Finds a widget below root by reference: "objectName", "label:text", "button:text" (widgets
// added in code often carry no object name) or "parent:objectName" (the row widget that holds
// the named one). Null when nothing matches.
QWidget *resolveWidget(const QObject *root, const QString &ref);

// The combo box below root whose first item has the given text (the skin and layout choosers
// carry no object names).
QComboBox *comboWithFirstItem(const QObject *root, const QString &text);

// Writes bytes to path, creating the missing directories; a failure fails the running test.
void writeTestFile(const QString &path, const QByteArray &bytes);

// A file's bytes, or "<unreadable>" when it cannot be opened.
QByteArray readTestFile(const QString &path);

// Every path below dir (files, folders and links, hidden and system ones included), relative,
// sorted.
QStringList treeOf(const QString &dir);
// Every file below dir (hidden and system ones included), relative, sorted; folders only as part
// of their files' paths.
QStringList filesBelow(const QString &dir);

// A stand-in compiler (a shell script) at path that notes each run in "ran.txt" beside itself and
// fails (exit 2): for tests that must know whether a build got as far as the compiler. A failure
// to write it fails the running test.
void writeRecordingCompiler(const QString &path);
// Whether the compiler at path, written by writeRecordingCompiler, has run since its record was
// last forgotten.
bool recordingCompilerRan(const QString &path);
void forgetRecordingCompilerRuns(const QString &path);
