/*
 * Turns a licence file into the text that an edit control shows. readLicenseText loads the bytes,
 * decodes them to UTF-16 and then either passes them to htmlToText or only adjusts the line ends.
 * htmlToText makes one forward pass: the text before a tag is entity-decoded and fed to a TextOut,
 * then the tag itself becomes a line break, a bullet, a picture label or a link address. TextOut
 * keeps the spacing state between those calls, and finish() builds the final lines from it, so it
 * comes last.
 */
#include "runtime/licensetext.h"

#include "runtime/setupconfig.h"

#include <windows.h>

#include <cwctype>
#include <vector>

namespace orvane {

namespace {

// Works one UTF-16 unit at a time, so the result is as long as the input. attribute() and skipPast
// rely on that when they use positions found in the lowered copy on the original text.
std::wstring lower(std::wstring text) {
    for (wchar_t &c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Only text is lowered, so suffix must be given in lower case. The size test comes first because
// the subtraction would wrap for a text shorter than suffix.
bool endsWithNoCase(const std::wstring &text, const std::wstring &suffix) {
    return text.size() >= suffix.size() && lower(text.substr(text.size() - suffix.size())) == suffix;
}

// Value of attribute `name` in the text of a start tag; empty when it has none.
std::wstring attribute(const std::wstring &tag, const std::wstring &name) {
    // The name (in lower case) is looked for in the lowered copy, while the value is cut from the
    // original, so an address keeps its case.
    const std::wstring low = lower(tag);
    for (size_t at = low.find(name); at != std::wstring::npos; at = low.find(name, at + 1)) {
        // White space must precede the name, so a search for "href" passes over the one in
        // "data-href".
        if (at == 0 || !(std::iswspace(low[at - 1])))
            continue;
        size_t i = at + name.size();
        while (i < low.size() && std::iswspace(low[i]))
            ++i;
        if (i >= low.size() || low[i] != L'=')
            continue;
        ++i;
        while (i < low.size() && std::iswspace(low[i]))
            ++i;
        if (i >= low.size())
            return std::wstring();
        if (tag[i] == L'"' || tag[i] == L'\'') {
            // A quoted value runs to the same kind of quote, so the other kind may occur inside
            // it. Without a closing quote the rest of the tag is the value.
            const size_t end = tag.find(tag[i], i + 1);
            return tag.substr(i + 1, end == std::wstring::npos ? std::wstring::npos : end - i - 1);
        }
        size_t end = i;
        while (end < tag.size() && !std::iswspace(tag[end]) && tag[end] != L'>')
            ++end;
        return tag.substr(i, end - i);
    }
    return std::wstring();
}

// What is not recognised stays as written. Decoded characters are not read again: "&amp;lt;" gives
// "&lt;", not "<".
std::wstring decodeEntities(const std::wstring &text) {
    static const std::pair<const wchar_t *, const wchar_t *> named[] = {
        {L"amp", L"&"},       {L"lt", L"<"},        {L"gt", L">"},        {L"quot", L"\""},
        {L"apos", L"'"},      {L"nbsp", L" "},      {L"copy", L"\u00a9"}, {L"reg", L"\u00ae"},
        {L"mdash", L"\u2014"}, {L"ndash", L"\u2013"}, {L"hellip", L"\u2026"}, {L"middot", L"\u00b7"},
        {L"ldquo", L"\u201c"}, {L"rdquo", L"\u201d"}, {L"lsquo", L"\u2018"}, {L"rsquo", L"\u2019"},
        {L"trade", L"\u2122"}, {L"bull", L"\u2022"}};
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'&') {
            out += text[i];
            continue;
        }
        const size_t semi = text.find(L';', i);
        if (semi == std::wstring::npos || semi - i > 10) {
            out += text[i];
            continue;
        }
        const std::wstring name = text.substr(i + 1, semi - i - 1);
        bool done = false;
        if (!name.empty() && name[0] == L'#') {
            const bool hex = name.size() > 1 && (name[1] == L'x' || name[1] == L'X');
            wchar_t *end = nullptr;
            const std::wstring digits = name.substr(hex ? 2 : 1);
            // The whole rest must be digits, so "&#12x;" stays as it is, as do code 0 and codes
            // beyond the Unicode range.
            const unsigned long code = digits.empty() ? 0 : std::wcstoul(digits.c_str(), &end, hex ? 16 : 10);
            if (!digits.empty() && end && *end == 0 && code > 0 && code <= 0x10FFFF) {
                // Characters beyond 16 bits need a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
                // which gives 0xD83D and 0xDE00.
                if (code >= 0x10000) {
                    out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
                    out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
                } else {
                    out += static_cast<wchar_t>(code);
                }
                done = true;
            }
        } else {
            for (const auto &entity : named) {
                if (name == entity.first) {
                    out += entity.second;
                    done = true;
                    break;
                }
            }
        }
        // The loop's own increment then steps over the semicolon.
        if (done)
            i = semi;
        else
            out += text[i];
    }
    return out;
}

bool isBlockTag(const std::wstring &name) {
    static const wchar_t *const blocks[] = {L"p",  L"div", L"h1", L"h2", L"h3", L"h4", L"h5", L"h6", L"ul",
                                            L"ol", L"li",  L"tr", L"table", L"blockquote", L"pre", L"hr",
                                            L"section", L"article", L"header", L"footer", L"dl", L"dt", L"dd",
                                            L"title", L"body", L"html"};
    for (const wchar_t *block : blocks) {
        if (name == block)
            return true;
    }
    return false;
}

// Collected text with the line structure of the document: spaces collapse outside <pre>, blank
// lines collapse to one.
class TextOut {
public:
    void text(const std::wstring &raw, bool preformatted) {
        for (const wchar_t c : raw) {
            if (preformatted) {
                if (c == L'\n')
                    newline();
                else if (c != L'\r')
                    put(c);
            } else if (std::iswspace(c) && c != 0x3000) {
                // White space is only remembered here; put() writes a single space for the whole
                // run before the next character, so lines neither start with one nor end in one.
                // U+3000 is exempt and kept, so an indent made of such spaces survives.
                pendingSpace = !out.empty() && out.back() != L'\n';
            } else {
                put(c);
            }
        }
    }
    // Bypasses the white-space handling of text(), so the space after a bullet is kept.
    void word(const std::wstring &w) {
        for (const wchar_t c : w)
            put(c);
    }
    void newline() {
        pendingSpace = false;
        out += L'\n';
    }
    // Ends the line and leaves one empty line. "a" becomes "a\n\n"; a second call in a row adds
    // nothing, so an end tag followed by a start tag does not widen the gap.
    void block() {
        pendingSpace = false;
        if (out.empty())
            return;
        if (out.back() != L'\n')
            out += L'\n';
        if (out.size() < 2 || out[out.size() - 2] != L'\n')
            out += L'\n';
    }
    std::wstring finish() const {
        std::wstring lines;
        size_t start = 0;
        std::wstring result;
        int blank = 0;
        // With <= the last line takes part although no line end follows it. Blank lines are
        // counted and written only before a later filled line, so those at both ends vanish:
        // "a\n\n\nb\n\n" gives "a\r\n\r\nb".
        while (start <= out.size()) {
            size_t end = out.find(L'\n', start);
            if (end == std::wstring::npos)
                end = out.size();
            std::wstring line = out.substr(start, end - start);
            while (!line.empty() && line.back() == L' ')
                line.pop_back();
            if (line.empty()) {
                ++blank;
            } else {
                if (!result.empty())
                    result += blank > 0 ? L"\r\n\r\n" : L"\r\n";
                result += line;
                blank = 0;
            }
            start = end + 1;
        }
        return result;
    }

private:
    void put(wchar_t c) {
        if (pendingSpace && !out.empty() && out.back() != L'\n')
            out += L' ';
        pendingSpace = false;
        out += c;
    }
    std::wstring out;
    bool pendingSpace = false;
};

} // namespace

std::wstring htmlToText(const std::wstring &html) {
    TextOut out;
    int preDepth = 0;
    std::vector<std::wstring> linkStack; // addresses of the open links; empty for anchors
    std::vector<size_t> linkTextStart;
    std::wstring linkText;
    size_t i = 0;
    // Moves i behind the next closing text, or to the end of the document when there is none.
    // closing must be in lower case.
    auto skipPast = [&](const std::wstring &closing) {
        const std::wstring low = lower(html);
        const size_t end = low.find(closing, i);
        i = end == std::wstring::npos ? html.size() : end + closing.size();
    };
    while (i < html.size()) {
        const size_t open = html.find(L'<', i);
        const std::wstring chunk = html.substr(i, open == std::wstring::npos ? std::wstring::npos : open - i);
        const std::wstring decoded = decodeEntities(chunk);
        out.text(decoded, preDepth > 0);
        if (!linkStack.empty())
            linkText += decoded;
        if (open == std::wstring::npos)
            break;
        i = open;
        if (html.compare(i, 4, L"<!--") == 0) {
            skipPast(L"-->");
            continue;
        }
        const size_t close = html.find(L'>', i);
        if (close == std::wstring::npos)
            break;
        const std::wstring tag = html.substr(i + 1, close - i - 1);
        i = close + 1;
        const bool closing = !tag.empty() && tag[0] == L'/';
        size_t nameStart = closing ? 1 : 0;
        size_t nameEnd = nameStart;
        while (nameEnd < tag.size() && (std::iswalnum(tag[nameEnd])))
            ++nameEnd;
        const std::wstring name = lower(tag.substr(nameStart, nameEnd - nameStart));
        // Declarations such as "<!DOCTYPE html>" have no letter or digit after the bracket and are
        // dropped here.
        if (name.empty())
            continue;
        if (!closing && (name == L"script" || name == L"style" || name == L"head")) {
            skipPast(L"</" + name);
            const size_t end = html.find(L'>', i);
            i = end == std::wstring::npos ? html.size() : end + 1;
            continue;
        }
        if (name == L"br") {
            out.newline();
        } else if (name == L"img" && !closing) {
            const std::wstring alt = decodeEntities(attribute(tag, L"alt"));
            out.word(alt.empty() ? L"[图片]" : L"[图片：" + alt + L"]");
        } else if (name == L"a") {
            if (!closing) {
                linkStack.push_back(decodeEntities(attribute(tag, L"href")));
                linkText.clear();
            } else if (!linkStack.empty()) {
                const std::wstring href = linkStack.back();
                linkStack.pop_back();
                std::wstring shown = linkText;
                while (!shown.empty() && std::iswspace(shown.back()))
                    shown.pop_back();
                while (!shown.empty() && std::iswspace(shown.front()))
                    shown.erase(0, 1);
                // The address is added only where it tells the reader more. A mailto: link whose
                // text is the bare address passes this test and is stopped by the next one, once
                // the 7 characters of the prefix are gone.
                if (!href.empty() && href[0] != L'#' && href != shown &&
                    lower(href).compare(0, 11, L"javascript:") != 0) {
                    std::wstring address = href;
                    if (lower(address).compare(0, 7, L"mailto:") == 0)
                        address = address.substr(7);
                    if (address != shown)
                        out.word(L" (" + address + L")");
                }
            }
        } else if (name == L"li" && !closing) {
            out.block();
            out.word(L"\u2022 ");
        } else if (name == L"hr") {
            out.block();
            out.word(L"\u2014\u2014\u2014\u2014\u2014\u2014");
            out.block();
        } else if (name == L"td" || name == L"th") {
            // Cells in a row are kept apart by a space; the row's own tag is a block and ends the
            // line.
            if (!closing)
                out.text(L" ", false);
        } else if (isBlockTag(name)) {
            // Counts nested blocks; a stray end tag cannot take the depth below zero.
            if (name == L"pre")
                preDepth += closing ? (preDepth > 0 ? -1 : 0) : 1;
            out.block();
        }
    }
    return out.finish();
}

bool readLicenseText(const std::wstring &path, std::wstring &text, std::wstring &error) {
    text.clear();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = L"找不到许可协议文件：" + path;
        return false;
    }
    std::string bytes;
    LARGE_INTEGER size = {};
    // The limit of 32 MB also keeps the size within the DWORD and int that the calls below take.
    // An empty file skips the read and counts as read.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= 32 * 1024 * 1024;
    if (ok && size.QuadPart > 0) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
    }
    CloseHandle(file);
    if (!ok) {
        error = L"无法读取许可协议文件：" + path;
        return false;
    }
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    std::wstring wide;
    // The fallback calls the conversion twice, first to learn the number of UTF-16 units and then
    // to fill the buffer.
    if (!utf8ToWide(bytes, wide)) {
        const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        wide.assign(static_cast<size_t>(units > 0 ? units : 0), L'\0');
        if (units > 0)
            MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0], units);
    }
    if (endsWithNoCase(path, L".html") || endsWithNoCase(path, L".htm")) {
        text = htmlToText(wide);
        return true;
    }
    // A multi-line edit control breaks lines at "\r\n", so a lone "\n" gets its "\r" while an
    // existing pair stays: "a\nb\r\n" becomes "a\r\nb\r\n".
    for (size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r'))
            text += L'\r';
        text += wide[i];
    }
    return true;
}

} // namespace orvane
