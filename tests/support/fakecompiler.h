#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Stand-ins for a build without the real compiler, for the build tests (the window's and the
// build run's). The compiler is a shell script; "wine" is a shell script found first on PATH.
//
// The compiler's behaviour comes from the environment, one mode per stage: FAKE_ISCC_STAGE1 for
// setup_silent.iss, FAKE_ISCC_STAGE2 for any other script (default "ok"):
//   ok            prints a successful compile and writes "MZ-<OutputBaseFilename>" as <name>.exe
//   successfirst  says "Successful compile" before anything else, then writes "MZ"
//   slow          compiles for 2 seconds, then writes as ok does
//   nooutput      says it compiled but writes nothing
//   error         an "Error on line 7 in <script>: ..." line and exit code 2
//   twoerrors     two error lines, exit code 2
//   crlf          an error with lines ended by CR LF, exit code 2
//   lowercase     a "fatal error: ..." line, exit code 1
//   chinese       a Chinese error line, exit code 1
//   silentfail    no error line, exit code 1
//   crash         killed by a signal
//   hang          writes its own pid and its child's to the pids file and waits a minute
// The wine stand-in's preparation ("wine reg ...") follows FAKE_WINE_PREP (default "ok"):
//   ok            makes the prefix with its 32-bit half, takes a moment, says it completed
//   no32          makes the prefix without its 32-bit half
//   fail          exit code 1
//   hang          as the compiler's hang
// Anything else given to wine runs the stand-in compiler ($FAKE_ISCC) on the script, which comes
// in wine's drive form.
//
// The record file gets one line a fact, in the order they happened:
//   run|<the name the compiler was started by>|<working directory>|<script>
//   staged|./<path>      each file in ui_stage when the compiler starts (stage 2), sorted
//   wine|<WINEPREFIX>|<first argument>
// and the staged setup.json is copied to <record>.setup.json.
class FakeCompiler {
public:
    // Lays the stand-ins out below root and points the environment at them: a private TMPDIR
    // (root/tmp), the runtime's stand-in in root/cwd/orvane/dist (Orvane.exe, README.txt and
    // plugins/qwindows.dll), the compiler at root/fake_iscc.sh, wine in root/bin (put first on
    // PATH) and a Windows compiler's stand-in at root/inno/ISCC.exe. False (and the running test
    // failed) when something could not be written.
    bool install(const QString &root);
    // Another copy of the stand-in compiler, at path: the same script by another name.
    void writeCopy(const QString &path) const;
    // Back to the default modes, without records and without the compiler's wine prefix.
    void reset() const;

    // The recorded lines of one kind ("run", "staged", "wine"), without the kind.
    QStringList recorded(const QString &kind) const;
    // The pids a hanging stand-in wrote.
    QStringList pids() const;
    // The setup.json stage 2 staged, as the compiler found it.
    QByteArray stagedSetupJson() const;

    QString runtimeCwd;      // holds orvane/dist
    QString runtimeDist;
    QString compiler;        // fake_iscc.sh
    QString windowsCompiler; // starts with "MZ": runs through the stand-in wine
    QString record;
    QString pidsFile;

private:
    void lay(const QString &root);
};

// A process that has ended: no longer there, or a zombie nobody has reaped yet.
bool processGone(qint64 pid);

// Where a build's workspace lies; unlike buildWorkspace() this does not create it.
QString workspacePath();
