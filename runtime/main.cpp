// Orvane.exe, the stand-in for the install UI runtime: one small window that shows what
// setup.json describes, proposes the install directory and runs the silent payload installer
// into it. Started by the finished installer (setup.json in the working directory) and by the
// tool's live preview ("--base <dir> --preview", which never installs).
//
// The payload runs as a child process that the message loop waits on together with the window's
// messages, so the window stays responsive without a second thread.

#include "runtime/controlids.h"
#include "runtime/setupconfig.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace orvane;

const UINT kMsgAutoStart = WM_APP + 1;
const UINT_PTR kPreviewCloseTimer = 1;
// Long enough for a person (or a screenshot) to see the preview window in an automated run.
const UINT kPreviewAutoCloseMs = 500;
// ERROR_ELEVATION_REQUIRED; mingw's headers lack the name.
const DWORD kErrorElevationRequired = 740;

enum class State {
    Blocked,   // nothing can be installed: preview, or an error in setup.json or the payload
    Ready,     // waiting for the click
    Running,   // the payload runs
    Succeeded, // the payload ended with 0
    Failed,    // the payload ended otherwise; the user may try again
};

enum class Tone { Neutral, Good, Bad };

struct Ui {
    HWND window = nullptr;
    HWND appName = nullptr;
    HWND versionLine = nullptr;
    HWND licenseLine = nullptr;
    HWND dirLabel = nullptr;
    HWND installDir = nullptr;
    HWND installButton = nullptr;
    HWND progress = nullptr;
    HWND resultLine = nullptr;
    HFONT font = nullptr;
    HFONT titleFont = nullptr;
    Tone tone = Tone::Neutral;
};

struct Session {
    LaunchOptions options;
    bool autoInstall = false;
    bool configLoaded = false;
    std::wstring baseDir;
    SetupConfig config;
    std::wstring payload;
    State state = State::Blocked;
    std::wstring status; // the result line's first text
    Tone statusTone = Tone::Neutral;
    HANDLE process = nullptr;
    int exitCode = kExitNotInstalled;
};

// One window per process: the program is this window.
Ui ui;
Session session;

std::wstring windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, &text[0], length + 1);
    text.resize(static_cast<size_t>(std::max(copied, 0)));
    return text;
}

std::vector<std::wstring> commandLineArguments() {
    std::vector<std::wstring> arguments;
    int count = 0;
    LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(argv[i]);
    LocalFree(argv);
    return arguments;
}

std::wstring currentDirectory() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return std::wstring();
    std::wstring dir(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, &dir[0]);
    dir.resize(length < size ? length : 0);
    return dir;
}

std::wstring absolutePath(const std::wstring &path) {
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size)
        return path;
    full.resize(length);
    return full;
}

