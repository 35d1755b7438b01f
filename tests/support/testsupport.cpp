/*
 * General helpers for the window and build tests: finding widgets by what they show, writing and
 * listing files, and a script that proves whether a compiler was started. Lookups give null or an
 * empty text when nothing fits, while failed writes fail the running test.
 */
#include "support/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Inside the brackets hook means the parameter, not the member of the same name.
EventHook::EventHook(std::function<bool(QObject *, QEvent *)> hook) : hook(std::move(hook)) {}

bool EventHook::eventFilter(QObject *watched, QEvent *event)
{
    return hook(watched, event);
}

QString widgetText(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<const QPushButton *>(w))
        return button->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    if (auto *group = qobject_cast<const QGroupBox *>(w))
        return group->title();
    // Other kinds of widget, and null, give an empty text.
    return {};
}

namespace {

template <typename T> T *byText(const QObject *root, const QString &text)
{
    for (T *w : root->findChildren<T *>())
        if (widgetText(w) == text)
            return w;
    return nullptr;
}

} // namespace

QWidget *resolveWidget(const QObject *root, const QString &ref)
{
    // The number in mid is the prefix's length: "label:Name" leaves "Name".
    if (ref.startsWith(QLatin1String("label:")))
        return byText<QLabel>(root, ref.mid(6));
    if (ref.startsWith(QLatin1String("button:")))
        return byText<QPushButton>(root, ref.mid(7));
    if (ref.startsWith(QLatin1String("parent:"))) {
        QWidget *w = root->findChild<QWidget *>(ref.mid(7));
        return w ? w->parentWidget() : nullptr;
    }
    return root->findChild<QWidget *>(ref);
}

QComboBox *comboWithFirstItem(const QObject *root, const QString &text)
{
    for (QComboBox *combo : root->findChildren<QComboBox *>())
        if (combo->count() > 0 && combo->itemText(0) == text)
            return combo;
    return nullptr;
}

void writeTestFile(const QString &path, const QByteArray &bytes)
{
    // A failed check leaves only this function; the caller runs on and has to ask whether the test
    // has failed.
    QVERIFY2(QDir().mkpath(QFileInfo(path).path()), qPrintable(path));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QVERIFY2(file.write(bytes) == bytes.size(), qPrintable(path));
}

QByteArray readTestFile(const QString &path)
{
    QFile file(path);
    // The marker keeps a missing file apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

namespace {
QStringList pathsBelow(const QString &dir, QDir::Filters filters)
{
    QStringList paths;
    // Links are listed but not followed, so a link to a parent folder cannot cause a loop.
    QDirIterator walk(dir, filters | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext())
        paths << QDir(dir).relativeFilePath(walk.next());
    // Folder listings come in no fixed order; sorting lets tests compare whole lists.
    paths.sort();
    return paths;
}
} // namespace

QStringList treeOf(const QString &dir)
{
    return pathsBelow(dir, QDir::AllEntries);
}

QStringList filesBelow(const QString &dir)
{
    return pathsBelow(dir, QDir::Files);
}

namespace {
QString compilerRecord(const QString &compiler)
{
    // Has to name the same file as the script written below. Two such compilers in one folder
    // would share it.
    return QFileInfo(compiler).path() + QStringLiteral("/ran.txt");
}
} // namespace

void writeRecordingCompiler(const QString &path)
{
    writeTestFile(path, "#!/bin/sh\necho ran >> \"$(dirname \"$0\")/ran.txt\"\nexit 2\n");
    QVERIFY2(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner), qPrintable(path));
}

bool recordingCompilerRan(const QString &path)
{
    return QFileInfo::exists(compilerRecord(path));
}

void forgetRecordingCompilerRuns(const QString &path)
{
    // A record that does not exist is fine here, so the result is ignored.
    QFile::remove(compilerRecord(path));
}
