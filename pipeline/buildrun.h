#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "pipeline/buildrequest.h"

class QLockFile;
class QProcess;

// What a build reads later than its start. compilerPath is asked at every start of the
// compiler, the restart after the compiler's one-time preparation included, so a compiler
// chosen meanwhile is the one that runs next; stageTwo when stage 1 has ended.
struct BuildLateInputs {
    std::function<QString()> compilerPath;
    std::function<StageTwoInputs()> stageTwo;
    // A last change to a stage's script (1: the payload, 2: the outer installer) just before it
    // is written. None in the tool; tests build deliberately faulty installers with it.
    std::function<void(int stage, QString &script)> reviseScript;
};

// One build, from the form's values to the installer in the output directory, through two
// compiler runs: stage 1 compiles the silent payload installer; when that run ends, stage 2
// stages the install UI and compiles the outer installer, which is then copied into the output
// directory. The run holds the workspace for itself from start to end, keeps its own log and
// progress, and reports through its signals; it ends with exactly one of failed and succeeded,
// unless it is abandoned.
class BuildRun : public QObject {
    Q_OBJECT

public:
    enum class Start { Started, WorkspaceHeld, NotPrepared };

    BuildRun(const BuildRequest &request, const BuildLateInputs &late, QObject *parent = nullptr);
    // A run still compiling is abandoned.
    ~BuildRun() override;

    // Takes the build workspace for this run; false while another build (another window or copy
    // of the tool) holds it. start() claims it itself when this was not called.
    bool claimWorkspace();

    // Writes stage 1's files into the emptied workspace and starts its compiler. WorkspaceHeld
    // when another build holds the workspace (nothing touched, no signal); NotPrepared with the
    // reason in error when the output target or stage 1's files are not right (the workspace is
    // let go, progress back at 0). Started otherwise, even when the compiler then could not be
    // started: that is a failure of the run and reported through failed().
    Start start(QString &error);

    // Stops the compiler (or its preparation) with everything it started, lets the workspace go
    // and leaves the files as after a failed build. Says nothing, now or later; progress() is 0.
    void abandon();

    // Whether the compiler or its preparation is running.
    bool isRunning() const;
    int progress() const { return progressValue; }
    // Everything the run has logged, blocks joined by line breaks as a text view shows them.
    QString log() const;
    // Where the finished installer goes.
    QString installerPath() const { return finalInstallerPath; }
    // The directory the run writes its scripts and staged files into (empty before start()).
    QString workspaceDir() const { return workspace; }

signals:
    // A block of text for the log: one or more lines.
    void logText(const QString &text);
    void progressChanged(int percent);
    void statusChanged(const QString &text);
    // The compiler is about to compile a stage's script (1: the payload, 2: the outer
    // installer): everything that stage reads is in the workspace now.
    void compilerStarting(int stage);
    void failed(const QString &message);
    void succeeded(const QString &installerPath);

private:
    bool prepareStageOne(QString &error);
    bool startCompilerRun(const QString &scriptPath, int stage);
    void onReadyRead();
    void onFinished(int exitCode, int exitStatus);
    void takeOutput(bool flush);
    void raiseProgress(int floor);
    void setProgress(int percent);
    void appendLog(const QString &text);
    bool stageInstallUi(QString &error);
    bool writeOuterScript(QString &error);
    void finishSuccess();
    bool copyFinalInstaller(QString &error);
    void fail(const QString &message);

    const BuildRequest request;
    const BuildLateInputs late;
    QProcess *process = nullptr;
    // Compiler output not logged yet: the start of a character the next chunk completes.
    QByteArray pendingOutput;
    QStringList logBlocks;
    int progressValue = 0;
    int stage = 0;
    // While the compiler's environment is made before the first compile on this host, the
    // process runs that step instead, and the script waits.
    bool preparingCompiler = false;
    QString pendingScriptPath;
    // Held from the start of a build to its end (see claimBuildWorkspace).
    std::unique_ptr<QLockFile> workspaceLock;

    QString workspace;
    QString payloadScriptPath;
    QString payloadExePath;
    QString outerScriptPath;
    QString uiStageDir;
    QString builtInstallerPath;
    QString finalInstallerPath;
};
