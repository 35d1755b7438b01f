#include "platform/win32/processfiles.h"

#include <windows.h>

bool waitForWin32ProcessExit(std::uint64_t processId, unsigned long timeoutMs)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(processId & 0xFFFFFFFFu));
    if (!process)
        return true;
    const DWORD result = WaitForSingleObject(process, timeoutMs);
    CloseHandle(process);
    return result == WAIT_OBJECT_0;
}

std::wstring win32LongPath(const std::wstring &path)
{
    if (path.empty() || path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0)
        return path;
    // "\\?\" switches off every clean-up Windows does to a path, so it is done here first.
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), DWORD(full.size()), &full[0], nullptr);
        if (length == 0)
            return path;
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length + 1); // length is the size needed, its terminating zero included
    }
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    return path;
}

namespace {

// A name beside target that no other copy uses at the same time: this process's id and a counter.
std::wstring temporaryNameBeside(const std::wstring &target)
{
    static unsigned long counter = 0;
    return target + L".kestrum-new-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

void removeTemporary(const std::wstring &path)
{
    // A copy of a read-only source is read-only too, and DeleteFile refuses those.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
}

} // namespace

bool replaceWithWin32Copy(const std::wstring &sourcePath, const std::wstring &targetPath)
{
    // An installation in a deep folder has files beyond MAX_PATH, which plain names cannot reach.
    const std::wstring source = win32LongPath(sourcePath);
    const std::wstring target = win32LongPath(targetPath);
    const DWORD targetAttributes = GetFileAttributesW(target.c_str());
    if (targetAttributes != INVALID_FILE_ATTRIBUTES && (targetAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;

    const std::wstring temporary = temporaryNameBeside(target);
    if (!CopyFileW(source.c_str(), temporary.c_str(), TRUE)) {
        removeTemporary(temporary); // a copy that failed half-way may have left a file
        return false;
    }
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    removeTemporary(temporary);
    return false;
}
