#pragma once

#include <string>
#include <vector>

// The plain logic of the install UI stand-in Orvane.exe: what it reads from its command line and
// from setup.json, and the command line it gives the silent payload installer. The window in
// main.cpp only shows these results; the Win32 tests call the functions directly.

namespace orvane {

// The program's own exit codes. A payload that fails passes its own exit code through instead
// (Inno Setup uses 1 to 8), so ours stay clear of that range.
constexpr int kExitConfigError = 100;  // setup.json missing or unusable, or a bad command line
constexpr int kExitPayloadError = 101; // the payload installer is missing or could not be started
constexpr int kExitNotInstalled = 102; // the window was closed before an install succeeded

// "1" in this variable starts the install without a click and closes the window when it ends (a
// preview closes after a short look instead); meant for automated runs.
constexpr wchar_t kAutoInstallVariable[] = L"ORVANE_AUTO_INSTALL";

struct LaunchOptions {
    bool preview = false;
    std::wstring baseDir; // as given after "--base"; empty: the working directory
};

// Reads the arguments after the program name: "--base <dir>" and "--preview". Arguments it does
// not know are ignored, so command lines of the full runtime still start the stand-in.
bool parseArguments(const std::vector<std::wstring> &arguments, LaunchOptions &options, std::wstring &error);

// What the runtime reads of setup.json.
struct SetupConfig {
    std::wstring appName;
    std::wstring appVersion;
    std::wstring publisher;
    std::wstring payloadExe;
    std::wstring licenseFile;
    std::wstring defaultDir;
    std::wstring mainExe;
    std::wstring installImage;
    std::vector<std::wstring> installImages;
    std::string skin;   // ids as setup.json gives them; empty when missing
    std::string layout;
};

// Parses the UTF-8 text of setup.json (a leading byte order mark is tolerated). It must be a JSON
// object with a non-empty string appName; the other keys may be missing (a preview leaves out
// licenseFile), but a key that is present must hold a string (installImages: an array of
// strings).
bool parseSetupJson(const std::string &utf8, SetupConfig &config, std::wstring &error);

// Reads and parses <dir>\setup.json.
bool loadSetupJson(const std::wstring &dir, SetupConfig &config, std::wstring &error);

// The install directory the window proposes: defaultDir as written (Inno Setup constants kept),
// or "{autopf}\<appName>" when it is empty.
std::wstring initialInstallDir(const SetupConfig &config);

// The absolute path of the payload installer: payloadExe relative to the directory of setup.json.
std::wstring payloadPath(const std::wstring &baseDir, const SetupConfig &config);

// The arguments that run the payload silently into `installDir`:
//   /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR="<dir>"
// A directory that contains "{" gets the "expand:" prefix so the payload expands Inno Setup
// constants such as {autopf}; any other directory is passed literally (no constant is there to
// expand, and a literal one can never be misread as a constant). This holds for the proposed
// directory and for one the user typed alike.
bool payloadParameters(const std::wstring &installDir, std::wstring &parameters, std::wstring &error);

// The folders that Inno Setup constants in an install directory stand for, as the payload sees
// them. The payload asks for administrator rights and installs in 64-bit mode on a 64-bit
// Windows, so {autopf} and {pf} are the common Program Files of the system's own width.
struct KnownFolders {
    std::wstring programFiles;   // {autopf}, {pf}, {commonpf}: 64-bit on a 64-bit system
    std::wstring programFiles32; // {pf32}, {commonpf32}
    std::wstring programFiles64; // {pf64}, {commonpf64}: empty on a 32-bit system
    std::wstring userProgramFiles; // {userpf}
    std::wstring localAppData;   // {localappdata}
    std::wstring userAppData;    // {userappdata}
    std::wstring commonAppData;  // {commonappdata}
    std::wstring userDocs;       // {userdocs}
    std::wstring userDesktop;    // {userdesktop}
    std::wstring commonDesktop;  // {commondesktop}
    std::wstring systemDrive;    // {sd}, as "C:"
    std::wstring windowsDir;     // {win}
};

// The install directory with its constants replaced by real folders, as the payload would
// expand them ("{{" is a literal brace). False, with the text unchanged, when it holds a
// constant this list does not know or one whose folder is unknown here: the payload then
// expands it itself.
bool expandInstallDir(const std::wstring &dir, const KnownFolders &folders, std::wstring &expanded);

// The program to start after installing: the install directory joined with mainExe. Empty when
// mainExe is empty, absolute, or climbs out of the directory ("..").
std::wstring installedProgram(const std::wstring &installDir, const std::wstring &mainExe);

// What an end user reads about an Inno Setup exit code (the code itself goes into the details).
std::wstring exitCodeExplanation(int exitCode);

// Strict conversions; false on malformed input.
bool utf8ToWide(const std::string &utf8, std::wstring &wide);
bool wideToUtf8(const std::wstring &wide, std::string &utf8);

} // namespace orvane
