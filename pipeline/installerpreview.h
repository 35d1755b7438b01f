#pragma once

#include <QString>
#include <QStringList>

// The live preview of the install UI: a directory with setup.json, the pictures and the licence,
// which the runtime opens in preview mode. No payload installer, no compiler, no build workspace.

// "kest-preview" in the tool's private temporary directory.
QString previewDirectory();

// The runtime program inside runtimeDir, or empty when runtimeDir is empty or holds no Orvane.exe.
QString previewRuntimeProgram(const QString &runtimeDir);

// The runtime's command line for a preview of dir.
QStringList previewArguments(const QString &dir);

// The form as it is at the click, untrimmed and unchecked: a preview needs no valid form.
struct PreviewInput {
    QString previewDir;
    QString appName;
    QString version;
    QString publisher;
    QString defaultDir;
    QString license;
    QString homePicture;
    QString mainExe;
    QString skin;
    QString layout;
    QStringList slides; // in strip order
};

// Empties and re-makes the preview directory, copies the pictures and the licence into it and
// writes setup.json. Pictures are staged as in a build (stagePicture); one that is missing, cannot
// be read or fails to be written is left out without failing the preview. False with the
// licence's error or "无法写入预览配置。".
bool writePreviewDirectory(const PreviewInput &input, QString &error);
