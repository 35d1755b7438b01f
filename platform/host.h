#pragma once

#include <QIODevice>
#include <QProcess>
#include <QString>
#include <QStringList>

// What differs between the host families the tool runs on (Windows, and Linux where Windows
// programs run through wine). Shared code calls these instead of asking which host it is on.

// A path as the Inno Setup compiler reads it inside a script: on Windows the native path; on
// other hosts an absolute path becomes wine's drive form ("/tmp/app" -> "Z:\tmp\app"), because
// the compiler reads "/tmp/app" as relative to the script's folder. Relative paths only get back
// slashes. Not quoted or escaped.
QString compilerPath(const QString &path);

// How to start a program: a Windows program (its file starts with "MZ") runs through wine on
// hosts that are not Windows, with every absolute path among its arguments in wine's drive form
// (the compiler reads an argument that starts with "/" as a switch). Anything else runs as is.
struct ProgramLaunch {
    QString program;
    QStringList arguments;
    bool throughWine = false;
};
ProgramLaunch hostLaunch(const QString &program, const QStringList &arguments);

// The directory that holds the tool's fixed-name work directories ("Kestrum_build", the preview
// and update directories). On Windows the per-user temporary directory. Elsewhere, when the
// system temporary directory is shared between users, a directory of this user's own inside it
// (mode 0700, checked to be ours and not a link); otherwise the temporary directory itself.
QString privateTempRoot();

// Starts a program detached the host's way; an empty workDir leaves the working directory alone,
// an empty environment passes on this process's own.
bool startHostProgramDetached(const QString &program, const QStringList &arguments,
                              const QString &workDir = QString(),
                              const QProcessEnvironment &environment = QProcessEnvironment());

// Copies one file's contents to target (created or truncated) the fastest way the host has: an
// in-kernel copy where the file systems allow it. No temporary file, no sync: staged copies are
// rebuilt on every build. False when either file cannot be opened or a write fails.
bool copyFileData(const QString &source, const QString &target);

// A path that names one place whatever the working directory and current drive: "/x" off
// Windows; "C:\x" or "\\server\share" on Windows, where "\x" and "C:x" still depend on the
// current drive or directory.
bool isFullLocalPath(const QString &path);

// How this host compares file paths: case-insensitively on Windows.
Qt::CaseSensitivity hostPathCaseSensitivity();

// Text in the legacy 8-bit encoding of the tool's audience (Chinese Windows): the local code
// page on Windows; elsewhere GB18030 (a superset of GBK), since the local encoding of a Linux
// host is UTF-8 and would turn such text into replacement characters.
QString decodeLegacyText(const QByteArray &bytes);

// A process for a child that may start children of its own (the compiler through wine, a
// script standing in for it): stopHostProcess ends all of them, not just the first.
QProcess *createHostProcess(QObject *parent);

// Ends a process made by createHostProcess with everything it started and waits for it. Connect
// nothing that must not hear its finished signal (disconnect first).
void stopHostProcess(QProcess &process);

// The Inno Setup compiler must see an application folder as Windows shows it. Wine hides files
// whose names start with a dot, and the compiler leaves hidden files out, so off Windows the
// compiler runs in a wine prefix of the tool's own (compilerWinePrefix), made on first use with
// dot files shown; the user's own wine settings stay as they are. On Windows nothing is needed
// and the prefix is empty.
QString compilerWinePrefix();
bool compilerNeedsPreparation(const QString &compiler);
// Starts the one-time preparation on process; its finished signal ends it.
void startCompilerPreparation(QProcess &process);
// Records the preparation's result: true when it succeeded, else false with the reason.
bool completeCompilerPreparation(int exitCode, QProcess::ExitStatus status, QString &error);
// Starts the compiler on process the host's way (hostLaunch; through wine in the compiler's
// prefix); the caller sets the working directory and connects the signals first.
void startCompiler(QProcess &process, const QString &compiler, const QStringList &arguments,
                   QIODevice::OpenMode mode = QIODevice::ReadWrite);

// The program identifier that owns a file extension on this computer (the default value of
// HKEY_CLASSES_ROOT\<ext>, for example "txtfile" for ".txt"), trimmed; empty when nobody owns
// it, the value cannot be read, or the host keeps no such registry (everywhere but Windows).
QString extensionOwner(const QString &dottedExt);

// Waits until the process with this id has ended, at most timeoutMs milliseconds: a process
// handle on Windows, elsewhere a pidfd where the kernel has them and otherwise polling the id (a
// zombie counts as ended). An id of no running process, or one that cannot be opened for waiting,
// is not waited for. True when the process is known to be gone, false when the time ran out.
bool waitForProcessExit(qint64 pid, int timeoutMs);

// Replaces target by a copy of source so that target is never missing or half written: the data
// goes to a temporary file in target's directory, which then takes target's place in one step
// (a rename over it). On failure target is as it was and no temporary file is left. The copy
// keeps source's permissions (the executable bit) off Windows and its attributes on Windows. A
// directory in target's place is not replaced (false).
bool replaceWithCopy(const QString &source, const QString &target);
