// Orvane.exe, the install UI runtime: the installer's window in the skin and layout the user
// chose in the tool, painted from the same geometry as the form's miniature. Started by the
// finished installer (setup.json in the working directory) and by the tool's live preview
// ("--base <dir> --preview", which never installs).
//
// Pages: the first page (home picture, install folder with a browse button, licence link), the
// licence (full text and the accept choice), progress (the slides in turn while the payload
// runs) and the result (run now, finish; on failure what went wrong and the exit code in a
// details line). The payload runs as a child process that the message loop waits on together
// with the window's messages, so the window stays responsive without a second thread.

#include "runtime/controlids.h"
#include "runtime/licensetext.h"
#include "runtime/picture.h"
#include "runtime/setupconfig.h"
#include "runtime/skin.h"
#include "shared/installlayout.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <uxtheme.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orvane;
using installlayout::Rect;

// Posted by wWinMain rather than called directly, so that an automatic run begins inside the
// message loop, with the window already shown.
const UINT kMsgAutoStart = WM_APP + 1;
// The timer ids tell the WM_TIMER cases apart and must differ within the window, because SetTimer
// with an id in use replaces that timer. The two preview timers fire once: their handlers kill
// them.
const UINT_PTR kPreviewCloseTimer = 1;
const UINT_PTR kSlideTimer = 2;
const UINT_PTR kMarqueeTimer = 3;
const UINT_PTR kPreviewDemoTimer = 4;
// Long enough for a person (or a screenshot) to see the preview window in an automated run.
const UINT kPreviewAutoCloseMs = 500;
// How long a slide stays. startPreviewDemo also multiplies it by the number of slides to get the
// length of the demonstration.
const UINT kSlideIntervalMs = 2500;
// 20 steps a second. A step moves the bar by px(6), which makes 120 pixels a second at 96 dpi.
const UINT kMarqueeIntervalMs = 50;
// ERROR_ELEVATION_REQUIRED; mingw's headers lack the name.
const DWORD kErrorElevationRequired = 740;
// Must be the id under which the executable's resources hold the skin catalogue; skinCatalogText
// looks it up as raw data.
const int kSkinResourceId = 101;

// prepareSession chooses Blocked or Ready. startInstall goes from Ready or Failed to Running, and
// finishInstall from there to Succeeded or Failed. A preview goes from Running back to Ready.
// Nothing leads out of Blocked or Succeeded.
enum class State {
    Blocked,   // nothing can be installed: an error in setup.json or the payload
    Ready,     // waiting for the click (a preview waits too, but never installs)
    Running,   // the payload runs (or, in a preview, the progress page is shown)
    Succeeded, // the payload ended with 0
    Failed,    // the payload ended otherwise; the user may try again
};

// The page shown is kept apart from the state, since one state can go with several pages: Ready
// covers the first page, the licence and the end of a preview.
enum class Page { Home, License, Progress, Result };
enum class Tone { Neutral, Good, Bad };

// What is to be installed and how far it has got. prepareSession fills it before the window
// exists; afterwards the start and finish functions change it, and showPage reads it to decide
// what is visible.
struct Session {
    LaunchOptions options;
    bool autoInstall = false;
    // False when the arguments or setup.json were rejected. The name, version and folder are shown
    // only when it is true.
    bool configLoaded = false;
    std::wstring baseDir;
    SetupConfig config;
    // Stays empty in a preview, because prepareSession returns before it is worked out.
    std::wstring payload;
    State state = State::Blocked;
    std::wstring status; // the message line's first text
    Tone statusTone = Tone::Neutral;
    // Owned here, and null except between startInstall and finishInstall. The message loop waits
    // on it as long as it is set.
    HANDLE process = nullptr;
    // What the program returns in the end. The starting value stands when the user closes the
    // window without having started an installation.
    int exitCode = kExitNotInstalled;
    bool hasLicense = false;
    std::wstring licenseText;
    std::wstring installDir; // as passed to the payload
};

// A picture is decoded when it is first needed, and tried keeps a broken file from being read
// again at each repaint. Two bitmaps are held: the decoded one, and a copy cut to the area it was
// last shown in, which is rebuilt only when that area's size changes.
struct Picture {
    std::wstring path;
    bool tried = false;
    std::unique_ptr<Gdiplus::Bitmap> image;
    std::unique_ptr<Gdiplus::Bitmap> fitted; // covers fittedW x fittedH
    int fittedW = 0;
    int fittedH = 0;
};

// The window, its controls and what is needed to draw them. applyWindowSize recomputes the
// geometry and size from layout and dpi; createFonts makes the fonts for the same dpi. These have
// to change together, as onDpiChanged does it.
struct Ui {
    HWND window = nullptr;
    int dpi = 96;
    std::string layout = "classic";
    Skin skin;
    // In pixels of the client area at the current dpi.
    installlayout::Geometry g;
    int width = 0;
    int height = 0;
    Page page = Page::Home;
    Tone tone = Tone::Neutral;
    // Goes up by one with each timer tick and is not reset; the painting uses only the remainder
    // of the distance.
    int marqueePhase = 0;
    bool linkAtRight = false; // the licence link sits at the right end of the label row

    HFONT titleFont = nullptr, smallFont = nullptr, buttonFont = nullptr, textFont = nullptr;
    HFONT glyphFont = nullptr, resultFont = nullptr, bannerFont = nullptr;
    // Filled on demand by brushFor and freed in releaseUi. The skin is fixed once the window
    // exists, so a brush stays valid.
    HBRUSH brushes[kColorCount] = {};

    HWND appName = nullptr, versionLine = nullptr, closeButton = nullptr;
    HWND dirLabel = nullptr, installDir = nullptr, browseButton = nullptr, licenseLink = nullptr;
    HWND cancelButton = nullptr, installButton = nullptr, resultLine = nullptr;
    HWND licenseText = nullptr, acceptCheck = nullptr, backButton = nullptr, acceptButton = nullptr;
    HWND resultTitle = nullptr, runNow = nullptr, finishButton = nullptr;
};

// One window per process: the program is this window.
Ui ui;
Session session;
Picture homePicture;
std::vector<Picture> slides;
// Index into slides, or -1 when there is no slide that can be shown.
int currentSlide = -1;

// ------------------------------------------------------------------------------------------
// Small helpers

std::wstring windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return std::wstring();
    // The buffer has one place more for the terminating zero. The text is then cut to what was
    // really copied, because the length reported first may be larger than the text.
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
    // Starts at 1 to leave out the program's own name. The strings are copied because the array is
    // one block that LocalFree releases.
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(argv[i]);
    LocalFree(argv);
    return arguments;
}

std::wstring currentDirectory() {
    // Asked twice: the first call returns the size with the terminating zero, the second the
    // length without it. A length that does not fit, because the directory changed in between,
    // gives an empty result rather than a cut path.
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return std::wstring();
    std::wstring dir(size, L'\0');
    const DWORD length = GetCurrentDirectoryW(size, &dir[0]);
    dir.resize(length < size ? length : 0);
    return dir;
}

// Same two calls as in currentDirectory, but a failure gives back the path unchanged, so a later
// message can still name it.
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

// A file setup.json names: a bare name beside it, never a path that leads elsewhere.
std::wstring stagedFile(const std::wstring &name) {
    // The colon is refused as well as the slashes, since "C:x" would be relative to a drive's
    // current folder and "a:b" would name a stream of a file.
    if (name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos || name == L"." || name == L"..")
        return std::wstring();
    return session.baseDir + L"\\" + name;
}

std::wstring envValue(const wchar_t *name) {
    // A variable that is not set and one with an empty value both end up as an empty string.
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::wstring();
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, &value[0], size);
    value.resize(length < size ? length : 0);
    return value;
}

std::wstring knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    // With the don't-verify flag the path comes back even when the folder does not exist yet. The
    // memory is freed on failure too, as the function asks for; CoTaskMemFree accepts null.
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
        result = path;
    CoTaskMemFree(path);
    return result;
}

bool systemIs64Bit() {
#ifdef _WIN64
    return true;
#else
    BOOL wow64 = FALSE;
    // In a 32-bit build the system is 64-bit exactly when this process runs under WOW64. A failing
    // call counts as 32-bit.
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}

