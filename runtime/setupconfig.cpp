/*
 * Turns the command line and setup.json into checked values, then derives from them the paths and
 * the argument string for an install run. loadSetupJson reads the file and hands its bytes to
 * parseSetupJson, which fills a SetupConfig; initialInstallDir and payloadPath work from that
 * struct. Parsing, loading and payloadParameters report failure as false plus a Chinese message in
 * error, while the text conversions and expandInstallDir give a bare false. The functions share no
 * mutable state, so a result depends on the arguments and, for loadSetupJson, on the file.
 */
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

// An empty dir yields the bare name, which Windows resolves against the working directory. A dir
// that already ends in a separator gets no second one: "C:\" and "setup.json" give
// "C:\setup.json".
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
    // Both indexes are inclusive, hence the + 1: in "  C:\App " first is 2 and last is 7, so 6
    // characters are kept.
    return text.substr(first, last - first + 1);
}

// Reads one optional string key; a key that is present with another type is an error rather
// than silently ignored, so a broken generator shows up at once.
bool readString(const nlohmann::json &object, const char *key, std::wstring &value, std::wstring &error) {
    const auto found = object.find(key);
    // A missing key succeeds and leaves value as the caller set it, here the empty default of a
    // fresh SetupConfig.
    if (found == object.end())
        return true;
    std::wstring wideKey;
    utf8ToWide(key, wideKey);
    if (!found->is_string()) {
        error = L"setup.json 中的 " + wideKey + L" 不是字符串";
        return false;
    }
    // The string check above has to come first, because get_ref throws when the stored type
    // differs.
    if (!utf8ToWide(found->get_ref<const std::string &>(), value)) {
        error = L"setup.json 中的 " + wideKey + L" 不是有效的 UTF-8 文本";
        return false;
    }
    return true;
}

// installImages: an array of strings; anything else there is an error like a wrong string key.
bool readStringArray(const nlohmann::json &object, const char *key, std::vector<std::wstring> &values,
                     std::wstring &error) {
    const auto found = object.find(key);
    if (found == object.end())
        return true;
    std::wstring wideKey;
    utf8ToWide(key, wideKey);
    if (!found->is_array()) {
        error = L"setup.json 中的 " + wideKey + L" 不是数组";
        return false;
    }
    for (const nlohmann::json &item : *found) {
        std::wstring value;
        // The order of the two tests matters: get_ref is reached for strings alone. Elements
        // before a bad one have already been appended when this fails.
        if (!item.is_string() || !utf8ToWide(item.get_ref<const std::string &>(), value)) {
            error = L"setup.json 中的 " + wideKey + L" 含有不是文本的元素";
            return false;
        }
        values.push_back(value);
    }
    return true;
}

// Goes through readString first, so a wrong type or malformed UTF-8 is reported the same way as
// for the other keys; after that get<std::string> cannot meet a non-string. The wide copy is
// dropped and the id stays UTF-8, the form skinFromCatalog compares.
bool readId(const nlohmann::json &object, const char *key, std::string &value, std::wstring &error) {
    std::wstring wide;
    if (!readString(object, key, wide, error))
        return false;
    const auto found = object.find(key);
    if (found != object.end())
        value = found->get<std::string>();
    return true;
}

bool startsWithNoCase(const std::wstring &text, size_t at, const std::wstring &part) {
    // Keeps the ordinal comparison below from reading past the end of text.
    if (text.size() < at + part.size())
        return false;
    return CompareStringOrdinal(text.c_str() + at, static_cast<int>(part.size()), part.c_str(),
                                static_cast<int>(part.size()), TRUE) == CSTR_EQUAL;
}

} // namespace

