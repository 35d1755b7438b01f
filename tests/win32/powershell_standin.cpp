// A stand-in for Windows PowerShell where there is none (wine): it understands exactly the one
// command line the tool's unpacking uses,
//   powershell -NoProfile -ExecutionPolicy Bypass -Command
//       "Expand-Archive -LiteralPath '<zip>' -DestinationPath '<dir>' -Force"
// and really unpacks the zip: stored and deflated entries, overwriting existing files, folders made
// as needed. The script line is split as PowerShell splits it: a single-quoted string opens and
// ends at any of the five single quotes (' ‘ ’ ‚ ‛), two of them in a row stand for the second; a
// quote the tool failed to double therefore ends its path early and the line is refused. The
// destination is a wildcard pattern, as Expand-Archive reads it: "`" takes the next character
// literally, and an unescaped "[", "]", "*" or "?" fails as the real command fails on such a
// folder. Success exits with 0; a missing file, a damaged archive or another command line writes
// a message to standard error in the ANSI code page, as PowerShell's own errors arrive, and exits
// with 1.
//
// When KESTRUM_POWERSHELL_RECORD names a file, the script line of every run is appended to it
// (UTF-8, one line per run), so a test can tell whether and how PowerShell was started.
#include <windows.h>

#include <zlib.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::string toCodePage(const std::wstring &text, UINT codePage)
{
    if (text.empty())
        return std::string();
    const int size = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

std::wstring fromCodePage(const std::string &bytes, UINT codePage)
{
    if (bytes.empty())
        return std::wstring();
    const int size = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring text(size_t(size), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), &text[0], size);
    return text;
}

int fail(const std::wstring &message)
{
    const std::string bytes = toCodePage(message + L"\r\n", CP_ACP);
    fwrite(bytes.data(), 1, bytes.size(), stderr);
    fflush(stderr);
    return 1;
}

void record(const std::wstring &script)
{
    const DWORD length = GetEnvironmentVariableW(L"KESTRUM_POWERSHELL_RECORD", nullptr, 0);
    if (length == 0)
        return;
    std::wstring path(length, L'\0');
    path.resize(GetEnvironmentVariableW(L"KESTRUM_POWERSHELL_RECORD", &path[0], length));
    if (FILE *file = _wfopen(path.c_str(), L"ab")) {
        const std::string line = toCodePage(script, CP_UTF8) + "\n";
        fwrite(line.data(), 1, line.size(), file);
        fclose(file);
    }
}

bool isSingleQuote(wchar_t c)
{
    return c == L'\'' || (c >= 0x2018 && c <= 0x201b);
}

// Reads a single-quoted PowerShell string at text[at]: any of the five quotes opens and ends it,
// and a quote followed by another stands for the second one.
bool readQuoted(const std::wstring &text, size_t &at, std::wstring &value)
{
    if (at >= text.size() || !isSingleQuote(text[at]))
        return false;
    value.clear();
    for (++at; at < text.size(); ++at) {
        if (!isSingleQuote(text[at])) {
            value += text[at];
            continue;
        }
        if (at + 1 < text.size() && isSingleQuote(text[at + 1])) {
            value += text[at + 1];
            ++at;
            continue;
        }
        ++at;
        return true;
    }
    return false;
}

// The one path a wildcard pattern names, when it names exactly one: "`" escapes the next
// character; an unescaped wildcard character makes it a pattern, which this stand-in refuses.
bool literalFromPattern(const std::wstring &pattern, std::wstring &path)
{
    path.clear();
    for (size_t at = 0; at < pattern.size(); ++at) {
        const wchar_t c = pattern[at];
        if (c == L'`') {
            if (++at == pattern.size())
                return false;
            path += pattern[at];
            continue;
        }
        if (c == L'[' || c == L']' || c == L'*' || c == L'?')
            return false;
        path += c;
    }
    return true;
}

bool expect(const std::wstring &text, size_t &at, const std::wstring &word)
{
    if (text.compare(at, word.size(), word) != 0)
        return false;
    at += word.size();
    return true;
}

bool parseScript(const std::wstring &script, std::wstring &zip, std::wstring &dest)
{
    size_t at = 0;
    return expect(script, at, L"Expand-Archive -LiteralPath ") && readQuoted(script, at, zip) &&
           expect(script, at, L" -DestinationPath ") && readQuoted(script, at, dest) &&
           expect(script, at, L" -Force") && at == script.size();
}

bool readWholeFile(const std::wstring &path, std::vector<unsigned char> &bytes)
{
    FILE *file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return false;
    unsigned char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(file);
    return true;
}

