#pragma once

#include "cli/commandlinebuild.h"

// The process's standard output and error as the command line writes them: UTF-8 lines, each
// flushed at once so a CI log shows progress as it happens. A Windows GUI program has no console
// of its own; there the console of the shell that started it is used when output is not
// redirected.
ConsoleOutput standardConsole();
