#include "cli/console.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void writeLine(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

#ifdef _WIN32
// Output redirected to a file or pipe arrives through the inherited handles; only a program
// started straight from a console window needs to join that console.
void joinParentConsole()
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
    SetConsoleOutputCP(CP_UTF8);
}
#endif

} // namespace

ConsoleOutput standardConsole()
{
#ifdef _WIN32
    joinParentConsole();
#endif
    ConsoleOutput console;
    console.out = [](const QString &line) { writeLine(stdout, line); };
    console.err = [](const QString &line) { writeLine(stderr, line); };
    return console;
}