// The folders the payload's constants stand for, seen from this process: a 32-bit process on a
// 64-bit Windows is shown the 32-bit Program Files by the shell, the 64-bit one is in ProgramW6432.
KnownFolders systemFolders() {
    KnownFolders folders;
    const std::wstring x86 = knownFolder(FOLDERID_ProgramFilesX86);
    // On a 64-bit system the plain Program Files folder is the 64-bit one. On a 32-bit system it
    // is the 32-bit one, and programFiles64 keeps its default.
    if (systemIs64Bit()) {
#ifdef _WIN64
        folders.programFiles64 = knownFolder(FOLDERID_ProgramFiles);
#else
        folders.programFiles64 = envValue(L"ProgramW6432");
#endif
        folders.programFiles32 = x86;
        folders.programFiles = folders.programFiles64;
    } else {
        folders.programFiles32 = knownFolder(FOLDERID_ProgramFiles);
        folders.programFiles = folders.programFiles32;
    }
    folders.userProgramFiles = knownFolder(FOLDERID_UserProgramFiles);
    folders.localAppData = knownFolder(FOLDERID_LocalAppData);
    folders.userAppData = knownFolder(FOLDERID_RoamingAppData);
    folders.commonAppData = knownFolder(FOLDERID_ProgramData);
    folders.userDocs = knownFolder(FOLDERID_Documents);
    folders.userDesktop = knownFolder(FOLDERID_Desktop);
    folders.commonDesktop = knownFolder(FOLDERID_PublicDesktop);
    folders.windowsDir = knownFolder(FOLDERID_Windows);
    // "C:\Windows" gives "C:". A path that does not start with a drive leaves systemDrive at its
    // default.
    if (folders.windowsDir.size() >= 2 && folders.windowsDir[1] == L':')
        folders.systemDrive = folders.windowsDir.substr(0, 2);
    return folders;
}

std::string skinCatalogText() {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kSkinResourceId), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!found)
        return std::string();
    HGLOBAL loaded = LoadResource(module, found);
    const void *data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return std::string();
    // The length has to come from SizeofResource, because resource data has no terminating zero.
    // The resource memory belongs to the module and is not freed.
    return std::string(static_cast<const char *>(data), SizeofResource(module, found));
}