bool isFile(const std::wstring &path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void blockSession(int exitCode, const std::wstring &error) {
    session.state = State::Blocked;
    session.exitCode = exitCode;
    session.status = error;
    session.statusTone = Tone::Bad;
}

// Everything that can be decided before the window exists: options, setup.json, the payload.
void prepareSession() {
    const wchar_t *autoValue = _wgetenv(kAutoInstallVariable);
    session.autoInstall = autoValue && std::wstring(autoValue) == L"1";

    std::wstring error;
    if (!parseArguments(commandLineArguments(), session.options, error)) {
        blockSession(kExitConfigError, error);
        return;
    }
    session.baseDir = session.options.baseDir.empty() ? currentDirectory() : absolutePath(session.options.baseDir);
    if (!loadSetupJson(session.baseDir, session.config, error)) {
        blockSession(kExitConfigError, error);
        return;
    }
    session.configLoaded = true;

    if (session.options.preview) {
        session.state = State::Blocked;
        session.exitCode = 0;
        session.status = L"预览模式：只展示安装界面，不会安装任何内容";
        return;
    }
    session.payload = payloadPath(session.baseDir, session.config);
    if (session.payload.empty()) {
        blockSession(kExitConfigError, L"setup.json 未给出安装程序（payloadExe）");
        return;
    }
    if (!isFile(session.payload)) {
        blockSession(kExitPayloadError, L"找不到安装程序：" + session.payload);
        return;
    }
    session.state = State::Ready;
    session.status = L"点击“安装”开始安装";
}

void setResult(const std::wstring &text, Tone tone) {
    ui.tone = tone;
    SetWindowTextW(ui.resultLine, text.c_str());
    InvalidateRect(ui.resultLine, nullptr, TRUE);
}

void setMarquee(bool on) {
    const LONG_PTR style = GetWindowLongPtrW(ui.progress, GWL_STYLE);
    SetWindowLongPtrW(ui.progress, GWL_STYLE, on ? (style | PBS_MARQUEE) : (style & ~PBS_MARQUEE));
    SendMessageW(ui.progress, PBM_SETMARQUEE, on ? TRUE : FALSE, 30);
}

void showFinalProgress(bool succeeded) {
    SendMessageW(ui.progress, PBM_SETRANGE32, 0, 100);
    SendMessageW(ui.progress, PBM_SETPOS, 100, 0);
    SendMessageW(ui.progress, PBM_SETSTATE, succeeded ? PBST_NORMAL : PBST_ERROR, 0);
}

void enableInput(bool enabled) {
    EnableWindow(ui.installDir, enabled);
    EnableWindow(ui.installButton, enabled);
}

void closeWindow() {
    if (ui.window)
        DestroyWindow(ui.window);
}

// Starts the payload. A program that needs elevation cannot be started by CreateProcess from a
// process without it (the payload asks for administrator rights, the outer installer normally
// passes them on); the shell's "runas" then asks the user.
bool startPayload(const std::wstring &parameters, HANDLE &process, DWORD &errorCode) {
    std::wstring commandLine = L"\"" + session.payload + L"\" " + parameters;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(session.payload.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                       session.baseDir.c_str(), &startup, &info)) {
        CloseHandle(info.hThread);
        process = info.hProcess;
        return true;
    }
    errorCode = GetLastError();
    if (errorCode != kErrorElevationRequired)
        return false;

    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execute.hwnd = ui.window;
    execute.lpVerb = L"runas";
    execute.lpFile = session.payload.c_str();
    execute.lpParameters = parameters.c_str();
    execute.lpDirectory = session.baseDir.c_str();
    execute.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&execute) && execute.hProcess) {
        process = execute.hProcess;
        return true;
    }
    errorCode = GetLastError();
    return false;
}

void failStart(int exitCode, const std::wstring &error) {
    session.exitCode = exitCode;
    setResult(error, Tone::Bad);
    if (session.autoInstall)
        closeWindow();
}

void startInstall() {
    if (session.state != State::Ready && session.state != State::Failed)
        return;
    std::wstring parameters;
    std::wstring error;
    if (!payloadParameters(windowText(ui.installDir), parameters, error)) {
        failStart(kExitConfigError, error);
        return;
    }
    // The payload may have gone since the window opened (a temporary directory being cleaned).
    if (!isFile(session.payload)) {
        failStart(kExitPayloadError, L"找不到安装程序：" + session.payload);
        return;
    }
    HANDLE process = nullptr;
    DWORD errorCode = 0;
    if (!startPayload(parameters, process, errorCode)) {
        failStart(kExitPayloadError,
                  L"无法启动安装程序：" + session.payload + L"（错误代码 " + std::to_wstring(errorCode) + L"）");
        return;
    }
    session.process = process;
    session.state = State::Running;
    enableInput(false);
    SendMessageW(ui.progress, PBM_SETSTATE, PBST_NORMAL, 0);
    setMarquee(true);
    setResult(L"正在安装，请稍候…", Tone::Neutral);
}

void finishInstall() {
    DWORD code = 0;
    const bool known = GetExitCodeProcess(session.process, &code) != FALSE;
    CloseHandle(session.process);
    session.process = nullptr;
    setMarquee(false);

    if (known && code == 0) {
        session.state = State::Succeeded;
        session.exitCode = 0;
        showFinalProgress(true);
        setResult(L"成功：安装完成（退出代码 0）", Tone::Good);
    } else {
        session.state = State::Failed;
        session.exitCode = known ? static_cast<int>(code) : kExitPayloadError;
        showFinalProgress(false);
        setResult(known ? L"失败：安装程序退出代码 " + std::to_wstring(code) : L"失败：无法取得安装程序的退出代码",
                  Tone::Bad);
        enableInput(true);
    }
    if (session.autoInstall)
        closeWindow();
}

