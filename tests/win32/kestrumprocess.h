#pragma once

#include <windows.h>

#include <string>

// The deployed Kestrum-32.exe as the Win32 tests start it: the folder users get (..\Kestrum-32 from
// the test program), started the way Explorer starts a program.
namespace wintest {

std::wstring deployedKestrum();

// %APPDATA%\Velora\Velora安装包制作助手\last-scheme.json; empty when Windows cannot say where
// %APPDATA% is.
std::wstring lastSchemePath();

// Starts `program` without arguments; true with *process filled when it started.
bool startProgram(const std::wstring &program, PROCESS_INFORMATION *process);

// The main window of the process: visible, unowned and titled. Waits up to `timeoutMs` (under wine
// with emulated 32-bit code the first start of Qt takes a while); null when it did not come or the
// process ended.
HWND waitForMainWindow(const PROCESS_INFORMATION &process, int timeoutMs);

std::wstring windowTitle(HWND window);

// A session of the deployed program as a user has it: its last-scheme.json removed first, then the
// program started. False (with the failed check recorded) when it could not start.
struct KestrumSession {
    PROCESS_INFORMATION process = {};
    std::wstring scheme;
};
bool startFreshKestrum(KestrumSession *session);

// After the window was told to close: the program ends within a minute with exit code 0 and has
// saved last-scheme.json. A program that does not end is killed. Closes the process handles.
void checkEndsAfterClosing(KestrumSession *session);

} // namespace wintest
