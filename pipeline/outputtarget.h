#pragma once

#include <QString>

// Checked before anything is compiled, so a problem with where the installer goes surfaces at
// once instead of after both compiler runs.

// The output directory and the installer's name (already without ".exe"): the name must be a
// Windows file name, the directory must not lie inside the build workspace (deleted after every
// successful build), and it must exist or be created and take a new file. The directory is
// created when missing. False with a message that names the directory or name and the reason.
bool checkOutputTarget(const QString &outputDir, const QString &outputName, const QString &workspace,
                       QString &error);
