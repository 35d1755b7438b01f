#pragma once

#include <cstdint>
#include <string>

// The Win32 half of the updater's host operations, kept free of Qt so the Windows cross build
// compiles it on its own and a test runs it under wine.

// Waits until the process with this id has ended, at most timeoutMs milliseconds. Only the low 32
// bits of the id count (Windows process ids are 32-bit). A process that cannot be opened for
// waiting (already gone, or no process of that id) is not waited for. True when the process is
// known to be gone, false when the time ran out or the wait itself failed.
bool waitForWin32ProcessExit(std::uint64_t processId, unsigned long timeoutMs);

// The form of path that Windows' file functions take beyond MAX_PATH (260 characters): made
// absolute against the current directory, "." and ".." resolved, forward slashes turned into back
// slashes, then "\\?\" put before a drive path ("\\?\C:\dir\file") and "\\?\UNC\" in place of
// the two back slashes of a network path ("\\?\UNC\server\share\file"). A path that has such a
// prefix already, a device path ("\\.\"), and an empty path are returned as they are; so is a
// path Windows cannot make absolute.
std::wstring win32LongPath(const std::wstring &path);

// Replaces target by a copy of source without a moment in which target is missing or half
// written: the copy is made under a temporary name in target's directory and then moved over
// target in one step. When any step fails, target is as it was and the temporary copy is gone.
// The copy keeps source's attributes (hidden, system, read-only) as CopyFile does. Either path may
// be longer than MAX_PATH.
bool replaceWithWin32Copy(const std::wstring &source, const std::wstring &target);