void onAutoStart() {
    if (session.options.preview && session.exitCode == 0)
        SetTimer(ui.window, kPreviewCloseTimer, kPreviewAutoCloseMs, nullptr);
    else if (session.state == State::Ready)
        startInstall();
    else
        closeWindow();
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if ((LOWORD(wParam) == kIdInstallButton && HIWORD(wParam) == BN_CLICKED) || LOWORD(wParam) == IDOK) {
            if (IsWindowEnabled(ui.installButton))
                startInstall();
            return 0;
        }
        break;
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == ui.resultLine) {
            HDC dc = reinterpret_cast<HDC>(wParam);
            COLORREF color = GetSysColor(COLOR_WINDOWTEXT);
            if (ui.tone == Tone::Good)
                color = RGB(0x1b, 0x7f, 0x3a);
            else if (ui.tone == Tone::Bad)
                color = RGB(0xc4, 0x2b, 0x1c);
            SetTextColor(dc, color);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    case WM_TIMER:
        if (wParam == kPreviewCloseTimer) {
            KillTimer(window, kPreviewCloseTimer);
            closeWindow();
            return 0;
        }
        break;
    case kMsgAutoStart:
        onAutoStart();
        return 0;
    case WM_CLOSE:
        // Closing must not orphan a running payload: the installer that started us waits for
        // this window, and the payload's result would be lost.
        if (session.state == State::Running) {
            setResult(L"正在安装，请等安装结束后再关闭窗口", Tone::Neutral);
            return 0;
        }
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        ui.window = nullptr;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Whether the font itself holds glyphs for Chinese text.
bool fontHasChinese(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    WORD glyphs[2] = {};
    const DWORD mapped = GetGlyphIndicesW(dc, L"安装", 2, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return mapped == 2 && glyphs[0] != 0xFFFF && glyphs[1] != 0xFFFF;
}

// The message font, in its size, but with a face that has Chinese glyphs when its own lacks them:
// a Western message font (Segoe UI, or Tahoma under wine) may show every Chinese character as a
// box where the system's font linking does not step in.
LOGFONTW chineseCapable(const LOGFONTW &base) {
    HFONT probe = CreateFontIndirectW(&base);
    const bool baseHasChinese = probe && fontHasChinese(probe);
    if (probe)
        DeleteObject(probe);
    if (baseHasChinese)
        return base;
    const wchar_t *const faces[] = {L"Microsoft YaHei UI", L"Microsoft YaHei",    L"WenQuanYi Micro Hei",
                                    L"Noto Sans CJK SC",   L"Source Han Sans SC", L"SimSun"};
    for (const wchar_t *face : faces) {
        LOGFONTW candidate = base;
        lstrcpynW(candidate.lfFaceName, face, LF_FACESIZE);
        candidate.lfCharSet = DEFAULT_CHARSET;
        HFONT font = CreateFontIndirectW(&candidate);
        const bool usable = font && fontHasChinese(font);
        if (font)
            DeleteObject(font);
        if (usable)
            return candidate;
    }
    return base;
}

void createFonts() {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        const LOGFONTW message = chineseCapable(metrics.lfMessageFont);
        ui.font = CreateFontIndirectW(&message);
        LOGFONTW title = message;
        title.lfHeight = title.lfHeight * 3 / 2;
        title.lfWeight = FW_BOLD;
        ui.titleFont = CreateFontIndirectW(&title);
    }
    if (!ui.font)
        ui.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (!ui.titleFont)
        ui.titleFont = ui.font;
}

int fontHeight(HWND window, HFONT font) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return metrics.tmHeight > 0 ? metrics.tmHeight : 16;
}

