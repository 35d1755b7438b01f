/*
 * Supplies the two line writers of command-line mode. standardConsole() first joins the parent's
 * console on Windows where needed, then returns functions that escape a line, encode it as UTF-8
 * and flush it.
 */
#include "cli/console.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Tab and line feed pass, but a carriage return counts as a control character: it could make later
// text overwrite the line.
bool isControl(QChar c)
{
    const ushort code = c.unicode();
    return (code < 0x20 && code != '\t' && code != '\n') || (code >= 0x7F && code <= 0x9F);
}

void writeLine(FILE *stream, const QString &line)
{
    const QByteArray bytes = printableLine(line).toUtf8() + '\n';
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
    // The lines are written as UTF-8 bytes, so the joined console must decode them as such.
    SetConsoleOutputCP(CP_UTF8);
}
#endif

} // namespace

QString printableLine(const QString &line)
{
    QString printable;
    printable.reserve(line.size());
    for (const QChar c : line) {
        // Padded to two digits: 0x07 becomes \x07 and 0x9B becomes \x9B.
        if (isControl(c))
            printable += QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        else
            printable += c;
    }
    return printable;
}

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