bool utf8ToWide(const std::string &utf8, std::wstring &wide) {
    wide.clear();
    // MultiByteToWideChar treats a length of 0 as an error, so empty text must succeed before the
    // call.
    if (utf8.empty())
        return true;
    const int size = static_cast<int>(utf8.size());
    // The first call measures, the second converts. The explicit length means no terminating null
    // is counted, so a three-byte character such as U+4E2D gives units = 1. MB_ERR_INVALID_CHARS
    // makes malformed input fail instead of turning into replacement characters.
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
    // Same two-pass scheme as utf8ToWide; WC_ERR_INVALID_CHARS rejects an unpaired surrogate
    // rather than replacing it.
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
            // The increment consumes the directory so the loop does not read it as an option:
            // "--base --preview" sets baseDir to "--preview" and leaves preview false. If --base
            // is repeated, the last one wins.
            options.baseDir = arguments[++i];
        }
    }
    return true;
}

bool parseSetupJson(const std::string &utf8, SetupConfig &config, std::wstring &error) {
    // Clears values from an earlier parse, since absent keys are not written. After a failure
    // config may hold the keys read up to that point.
    config = SetupConfig();
    std::string text = utf8;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);

    // With exceptions turned off, a syntax error comes back as a discarded value, which must be
    // tested before root is used.
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) {
        error = L"setup.json 不是有效的 JSON";
        return false;
    }
    if (!root.is_object()) {
        error = L"setup.json 的内容不是 JSON 对象";
        return false;
    }
    // The chain stops at the first failing key, so error describes that key and is not overwritten
    // by a later one.
    if (!readString(root, "appName", config.appName, error) ||
        !readString(root, "appVersion", config.appVersion, error) ||
        !readString(root, "publisher", config.publisher, error) ||
        !readString(root, "payloadExe", config.payloadExe, error) ||
        !readString(root, "licenseFile", config.licenseFile, error) ||
        !readString(root, "defaultDir", config.defaultDir, error) ||
        !readString(root, "mainExe", config.mainExe, error) ||
        !readString(root, "installImage", config.installImage, error) ||
        !readStringArray(root, "installImages", config.installImages, error) ||
        !readId(root, "skin", config.skin, error) || !readId(root, "layout", config.layout, error))
        return false;
    // A name made of blanks counts as missing. The trimmed text is used for this test alone;
    // appName keeps its blanks, which is why initialInstallDir trims it again.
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
        // Taken right after the failed open, before another call such as a string allocation can
        // change the thread's last error.
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            error = L"找不到 setup.json：" + path;
        else
            error = L"无法读取 setup.json：" + path;
        return false;
    }
    std::string bytes;
    LARGE_INTEGER size = {};
    // The limit is inclusive, and it also guarantees that the size fits the DWORD that ReadFile
    // takes.
    bool readOk = GetFileSizeEx(file, &size) && size.QuadPart <= kMaxSetupJsonBytes;
    // An empty file skips the read and &bytes[0]; parseSetupJson then rejects the empty text as
    // invalid JSON.
    if (readOk && size.QuadPart > 0) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        readOk = ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
    }
    // Closed before readOk is examined, so success and failure both release the handle.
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
    // For appName "Demo" this gives "{autopf}\Demo"; the constant stays unexpanded until
    // expandInstallDir or the payload handles it.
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
    // A double quote would end the /DIR value early and let the rest be read as further
    // parameters.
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
    // The loop above stops at one character, so input such as "\\" arrives here as a lone
    // separator that names no folder.
    if (dir.size() == 1 && isSeparator(dir[0])) {
        error = L"安装目录无效：" + installDir;
        return false;
    }

    // "{autopf}\Demo" becomes /DIR="expand:{autopf}\Demo", while "D:\Demo\" becomes
    // /DIR="D:\Demo".
    const std::wstring value = dir.find(L'{') != std::wstring::npos ? L"expand:" + dir : dir;
    parameters = L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR=\"" + value + L"\"";
    return true;
}

