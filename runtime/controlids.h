#pragma once

// How other programs find the stand-in's window and its controls: the Win32 tests drive the
// window from outside (read texts, type a directory, click the button) through these names.

namespace orvane {

constexpr wchar_t kWindowClass[] = L"OrvaneInstallWindow";

enum ControlId : int {
    kIdAppName = 1001,
    kIdVersionLine = 1002,
    kIdLicenseLine = 1003,
    kIdDirLabel = 1004,
    kIdInstallDir = 1005,
    kIdInstallButton = 1006,
    kIdProgress = 1007,
    kIdResultLine = 1008,
};

} // namespace orvane