uint32_t u16(const std::vector<unsigned char> &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
uint32_t u32(const std::vector<unsigned char> &b, size_t at)
{
    return u16(b, at) | u16(b, at + 2) << 16;
}

void makeFolders(const std::wstring &path)
{
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
}

bool inflateRaw(const unsigned char *data, size_t size, size_t expected, std::vector<unsigned char> &out)
{
    out.assign(expected, 0);
    z_stream stream = {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = const_cast<unsigned char *>(data);
    stream.avail_in = uInt(size);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int status = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return status == Z_STREAM_END && stream.total_out == expected;
}

int expand(const std::wstring &zipPath, const std::wstring &destDir)
{
    std::vector<unsigned char> zip;
    if (!readWholeFile(zipPath, zip))
        return fail(L"Expand-Archive : The path '" + zipPath +
                    L"' either does not exist or is not a valid file system path.");
    const std::wstring notAZip =
        L"Expand-Archive : The archive file '" + zipPath +
        L"' is not a supported archive file format. .zip is the only supported archive file format.";
    size_t end = std::wstring::npos;
    for (size_t at = zip.size() >= 22 ? zip.size() - 22 + 1 : 0; at-- > 0;) {
        if (u32(zip, at) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (end == std::wstring::npos)
        return fail(notAZip);
    const uint32_t count = u16(zip, end + 10);
    size_t at = u32(zip, end + 16);
    makeFolders(destDir);
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 46 > zip.size() || u32(zip, at) != 0x02014b50)
            return fail(notAZip);
        const bool utf8 = (u16(zip, at + 8) & 0x0800) != 0;
        const uint32_t method = u16(zip, at + 10);
        const uint32_t crc = u32(zip, at + 16);
        const size_t packed = u32(zip, at + 20);
        const size_t size = u32(zip, at + 24);
        const size_t nameLength = u16(zip, at + 28);
        const size_t skip = u16(zip, at + 30) + u16(zip, at + 32);
        const size_t local = u32(zip, at + 42);
        if (at + 46 + nameLength > zip.size())
            return fail(notAZip);
        std::wstring name =
            fromCodePage(std::string(zip.begin() + long(at + 46), zip.begin() + long(at + 46 + nameLength)),
                         utf8 ? CP_UTF8 : CP_ACP);
        at += 46 + nameLength + skip;
        for (wchar_t &c : name)
            if (c == L'/')
                c = L'\\';
        // PowerShell refuses entries that would leave the destination; so does this stand-in.
        if (name.empty() || name[0] == L'\\' || name.find(L':') != std::wstring::npos ||
            (L"\\" + name + L"\\").find(L"\\..\\") != std::wstring::npos)
            return fail(L"Expand-Archive : The archive entry '" + name +
                        L"' would be extracted outside the destination.");
        const std::wstring target = destDir + L"\\" + name;
        if (name.back() == L'\\') {
            makeFolders(target.substr(0, target.size() - 1));
            continue;
        }
        makeFolders(target.substr(0, target.rfind(L'\\')));

        if (local + 30 > zip.size() || u32(zip, local) != 0x04034b50)
            return fail(notAZip);
        const size_t dataAt = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
        if (dataAt + packed > zip.size())
            return fail(notAZip);
        std::vector<unsigned char> data;
        if (method == 0)
            data.assign(zip.begin() + long(dataAt), zip.begin() + long(dataAt + packed));
        else if (method != 8 || !inflateRaw(zip.data() + dataAt, packed, size, data))
            return fail(notAZip);
        if (data.size() != size || crc32(0, data.data(), uInt(data.size())) != crc)
            return fail(notAZip);

        FILE *file = _wfopen(target.c_str(), L"wb");
        if (!file)
            return fail(L"Expand-Archive : Cannot write '" + target + L"'.");
        const bool written = data.empty() || fwrite(data.data(), 1, data.size(), file) == data.size();
        if (fclose(file) != 0 || !written)
            return fail(L"Expand-Archive : Cannot write '" + target + L"'.");
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // PowerShell's line ends are "\r\n" already; the C runtime must not add another "\r".
    _setmode(_fileno(stderr), _O_BINARY);
    const wchar_t *expected[] = {L"-NoProfile", L"-ExecutionPolicy", L"Bypass", L"-Command"};
    bool understood = argc == 6;
    for (int i = 0; understood && i < 4; ++i)
        understood = std::wstring(argv[i + 1]) == expected[i];
    if (!understood)
        return fail(L"powershell stand-in: unexpected command line");
    const std::wstring script = argv[5];
    record(script);
    std::wstring zip;
    std::wstring destPattern;
    if (!parseScript(script, zip, destPattern))
        return fail(L"powershell stand-in: unexpected script: " + script);
    std::wstring dest;
    if (!literalFromPattern(destPattern, dest))
        return fail(L"New-Item : An item with the specified name " + destPattern + L" already exists.");
    return expand(zip, dest);
}
