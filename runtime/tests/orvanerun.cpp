// Running the install UI runtime Orvane.exe from the Win32 tests: staged directories with a
// setup.json and the fake payload, starting the program, finding its window and reading its
// controls from outside. Every run has a time limit, so a window that never closes fails the test
// instead of hanging it.

#include "orvanerun.h"

#include "runtime/controlids.h"
#include "runtime/setupconfig.h"
#include "wintest.h"
#include "winfiles.h"

#include <cstdio>

namespace orvanetest {

using namespace orvane;


std::string narrow(const std::wstring &wide) {
    std::string utf8;
    if (!wideToUtf8(wide, utf8))
        return "<not convertible>";
    return utf8;
}

std::wstring widen(const std::string &utf8) {
    std::wstring wide;
    utf8ToWide(utf8, wide);
    return wide;
}

bool contains(const std::wstring &text, const std::wstring &part) {
    return text.find(part) != std::wstring::npos;
}

void note(const std::wstring &text) {
    std::printf("  %s\n", narrow(text).c_str());
    std::fflush(stdout);
}


// ------------------------------------------------------------------------------------------
// Files

bool writeFile(const std::wstring &path, const std::string &bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

bool readFile(const std::wstring &path, std::string &bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bytes.clear();
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return true;
}

void removeTree(const std::wstring &dir) {
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = dir + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(dir.c_str());
}

// Each case gets its own directory below one root of this run.
std::wstring testRoot() {
    static std::wstring root;
    if (root.empty()) {
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        root = std::wstring(temp) + L"kestrum-orvane-test-" + std::to_wstring(GetCurrentProcessId());
        removeTree(root);
        CreateDirectoryW(root.c_str(), nullptr);
    }
    return root;
}

std::wstring freshDir(const std::wstring &name) {
    const std::wstring dir = testRoot() + L"\\" + name;
    removeTree(dir);
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

std::string jsonString(const std::wstring &text) {
    std::string out = "\"";
    for (const char c : narrow(text)) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// setup.json as a build writes it.
std::string setupJson(const std::wstring &appName, const std::wstring &defaultDir, const std::wstring &licenseFile) {
    return "{\n    \"appName\": " + jsonString(appName) + ",\n    \"appVersion\": \"2.1.0\",\n" +
           "    \"publisher\": " + jsonString(L"示例公司") + ",\n    \"payloadExe\": \"payload_Setup.exe\",\n" +
           "    \"licenseFile\": " + jsonString(licenseFile) + ",\n    \"installImage\": \"\",\n" +
           "    \"installImages\": [],\n    \"defaultDir\": " + jsonString(defaultDir) + ",\n" +
           "    \"mainExe\": \"app.exe\",\n    \"skin\": \"snow\",\n    \"layout\": \"classic\"\n}\n";
}


std::wstring stage(const StageSpec &spec) {
    const std::wstring dir = freshDir(spec.name);
    if (!spec.json.empty())
        CHECK(writeFile(dir + L"\\setup.json", spec.json));
    if (spec.payload) {
        CHECK(CopyFileW((wintest::ownDirectory() + L"\\orvane_fake_payload.exe").c_str(), (dir + L"\\payload_Setup.exe").c_str(),
                        FALSE));
        if (spec.payloadExit != 0)
            CHECK(writeFile(dir + L"\\payload_exit.txt", std::to_string(spec.payloadExit)));
        if (spec.holdPayload)
            CHECK(writeFile(dir + L"\\payload_hold.txt", "hold"));
    }
    return dir;
}

// The command lines the fake payload recorded, one per run.
std::vector<std::wstring> payloadRuns(const std::wstring &dir) {
    std::vector<std::wstring> runs;
    std::string bytes;
    if (!readFile(dir + L"\\payload_args.txt", bytes))
        return runs;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
        runs.push_back(widen(bytes.substr(start, end - start)));
    return runs;
}

// The recorded command line is `"<dir>\payload_Setup.exe" <parameters>`; the program part is
// compared without regard to case (the working directory may come back in another spelling).
void checkPayloadRun(const std::wstring &dir, const std::wstring &expectedParameters) {
    const std::vector<std::wstring> runs = payloadRuns(dir);
    if (!CHECK(runs.size() == 1)) {
        note(L"payload runs: " + std::to_wstring(runs.size()));
        return;
    }
    const std::wstring program = L"\"" + dir + L"\\payload_Setup.exe\" ";
    const std::wstring &line = runs[0];
    const bool programOk = line.size() >= program.size() &&
                           CompareStringOrdinal(line.c_str(), static_cast<int>(program.size()), program.c_str(),
                                                static_cast<int>(program.size()), TRUE) == CSTR_EQUAL;
    const bool parametersOk = programOk && line.substr(program.size()) == expectedParameters;
    if (!CHECK(programOk && parametersOk))
        note(L"payload command line: " + line);
}

// ------------------------------------------------------------------------------------------
// Running Orvane.exe


Run startOrvane(const std::vector<std::wstring> &arguments, const std::wstring &workDir, bool autoInstall) {
    Run run;
    const std::wstring exe = wintest::ownDirectory() + L"\\Orvane.exe";
    std::wstring commandLine = L"\"" + exe + L"\"";
    for (const std::wstring &argument : arguments)
        commandLine += L" \"" + argument + L"\"";
    // Inherited by the child; set or removed for every run so no case leaks into the next.
    SetEnvironmentVariableW(kAutoInstallVariable, autoInstall ? L"1" : nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    run.startedAt = GetTickCount64();
    run.started = CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, workDir.c_str(),
                                 &startup, &run.info) != FALSE;
    CHECK(run.started);
    if (run.started)
        CloseHandle(run.info.hThread);
    return run;
}

// Waits for the end of the run; a run that outlives the limit is ended and fails the check.
bool finishRun(Run &run, DWORD &exitCode) {
    if (!run.started)
        return false;
    const DWORD waited = WaitForSingleObject(run.info.hProcess, kRunTimeoutMs);
    if (!CHECK(waited == WAIT_OBJECT_0)) {
        std::printf("  Orvane.exe did not end within %lu ms\n", static_cast<unsigned long>(kRunTimeoutMs));
        TerminateProcess(run.info.hProcess, 999);
        WaitForSingleObject(run.info.hProcess, 10000);
    }
    GetExitCodeProcess(run.info.hProcess, &exitCode);
    CloseHandle(run.info.hProcess);
    run.started = false;
    return waited == WAIT_OBJECT_0;
}

bool waitUntil(const std::function<bool()> &condition, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > end)
            return false;
        Sleep(kPollMs);
    }
    return true;
}

namespace {

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK matchOrvaneWindow(HWND window, LPARAM data) {
    auto *search = reinterpret_cast<WindowSearch *>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (owner == search->processId && std::wstring(className) == kWindowClass) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND findOrvaneWindow(DWORD processId) {
    WindowSearch search = {processId, nullptr};
    EnumWindows(matchOrvaneWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The window is shown only once its controls exist and hold their first texts.
HWND waitForWindow(const Run &run) {
    HWND window = nullptr;
    waitUntil([&] {
        window = findOrvaneWindow(run.info.dwProcessId);
        return (window && IsWindowVisible(window)) || WaitForSingleObject(run.info.hProcess, 0) == WAIT_OBJECT_0;
    });
    if (!CHECK(window && IsWindowVisible(window)))
        return nullptr;
    // The window shows before its message loop runs; until then a slow start counts as "not
    // responding" and every question from outside would be refused at once.
    CHECK(waitUntil([&] {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) != 0;
    }));
    return window;
}

// WM_GETTEXT crosses the process boundary (the system copies the text), unlike GetWindowText,
// which gives another process's edit control its creation text only.
std::wstring controlText(HWND window, int id) {
    HWND control = GetDlgItem(window, id);
    wchar_t buffer[1024] = {};
    DWORD_PTR result = 0;
    if (!control || !SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG,
                                         10000, &result))
        return L"<no text>";
    return buffer;
}

std::wstring windowTitle(HWND window) {
    wchar_t buffer[256] = {};
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 10000, &result);
    return buffer;
}

bool controlEnabled(HWND window, int id) {
    HWND control = GetDlgItem(window, id);
    return control && IsWindowEnabled(control);
}

bool waitForResult(HWND window, const std::wstring &part) {
    const bool seen = waitUntil([&] { return contains(controlText(window, kIdResultLine), part); });
    if (!CHECK(seen))
        note(L"result line: " + controlText(window, kIdResultLine) + L" (waited for \"" + part + L"\")");
    return seen;
}


bool controlVisible(HWND window, int id) {
    HWND control = GetDlgItem(window, id);
    return control && IsWindowVisible(control);
}

void click(HWND window, int id) {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

} // namespace orvanetest
