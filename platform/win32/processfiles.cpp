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

bool replaceWithWin32Copy(const std::wstring &source, const std::wstring &target)
{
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
