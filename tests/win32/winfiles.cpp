/*
 * Asks Windows for the program's own path, from which its directory is cut, and for file
 * attributes.
 */
#include "winfiles.h"

#include <windows.h>

namespace wintest {

std::wstring ownModulePath()
{
    std::wstring path(16, L'\0'); // deliberately short: the smoke test checks that the loop grows it
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        // A truncated path reports the whole buffer size, so only a smaller length is complete: 40
        // characters take buffers of 16, 32, then 64.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring ownDirectory()
{
    const std::wstring path = ownModulePath();
    return path.substr(0, path.find_last_of(L'\\'));
}

bool fileExists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace wintest
