/*
 * Starts the deployed program for one test session, finds its window from outside and checks how
 * it ends. A KestrumSession carries the process handles and the scheme path from startFreshKestrum
 * to checkEndsAfterClosing, which needs a session that did start. Between the two, a test waits
 * for the window and has it closed.
 */
#include "kestrumprocess.h"

#include "winfiles.h"
#include "wintest.h"

#include <shlobj.h>

namespace wintest {

namespace {

struct WindowSearch {
    DWORD processId = 0;
    HWND found = nullptr;
};

// Returning TRUE lets EnumWindows go on to the next window; FALSE ends the search at the first
// match.
BOOL CALLBACK findMainWindow(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<WindowSearch *>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr ||
        GetWindowTextLengthW(window) == 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

std::wstring deployedKestrum()
{
    return ownDirectory() + L"\\..\\Kestrum-32\\Kestrum-32.exe";
}

std::wstring lastSchemePath()
{
    wchar_t appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)))
        return std::wstring();
    return std::wstring(appData) + L"\\Velora\\Velora\u5b89\u88c5\u5305\u5236\u4f5c\u52a9\u624b\\last-scheme.json";
}

bool startProgram(const std::wstring &program, PROCESS_INFORMATION *process)
{
    // CreateProcessW may write into its command line, so it gets a modifiable copy, quoted because
    // the path may hold spaces.
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    *process = {};
    return CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          process) != FALSE;
}

HWND waitForMainWindow(const PROCESS_INFORMATION &process, int timeoutMs)
{
    WindowSearch search;
    search.processId = process.dwProcessId;
    // The wait on the process doubles as the pause between searches, so an early exit ends the
    // loop at once. A timeout of 1000 gives at most four rounds.
    for (int waited = 0; waited < timeoutMs && !search.found; waited += 250) {
        if (WaitForSingleObject(process.hProcess, 250) == WAIT_OBJECT_0)
            break;
        EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&search));
    }
    return search.found;
}

std::wstring windowTitle(HWND window)
{
    // One extra character holds the NUL: for "abc" the buffer has 4, and the resize cuts it back
    // to the 3 copied.
    std::wstring title(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<size_t>(GetWindowTextW(window, &title[0], static_cast<int>(title.size()))));
    return title;
}

bool startFreshKestrum(KestrumSession *session)
{
    const std::wstring program = deployedKestrum();
    if (!CHECK(fileExists(program)))
        return false;
    session->scheme = lastSchemePath();
    if (!CHECK(!session->scheme.empty()))
        return false;
    // With the old file gone, finding one after the exit shows that this run saved it.
    DeleteFileW(session->scheme.c_str());
    return CHECK(startProgram(program, &session->process));
}

void checkEndsAfterClosing(KestrumSession *session)
{
    const HANDLE process = session->process.hProcess;
    if (CHECK(WaitForSingleObject(process, 60000) == WAIT_OBJECT_0)) {
        // Starts as a failure, so an exit code that cannot be read does not pass for 0.
        DWORD exitCode = 1;
        GetExitCodeProcess(process, &exitCode);
        CHECK(exitCode == 0);
        CHECK(fileExists(session->scheme));
    } else {
        TerminateProcess(process, 3);
    }
    CloseHandle(session->process.hThread);
    CloseHandle(process);
}

} // namespace wintest