// The skin stores colours as 0xRRGGBB while a COLORREF has red in the lowest byte: 0xdc2626
// becomes 0x2626dc.
COLORREF colorRef(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

COLORREF skinColor(ColorKey key) {
    return colorRef(ui.skin.colors[key]);
}

Gdiplus::Color gdiColor(std::uint32_t rgb, BYTE alpha = 255) {
    return Gdiplus::Color(alpha, (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

// Mixes each of the three channels on its own, with percentOfB from 0 to 100. A channel of 200
// mixed with 12 percent of black gives 200 * 88 / 100 = 176. The result of a channel stays within
// 8 bits, so none runs over into the next.
std::uint32_t blend(std::uint32_t a, std::uint32_t b, int percentOfB) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int ca = (a >> shift) & 0xff;
        const int cb = (b >> shift) & 0xff;
        out |= static_cast<std::uint32_t>((ca * (100 - percentOfB) + cb * percentOfB) / 100) << shift;
    }
    return out;
}

const std::uint32_t kErrorColor = 0xdc2626;

// For lengths given in pixels at 96 dpi: px(6) is 9 at 144 dpi. Lengths in the miniature's units
// go through scaled() instead, and the two must not be mixed up.
int px(int logical) {
    return MulDiv(logical, ui.dpi, 96);
}

int scaled(int miniature) {
    return installlayout::fullSizeMetrics(ui.dpi).scaled(miniature);
}

// ------------------------------------------------------------------------------------------
// The session: everything that can be decided before the window exists

void blockSession(int exitCode, const std::wstring &error) {
    // The status and tone are shown on the result page by createWindow. The exit code is final,
    // since a blocked session cannot start anything that would change it.
    session.state = State::Blocked;
    session.exitCode = exitCode;
    session.status = error;
    session.statusTone = Tone::Bad;
}

// Only the paths are gathered; decoding waits until a picture is first shown. A name that
// stagedFile refuses is left out without a message, so slides can be shorter than the configured
// list.
void preparePictures() {
    const std::wstring home = stagedFile(session.config.installImage);
    if (!home.empty())
        homePicture.path = home;
    for (const std::wstring &name : session.config.installImages) {
        const std::wstring path = stagedFile(name);
        if (path.empty())
            continue;
        Picture slide;
        slide.path = path;
        slides.push_back(std::move(slide));
    }
}

// Runs before the window exists and leaves the session either Ready or Blocked. The steps build on
// each other: the arguments give the base folder, the folder gives setup.json, and that names the
// pictures, the licence and the payload.
void prepareSession() {
    const wchar_t *autoValue = _wgetenv(kAutoInstallVariable);
    session.autoInstall = autoValue && std::wstring(autoValue) == L"1";

    std::wstring error;
    if (!parseArguments(commandLineArguments(), session.options, error)) {
        blockSession(kExitConfigError, error);
        return;
    }
    session.baseDir = session.options.baseDir.empty() ? currentDirectory() : absolutePath(session.options.baseDir);
    // Later paths add their own backslash, so trailing ones go: "D:\out\" becomes "D:\out". Three
    // characters are kept so that a root such as "D:\" does not turn into "D:", which means
    // something else.
    while (session.baseDir.size() > 3 && (session.baseDir.back() == L'\\' || session.baseDir.back() == L'/'))
        session.baseDir.pop_back();
    if (!loadSetupJson(session.baseDir, session.config, error)) {
        blockSession(kExitConfigError, error);
        return;
    }
    session.configLoaded = true;
    preparePictures();

    // A licence that cannot be read is shown as such; the user can still decide.
    if (!session.config.licenseFile.empty()) {
        session.hasLicense = true;
        const std::wstring path = stagedFile(session.config.licenseFile);
        std::wstring licenseError;
        // licenseError is still empty when the name itself was refused, because the file is then
        // not opened; the general message stands in for it.
        if (path.empty() || !readLicenseText(path, session.licenseText, licenseError))
            session.licenseText = licenseError.empty() ? L"无法读取许可协议。" : licenseError;
    }

    // Leaves before the payload is looked for, so a preview works in a folder that has none.
    // Closing a preview counts as success, hence exit code 0.
    if (session.options.preview) {
        session.state = State::Ready;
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
}

// ------------------------------------------------------------------------------------------
// Fonts and layout

bool fontHasChinese(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    WORD glyphs[2] = {};
    // Missing glyphs come back as 0xFFFF. Creating a font succeeds even for a face that is not
    // installed, because the system substitutes another, so looking at the glyphs is what tells a
    // usable candidate.
    const DWORD mapped = GetGlyphIndicesW(dc, L"安装", 2, glyphs, GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return mapped == 2 && glyphs[0] != 0xFFFF && glyphs[1] != 0xFFFF;
}

// The miniature's face when the system has it, else one that has Chinese glyphs: a Western face
// shows every Chinese character as a box where font linking does not step in.
std::wstring chineseFace() {
    // Kept after the first search, since makeFont asks for it with each font and the search
    // creates fonts of its own.
    static std::wstring face;
    if (!face.empty())
        return face;
    const wchar_t *const faces[] = {L"Microsoft YaHei UI", L"Microsoft YaHei",    L"WenQuanYi Micro Hei",
                                    L"Noto Sans CJK SC",   L"Source Han Sans SC", L"SimSun"};
    for (const wchar_t *candidate : faces) {
        LOGFONTW font = {};
        font.lfHeight = -16;
        font.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(font.lfFaceName, candidate, LF_FACESIZE);
        HFONT handle = CreateFontIndirectW(&font);
        const bool usable = handle && fontHasChinese(handle);
        if (handle)
            DeleteObject(handle);
        if (usable) {
            face = candidate;
            return face;
        }
    }
    // None of the candidates works: take the face the system uses for its own message boxes.
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    face = metrics.lfMessageFont.lfFaceName;
    return face;
}

HFONT makeFont(int logicalPixels, bool bold, bool underline = false) {
    LOGFONTW font = {};
    // A negative height asks for the size of the characters themselves; a positive one would
    // include the space above them and give smaller text.
    font.lfHeight = -px(logicalPixels);
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfUnderline = underline ? TRUE : FALSE;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    lstrcpynW(font.lfFaceName, chineseFace().c_str(), LF_FACESIZE);
    return CreateFontIndirectW(&font);
}

void deleteFonts() {
    // Goes through the addresses of the members so that they are set to null as well. That makes a
    // second call, from createFonts or at the end, do nothing for fonts already gone.
    for (HFONT *font : {&ui.titleFont, &ui.smallFont, &ui.buttonFont, &ui.textFont, &ui.glyphFont, &ui.resultFont,
                        &ui.bannerFont}) {
        if (*font)
            DeleteObject(*font);
        *font = nullptr;
    }
}

// The miniature's fonts (13, 9 and 10 points at its size) one and a half times as large.
void createFonts() {
    // After a dpi change the controls still hold the handles deleted here, so applyFonts must
    // follow before they draw again.
    deleteFonts();
    ui.titleFont = makeFont(26, true);
    ui.smallFont = makeFont(18, false);
    ui.buttonFont = makeFont(20, true);
    ui.textFont = makeFont(16, false);
    ui.glyphFont = makeFont(28, false);
    ui.resultFont = makeFont(28, true);
    ui.bannerFont = makeFont(40, true);
}

int fontHeight(HFONT font) {
    HDC dc = GetDC(ui.window);
    // The previous font is selected back before the device context is released, so the font is
    // free to be deleted later. 16 stands in when the metrics cannot be read.
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(ui.window, dc);
    return metrics.tmHeight > 0 ? metrics.tmHeight : 16;
}

void setFont(HWND control, HFONT font) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// The fonts are sent without asking for a redraw, because the callers repaint the window once
// everything is in place. The result title, the licence text and the close sign have fonts of
// their own.
void applyFonts() {
    setFont(ui.appName, ui.titleFont);
    for (HWND control : {ui.versionLine, ui.dirLabel, ui.installDir, ui.licenseLink, ui.cancelButton, ui.resultLine,
                         ui.acceptCheck, ui.backButton, ui.runNow, ui.browseButton})
        setFont(control, ui.smallFont);
    for (HWND control : {ui.installButton, ui.acceptButton, ui.finishButton})
        setFont(control, ui.buttonFont);
    setFont(ui.licenseText, ui.textFont);
    setFont(ui.closeButton, ui.glyphFont);
    setFont(ui.resultTitle, ui.resultFont);
}

// GetDpiForWindow is looked up at run time, because a direct import would keep the program from
// starting on a Windows that lacks it. There the screen's resolution is used, and 96 when even
// that is not available.
int currentDpi(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI *)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow && window) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi > 0)
            return static_cast<int>(dpi);
    }
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

void place(HWND control, const Rect &r) {
    // Moves without redrawing, so a caller has to invalidate the window afterwards, as showPage
    // and onDpiChanged do. Negative sizes, which a narrow geometry can produce, become 0.
    SetWindowPos(control, nullptr, r.x, r.y, std::max(r.w, 0), std::max(r.h, 0),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void show(HWND control, bool visible) {
    // Shows without activating, so filling a page does not pull the focus about; showPage sets it
    // on purpose at its end.
    ShowWindow(control, visible ? SW_SHOWNA : SW_HIDE);
}

// Rectangles of the controls that the geometry does not give itself.
Rect licenseBox() {
    // The 30 units left below hold the accept check box, which layoutControls puts 6 units under
    // the box with a height of 22.
    const Rect &c = ui.g.content;
    return Rect{c.x, c.y, c.w, c.h - scaled(30)};
}

Rect resultIcon() {
    const int d = scaled(48);
    return Rect{ui.g.content.x + (ui.g.content.w - d) / 2, ui.g.content.y + scaled(30), d, d};
}

Rect progressBar() {
    // The bar begins 34 units down because the status line takes the first 26 units of the same
    // area.
    const Rect &p = ui.g.progressArea;
    return Rect{p.x, p.y + scaled(34), p.w, scaled(8)};
}

Rect footerMessage() {
    const Rect &cancel = ui.g.cancelButton;
    const Rect &install = ui.g.installButton;
    // The message gets what lies between the two footer buttons, with 12 units of space on either
    // side, and is centred in the footer's height.
    const int x = cancel.right() + scaled(12);
    const int h = fontHeight(ui.smallFont) + px(4);
    return Rect{x, ui.g.footer.y + (ui.g.footer.h - h) / 2, install.x - scaled(12) - x, h};
}

// Needs ui.g, the fonts and ui.page to be up to date, so it comes last after a change to one of
// them. It places the controls of all pages; which of them are visible is decided in showPage.
void layoutControls() {
    const installlayout::Geometry &g = ui.g;
    place(ui.appName, g.appName);
    place(ui.versionLine, g.subtitle);
    // The button reaches 5 units beyond the sign on each side, which makes it easier to hit.
    const int grow = scaled(5);
    place(ui.closeButton, Rect{g.closeGlyph.x - grow, g.closeGlyph.y - grow, g.closeGlyph.w + 2 * grow,
                               g.closeGlyph.h + 2 * grow});

    place(ui.dirLabel, Rect{g.pathLabel.x, g.pathLabel.y, std::min(g.formArea.w - scaled(4), scaled(200)), g.pathLabel.h});
    // The edit control has no border of its own. It sits 8 units inside the frame that paintWindow
    // draws and is centred in its height.
    const int editHeight = fontHeight(ui.smallFont) + px(2);
    place(ui.installDir, Rect{g.pathBox.x + scaled(8), g.pathBox.y + (g.pathBox.h - editHeight) / 2,
                              g.pathBox.w - scaled(16), editHeight});
    place(ui.browseButton, g.browseButton);
    // The link row of a low form area (the hero layout's) would reach below the card; there the
    // link goes to the right end of the label row instead.
    Rect link{g.link.x, g.link.y - px(2), scaled(160), g.link.h + px(4)};
    // Known again by drawButton, which then aligns the link's text to the right so that it ends
    // where the label row ends.
    ui.linkAtRight = link.bottom() > g.card.bottom() - scaled(4);
    if (ui.linkAtRight)
        link = Rect{g.formArea.x + g.formArea.w - link.w, g.pathLabel.y - px(2), link.w, link.h};
    place(ui.licenseLink, link);
    place(ui.cancelButton, g.cancelButton);
    place(ui.installButton, g.installButton);
    // Back shares the place of cancel, and accept and finish share that of install. showPage shows
    // one button of each group at a time.
    place(ui.backButton, g.cancelButton);
    place(ui.acceptButton, g.installButton);
    place(ui.finishButton, g.installButton);

    const Rect box = licenseBox();
    const int inset = scaled(8);
    // The inset on the right is only 2 pixels, which keeps the scroll bar close to the frame while
    // the text has 8 units of room on the left.
    place(ui.licenseText, Rect{box.x + inset, box.y + inset / 2, box.w - inset - px(2), box.h - inset});
    place(ui.acceptCheck, Rect{g.content.x, box.bottom() + scaled(6), g.content.w, scaled(22)});

    const Rect icon = resultIcon();
    const Rect title{g.content.x, icon.bottom() + scaled(10), g.content.w, fontHeight(ui.resultFont) + px(6)};
    place(ui.resultTitle, title);
    place(ui.runNow, Rect{g.content.x + g.content.w / 2 - scaled(90), g.content.bottom() - scaled(30), scaled(220),
                          scaled(22)});

    // The message line moves with the page.
    Rect line = footerMessage();
    // On the progress page the line lies above the bar. On the result page it fills the space
    // under the title and ends 36 units above the content's bottom, 6 above the check box.
    if (ui.page == Page::Progress)
        line = Rect{g.progressArea.x, g.progressArea.y, g.progressArea.w, scaled(26)};
    else if (ui.page == Page::Result)
        line = Rect{g.content.x + scaled(20), title.bottom() + scaled(6), g.content.w - scaled(40),
                    g.content.bottom() - scaled(36) - title.bottom() - scaled(6)};
    place(ui.resultLine, line);
}

// ------------------------------------------------------------------------------------------
// Pictures

Picture *pictureOnPage() {
    // A null result makes the picture area show the application's name. The pointer leads into
    // homePicture or slides, so it is good only while slides is not changed.
    if (ui.page == Page::Home)
        return homePicture.path.empty() ? nullptr : &homePicture;
    if (ui.page == Page::Progress && currentSlide >= 0 && currentSlide < static_cast<int>(slides.size()))
        return &slides[static_cast<size_t>(currentSlide)];
    return nullptr;
}

// Decodes once; a missing or broken picture stays out and the page shows without it.
bool ensureDecoded(Picture &picture) {
    if (!picture.tried) {
        // Set before the attempt, so a failed decode is remembered like a successful one.
        picture.tried = true;
        picture.image = loadPicture(picture.path);
    }
    return picture.image != nullptr;
}

Gdiplus::Bitmap *fittedPicture(Picture &picture, const Rect &area) {
    if (!ensureDecoded(picture))
        return nullptr;
    // Cutting and scaling is costly next to a repaint, so the cut copy is reused until the area
    // has another size, for example after a dpi change.
    if (!picture.fitted || picture.fittedW != area.w || picture.fittedH != area.h) {
        picture.fitted = coverBitmap(*picture.image, area.w, area.h);
        picture.fittedW = area.w;
        picture.fittedH = area.h;
    }
    return picture.fitted.get();
}

// The next slide that can be shown, in order, starting after the current one; -1 when none can.
int nextSlide(int from) {
    const int count = static_cast<int>(slides.size());
    for (int step = 1; step <= count; ++step) {
        // With three slides and from = 1 the order is 2, 0, 1. The last step comes back to from
        // itself, so a single usable slide is returned again. With from = -1 the search begins at
        // 0, and with no slides the loop does not run, so there is no division by zero.
        const int candidate = ((from < 0 ? -1 : from) + step) % count;
        if (ensureDecoded(slides[static_cast<size_t>(candidate)]))
            return candidate;
    }
    return -1;
}

// ------------------------------------------------------------------------------------------
// Painting

Gdiplus::GraphicsPath *roundedPath(const Rect &r, int radius) {
    // The caller owns the path. The corner's diameter is limited to the shorter side, so a large
    // radius gives a pill shape instead of arcs that overlap.
    auto *path = new Gdiplus::GraphicsPath();
    const int d = std::min({radius * 2, r.w, r.h});
    if (d <= 1) {
        path->AddRectangle(Gdiplus::Rect(r.x, r.y, r.w, r.h));
        return path;
    }
    const Gdiplus::REAL x = static_cast<Gdiplus::REAL>(r.x), y = static_cast<Gdiplus::REAL>(r.y);
    // One pixel less in each direction, because the far edge of an outline is drawn on its end
    // coordinate and would otherwise fall outside r.
    const Gdiplus::REAL w = static_cast<Gdiplus::REAL>(r.w - 1), h = static_cast<Gdiplus::REAL>(r.h - 1);
    const Gdiplus::REAL dd = static_cast<Gdiplus::REAL>(d);
    path->AddArc(x, y, dd, dd, 180, 90);
    path->AddArc(x + w - dd, y, dd, dd, 270, 90);
    path->AddArc(x + w - dd, y + h - dd, dd, dd, 0, 90);
    path->AddArc(x, y + h - dd, dd, dd, 90, 90);
    path->CloseFigure();
    return path;
}

void fillRounded(Gdiplus::Graphics &graphics, const Rect &r, int radius, std::uint32_t fill) {
    std::unique_ptr<Gdiplus::GraphicsPath> path(roundedPath(r, radius));
    Gdiplus::SolidBrush brush(gdiColor(fill));
    graphics.FillPath(&brush, path.get());
}

void outlineRounded(Gdiplus::Graphics &graphics, const Rect &r, int radius, std::uint32_t fill, std::uint32_t line) {
    std::unique_ptr<Gdiplus::GraphicsPath> path(roundedPath(r, radius));
    Gdiplus::SolidBrush brush(gdiColor(fill));
    graphics.FillPath(&brush, path.get());
    // At least one pixel wide, so that the line does not disappear when the scale rounds it down.
    Gdiplus::Pen pen(gdiColor(line), static_cast<Gdiplus::REAL>(std::max(1, px(1))));
    graphics.DrawPath(&pen, path.get());
}

void fillPlain(HDC dc, const Rect &r, std::uint32_t color) {
    RECT rc = {r.x, r.y, r.x + r.w, r.y + r.h};
    SetBkColor(dc, colorRef(color));
    // Opaque text output with no text fills the rectangle with the background colour, which saves
    // creating and deleting a brush.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

void drawText(HDC dc, const Rect &r, const std::wstring &text, HFONT font, std::uint32_t color, UINT format) {
    RECT rc = {r.x, r.y, r.x + r.w, r.y + r.h};
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colorRef(color));
    // DT_NOPREFIX shows an "&" in an application's name as it is; without it the character would
    // underline the one after it.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, format | DT_NOPREFIX);
    SelectObject(dc, old);
}

// A picture area: the banner colour, then the picture centre-cropped over it (covering the
// rounded corners, as in the miniature), or the application's name when there is no picture.
void paintPictureArea(HDC dc, Gdiplus::Graphics &graphics, const Rect &area, Picture *picture) {
    fillRounded(graphics, area, scaled(8), ui.skin.colors[kBanner]);
    Gdiplus::Bitmap *fitted = picture ? fittedPicture(*picture, area) : nullptr;
    if (fitted) {
        graphics.SetClip(Gdiplus::Rect(area.x, area.y, area.w, area.h));
        graphics.DrawImage(fitted, area.x, area.y, area.w, area.h);
        graphics.ResetClip();
        return;
    }
    // GDI+ may hold back its drawing. The text goes to the same device context through GDI, so the
    // banner has to be finished first or it could land on top of the name.
    graphics.Flush();
    drawText(dc, area, session.configLoaded ? session.config.appName : std::wstring(), ui.bannerFont,
             ui.skin.colors[kTitle], DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// Paints from back to front: background, title band, card, the page's own parts, footer and edge.
// Texts, buttons and edit boxes are child windows that draw themselves.
void paintWindow(HDC dc) {
    const installlayout::Geometry &g = ui.g;
    fillPlain(dc, Rect{0, 0, ui.width, ui.height}, ui.skin.colors[kBg]);
    {
        Gdiplus::Graphics graphics(dc);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);

        Gdiplus::SolidBrush titleBar(gdiColor(ui.skin.colors[kTitleBar]));
        graphics.FillRectangle(&titleBar, g.titleBand.x, g.titleBand.y, g.titleBand.w, g.titleBand.h);
        fillRounded(graphics, g.card, scaled(10), ui.skin.colors[kCard]);

        switch (ui.page) {
        case Page::Home:
            paintPictureArea(dc, graphics, g.banner, pictureOnPage());
            outlineRounded(graphics, g.pathBox, scaled(6), ui.skin.colors[kPathBg], ui.skin.colors[kPathBorder]);
            break;
        case Page::License:
            outlineRounded(graphics, licenseBox(), scaled(6), ui.skin.colors[kPathBg], ui.skin.colors[kPathBorder]);
            break;
        case Page::Progress: {
            paintPictureArea(dc, graphics, g.slideArea, pictureOnPage());
            const Rect bar = progressBar();
            fillRounded(graphics, bar, bar.h / 2, ui.skin.colors[kBanner]);
            if (session.state == State::Running) {
                // A steady indeterminate bar: the payload runs silently and reports no progress.
                const int chunk = bar.w / 4;
                // The chunk enters from the left edge and leaves at the right. With a bar of 400
                // pixels it is 100 wide and travels 500: at 96 dpi phase 0 puts it at -100, fully
                // hidden, phase 83 at 398, and phase 84 starts over at -96. The clip cuts off what
                // lies outside the bar.
                const int travel = bar.w + chunk;
                const int x = bar.x - chunk + (ui.marqueePhase * px(6)) % travel;
                graphics.SetClip(Gdiplus::Rect(bar.x, bar.y, bar.w, bar.h));
                fillRounded(graphics, Rect{x, bar.y, chunk, bar.h}, bar.h / 2, ui.skin.colors[kPrimary]);
                graphics.ResetClip();
            }
            break;
        }
        case Page::Result: {
            const Rect icon = resultIcon();
            // A preview ends in state Ready, not Succeeded, and still gets the tick. When its
            // configuration could not be loaded the page reports an error and gets the cross.
            const bool good = session.state == State::Succeeded || (session.options.preview && session.configLoaded);
            Gdiplus::SolidBrush circle(gdiColor(good ? ui.skin.colors[kPrimary] : kErrorColor));
            graphics.FillEllipse(&circle, icon.x, icon.y, icon.w, icon.h);
            Gdiplus::Pen mark(gdiColor(good ? ui.skin.colors[kPrimaryText] : 0xffffff),
                              static_cast<Gdiplus::REAL>(std::max(2, scaled(4))));
            mark.SetStartCap(Gdiplus::LineCapRound);
            mark.SetEndCap(Gdiplus::LineCapRound);
            const Gdiplus::REAL x = static_cast<Gdiplus::REAL>(icon.x), y = static_cast<Gdiplus::REAL>(icon.y);
            const Gdiplus::REAL d = static_cast<Gdiplus::REAL>(icon.w);
            if (good) {
                // The points are fractions of the circle's diameter, so the sign grows with the
                // dpi.
                const Gdiplus::PointF tick[] = {{x + d * 0.28f, y + d * 0.52f},
                                                {x + d * 0.44f, y + d * 0.68f},
                                                {x + d * 0.73f, y + d * 0.36f}};
                graphics.DrawLines(&mark, tick, 3);
            } else {
                graphics.DrawLine(&mark, x + d * 0.33f, y + d * 0.33f, x + d * 0.67f, y + d * 0.67f);
                graphics.DrawLine(&mark, x + d * 0.67f, y + d * 0.33f, x + d * 0.33f, y + d * 0.67f);
            }
            break;
        }
        }

        Gdiplus::SolidBrush footer(gdiColor(ui.skin.colors[kFooter]));
        graphics.FillRectangle(&footer, g.footer.x, g.footer.y, g.footer.w, g.footer.h);
        // The page's edge: the miniature's outline, a faint dark line over the background.
        Gdiplus::Pen edge(Gdiplus::Color(40, 15, 23, 42), 1.0f);
        // Without the half-pixel offset a line one pixel wide at whole coordinates covers exactly
        // one row of pixels, so the edge stays sharp.
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeNone);
        graphics.DrawRectangle(&edge, 0, 0, ui.width - 1, ui.height - 1);
    }
}

void onPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    // The window is composed in memory and copied in one go, so the layers are not seen being
    // built up. The bitmap has the size of the whole window, so its coordinates are the window's.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(ui.width, 1), std::max(ui.height, 1));
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Only what needs it: the progress bar alone is repainted many times a second.
    const RECT &dirty = paint.rcPaint;
    IntersectClipRect(memory, dirty.left, dirty.top, dirty.right, dirty.bottom);
    paintWindow(memory);
    BitBlt(dc, dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top, memory, dirty.left, dirty.top,
           SRCCOPY);
    // The bitmap has to be out of the device context before it can be deleted, and the context
    // comes after it.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EndPaint(window, &paint);
}

// Owner-drawn buttons in the skin's colours.
enum class ButtonLook { Primary, Secondary, Browse, Close, Link };

// Matches the ids to the ways a button is drawn. Cancel and back fall to the default, and so will
// a new button that is not added here.
ButtonLook lookOf(int id) {
    switch (id) {
    case kIdInstallButton:
    case kIdAcceptButton:
    case kIdFinishButton:
        return ButtonLook::Primary;
    case kIdBrowseButton:
        return ButtonLook::Browse;
    case kIdCloseButton:
        return ButtonLook::Close;
    case kIdLicenseLink:
        return ButtonLook::Link;
    default:
        return ButtonLook::Secondary;
    }
}

void drawButton(const DRAWITEMSTRUCT &item) {
    const ButtonLook look = lookOf(static_cast<int>(item.CtlID));
    const Rect r{0, 0, item.rcItem.right - item.rcItem.left, item.rcItem.bottom - item.rcItem.top};
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0 && !(item.itemState & ODS_NOFOCUSRECT);
    // The colour of what lies behind the button. The control is a rectangle, so the corners
    // outside its rounded shape are filled with it; it must match the part of the window the
    // button stands on.
    std::uint32_t under = ui.skin.colors[kFooter];
    if (look == ButtonLook::Browse || look == ButtonLook::Link)
        under = ui.skin.colors[kCard];
    else if (look == ButtonLook::Close)
        under = ui.skin.colors[kTitleBar];

    HDC dc = item.hDC;
    fillPlain(dc, r, under);
    std::uint32_t text = ui.skin.colors[kCancelText];
    HFONT font = ui.smallFont;
    {
        Gdiplus::Graphics graphics(dc);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        switch (look) {
        case ButtonLook::Primary: {
            std::uint32_t fill = ui.skin.colors[kPrimary];
            // Pressing darkens the fill by 12 percent; a disabled button then fades halfway into
            // its surroundings.
            if (pressed)
                fill = blend(fill, 0x000000, 12);
            if (disabled)
                fill = blend(fill, under, 50);
            fillRounded(graphics, r, scaled(16), fill);
            text = ui.skin.colors[kPrimaryText];
            font = ui.buttonFont;
            break;
        }
        case ButtonLook::Secondary:
            outlineRounded(graphics, r, scaled(14), pressed ? blend(ui.skin.colors[kCancelBg], 0, 8)
                                                             : ui.skin.colors[kCancelBg],
                           ui.skin.colors[kCancelBorder]);
            text = ui.skin.colors[kCancelText];
            break;
        case ButtonLook::Browse:
            outlineRounded(graphics, r, scaled(6), pressed ? blend(ui.skin.colors[kBrowseBg], 0, 8)
                                                            : ui.skin.colors[kBrowseBg],
                           ui.skin.colors[kBrowseBorder]);
            text = ui.skin.colors[kBrowseText];
            break;
        case ButtonLook::Close:
            text = pressed ? ui.skin.colors[kTitle] : ui.skin.colors[kSub];
            font = ui.glyphFont;
            break;
        case ButtonLook::Link:
            text = ui.skin.colors[kAccent];
            break;
        }
        // The primary button is left out because its fill has been faded already.
        if (disabled && look != ButtonLook::Primary)
            text = blend(text, under, 50);
        // The focus ring lies 2 pixels inside the button's own outline, with a smaller radius to
        // run parallel to it. The link and the close sign have no outline and get no ring.
        if (focused && look != ButtonLook::Link && look != ButtonLook::Close) {
            Gdiplus::Pen pen(gdiColor(ui.skin.colors[kAccent], 160), static_cast<Gdiplus::REAL>(std::max(1, px(1))));
            std::unique_ptr<Gdiplus::GraphicsPath> path(
                roundedPath(Rect{px(2), px(2), r.w - px(4), r.h - px(4)}, look == ButtonLook::Browse ? scaled(5) : scaled(13)));
            graphics.DrawPath(&pen, path.get());
        }
    }
    // Read from the control each time, so the texts that showPage sets appear here without further
    // work.
    const std::wstring label = windowText(item.hwndItem);
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    format |= look == ButtonLook::Link ? (ui.linkAtRight ? DT_RIGHT : DT_LEFT) : DT_CENTER;
    drawText(dc, r, label, font, text, format);
}

// ------------------------------------------------------------------------------------------
// Pages

void setResult(const std::wstring &text, Tone tone) {
    // The colour is chosen from ui.tone when the control asks for it while painting, so the tone
    // is set before the text. The line is invalidated as well, for the case that the text is the
    // same and only the tone has changed.
    ui.tone = tone;
    SetWindowTextW(ui.resultLine, text.c_str());
    InvalidateRect(ui.resultLine, nullptr, TRUE);
}

// Derives what is visible and enabled from the page and session.state, so a caller has to set the
// state first and the texts of the result title and message line afterwards. Controls are hidden
// rather than destroyed, which keeps the typed folder and the check marks between pages.
void showPage(Page page) {
    ui.page = page;
    const bool home = page == Page::Home;
    const bool license = page == Page::License;
    const bool result = page == Page::Result;
    const bool canInstall = session.state == State::Ready || session.state == State::Failed;

    for (HWND control : {ui.dirLabel, ui.installDir, ui.browseButton})
        show(control, home && session.configLoaded);
    // Once the payload runs, the folder it was given cannot change.
    EnableWindow(ui.installDir, canInstall);
    EnableWindow(ui.browseButton, canInstall);
    show(ui.licenseLink, home && session.hasLicense);
    show(ui.licenseText, license);
    show(ui.acceptCheck, license);
    show(ui.backButton, license);
    show(ui.acceptButton, license);
    show(ui.resultTitle, result);

    const bool succeeded = result && session.state == State::Succeeded;
    const bool previewDone = result && session.options.preview && session.configLoaded;
    show(ui.finishButton, succeeded || previewDone);
    // Offered only when the installed program's path can be worked out from the folder and the
    // configured name. finish() takes the visibility as its sign that there is something to run.
    show(ui.runNow, succeeded && !installedProgram(session.installDir, session.config.mainExe).empty());
    // First page: cancel and install. After a failure: close and try again. When nothing can
    // be installed: close only.
    const bool failed = result && session.state == State::Failed;
    const bool blocked = session.state == State::Blocked;
    show(ui.installButton, (home && !blocked) || failed);
    EnableWindow(ui.installButton, canInstall);
    // The same control serves for the first try and for trying again, since both lead to
    // startInstall.
    SetWindowTextW(ui.installButton, failed ? L"重新安装" : L"立即安装");
    show(ui.cancelButton, home || (result && !succeeded && !previewDone));
    SetWindowTextW(ui.cancelButton, home && !blocked ? L"取消" : L"关闭");
    // The check box keeps its mark while hidden, so coming back to the licence finds the button
    // enabled if it was accepted before.
    EnableWindow(ui.acceptButton, SendMessageW(ui.acceptCheck, BM_GETCHECK, 0, 0) == BST_CHECKED);
    show(ui.resultLine, true);

    layoutControls();
    InvalidateRect(ui.window, nullptr, TRUE);
    // place() moved the controls without redrawing, so the children have to be repainted along
    // with the window.
    RedrawWindow(ui.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);

    HWND focus = nullptr;
    if (home)
        focus = IsWindowEnabled(ui.installButton) ? ui.installButton : ui.cancelButton;
    else if (license)
        focus = ui.acceptCheck;
    else if (result)
        focus = IsWindowVisible(ui.finishButton) ? ui.finishButton : ui.cancelButton;
    // The focus is taken only when the window is in front, so a page change at the end of an
    // installation does not disturb work in another program. During creation the window is still
    // hidden, and createWindow sets the focus itself.
    if (focus && IsWindowVisible(focus) && GetForegroundWindow() == ui.window)
        SetFocus(focus);
}

// Destroys the window directly, without the question WM_CLOSE asks about a running payload.
// WM_DESTROY then clears ui.window and ends the message loop.
void closeWindow() {
    if (ui.window)
        DestroyWindow(ui.window);
}

void startSlides() {
    // Starts from the first slide that can be decoded, also when trying again. The slide timer is
    // needed only with several slides; the bar's timer runs in either case.
    currentSlide = nextSlide(-1);
    KillTimer(ui.window, kSlideTimer);
    if (slides.size() > 1)
        SetTimer(ui.window, kSlideTimer, kSlideIntervalMs, nullptr);
    SetTimer(ui.window, kMarqueeTimer, kMarqueeIntervalMs, nullptr);
}

void stopSlides() {
    KillTimer(ui.window, kSlideTimer);
    KillTimer(ui.window, kMarqueeTimer);
}

// Starts the payload. A program that needs elevation cannot be started by CreateProcess from a
// process without it (the payload asks for administrator rights, the outer installer normally
// passes them on); the shell's "runas" then asks the user.
bool startPayload(const std::wstring &parameters, HANDLE &process, DWORD &errorCode) {
    // The quoted path comes first because a program expects its own name there; the quotes hold a
    // path with spaces together. CreateProcessW may write to the command line, so it gets the
    // buffer of a string that is not const.
    std::wstring commandLine = L"\"" + session.payload + L"\" " + parameters;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(session.payload.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                       session.baseDir.c_str(), &startup, &info)) {
        // The thread handle is not needed. The process handle goes to the caller, who has to close
        // it.
        CloseHandle(info.hThread);
        process = info.hProcess;
        return true;
    }
    errorCode = GetLastError();
    if (errorCode != kErrorElevationRequired)
        return false;

    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof execute;
    // The process handle is asked for because the loop waits on it, and the shell's own error
    // boxes are turned off because the window reports the error itself.
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execute.hwnd = ui.window;
    execute.lpVerb = L"runas";
    execute.lpFile = session.payload.c_str();
    execute.lpParameters = parameters.c_str();
    execute.lpDirectory = session.baseDir.c_str();
    execute.nShow = SW_SHOWNORMAL;
    // A start that yields no handle counts as failed, since its end could not be waited for. A
    // user who declines the elevation question ends up here too.
    if (ShellExecuteExW(&execute) && execute.hProcess) {
        process = execute.hProcess;
        return true;
    }
    errorCode = GetLastError();
    return false;
}

// A start that fails leaves the user on the first page with the reason in the footer.
void failStart(int exitCode, const std::wstring &error) {
    // The state stays Ready or Failed, so the install button remains usable for another try. An
    // automatic run has nobody to try again: it closes and returns the exit code.
    session.exitCode = exitCode;
    showPage(Page::Home);
    setResult(error, Tone::Bad);
    if (session.autoInstall)
        closeWindow();
}

void startPreviewDemo() {
    // The running state is what makes the progress bar move. WM_CLOSE checks for a preview as
    // well, so the window can still be closed.
    session.state = State::Running;
    showPage(Page::Progress);
    setResult(L"预览：这里将显示安装进度，不会安装任何内容", Tone::Neutral);
    startSlides();
    // Long enough for a full round of slides, but at least 6 seconds: two slides would give 5000
    // and get 6000, four get 10000.
    const UINT length = std::max<UINT>(6000, static_cast<UINT>(slides.size()) * kSlideIntervalMs);
    SetTimer(ui.window, kPreviewDemoTimer, length, nullptr);
}

void finishPreviewDemo() {
    KillTimer(ui.window, kPreviewDemoTimer);
    stopSlides();
    // Back to Ready before the page changes, because showPage and the painting read the state;
    // together with the preview option it gives the finish button and the tick.
    session.state = State::Ready;
    showPage(Page::Result);
    SetWindowTextW(ui.resultTitle, L"预览结束");
    setResult(L"预览模式只展示安装界面，没有安装任何内容。", Tone::Neutral);
}

void startInstall() {
    // Ignores a second request while the payload runs, and one after success.
    if (session.state != State::Ready && session.state != State::Failed)
        return;
    if (session.options.preview) {
        startPreviewDemo();
        return;
    }
    // Nothing in the session changes until the process has been started, so each failure before
    // that leaves the state and the typed folder as they were.
    const std::wstring typed = windowText(ui.installDir);
    std::wstring parameters;
    std::wstring error;
    if (!payloadParameters(typed, parameters, error)) {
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
    // The folder is kept exactly as typed, constants and outer spaces included; shownDir and
    // finish() tidy it where they use it.
    session.installDir = typed;
    session.process = process;
    session.state = State::Running;
    showPage(Page::Progress);
    setResult(L"正在安装 " + session.config.appName + L"，请稍候…", Tone::Neutral);
    startSlides();
}

std::wstring shownDir(const std::wstring &typed) {
    std::wstring dir = typed;
    // Also removes the wide space U+3000, which a Chinese input method produces. Text made up of
    // such characters alone gives an empty string.
    const size_t first = dir.find_first_not_of(L" \t\u3000");
    const size_t last = dir.find_last_not_of(L" \t\u3000");
    return first == std::wstring::npos ? std::wstring() : dir.substr(first, last - first + 1);
}

// Called from the message loop once the process handle is signalled. The handle is closed and set
// to null first, so the loop stops waiting on it and cannot come here twice for one run.
void finishInstall() {
    DWORD code = 0;
    const bool known = GetExitCodeProcess(session.process, &code) != FALSE;
    CloseHandle(session.process);
    session.process = nullptr;
    stopSlides();

    // Only a code of 0 that could really be read counts as success. An unreadable code is treated
    // as a failure of the payload.
    if (known && code == 0) {
        session.state = State::Succeeded;
        session.exitCode = 0;
        showPage(Page::Result);
        SetWindowTextW(ui.resultTitle, L"安装完成");
        setResult(session.config.appName + L" 已安装到 " + shownDir(session.installDir) + L"。", Tone::Neutral);
    } else {
        session.state = State::Failed;
        session.exitCode = known ? static_cast<int>(code) : kExitPayloadError;
        showPage(Page::Result);
        SetWindowTextW(ui.resultTitle, L"安装未完成");
        const std::wstring details =
            known ? L"详细信息：安装程序退出代码 " + std::to_wstring(code) : L"详细信息：无法取得安装程序的退出代码";
        setResult((known ? exitCodeExplanation(static_cast<int>(code)) : std::wstring(L"安装程序没有完成安装。")) +
                      L"\r\n" + details,
                  Tone::Bad);
    }
    // The page has been set up already, but an automatic run closes at once; session.exitCode
    // carries the result out.
    if (session.autoInstall)
        closeWindow();
}

// Starts the installed program when asked to, then closes.
void finish() {
    if (IsWindowVisible(ui.runNow) && SendMessageW(ui.runNow, BM_GETCHECK, 0, 0) == BST_CHECKED) {
        std::wstring dir = shownDir(session.installDir);
        // The folder may still hold constants in braces, which mean nothing to the shell, so they
        // are replaced by this system's folders. If that fails the text is used as it stands.
        if (dir.find(L'{') != std::wstring::npos) {
            std::wstring expanded;
            if (expandInstallDir(dir, systemFolders(), expanded))
                dir = expanded;
        }
        const std::wstring program = installedProgram(dir, session.config.mainExe);
        // The program starts in its own folder: "C:\Tool\a.exe" gives "C:\Tool".
        const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
        SHELLEXECUTEINFOW execute = {};
        execute.cbSize = sizeof execute;
        execute.fMask = SEE_MASK_FLAG_NO_UI;
        execute.hwnd = ui.window;
        execute.lpVerb = L"open";
        execute.lpFile = program.c_str();
        execute.lpDirectory = folder.c_str();
        execute.nShow = SW_SHOWNORMAL;
        if (!ShellExecuteExW(&execute)) {
            setResult(L"无法启动 " + program + L"（错误代码 " + std::to_wstring(GetLastError()) + L"）", Tone::Bad);
            // The box is cleared and the window stays open to show the error, so the next click on
            // finish just closes it.
            SendMessageW(ui.runNow, BM_SETCHECK, BST_UNCHECKED, 0);
            return;
        }
    }
    closeWindow();
}

// One action for the Enter key and the three main buttons; the page decides what it means. Enter
// can arrive when a button is disabled or hidden, so the conditions are tested again here.
void onPrimary() {
    switch (ui.page) {
    case Page::Home:
        if (!IsWindowEnabled(ui.installButton))
            return;
        // The licence page comes in between only as long as it has not been accepted. Once the box
        // is checked, install starts directly, also from the first page.
        if (session.hasLicense && SendMessageW(ui.acceptCheck, BM_GETCHECK, 0, 0) != BST_CHECKED) {
            setResult(L"", Tone::Neutral);
            showPage(Page::License);
        } else {
            startInstall();
        }
        break;
    case Page::License:
        if (SendMessageW(ui.acceptCheck, BM_GETCHECK, 0, 0) == BST_CHECKED)
            startInstall();
        break;
    case Page::Progress:
        break;
    case Page::Result:
        if (IsWindowVisible(ui.finishButton))
            finish();
        else if (session.state == State::Failed)
            startInstall();
        break;
    }
}

std::wstring lastComponent(const std::wstring &path) {
    // "D:\Apps\Tool\" gives "Tool". A root such as "D:\" has no separator left after trimming and
    // gives an empty name, as does a last part holding a brace or a colon.
    std::wstring trimmedPath = shownDir(path);
    while (!trimmedPath.empty() && (trimmedPath.back() == L'\\' || trimmedPath.back() == L'/'))
        trimmedPath.pop_back();
    const size_t slash = trimmedPath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? std::wstring() : trimmedPath.substr(slash + 1);
    return name.find_first_of(L"{}:") == std::wstring::npos ? name : std::wstring();
}

// Choose a folder; the application's own folder name goes on the end, as the proposed folder
// had it, unless the chosen folder already is one of that name.
void onBrowse() {
    const std::wstring current = windowText(ui.installDir);
    IFileOpenDialog *dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))))
        return;
    DWORD options = 0;
    dialog->GetOptions(&options);
    // Added to the dialog's default options: it picks folders instead of files, and only ones that
    // exist and have a real path in the file system.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(L"选择安装位置");
    std::wstring chosen;
    if (SUCCEEDED(dialog->Show(ui.window))) {
        IShellItem *item = nullptr;
        if (SUCCEEDED(dialog->GetResult(&item))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path)
                chosen = path;
            CoTaskMemFree(path);
            item->Release();
        }
    }
    // Reached on cancel and on errors too, so the dialog is released whatever the user did; chosen
    // is then empty and the field keeps its text.
    dialog->Release();
    if (chosen.empty())
        return;
    const std::wstring name = lastComponent(current);
    // With "C:\Apps\Tool" in the field, choosing "D:\Work" gives "D:\Work\Tool", while choosing
    // "D:\Tool" leaves it as chosen. The comparison minds upper and lower case. A root like "D:\"
    // ends in a backslash already and gets no second one.
    if (!name.empty() && lastComponent(chosen) != name) {
        if (chosen.back() != L'\\')
            chosen += L'\\';
        chosen += name;
    }
    SetWindowTextW(ui.installDir, chosen.c_str());
}

