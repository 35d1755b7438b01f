// Starts the deployed Kestrum-32.exe (the folder users get, ..\Kestrum-32 from this program) the
// way Explorer does, and checks what a user sees first: its main window appears with the title of
// the Windows build, and closing it saves the form as last-scheme.json in the user's roaming
// application data (Velora\Velora安装包制作助手) and ends the program with exit code 0. That the
// window exists at all shows the deployed folder is complete (Qt's DLLs, mingw's runtime, the
// windows platform plugin).

#include "kestrumprocess.h"
#include "winfiles.h"
#include "wintest.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// "Velora安装包制作助手 v1 · Win-32", spelled with escapes so it does not depend on how the
// compiler reads the source file.
const wchar_t kExpectedTitle[] = L"Velora\u5b89\u88c5\u5305\u5236\u4f5c\u52a9\u624b v1 \u00b7 Win-32";

} // namespace

int main()
{
    wintest::KestrumSession session;
    if (!wintest::startFreshKestrum(&session))
        return wintest::finish();
    const HWND window = wintest::waitForMainWindow(session.process, 180000);
    if (CHECK(window != nullptr)) {
        const std::wstring title = wintest::windowTitle(window);
        if (!CHECK(title == kExpectedTitle))
            std::fwprintf(stderr, L"title: %ls\n", title.c_str());
        PostMessageW(window, WM_CLOSE, 0, 0);
    }

    wintest::checkEndsAfterClosing(&session);
    return wintest::finish();
}
