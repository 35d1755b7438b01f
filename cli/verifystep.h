#pragma once

#include <QString>

#include <functional>

#include "cli/commandlinebuild.h"
#include "pipeline/buildrequest.h"
#include "verify/installverify.h"

// --verify as the command line runs it: the built installer tried in a throwaway wine prefix,
// every step and the report printed.

enum class VerifyStepResult { Passed, Failed, CouldNotRun, Stopped };

// Installs, checks and uninstalls the installer built from request; prints the steps and the
// report to console.out and what failed to console.err. stop is polled while wine works.
VerifyStepResult verifyBuiltInstaller(const QString &installerPath, const BuildRequest &request,
                                      const ConsoleOutput &console, const std::function<bool()> &stop);