void onAutoStart() {
    // The preview is tested first because its state is Ready as well and would start the
    // demonstration. A blocked session just closes, and its exit code tells the caller why.
    if (session.options.preview && session.configLoaded)
        SetTimer(ui.window, kPreviewCloseTimer, kPreviewAutoCloseMs, nullptr);
    else if (session.state == State::Ready) {
        // An automated run has accepted the licence by asking for the automatic mode.
        SendMessageW(ui.acceptCheck, BM_SETCHECK, BST_CHECKED, 0);
        startInstall();
    } else {
        closeWindow();
    }
}

HBRUSH brushFor(ColorKey key) {
    // The system does not take over a brush returned for a control's background, so it must
    // outlive the call and is kept for reuse rather than made anew at each repaint.
    if (!ui.brushes[key])
        ui.brushes[key] = CreateSolidBrush(skinColor(key));
    return ui.brushes[key];
}

// Text colour and background of the static texts, check boxes and the edit boxes.
LRESULT controlColors(HDC dc, HWND control) {
    // These defaults serve the check boxes and the result title, which stand on the card. A
    // read-only or disabled edit box asks through the message for static texts, which is why both
    // messages end up here.
    ColorKey back = kCard;
    std::uint32_t text = ui.skin.colors[kTitle];
    if (control == ui.appName) {
        back = kTitleBar;
    } else if (control == ui.versionLine) {
        back = kTitleBar;
        text = ui.skin.colors[kSub];
    } else if (control == ui.dirLabel) {
        text = ui.skin.colors[kSub];
    } else if (control == ui.installDir || control == ui.licenseText) {
        back = kPathBg;
        text = ui.skin.colors[kPathText];
    } else if (control == ui.resultLine) {
        // On the first two pages the message line stands in the footer, later on the card, and its
        // background has to follow.
        if (ui.page == Page::Home || ui.page == Page::License)
            back = kFooter;
        text = ui.tone == Tone::Bad ? kErrorColor
                                    : (ui.page == Page::Progress ? ui.skin.colors[kTitle] : ui.skin.colors[kSub]);
    }
    SetTextColor(dc, colorRef(text));
    SetBkColor(dc, skinColor(back));
    return reinterpret_cast<LRESULT>(brushFor(back));
}

