// Tests of the install UI stand-in Orvane.exe, run under wine with an X display (xvfb-run).
//
// The first checks call its logic directly. The rest start the real Orvane.exe (found beside
// this program) on staged directories that hold a setup.json and a fake payload installer
// (orvane_fake_payload.exe copied in as payload_Setup.exe, which records its command line), either
// in the automatic mode or driven from outside through the window's controls. Every run has a time
// limit, so a window that never closes fails the test instead of hanging it.

#include "wintest.h"

#include "runtime/controlids.h"
#include "runtime/setupconfig.h"

#include <windows.h>

#include "winfiles.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace orvane;

// Starting a 32-bit program under wine on an emulated CPU takes seconds; this only has to stop a
// window that would never close.
const DWORD kRunTimeoutMs = 90000;
const DWORD kPollMs = 50;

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
// Logic

struct JsonCase {
    const char *name;
    std::string text;
    bool ok;
    SetupConfig expected;    // when ok
    const wchar_t *errorHas; // when not ok
};

SetupConfig config(const wchar_t *appName, const wchar_t *version, const wchar_t *publisher, const wchar_t *payload,
                   const wchar_t *license, const wchar_t *defaultDir) {
    SetupConfig c;
    c.appName = appName;
    c.appVersion = version;
    c.publisher = publisher;
    c.payloadExe = payload;
    c.licenseFile = license;
    c.defaultDir = defaultDir;
    return c;
}

void checkParseSetupJson() {
    const std::string build = u8R"({
    "appName": "测试应用",
    "appVersion": "2.1.0",
    "publisher": "示例公司",
    "payloadExe": "payload_Setup.exe",
    "licenseFile": "license.html",
    "installImage": "install_home.png",
    "installImages": ["install_slide_0.png", "install_slide_2.jpg"],
    "defaultDir": "{autopf}\\测试应用",
    "mainExe": "bin\\app.exe",
    "skin": "snow",
    "layout": "classic"
})";
    // A preview leaves licenseFile out when there is no licence.
    const std::string preview = u8R"({"appName": "预览应用", "appVersion": "1.0.0", "publisher": "",
        "payloadExe": "payload_Setup.exe", "installImage": "", "installImages": [], "defaultDir": "",
        "mainExe": "", "skin": "snow", "layout": "split"})";

    const JsonCase cases[] = {
        {"build", build, true,
         config(L"测试应用", L"2.1.0", L"示例公司", L"payload_Setup.exe", L"license.html", L"{autopf}\\测试应用"),
         nullptr},
        {"preview without licenseFile", preview, true,
         config(L"预览应用", L"1.0.0", L"", L"payload_Setup.exe", L"", L""), nullptr},
        {"byte order mark", "\xEF\xBB\xBF{\"appName\": \"A\"}", true, config(L"A", L"", L"", L"", L"", L""), nullptr},
        {"empty file", "", false, {}, L"不是有效的 JSON"},
        {"trailing comma", "{\"appName\": \"A\",}", false, {}, L"不是有效的 JSON"},
        {"truncated", "{\"appName\": \"A\"", false, {}, L"不是有效的 JSON"},
        {"malformed UTF-8", "{\"appName\": \"A\xC3(\"}", false, {}, L"不是有效的 JSON"},
        {"array", "[{\"appName\": \"A\"}]", false, {}, L"不是 JSON 对象"},
        {"number where a string belongs", "{\"appName\": \"A\", \"appVersion\": 2}", false, {}, L"appVersion"},
        {"null defaultDir", "{\"appName\": \"A\", \"defaultDir\": null}", false, {}, L"defaultDir"},
        {"no appName", "{\"appVersion\": \"1.0\"}", false, {}, L"appName"},
        {"blank appName", "{\"appName\": \"  \"}", false, {}, L"appName"},
    };
    for (const JsonCase &c : cases) {
        std::printf("-- parseSetupJson: %s\n", c.name);
        SetupConfig parsed;
        std::wstring error;
        const bool ok = parseSetupJson(c.text, parsed, error);
        CHECK(ok == c.ok);
        if (c.ok) {
            CHECK(parsed.appName == c.expected.appName);
            CHECK(parsed.appVersion == c.expected.appVersion);
            CHECK(parsed.publisher == c.expected.publisher);
            CHECK(parsed.payloadExe == c.expected.payloadExe);
            CHECK(parsed.licenseFile == c.expected.licenseFile);
            CHECK(parsed.defaultDir == c.expected.defaultDir);
        } else if (!CHECK(contains(error, c.errorHas))) {
            note(L"error: " + error);
        }
    }
}

