#include "runtime/setupconfig.h"

#include <windows.h>

#include <nlohmann/json.hpp>

namespace orvane {

namespace {

const wchar_t kSetupJsonName[] = L"setup.json";

// Above this size setup.json cannot be one of ours; refusing it keeps a wrong file from eating
// memory before the parser gives up on it.
const LONGLONG kMaxSetupJsonBytes = 16 * 1024 * 1024;

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

std::wstring joinPath(const std::wstring &dir, const std::wstring &name) {
    if (dir.empty())
        return name;
    if (isSeparator(dir.back()))
        return dir + name;
    return dir + L"\\" + name;
}

// Spaces around a typed directory are never meant, including the ideographic space a Chinese
// input method produces.
std::wstring trimmed(const std::wstring &text) {
    const wchar_t blanks[] = L" \t\r\n\u3000";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Reads one optional string key; a key that is present with another type is an error rather
// than silently ignored, so a broken generator shows up at once.
bool readString(const nlohmann::json &object, const char *key, std::wstring &value, std::wstring &error) {
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    std::wstring wideKey;
    utf8ToWide(key, wideKey);
    if (!found->is_string()) {
        error = L"setup.json 中的 " + wideKey + L" 不是字符串";
        return false;
    }
    if (!utf8ToWide(found->get_ref<const std::string &>(), value)) {
        error = L"setup.json 中的 " + wideKey + L" 不是有效的 UTF-8 文本";
        return false;
    }
    return true;
}

} // namespace

bool utf8ToWide(const std::string &utf8, std::wstring &wide) {
    wide.clear();
    if (utf8.empty())
        return true;
    const int size = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (units <= 0)
        return false;
    wide.resize(static_cast<size_t>(units));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &wide[0], units) == units;
}

bool wideToUtf8(const std::wstring &wide, std::string &utf8) {
    utf8.clear();
    if (wide.empty())
        return true;
    const int size = static_cast<int>(wide.size());
    const int bytes =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return false;
    utf8.resize(static_cast<size_t>(bytes));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, &utf8[0], bytes, nullptr, nullptr) ==
           bytes;
}

bool parseArguments(const std::vector<std::wstring> &arguments, LaunchOptions &options, std::wstring &error) {
    options = LaunchOptions();
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == L"--preview") {
            options.preview = true;
        } else if (arguments[i] == L"--base") {
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                error = L"命令行参数 --base 后缺少目录";
                return false;
            }
            options.baseDir = arguments[++i];
        }
    }
    return true;
}

bool parseSetupJson(const std::string &utf8, SetupConfig &config, std::wstring &error) {
    config = SetupConfig();
    std::string text = utf8;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);

    const nlohmann::json root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) {
        error = L"setup.json 不是有效的 JSON";
        return false;
    }
    if (!root.is_object()) {
        error = L"setup.json 的内容不是 JSON 对象";
        return false;
    }
    if (!readString(root, "appName", config.appName, error) ||
        !readString(root, "appVersion", config.appVersion, error) ||
        !readString(root, "publisher", config.publisher, error) ||
        !readString(root, "payloadExe", config.payloadExe, error) ||
        !readString(root, "licenseFile", config.licenseFile, error) ||
        !readString(root, "defaultDir", config.defaultDir, error))
        return false;
    if (trimmed(config.appName).empty()) {
        error = L"setup.json 未给出应用名称（appName）";
        return false;
    }
    return true;
}

bool loadSetupJson(const std::wstring &dir, SetupConfig &config, std::wstring &error) {
    const std::wstring path = joinPath(dir, kSetupJsonName);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            error = L"找不到 setup.json：" + path;
        else
            error = L"无法读取 setup.json：" + path;
        return false;
    }
    std::string bytes;
    LARGE_INTEGER size = {};
    bool readOk = GetFileSizeEx(file, &size) && size.QuadPart <= kMaxSetupJsonBytes;
    if (readOk && size.QuadPart > 0) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        readOk = ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
    }
    CloseHandle(file);
    if (!readOk) {
        error = L"无法读取 setup.json：" + path;
        return false;
    }
    if (!parseSetupJson(bytes, config, error)) {
        error += L"（" + path + L"）";
        return false;
    }
    return true;
}

std::wstring initialInstallDir(const SetupConfig &config) {
    const std::wstring dir = trimmed(config.defaultDir);
    if (!dir.empty())
        return dir;
    return L"{autopf}\\" + trimmed(config.appName);
}

std::wstring payloadPath(const std::wstring &baseDir, const SetupConfig &config) {
    std::wstring name = trimmed(config.payloadExe);
    if (name.empty())
        return std::wstring();
    for (wchar_t &c : name) {
        if (c == L'/')
            c = L'\\';
    }
    return joinPath(baseDir, name);
}

bool payloadParameters(const std::wstring &installDir, std::wstring &parameters, std::wstring &error) {
    std::wstring dir = trimmed(installDir);
    if (dir.empty()) {
        error = L"请填写安装目录";
        return false;
    }
    for (const wchar_t c : dir) {
        if (c == L'"') {
            error = L"安装目录不能包含双引号";
            return false;
        }
        if (c < 0x20) {
            error = L"安装目录不能包含控制字符";
            return false;
        }
    }
    // A trailing back slash right before the closing quote reads as an escaped quote to any
    // program that splits its command line the C runtime's way. Inno Setup reads quotes without
    // escapes, so the drive root "C:\" may keep its back slash.
    while (dir.size() > 1 && isSeparator(dir.back()) && !(dir.size() == 3 && dir[1] == L':'))
        dir.pop_back();
    if (dir.size() == 1 && isSeparator(dir[0])) {
        error = L"安装目录无效：" + installDir;
        return false;
    }

    const std::wstring value = dir.find(L'{') != std::wstring::npos ? L"expand:" + dir : dir;
    parameters = L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR=\"" + value + L"\"";
    return true;
}

} // namespace orvane
