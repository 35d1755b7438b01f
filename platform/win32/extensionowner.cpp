#include "platform/win32/extensionowner.h"

#include <windows.h>

#include <algorithm>

namespace {

// Program identifiers are short; a value that does not fit in this buffer is not one, and is
// treated like no value at all rather than read in pieces.
constexpr DWORD kValueBufferBytes = 1024;
constexpr size_t kValueBufferChars = kValueBufferBytes / sizeof(wchar_t);

// The characters QString::trimmed() removes, so the Qt wrapper gives the same text the rest of
// the tool would make of it: ASCII white space and the Unicode space, line and paragraph
// separators (the ideographic space U+3000 among them).
bool isTrimmedSpace(wchar_t c) {
    return c == 0x0020 || (c >= 0x0009 && c <= 0x000D) || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::wstring trimmed(const std::wstring &text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isTrimmedSpace(text[begin]))
        ++begin;
    while (end > begin && isTrimmedSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

std::wstring registeredExtensionOwner(const std::wstring &dottedExt) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, dottedExt.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::wstring();

    // Zero-filled, so a value stored without its terminating NUL (or with an odd byte count) still
    // ends inside the buffer.
    wchar_t buffer[kValueBufferChars] = {};
    DWORD type = REG_NONE;
    DWORD size = kValueBufferBytes;
    const LONG status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);

    // ERROR_MORE_DATA (too long for the buffer) leaves the buffer's contents undefined: nothing of
    // it is used.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::wstring();
    // Up to the first NUL; a value of 512 characters stored without one fills the buffer exactly.
    const size_t length = static_cast<size_t>(std::find(buffer, buffer + kValueBufferChars, L'\0') - buffer);
    return trimmed(std::wstring(buffer, length));
}