void checkInstallDirAndPayloadPath() {
    std::printf("-- initialInstallDir, payloadPath\n");
    CHECK(initialInstallDir(config(L"测试应用", L"", L"", L"", L"", L"")) == L"{autopf}\\测试应用");
    CHECK(initialInstallDir(config(L"App", L"", L"", L"", L"", L"  ")) == L"{autopf}\\App");
    CHECK(initialInstallDir(config(L"App", L"", L"", L"", L"", L"{autopf}\\Other")) == L"{autopf}\\Other");
    CHECK(initialInstallDir(config(L"App", L"", L"", L"", L"", L"D:\\Apps\\App")) == L"D:\\Apps\\App");

    const SetupConfig withPayload = config(L"A", L"", L"", L"payload_Setup.exe", L"", L"");
    CHECK(payloadPath(L"C:\\stage", withPayload) == L"C:\\stage\\payload_Setup.exe");
    CHECK(payloadPath(L"C:\\stage\\", withPayload) == L"C:\\stage\\payload_Setup.exe");
    CHECK(payloadPath(L"C:\\stage", config(L"A", L"", L"", L"sub/p.exe", L"", L"")) == L"C:\\stage\\sub\\p.exe");
    CHECK(payloadPath(L"C:\\stage", config(L"A", L"", L"", L" ", L"", L"")).empty());
}

void checkPayloadParameters() {
    struct Case {
        const wchar_t *dir;
        const wchar_t *dirSwitch; // nullptr: refused
    };
    const Case cases[] = {
        {L"{autopf}\\My App", L"/DIR=\"expand:{autopf}\\My App\""},
        {L"{autopf}\\测试应用", L"/DIR=\"expand:{autopf}\\测试应用\""},
        {L"D:\\{userdocs}x", L"/DIR=\"expand:D:\\{userdocs}x\""},
        {L"D:\\Apps\\My App", L"/DIR=\"D:\\Apps\\My App\""},
        {L"  D:\\Apps\\X\u3000", L"/DIR=\"D:\\Apps\\X\""},
        {L"D:\\Apps\\X\\\\", L"/DIR=\"D:\\Apps\\X\""},
        {L"D:/Apps/X/", L"/DIR=\"D:/Apps/X\""},
        {L"C:\\", L"/DIR=\"C:\\\""},
        {L"", nullptr},
        {L"   ", nullptr},
        {L"D:\\a\"b", nullptr},
        {L"D:\\a\tb", nullptr},
    };
    for (const Case &c : cases) {
        std::printf("-- payloadParameters: %s\n", narrow(c.dir).c_str());
        std::wstring parameters;
        std::wstring error;
        const bool ok = payloadParameters(c.dir, parameters, error);
        CHECK(ok == (c.dirSwitch != nullptr));
        if (ok && c.dirSwitch) {
            const std::wstring expected = std::wstring(L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART ") + c.dirSwitch;
            if (!CHECK(parameters == expected))
                note(L"got: " + parameters);
        }
        if (!ok)
            CHECK(!error.empty());
    }
}

void checkParseArguments() {
    std::printf("-- parseArguments\n");
    LaunchOptions options;
    std::wstring error;
    CHECK(parseArguments({L"--base", L"Z:\\tmp\\kest-preview", L"--preview"}, options, error));
    CHECK(options.preview);
    CHECK(options.baseDir == L"Z:\\tmp\\kest-preview");

    CHECK(parseArguments({}, options, error));
    CHECK(!options.preview);
    CHECK(options.baseDir.empty());

    // Arguments of the full runtime that the stand-in does not know must not stop it.
    CHECK(parseArguments({L"--skin", L"snow", L"--base", L"D:\\x"}, options, error));
    CHECK(options.baseDir == L"D:\\x");
    CHECK(!options.preview);

    error.clear();
    CHECK(!parseArguments({L"--preview", L"--base"}, options, error));
    CHECK(contains(error, L"--base"));
    CHECK(!parseArguments({L"--base", L""}, options, error));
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
std::string setupJson(const std::wstring &appName, const std::wstring &defaultDir,
                      const std::wstring &licenseFile = std::wstring()) {
    return "{\n    \"appName\": " + jsonString(appName) + ",\n    \"appVersion\": \"2.1.0\",\n" +
           "    \"publisher\": " + jsonString(L"示例公司") + ",\n    \"payloadExe\": \"payload_Setup.exe\",\n" +
           "    \"licenseFile\": " + jsonString(licenseFile) + ",\n    \"installImage\": \"\",\n" +
           "    \"installImages\": [],\n    \"defaultDir\": " + jsonString(defaultDir) + ",\n" +
           "    \"mainExe\": \"app.exe\",\n    \"skin\": \"snow\",\n    \"layout\": \"classic\"\n}\n";
}

struct StageSpec {
    std::wstring name;
    std::string json; // setup.json's text; empty: no setup.json
    bool payload = true;
    int payloadExit = 0;
    bool holdPayload = false;
};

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

struct Run {
    PROCESS_INFORMATION info = {};
    bool started = false;
    ULONGLONG startedAt = 0;
};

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

bool waitUntil(const std::function<bool()> &condition, DWORD timeoutMs = kRunTimeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() > end)
            return false;
        Sleep(kPollMs);
    }
    return true;
}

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

