// A stand-in for a newly installed program: it notes in which working directory and from where it
// runs, then the variables that decide where a Qt program loads its libraries and plug-ins from
// ("PATH=...", "QT_PLUGIN_PATH=...", "QT_QPA_PLATFORM_PLUGIN_PATH=...", empty when unset), in the
// file named by KESTRUM_TEST_START_RECORD (one line each, UTF-8), and ends.
// Linked statically, so it starts from any folder without DLLs beside it.
#include <windows.h>

#include <string>

namespace {

std::wstring variable(const wchar_t *name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::wstring();
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, &value[0], size));
    return value;
}

std::string utf8(const std::wstring &text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &result[0], size, nullptr, nullptr);
    return result;
}

} // namespace

int main()
{
    wchar_t record[MAX_PATH] = {};
    wchar_t workDir[MAX_PATH] = {};
    wchar_t program[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"KESTRUM_TEST_START_RECORD", record, MAX_PATH) ||
        !GetCurrentDirectoryW(MAX_PATH, workDir) || !GetModuleFileNameW(nullptr, program, MAX_PATH))
        return 1;
    std::string text = utf8(workDir) + "\n" + utf8(program) + "\n";
    for (const wchar_t *name : {L"PATH", L"QT_PLUGIN_PATH", L"QT_QPA_PLATFORM_PLUGIN_PATH"})
        text += utf8(std::wstring(name) + L"=" + variable(name)) + "\n";
    // Written under another name first: the test reads the record as soon as it exists.
    const std::wstring partial = std::wstring(record) + L".partial";
    HANDLE file =
        CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