bool expandInstallDir(const std::wstring &dir, const KnownFolders &folders, std::wstring &expanded) {
    // The entries point into folders, so nothing is copied and the table is valid for this call
    // only.
    const std::pair<const wchar_t *, const std::wstring *> constants[] = {
        {L"autopf", &folders.programFiles},         {L"pf", &folders.programFiles},
        {L"commonpf", &folders.programFiles},       {L"pf32", &folders.programFiles32},
        {L"commonpf32", &folders.programFiles32},   {L"pf64", &folders.programFiles64},
        {L"commonpf64", &folders.programFiles64},   {L"userpf", &folders.userProgramFiles},
        {L"localappdata", &folders.localAppData},   {L"userappdata", &folders.userAppData},
        {L"commonappdata", &folders.commonAppData}, {L"userdocs", &folders.userDocs},
        {L"userdesktop", &folders.userDesktop},     {L"commondesktop", &folders.commonDesktop},
        {L"sd", &folders.systemDrive},              {L"win", &folders.windowsDir},
    };
    std::wstring out;
    for (size_t i = 0; i < dir.size();) {
        if (dir[i] != L'{') {
            out += dir[i++];
            continue;
        }
        if (i + 1 < dir.size() && dir[i + 1] == L'{') {
            out += L'{';
            i += 2;
            continue;
        }
        const size_t close = dir.find(L'}', i + 1);
        if (close == std::wstring::npos) {
            expanded = dir;
            return false;
        }
        // For "{autopf}\Demo" i is 0 and close is 7, so name is the 6 characters "autopf" and
        // scanning resumes at 8, the back slash.
        const std::wstring name = dir.substr(i + 1, close - i - 1);
        const std::wstring *folder = nullptr;
        for (const auto &constant : constants) {
            // Equal length plus a prefix match makes a whole-name comparison without case: {PF}
            // matches pf, but {pf32} does not.
            if (name.size() == wcslen(constant.first) && startsWithNoCase(name, 0, constant.first))
                folder = constant.second;
        }
        if (!folder || folder->empty()) {
            expanded = dir;
            return false;
        }
        std::wstring value = *folder;
        while (!value.empty() && isSeparator(value.back()) && !(value.size() == 3 && value[1] == L':'))
            value.pop_back();
        // "{sd}\App" and a root folder "C:\" must not give a doubled separator.
        if (!value.empty() && isSeparator(value.back()) && close + 1 < dir.size() && isSeparator(dir[close + 1]))
            value.pop_back();
        // With {sd} as "C:\", "{sd}\App" appends "C:" here and the following back slash completes
        // "C:\App".
        out += value;
        i = close + 1;
    }
    expanded = out;
    return true;
}

std::wstring installedProgram(const std::wstring &installDir, const std::wstring &mainExe) {
    std::wstring exe = trimmed(mainExe);
    for (wchar_t &c : exe) {
        if (c == L'/')
            c = L'\\';
    }
    while (!exe.empty() && exe[0] == L'.' && exe.size() > 1 && exe[1] == L'\\')
        exe.erase(0, 2);
    // A leading back slash or a colon would make the path rooted or drive-bound instead of
    // relative to the install directory.
    if (exe.empty() || exe[0] == L'\\' || exe.find(L':') != std::wstring::npos)
        return std::wstring();
    for (size_t start = 0;;) {
        const size_t end = exe.find(L'\\', start);
        // Compares whole segments: "bin\..\app.exe" is refused at its second segment, whereas a
        // file called "..app.exe" passes.
        if (exe.compare(start, end == std::wstring::npos ? std::wstring::npos : end - start, L"..") == 0)
            return std::wstring();
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    const std::wstring dir = trimmed(installDir);
    if (dir.empty())
        return std::wstring();
    // Constants in installDir are joined as they stand, so expand them first when a real path is
    // needed.
    return joinPath(dir, exe);
}

// Code 0 would also fall to the default failure text, so call this for failed runs only.
std::wstring exitCodeExplanation(int exitCode) {
    switch (exitCode) {
    case 1:
        return L"安装程序无法启动。";
    case 2:
    case 5:
        return L"安装已被取消，没有安装任何内容。";
    case 3:
    case 4:
        return L"安装过程中出现错误，安装没有完成。";
    case 7:
        return L"安装前的检查没有通过，安装没有继续。";
    case 8:
        return L"请先重新启动计算机，然后再运行安装程序。";
    default:
        return L"安装程序没有完成安装。";
    }
}

} // namespace orvane
