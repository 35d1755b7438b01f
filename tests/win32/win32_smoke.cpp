// Exercises, under wine or on Windows, the Win32 facilities the Windows side of Kestrum is built
// on: strict UTF-8 <-> UTF-16 conversion, the program's own path, files and directories with
// Chinese names, and a binary of the architecture the build was configured for.
//
// `win32_smoke --selftest-failure` instead makes one deliberately false check, so the test suite
// can prove that a failing check really turns into a failing exit status.

#include "winfiles.h"
#include "wintest.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#ifndef KESTRUM_EXPECTED_POINTER_BITS
#error "the build defines KESTRUM_EXPECTED_POINTER_BITS from the configured Windows architecture"
#endif

namespace {

// The product name in both encodings. The UTF-16 form is spelled with escapes so it does not
// depend on how the compiler reads the source file.
const char kNameUtf8[] = u8"Velora安装包制作助手";
const wchar_t kNameUtf16[] = L"Velora\u5b89\u88c5\u5305\u5236\u4f5c\u52a9\u624b";
const int kNameUtf8Bytes = 6 + 7 * 3;
const int kNameUtf16Units = 6 + 7;

// "安装包制作助手-测试.txt"
const wchar_t kChineseFileName[] = L"\u5b89\u88c5\u5305\u5236\u4f5c\u52a9\u624b-\u6d4b\u8bd5.txt";

void checkUtf8Utf16RoundTrip() {
    CHECK(std::strlen(kNameUtf8) == static_cast<size_t>(kNameUtf8Bytes));

    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, kNameUtf8, kNameUtf8Bytes, nullptr, 0);
    CHECK(units == kNameUtf16Units);
    std::wstring wide(static_cast<size_t>(kNameUtf16Units), L'\0');
    const int converted =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, kNameUtf8, kNameUtf8Bytes, &wide[0], kNameUtf16Units);
    CHECK(converted == kNameUtf16Units);
    CHECK(wide == kNameUtf16);

    const int bytes =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.c_str(), kNameUtf16Units, nullptr, 0, nullptr, nullptr);
    CHECK(bytes == kNameUtf8Bytes);
    std::string narrow(static_cast<size_t>(kNameUtf8Bytes), '\0');
    const int back = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.c_str(), kNameUtf16Units, &narrow[0],
                                         kNameUtf8Bytes, nullptr, nullptr);
    CHECK(back == kNameUtf8Bytes);
    CHECK(narrow == kNameUtf8);

    // Strict conversion must refuse malformed input rather than guess: a truncated two-byte
    // sequence, and a lone surrogate.
    const char badUtf8[] = "ab\xC3(";
    SetLastError(ERROR_SUCCESS);
    CHECK(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, badUtf8, 4, nullptr, 0) == 0);
    CHECK(GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
    const wchar_t loneSurrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'b'};
    SetLastError(ERROR_SUCCESS);
    CHECK(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, loneSurrogate, 3, nullptr, 0, nullptr, nullptr) == 0);
    CHECK(GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
}

