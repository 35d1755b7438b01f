#pragma once

#include <string>

// File helpers the Win32 test programs share.
namespace wintest {

// The running program's full path; empty when Windows cannot say.
std::wstring ownModulePath();
// The directory of the running program, without a final back slash.
std::wstring ownDirectory();
bool fileExists(const std::wstring &path);

} // namespace wintest
