// Stands in for payload_Setup.exe in the Orvane tests. It talks to the test through files beside
// itself, so each staged directory is its own little world:
//   payload_args.txt     one line per run: the full command line, UTF-8 (appended)
//   payload_exit.txt     the exit code to end with (decimal; 0 when missing)
//   payload_hold.txt     when present, wait until payload_release.txt appears (at most two minutes),
//                        so a test can look at Orvane while the install runs

#include <windows.h>

#include "winfiles.h"

#include <cstdlib>
#include <string>

namespace {

void appendLine(const std::wstring &path, const std::wstring &line) {
    const std::wstring text = line + L"\n";
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr, nullptr);
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(file);
}

int exitCodeFrom(const std::wstring &path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    char buffer[32] = {};
    DWORD read = 0;
    ReadFile(file, buffer, sizeof buffer - 1, &read, nullptr);
    CloseHandle(file);
    return std::atoi(buffer);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const std::wstring dir = wintest::ownDirectory();
    appendLine(dir + L"\\payload_args.txt", GetCommandLineW());
    if (wintest::fileExists(dir + L"\\payload_hold.txt")) {
        for (int waited = 0; waited < 120000 && !wintest::fileExists(dir + L"\\payload_release.txt"); waited += 50)
            Sleep(50);
    }
    return exitCodeFrom(dir + L"\\payload_exit.txt");
}