void checkModuleFileName() {
    const std::wstring path = wintest::ownModulePath();
    CHECK(path.size() > 4);
    if (path.size() <= 4)
        return;
    CHECK(CompareStringOrdinal(path.c_str() + path.size() - 4, 4, L".exe", 4, TRUE) == CSTR_EQUAL);
    const bool driveAbsolute = path.size() > 3 && path[1] == L':' && path[2] == L'\\';
    const bool uncAbsolute = path.compare(0, 2, L"\\\\") == 0;
    CHECK(driveAbsolute || uncAbsolute);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    CHECK(attributes != INVALID_FILE_ATTRIBUTES);
    CHECK((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0);
}

// Creates a directory of our own under the temporary directory; empty on failure.
std::wstring makeFreshTempDirectory() {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (!CHECK(length > 0 && length <= MAX_PATH))
        return std::wstring();
    const std::wstring prefix =
        std::wstring(temp) + L"kestrum-win32-smoke-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring dir = prefix + std::to_wstring(attempt);
        if (CreateDirectoryW(dir.c_str(), nullptr))
            return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    CHECK(!"could not create a fresh temporary directory");
    return std::wstring();
}

void checkFilesWithChineseNames() {
    const std::wstring dir = makeFreshTempDirectory();
    if (dir.empty())
        return;
    const DWORD dirAttributes = GetFileAttributesW(dir.c_str());
    CHECK(dirAttributes != INVALID_FILE_ATTRIBUTES && (dirAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);

    const std::wstring file = dir + L"\\" + kChineseFileName;
    HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (CHECK(out != INVALID_HANDLE_VALUE)) {
        DWORD written = 0;
        CHECK(WriteFile(out, kNameUtf8, kNameUtf8Bytes, &written, nullptr));
        CHECK(written == static_cast<DWORD>(kNameUtf8Bytes));
        CHECK(CloseHandle(out));
    }

    // CREATE_NEW must see the file we just made under that name.
    SetLastError(ERROR_SUCCESS);
    HANDLE again = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(again == INVALID_HANDLE_VALUE);
    CHECK(GetLastError() == ERROR_FILE_EXISTS);
    if (again != INVALID_HANDLE_VALUE)
        CloseHandle(again);

    // The directory listing gives the name back unchanged.
    WIN32_FIND_DATAW found = {};
    const std::wstring pattern = dir + L"\\*.txt";
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (CHECK(search != INVALID_HANDLE_VALUE)) {
        CHECK(std::wcscmp(found.cFileName, kChineseFileName) == 0);
        CHECK(found.nFileSizeHigh == 0 && found.nFileSizeLow == static_cast<DWORD>(kNameUtf8Bytes));
        CHECK(!FindNextFileW(search, &found));
        CHECK(GetLastError() == ERROR_NO_MORE_FILES);
        FindClose(search);
    }

    HANDLE in = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    if (CHECK(in != INVALID_HANDLE_VALUE)) {
        LARGE_INTEGER size = {};
        CHECK(GetFileSizeEx(in, &size));
        CHECK(size.QuadPart == kNameUtf8Bytes);
        char buffer[64] = {};
        DWORD read = 0;
        CHECK(ReadFile(in, buffer, sizeof buffer, &read, nullptr));
        CHECK(read == static_cast<DWORD>(kNameUtf8Bytes));
        CHECK(std::memcmp(buffer, kNameUtf8, kNameUtf8Bytes) == 0);
        CHECK(CloseHandle(in));
    }

    // A directory that still holds a file must not go away.
    SetLastError(ERROR_SUCCESS);
    CHECK(!RemoveDirectoryW(dir.c_str()));
    CHECK(GetLastError() == ERROR_DIR_NOT_EMPTY);

    CHECK(DeleteFileW(file.c_str()));
    SetLastError(ERROR_SUCCESS);
    CHECK(GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES);
    CHECK(GetLastError() == ERROR_FILE_NOT_FOUND);

    CHECK(RemoveDirectoryW(dir.c_str()));
    CHECK(GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES);
}

void checkArchitecture() {
    CHECK(sizeof(void *) * 8 == KESTRUM_EXPECTED_POINTER_BITS);

    // The PE header of the running image says which machine it was linked for.
    const auto *image = reinterpret_cast<const unsigned char *>(GetModuleHandleW(nullptr));
    if (!CHECK(image != nullptr))
        return;
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image);
    if (!CHECK(dos->e_magic == IMAGE_DOS_SIGNATURE))
        return;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(image + dos->e_lfanew);
    if (!CHECK(nt->Signature == IMAGE_NT_SIGNATURE))
        return;
    const WORD expectedMachine =
        KESTRUM_EXPECTED_POINTER_BITS == 32 ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_AMD64;
    CHECK(nt->FileHeader.Machine == expectedMachine);
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "--selftest-failure") == 0) {
        CHECK(1 + 1 == 3);
        return wintest::finish();
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: win32_smoke [--selftest-failure]\n");
        return 2;
    }

    checkUtf8Utf16RoundTrip();
    checkModuleFileName();
    checkFilesWithChineseNames();
    checkArchitecture();
    return wintest::finish();
}
