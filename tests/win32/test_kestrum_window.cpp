// Starts the deployed Kestrum-32.exe (the folder users get, ..\Kestrum-32 from this program) the
// way Explorer does, and checks what a user sees first: its main window appears with the title of
// the Windows build, and closing it saves the form as last-scheme.json in the user's roaming
// application data (Velora\Velora安装包制作助手) and ends the program with exit code 0. That the
// window exists at all shows the deployed folder is complete (Qt's DLLs, mingw's runtime, the
// windows platform plugin).

#include "winfiles.h"
#include "wintest.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

// "Velora安装包制作助手 v1 · Win-32", spelled with escapes so it does not depend on how the
// compiler reads the source file.
const wchar_t kExpectedTitle[] = L"Velora\u5b89\u88c5\u5305\u5236\u4f5c\u52a9\u624b v1 \u00b7 Win-32";

// %APPDATA%\Velora\Velora安装包制作助手\last-scheme.json
std::wstring lastSchemePath()
{
    wchar_t appData[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)))
        return std::wstring();
    return std::wstring(appData) + L"\\Velora\\Velora\u5b89\u88c5\u5305\u5236\u4f5c\u52a9\u624b\\last-scheme.json";
}

struct WindowSearch {
    DWORD processId = 0;
    HWND found = nullptr;
};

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

std::wstring windowTitle(HWND window)
{
    std::wstring title(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(static_cast<size_t>(GetWindowTextW(window, &title[0], static_cast<int>(title.size()))));
    return title;
}

} // namespace

int main()
{
    const std::wstring program = wintest::ownDirectory() + L"\\..\\Kestrum-32\\Kestrum-32.exe";
    if (!CHECK(wintest::fileExists(program)))
        return wintest::finish();

    const std::wstring scheme = lastSchemePath();
    if (!CHECK(!scheme.empty()))
        return wintest::finish();
    DeleteFileW(scheme.c_str());

    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CHECK(CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process)))
        return wintest::finish();

    // Under wine with emulated 32-bit code the first start of Qt takes a while.
    WindowSearch search;
    search.processId = process.dwProcessId;
    for (int waited = 0; waited < 180000 && !search.found; waited += 250) {
        if (WaitForSingleObject(process.hProcess, 250) == WAIT_OBJECT_0)
            break;
        EnumWindows(findMainWindow, reinterpret_cast<LPARAM>(&search));
    }
    if (CHECK(search.found != nullptr)) {
        const std::wstring title = windowTitle(search.found);
        if (!CHECK(title == kExpectedTitle))
            std::fwprintf(stderr, L"title: %ls\n", title.c_str());
        PostMessageW(search.found, WM_CLOSE, 0, 0);
    }

    const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (CHECK(ended)) {
        DWORD exitCode = 1;
        GetExitCodeProcess(process.hProcess, &exitCode);
        CHECK(exitCode == 0);
        CHECK(wintest::fileExists(scheme));
    } else {
        TerminateProcess(process.hProcess, 3);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return wintest::finish();
}
