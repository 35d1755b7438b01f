#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Running the install UI runtime Orvane.exe (found beside the test program) from the Win32 tests.
namespace orvanetest {

// Starting a 32-bit program under wine on an emulated CPU takes seconds; this only has to stop a
// window that would never close.
constexpr DWORD kRunTimeoutMs = 90000;
constexpr DWORD kPollMs = 50;

std::string narrow(const std::wstring &wide);
std::wstring widen(const std::string &utf8);
bool contains(const std::wstring &text, const std::wstring &part);
void note(const std::wstring &text);

bool writeFile(const std::wstring &path, const std::string &bytes);
bool readFile(const std::wstring &path, std::string &bytes);
void removeTree(const std::wstring &dir);
// Each case gets its own directory below one root of this run.
std::wstring testRoot();
std::wstring freshDir(const std::wstring &name);

// A JSON string literal of the text.
std::string jsonString(const std::wstring &text);
// setup.json as a build writes it.
std::string setupJson(const std::wstring &appName, const std::wstring &defaultDir,
                      const std::wstring &licenseFile = std::wstring());

struct StageSpec {
    std::wstring name;
    std::string json; // setup.json's text; empty: no setup.json
    bool payload = true;
    int payloadExit = 0;
    bool holdPayload = false;
};
// A directory with setup.json and the fake payload as payload_Setup.exe.
std::wstring stage(const StageSpec &spec);

// The command lines the fake payload recorded, one per run.
std::vector<std::wstring> payloadRuns(const std::wstring &dir);
// The payload ran once, with these parameters.
void checkPayloadRun(const std::wstring &dir, const std::wstring &expectedParameters);

struct Run {
    PROCESS_INFORMATION info = {};
    bool started = false;
    ULONGLONG startedAt = 0;
};
Run startOrvane(const std::vector<std::wstring> &arguments, const std::wstring &workDir, bool autoInstall);
// Waits for the end of the run; a run that outlives the limit is ended and fails the check.
bool finishRun(Run &run, DWORD &exitCode);
bool waitUntil(const std::function<bool()> &condition, DWORD timeoutMs = kRunTimeoutMs);

HWND findOrvaneWindow(DWORD processId);
// The window is shown only once its controls exist and hold their first texts; this also waits
// until it answers messages.
HWND waitForWindow(const Run &run);
// A control's text through WM_GETTEXT, which crosses the process boundary.
std::wstring controlText(HWND window, int id);
std::wstring windowTitle(HWND window);
bool controlEnabled(HWND window, int id);
bool controlVisible(HWND window, int id);
// Waits until the message line holds the text.
bool waitForResult(HWND window, const std::wstring &part);
// Clicks a button from outside, as a click would.
void click(HWND window, int id);

} // namespace orvanetest