// ------------------------------------------------------------------------------------------
// Automatic mode

struct AutoCase {
    const char *name;
    StageSpec spec;
    bool viaBase;              // "--base <dir>" from an unrelated working directory; else the working directory
    bool preview;              // add "--preview"
    int expectedExit;          // Orvane's exit code
    const wchar_t *parameters; // what the payload must be given; nullptr: it must not run
};

void checkAutomaticMode() {
    const std::wstring elsewhere = freshDir(L"elsewhere");
    const AutoCase cases[] = {
        {"constants kept for expand:, via --base",
         {L"constants", setupJson(L"Fake App", L"{autopf}\\Fake App")},
         true,
         false,
         0,
         L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR=\"expand:{autopf}\\Fake App\""},
        {"empty defaultDir, working directory with a Chinese name",
         {L"安装界面-工作目录", setupJson(L"测试应用", L"")},
         false,
         false,
         0,
         L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR=\"expand:{autopf}\\测试应用\""},
        {"literal defaultDir",
         {L"literal", setupJson(L"Literal", L"C:\\Apps\\Literal Dir")},
         true,
         false,
         0,
         L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR=\"C:\\Apps\\Literal Dir\""},
        {"payload fails with 3",
         {L"fails", setupJson(L"Fails", L"{autopf}\\Fails"), true, 3},
         true,
         false,
         3,
         L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR=\"expand:{autopf}\\Fails\""},
        {"preview installs nothing",
         {L"preview", setupJson(L"预览应用", L"{autopf}\\预览应用")},
         true,
         true,
         0,
         nullptr},
        {"missing setup.json", {L"no-setup", ""}, true, false, kExitConfigError, nullptr},
        {"missing setup.json in the working directory", {L"no-setup-cwd", ""}, false, false, kExitConfigError, nullptr},
        {"invalid setup.json", {L"invalid", "{\"appName\": \"Broken\","}, true, false, kExitConfigError, nullptr},
        {"preview of an invalid setup.json", {L"invalid-preview", "[]"}, true, true, kExitConfigError, nullptr},
        {"payload missing",
         {L"no-payload", setupJson(L"NoPayload", L""), false},
         true,
         false,
         kExitPayloadError,
         nullptr},
        {"unusable defaultDir",
         {L"bad-dir", setupJson(L"BadDir", L"C:\\a\"b")},
         true,
         false,
         kExitConfigError,
         nullptr},
    };
    for (const AutoCase &c : cases) {
        std::printf("-- automatic mode: %s\n", c.name);
        const std::wstring dir = stage(c.spec);
        std::vector<std::wstring> arguments;
        if (c.viaBase)
            arguments = {L"--base", dir};
        if (c.preview)
            arguments.push_back(L"--preview");
        Run run = startOrvane(arguments, c.viaBase ? elsewhere : dir, true);
        DWORD exitCode = 0;
        if (finishRun(run, exitCode)) {
            std::printf("  ended with %lu after %llu ms\n", static_cast<unsigned long>(exitCode),
                        static_cast<unsigned long long>(GetTickCount64() - run.startedAt));
            CHECK(exitCode == static_cast<DWORD>(c.expectedExit));
        }
        if (c.parameters)
            checkPayloadRun(dir, c.parameters);
        else if (!CHECK(payloadRuns(dir).empty()))
            note(L"the payload ran: " + payloadRuns(dir)[0]);
    }
}

// ------------------------------------------------------------------------------------------
// The window, driven from outside

