#pragma once

#include "cli/commandlinebuild.h"

// The process's standard output and error as the command line writes them: UTF-8 lines, each
// flushed at once so a CI log shows progress as it happens. A Windows GUI program has no console
// of its own; there the console of the shell that started it is used when output is not
// redirected.
ConsoleOutput standardConsole();

// A line as it may reach a terminal: control characters (C0 but tab and the line breaks a message
// holds, DEL, C1) become visible escapes such as \x1B, so a file name or a scheme's text cannot
// move the cursor, retitle the window or hide what came before. standardConsole() writes every
// line through it.
QString printableLine(const QString &line);
