#pragma once

// How other programs find the runtime's window and its controls: the Win32 tests drive the
// window from outside (read texts, type a directory, click buttons) through these names.

namespace orvane {

constexpr wchar_t kWindowClass[] = L"OrvaneInstallWindow";

enum ControlId : int {
    kIdAppName = 1001,     // title band: the application's name
    kIdVersionLine = 1002, // title band: version and publisher
    kIdLicenseLink = 1003, // first page: opens the licence page
    kIdDirLabel = 1004,
    kIdInstallDir = 1005,
    kIdInstallButton = 1006, // first page: install; after a failure: try again
    kIdResultLine = 1008,    // messages: the footer's line, the progress status, the result's details
    kIdCancelButton = 1009,  // first page: cancel; result page: close
    kIdBrowseButton = 1010,
    kIdCloseButton = 1011, // the title band's ×
    kIdLicenseText = 1012,
    kIdAcceptCheck = 1013,
    kIdBackButton = 1014,   // licence page: back to the first page
    kIdAcceptButton = 1015, // licence page: accept and install
    kIdResultTitle = 1016,
    kIdRunNow = 1017,
    kIdFinishButton = 1018,
};

} // namespace orvane