void checkPreviewWindow() {
    std::printf("-- window: preview\n");
    const std::wstring dir = stage({L"window-preview", setupJson(L"预览应用", L"", L"license.txt")});
    Run run = startOrvane({L"--base", dir, L"--preview"}, freshDir(L"elsewhere-preview"), false);
    HWND window = waitForWindow(run);
    if (window) {
        CHECK(windowTitle(window) == L"预览应用");
        CHECK(controlText(window, kIdAppName) == L"预览应用");
        CHECK(contains(controlText(window, kIdVersionLine), L"2.1.0"));
        CHECK(contains(controlText(window, kIdVersionLine), L"示例公司"));
        CHECK(contains(controlText(window, kIdLicenseLine), L"license.txt"));
        CHECK(IsWindowVisible(GetDlgItem(window, kIdLicenseLine)));
        CHECK(controlText(window, kIdInstallDir) == L"{autopf}\\预览应用");
        CHECK(!controlEnabled(window, kIdInstallButton));
        CHECK(contains(controlText(window, kIdResultLine), L"预览模式"));
        // Even a click that reaches the window must not install.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(kIdInstallButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, kIdInstallButton)));
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    DWORD exitCode = 1;
    if (finishRun(run, exitCode))
        CHECK(exitCode == 0);
    CHECK(payloadRuns(dir).empty());
}

void checkInstallFromWindow() {
    std::printf("-- window: install into a typed directory\n");
    StageSpec spec{L"window-install", setupJson(L"Window App", L"{autopf}\\Window App")};
    spec.holdPayload = true;
    const std::wstring dir = stage(spec);
    Run run = startOrvane({}, dir, false);
    HWND window = waitForWindow(run);
    if (window) {
        CHECK(windowTitle(window) == L"Window App");
        CHECK(controlText(window, kIdInstallDir) == L"{autopf}\\Window App");
        CHECK(!IsWindowVisible(GetDlgItem(window, kIdLicenseLine)));
        CHECK(controlEnabled(window, kIdInstallButton));

        const wchar_t typed[] = L"D:\\Edited Dir\\";
        DWORD_PTR result = 0;
        CHECK(SendMessageTimeoutW(GetDlgItem(window, kIdInstallDir), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed),
                                  SMTO_ABORTIFHUNG, 10000, &result));
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(kIdInstallButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, kIdInstallButton)));

        // While the payload runs, nothing can start it again and the window does not close.
        CHECK(waitUntil([&] { return wintest::fileExists(dir + L"\\payload_args.txt"); }));
        waitForResult(window, L"正在安装");
        CHECK(!controlEnabled(window, kIdInstallButton));
        CHECK(!controlEnabled(window, kIdInstallDir));
        CHECK(SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 10000, &result));
        CHECK(IsWindow(window));
        CHECK(WaitForSingleObject(run.info.hProcess, 0) == WAIT_TIMEOUT);

        CHECK(writeFile(dir + L"\\payload_release.txt", "go"));
        if (waitForResult(window, L"成功"))
            CHECK(!controlEnabled(window, kIdInstallButton));
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    DWORD exitCode = 1;
    if (finishRun(run, exitCode))
        CHECK(exitCode == 0);
    checkPayloadRun(dir, L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR=\"D:\\Edited Dir\"");
}

void checkFailedInstallInWindow() {
    std::printf("-- window: failed install, then closed\n");
    StageSpec spec{L"window-fails", setupJson(L"Fails", L"")};
    spec.payloadExit = 5;
    const std::wstring dir = stage(spec);
    Run run = startOrvane({L"--base", dir}, freshDir(L"elsewhere-fails"), false);
    HWND window = waitForWindow(run);
    if (window) {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(kIdInstallButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, kIdInstallButton)));
        if (waitForResult(window, L"失败")) {
            CHECK(contains(controlText(window, kIdResultLine), L"5"));
            // A failed install may be tried again.
            CHECK(controlEnabled(window, kIdInstallButton));
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    DWORD exitCode = 0;
    if (finishRun(run, exitCode))
        CHECK(exitCode == 5);
    CHECK(payloadRuns(dir).size() == 1);
}

void checkErrorInWindow() {
    std::printf("-- window: invalid setup.json\n");
    const std::wstring dir = stage({L"window-invalid", "{\"appName\": 12}"});
    Run run = startOrvane({}, dir, false);
    HWND window = waitForWindow(run);
    if (window) {
        const std::wstring result = controlText(window, kIdResultLine);
        if (!CHECK(contains(result, L"setup.json") && contains(result, L"appName")))
            note(L"result line: " + result);
        CHECK(!controlEnabled(window, kIdInstallButton));
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    DWORD exitCode = 0;
    if (finishRun(run, exitCode))
        CHECK(exitCode == static_cast<DWORD>(kExitConfigError));
    CHECK(payloadRuns(dir).empty());
}

} // namespace

int main() {
    checkParseSetupJson();
    checkInstallDirAndPayloadPath();
    checkPayloadParameters();
    checkParseArguments();

    if (!CHECK(wintest::fileExists(wintest::ownDirectory() + L"\\Orvane.exe") && wintest::fileExists(wintest::ownDirectory() + L"\\orvane_fake_payload.exe")))
        return wintest::finish();
    checkAutomaticMode();
    checkPreviewWindow();
    checkInstallFromWindow();
    checkFailedInstallInWindow();
    checkErrorInWindow();
    removeTree(testRoot());
    return wintest::finish();
}
