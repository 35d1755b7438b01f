#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

// Where the tool finds its companions: the Inno Setup compiler, the deployed install UI runtime
// and the directory of the messages file. Searched afresh on every call, relative to the
// executable's directory (appDir), the working directory (workDir) and fixed locations. The
// overloads without appDir/workDir use the running executable's directory and the process's
// working directory.

QStringList isccCandidates(const QString &appDir);
QStringList isccCandidates();

// The compiler's absolute path with native separators, or empty. INNO_SETUP_ISCC is read only
// when no candidate exists.
QString findIscc(const QString &appDir);
QString findIscc();

// The absolute path (forward slashes) of the first runtime directory that holds Orvane.exe, or
// empty.
QString findRuntimeDist(const QString &appDir, const QString &workDir);
QString findRuntimeDist();

// The first directory that holds ChineseSimplified.isl; appDir + "/templates" when none does.
QString findTemplatesDir(const QString &appDir, const QString &workDir);
QString findTemplatesDir();

// The build workspace "Kestrum_build" (forward slashes), created with its parents when missing.
QString buildWorkspace();

// Every build of one user works in the same workspace, so a build holds it for itself from its
// start to its end: a second window or copy of the tool building at the same time would delete
// and refill the first one's files, and the first could pack the other's payload. Null while
// another build holds it; a holder that died (its process is gone) does not count.
std::unique_ptr<QLockFile> claimBuildWorkspace();

// Writes bytes to path, truncating; true only when every byte reached the file (a full disk shows
// only when the bytes leave Qt's buffer, so that is checked too).
bool writeWholeFile(const QString &path, const QByteArray &bytes);

// Writes EF BB BF and then bytes to path, truncating. False with "无法写入：%1" when the file
// cannot be opened or not all of it could be written.
bool writeUtf8WithBom(const QString &path, const QByteArray &bytes, QString &error);