HWND addControl(const wchar_t *className, const std::wstring &text, DWORD style, int id, HFONT font,
                DWORD exStyle = 0) {
    HWND control =
        CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, ui.window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

// Sizes follow the message font's height, so the window scales with the system's text size and
// DPI (the manifest declares the program DPI aware).
void layoutWindow(bool showLicense) {
    const int u = fontHeight(ui.window, ui.font);
    const int titleHeight = fontHeight(ui.window, ui.titleFont);
    const int pad = u;
    const int width = std::max(30 * u, 420);
    const int inner = width - 2 * pad;
    const int lineHeight = u + u / 4;
    int y = pad;

    MoveWindow(ui.appName, pad, y, inner, titleHeight + 2, FALSE);
    y += titleHeight + 2 + u / 2;
    MoveWindow(ui.versionLine, pad, y, inner, lineHeight, FALSE);
    y += lineHeight;
    if (showLicense) {
        MoveWindow(ui.licenseLine, pad, y, inner, lineHeight, FALSE);
        y += lineHeight;
    }
    ShowWindow(ui.licenseLine, showLicense ? SW_SHOWNA : SW_HIDE);
    y += u;

    MoveWindow(ui.dirLabel, pad, y, inner, lineHeight, FALSE);
    y += lineHeight + 2;
    const int editHeight = u + u / 2 + 4;
    MoveWindow(ui.installDir, pad, y, inner, editHeight, FALSE);
    y += editHeight + u;

    const int buttonWidth = 6 * u;
    const int buttonHeight = u * 2;
    const int progressHeight = std::max(u * 3 / 4, 8);
    MoveWindow(ui.progress, pad, y + (buttonHeight - progressHeight) / 2, inner - buttonWidth - u, progressHeight,
               FALSE);
    MoveWindow(ui.installButton, width - pad - buttonWidth, y, buttonWidth, buttonHeight, FALSE);
    y += buttonHeight + u / 2;

    const int resultHeight = 3 * lineHeight;
    MoveWindow(ui.resultLine, pad, y, inner, resultHeight, FALSE);
    y += resultHeight + pad / 2;

    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(ui.window, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(ui.window, GWL_EXSTYLE));
    RECT frame = {0, 0, width, y};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int outerWidth = frame.right - frame.left;
    const int outerHeight = frame.bottom - frame.top;
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + std::max(0, static_cast<int>(work.right - work.left - outerWidth) / 2);
    const int top = work.top + std::max(0, static_cast<int>(work.bottom - work.top - outerHeight) / 2);
    SetWindowPos(ui.window, nullptr, x, top, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring versionText(const SetupConfig &config) {
    std::wstring text;
    if (!config.appVersion.empty())
        text = L"版本：" + config.appVersion;
    if (!config.publisher.empty())
        text += (text.empty() ? L"" : L"　　") + std::wstring(L"发布者：") + config.publisher;
    return text;
}

bool createWindow(HINSTANCE instance, int show) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&windowClass))
        return false;

    const std::wstring title = session.configLoaded ? session.config.appName : std::wstring(L"Orvane");
    ui.window =
        CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                        CW_USEDEFAULT, CW_USEDEFAULT, 480, 320, nullptr, nullptr, instance, nullptr);
    if (!ui.window)
        return false;

    createFonts();
    const SetupConfig &config = session.config;
    ui.appName = addControl(WC_STATICW, session.configLoaded ? config.appName : L"无法开始安装",
                            SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kIdAppName, ui.titleFont);
    ui.versionLine =
        addControl(WC_STATICW, versionText(config), SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kIdVersionLine, ui.font);
    ui.licenseLine = addControl(WC_STATICW, L"许可协议：" + config.licenseFile, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS,
                                kIdLicenseLine, ui.font);
    ui.dirLabel = addControl(WC_STATICW, L"安装目录：", SS_LEFT | SS_NOPREFIX, kIdDirLabel, ui.font);
    ui.installDir = addControl(WC_EDITW, session.configLoaded ? initialInstallDir(config) : std::wstring(),
                               ES_AUTOHSCROLL | WS_TABSTOP, kIdInstallDir, ui.font, WS_EX_CLIENTEDGE);
    ui.installButton = addControl(WC_BUTTONW, L"安装", BS_DEFPUSHBUTTON | WS_TABSTOP, kIdInstallButton, ui.font);
    ui.progress = addControl(PROGRESS_CLASSW, L"", 0, kIdProgress, ui.font);
    ui.resultLine = addControl(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX, kIdResultLine, ui.font);

    layoutWindow(!config.licenseFile.empty());
    setResult(session.status, session.statusTone);
    const bool ready = session.state == State::Ready;
    enableInput(ready);
    // A preview still shows the proposed directory, just not as something to change.
    if (session.options.preview && session.configLoaded)
        EnableWindow(ui.installDir, FALSE);

    ShowWindow(ui.window, show);
    UpdateWindow(ui.window);
    SetFocus(ready ? ui.installButton : ui.window);
    return true;
}

// Waits for window messages and, while it runs, for the payload to end.
int runMessageLoop() {
    for (;;) {
        HANDLE handles[1] = {session.process};
        const DWORD count = session.process ? 1 : 0;
        const DWORD woken = MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (count == 1 && woken == WAIT_OBJECT_0)
            finishInstall();

        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                return session.exitCode;
            if (ui.window && IsDialogMessageW(ui.window, &message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    // The shell's elevation path (ShellExecuteEx) expects COM on the calling thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);

    prepareSession();
    int exitCode = 1;
    if (createWindow(instance, show)) {
        if (session.autoInstall)
            PostMessageW(ui.window, kMsgAutoStart, 0, 0);
        exitCode = runMessageLoop();
    } else if (session.exitCode != 0 && session.state == State::Blocked) {
        exitCode = session.exitCode;
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    return exitCode;
}