void applyWindowSize(const RECT *suggested) {
    const installlayout::Size size = installlayout::fullSizeWindow(ui.layout, ui.dpi);
    ui.width = size.w;
    ui.height = size.h;
    // Computed before the window is resized, because the resize can cause painting and hit tests
    // that use it.
    ui.g = installlayout::geometry(Rect{0, 0, size.w, size.h}, ui.layout, installlayout::fullSizeMetrics(ui.dpi));
    int x = 0;
    int y = 0;
    // Of the rectangle the system suggests after a dpi change only the position is taken; the size
    // comes from the layout.
    if (suggested) {
        x = suggested->left;
        y = suggested->top;
    } else {
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (GetMonitorInfoW(MonitorFromWindow(ui.window, MONITOR_DEFAULTTOPRIMARY), &monitor))
            work = monitor.rcWork;
        // Centres on the work area: 1920 wide with a window of 900 leaves 510 on the left. The
        // lower bound of 0 keeps the title band reachable when the window is larger than the area.
        x = work.left + std::max(0, static_cast<int>(work.right - work.left - size.w) / 2);
        y = work.top + std::max(0, static_cast<int>(work.bottom - work.top - size.h) / 2);
    }
    SetWindowPos(ui.window, nullptr, x, y, size.w, size.h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void onDpiChanged(int dpi, const RECT *suggested) {
    // The order matters: px() and scaled() read the dpi, the fonts are made with it, and the
    // layout measures the fonts and uses the geometry that applyWindowSize computes.
    ui.dpi = dpi;
    createFonts();
    applyFonts();
    applyWindowSize(suggested);
    layoutControls();
    InvalidateRect(ui.window, nullptr, TRUE);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // IsDialogMessageW turns Enter into IDOK and Escape into IDCANCEL. The control ids start
        // at 1001, so they do not clash with these.
        if (id == IDOK) {
            onPrimary();
            return 0;
        }
        if (id == IDCANCEL) {
            // Cancel, Escape and the close sign all go through WM_CLOSE, so the test for a running
            // payload stands in one place.
            PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        }
        // Edit boxes report changes through this message as well; those go on to the default
        // handling.
        if (code != BN_CLICKED)
            break;
        switch (id) {
        case kIdInstallButton:
        case kIdAcceptButton:
        case kIdFinishButton:
            onPrimary();
            return 0;
        case kIdCancelButton:
        case kIdCloseButton:
            PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        case kIdBackButton:
            showPage(Page::Home);
            return 0;
        case kIdLicenseLink:
            showPage(Page::License);
            return 0;
        case kIdBrowseButton:
            onBrowse();
            return 0;
        case kIdAcceptCheck:
            // The check box has already switched itself when this arrives, so its state is the new
            // one.
            EnableWindow(ui.acceptButton, SendMessageW(ui.acceptCheck, BM_GETCHECK, 0, 0) == BST_CHECKED);
            return 0;
        }
        break;
    }
    case WM_DRAWITEM:
        drawButton(*reinterpret_cast<DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        return controlColors(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SETCURSOR:
        // The system offers this message to the parent before the child sets its own cursor, and
        // TRUE ends the handling there.
        if (reinterpret_cast<HWND>(wParam) == ui.licenseLink) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
        break;
    case WM_NCHITTEST: {
        // The title band moves the window, as a title bar would.
        const LRESULT hit = DefWindowProcW(window, message, wParam, lParam);
        if (hit == HTCLIENT) {
            // The halves are signed: on a monitor left of the main one, 0xFFF6 means -10 and not
            // 65526.
            POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ScreenToClient(window, &point);
            // The close button is a child window with its own hit test and keeps its clicks.
            // Static texts let the hit test through to this window, so dragging works on the name
            // as well.
            if (ui.g.titleBand.contains(point.x, point.y))
                return HTCAPTION;
        }
        return hit;
    }
    case WM_ERASEBKGND:
        // Claims that the background is erased; onPaint covers the whole area, and erasing before
        // it would flicker.
        return 1;
    case WM_PAINT:
        onPaint(window);
        return 0;
    case WM_TIMER:
        switch (wParam) {
        case kPreviewCloseTimer:
            KillTimer(window, kPreviewCloseTimer);
            closeWindow();
            return 0;
        case kSlideTimer: {
            // Returns the current index when no other slide can be decoded, and then nothing is
            // repainted.
            const int next = nextSlide(currentSlide);
            if (next != currentSlide) {
                currentSlide = next;
                RECT area = {ui.g.slideArea.x, ui.g.slideArea.y, ui.g.slideArea.x + ui.g.slideArea.w,
                             ui.g.slideArea.y + ui.g.slideArea.h};
                InvalidateRect(window, &area, FALSE);
            }
            return 0;
        }
        case kMarqueeTimer: {
            ++ui.marqueePhase;
            // Only the bar is invalidated, so onPaint clips to it and the rest of the page is not
            // redrawn at each tick.
            const Rect bar = progressBar();
            RECT area = {bar.x, bar.y, bar.x + bar.w, bar.y + bar.h};
            InvalidateRect(window, &area, FALSE);
            return 0;
        }
        case kPreviewDemoTimer:
            finishPreviewDemo();
            return 0;
        }
        break;
    case kMsgAutoStart:
        onAutoStart();
        return 0;
    case WM_DPICHANGED:
        onDpiChanged(HIWORD(wParam), reinterpret_cast<RECT *>(lParam));
        return 0;
    case WM_CLOSE:
        // Closing must not orphan a running payload: the installer that started us waits for
        // this window, and the payload's result would be lost.
        if (session.state == State::Running && !session.options.preview) {
            setResult(L"正在安装，请等安装结束后再关闭窗口", Tone::Neutral);
            return 0;
        }
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        // Cleared so that closeWindow and the message loop do not use the destroyed window. The
        // number given to PostQuitMessage is not used, since the loop returns session.exitCode.
        ui.window = nullptr;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND addControl(const wchar_t *className, const std::wstring &text, DWORD style, int id, DWORD exStyle = 0) {
    // The position and size are placeholders until layoutControls runs. For a child window the
    // menu argument carries the control's id. Without WS_VISIBLE in style the control stays hidden
    // until showPage shows it.
    return CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | style, 0, 0, 10, 10, ui.window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

std::wstring versionText(const SetupConfig &config) {
    std::wstring text = L"版本 " + (config.appVersion.empty() ? std::wstring(L"1.0.0") : config.appVersion);
    text += L" · " + (config.publisher.empty() ? std::wstring(L"一键安装") : config.publisher);
    return text;
}

// The order of creation is also the order in which the Tab key moves through the controls. The
// fonts and places come afterwards, from applyFonts and showPage.
void createControls() {
    const SetupConfig &config = session.config;
    const DWORD label = SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS | WS_VISIBLE;
    const DWORD button = BS_OWNERDRAW | WS_TABSTOP;
    ui.appName = addControl(WC_STATICW, session.configLoaded ? config.appName : L"无法开始安装", label, kIdAppName);
    ui.versionLine = addControl(WC_STATICW, session.configLoaded ? versionText(config) : L"", label, kIdVersionLine);
    // Without a tab stop: this button is for the mouse, since the keyboard has Escape.
    ui.closeButton = addControl(WC_BUTTONW, L"×", BS_OWNERDRAW | WS_VISIBLE, kIdCloseButton);

    std::wstring dir;
    if (session.configLoaded) {
        // The proposed folder is shown with its constants replaced, so the user sees a real path.
        // If that is not possible the text is shown as configured, and finish() tries again later.
        dir = initialInstallDir(config);
        std::wstring expanded;
        if (expandInstallDir(dir, systemFolders(), expanded))
            dir = expanded;
    }
    ui.dirLabel = addControl(WC_STATICW, L"安装路径", SS_LEFT | SS_NOPREFIX, kIdDirLabel);
    ui.installDir = addControl(WC_EDITW, dir, ES_AUTOHSCROLL | WS_TABSTOP, kIdInstallDir);
    ui.browseButton = addControl(WC_BUTTONW, L"浏览", button, kIdBrowseButton);
    ui.licenseLink = addControl(WC_BUTTONW, L"阅读许可协议", button, kIdLicenseLink);
    ui.cancelButton = addControl(WC_BUTTONW, L"取消", button, kIdCancelButton);
    ui.installButton = addControl(WC_BUTTONW, L"立即安装", button, kIdInstallButton);
    ui.resultLine = addControl(WC_STATICW, L"", SS_LEFT | SS_NOPREFIX | WS_VISIBLE, kIdResultLine);

    ui.licenseText = addControl(WC_EDITW, session.licenseText,
                                ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, kIdLicenseText);
    ui.acceptCheck = addControl(WC_BUTTONW, L"我已阅读并同意上述许可协议", BS_AUTOCHECKBOX | WS_TABSTOP, kIdAcceptCheck);
    ui.backButton = addControl(WC_BUTTONW, L"上一步", button, kIdBackButton);
    ui.acceptButton = addControl(WC_BUTTONW, L"同意并安装", button, kIdAcceptButton);

    ui.resultTitle = addControl(WC_STATICW, L"", SS_CENTER | SS_NOPREFIX, kIdResultTitle);
    ui.runNow = addControl(WC_BUTTONW, L"立即运行 " + config.appName, BS_AUTOCHECKBOX | WS_TABSTOP, kIdRunNow);
    SendMessageW(ui.runNow, BM_SETCHECK, BST_CHECKED, 0);
    ui.finishButton = addControl(WC_BUTTONW, L"完成", button, kIdFinishButton);
    // Themed check boxes draw their text in the theme's colour; the skin's needs the classic look.
    SetWindowTheme(ui.acceptCheck, L"", L"");
    SetWindowTheme(ui.runNow, L"", L"");
    // The frame drawn around the box already keeps the text away from its edge.
    SendMessageW(ui.installDir, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
}

bool createWindow(HINSTANCE instance, int show) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&windowClass))
        return false;

    const std::string catalog = skinCatalogText();
    // The skin and the layout's name are settled before the window is created, because its size,
    // brushes and painting all depend on them.
    skinFromCatalog(catalog, session.config.skin, ui.skin);
    ui.layout = session.config.layout.empty() ? std::string("classic") : session.config.layout;

    const std::wstring title = session.configLoaded ? session.config.appName : std::wstring(L"Orvane");
    // A window without the system's frame: the title band is its title bar, as in the miniature.
    ui.window = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, title.c_str(),
                                WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, CW_USEDEFAULT,
                                CW_USEDEFAULT, 400, 300, nullptr, nullptr, instance, nullptr);
    if (!ui.window)
        return false;
    // The dpi can be asked for only once the window exists, and the fonts and size depend on it,
    // so the window is created small and hidden and gets its size here.
    ui.dpi = currentDpi(ui.window);
    createFonts();
    createControls();
    applyFonts();
    applyWindowSize(nullptr);

    // A blocked session opens on the result page, with the reason in the message line and only a
    // button to close.
    if (session.state == State::Blocked) {
        showPage(Page::Result);
        SetWindowTextW(ui.resultTitle, L"无法开始安装");
    } else {
        showPage(Page::Home);
    }
    setResult(session.status, session.statusTone);

    ShowWindow(ui.window, show);
    UpdateWindow(ui.window);
    SetForegroundWindow(ui.window);
    SetFocus(session.state == State::Ready ? ui.installButton : ui.cancelButton);
    return true;
}

// Waits for window messages and, while it runs, for the payload to end.
int runMessageLoop() {
    for (;;) {
        HANDLE handles[1] = {session.process};
        // With no payload the count is 0, so the null handle is not looked at and only messages
        // end the wait.
        const DWORD count = session.process ? 1 : 0;
        // MWMO_INPUTAVAILABLE also wakes for messages that were seen before but not removed;
        // without it the wait could sleep while some are pending. What ended the wait is not
        // asked, since the inner loop looks at both.
        MsgWaitForMultipleObjectsEx(count, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);

        MSG message;
        for (;;) {
            // Asked before every message: while the progress page animates on a slow machine,
            // messages can be waiting without end, and a wait may report them rather than the
            // payload's end.
            if (session.process && WaitForSingleObject(session.process, 0) == WAIT_OBJECT_0)
                finishInstall();
            if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                break;
            if (message.message == WM_QUIT)
                return session.exitCode;
            // Gives the window a dialog's keyboard handling: Tab, Enter and Escape. A message it
            // has used must not be dispatched again.
            if (ui.window && IsDialogMessageW(ui.window, &message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

void releaseUi() {
    // Has to run before GDI+ is shut down, because the pictures are GDI+ bitmaps; wWinMain calls
    // it while its session object is still alive.
    deleteFonts();
    for (HBRUSH &brush : ui.brushes) {
        if (brush)
            DeleteObject(brush);
        brush = nullptr;
    }
    homePicture = Picture();
    slides.clear();
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    // The shell's elevation path (ShellExecuteEx) and the folder dialog expect COM on the thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    INITCOMMONCONTROLSEX controls = {};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);

    // Stands when the window could not be created although the session itself had no error.
    int exitCode = 1;
    {
        // The braces end the GDI+ session before COM is released and after releaseUi has let go of
        // the bitmaps. It must exist before createWindow, since the first painting decodes the
        // home picture.
        GdiplusSession gdiplus;
        prepareSession();
        if (createWindow(instance, show)) {
            if (session.autoInstall)
                PostMessageW(ui.window, kMsgAutoStart, 0, 0);
            exitCode = runMessageLoop();
        } else if (session.exitCode != 0 && session.state == State::Blocked) {
            exitCode = session.exitCode;
        }
        releaseUi();
    }
    // Balances only a successful initialisation, as COM counts them.
    if (SUCCEEDED(com))
        CoUninitialize();
    return exitCode;
}
