// Tests of registeredExtensionOwner (platform/win32/extensionowner.cpp), run under wine.
//
// Two kinds of rows. The first reads what the prefix's own registry holds: the extensions wine
// registers when it makes a prefix (wine.inf; ".ini" to "inifile" and so on). Wine 8.0 has no
// ".txt" key at all, so text files are not among them.
//
// The second writes a default value of its own under HKEY_CLASSES_ROOT\<kTestExtension> and checks
// what the lookup makes of it. It writes through HKEY_CLASSES_ROOT itself rather than under
// HKEY_CURRENT_USER\Software\Classes: wine's HKEY_CLASSES_ROOT is the machine's classes alone and
// does not show the per-user ones, while a write through HKEY_CLASSES_ROOT lands where
// HKEY_CLASSES_ROOT reads on wine and on Windows alike (on Windows it needs an administrator).
// Each such row first checks that HKEY_CLASSES_ROOT really shows the value as written, so a row
// that expects no owner cannot pass just because the write went nowhere. The key is removed before
// the first row (a run that was cut short may have left it) and again at the end; the tests run in
// a wine prefix of the build's own.

#include "wintest.h"

#include "platform/win32/extensionowner.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const wchar_t kTestExtension[] = L".kestrum-extension-owner-test";

// Text for the failure notes; only ASCII is shown as is, so a note never depends on the console's
// code page.
std::string printable(const std::wstring &text) {
    std::string out;
    for (const wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[12];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    return out;
}

void noteMismatch(const char *row, const std::wstring &actual, const std::wstring &expected) {
    std::fprintf(stderr, "  row \"%s\": got \"%s\" (%u characters), expected \"%s\" (%u characters)\n", row,
                 printable(actual).c_str(), static_cast<unsigned>(actual.size()), printable(expected).c_str(),
                 static_cast<unsigned>(expected.size()));
    std::fflush(stderr);
}

// A run of distinct, non-space characters, so a value cut short anywhere differs from the whole.
std::wstring pattern(size_t length) {
    std::wstring text;
    for (size_t i = 0; i < length; ++i)
        text += static_cast<wchar_t>(L'a' + i % 26);
    return text;
}

// Removes the test's key with everything below it; true when it is gone (or never was there).
bool removeTestKey() {
    const LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, kTestExtension);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// ------------------------------------------------------------------------------------------
// What the prefix's registry holds

struct SystemRow {
    const char *name;
    const wchar_t *extension;
    const wchar_t *expected;
};

void checkSystemRegistry() {
    const SystemRow rows[] = {
        {"settings files", L".ini", L"inifile"},
        {"key names ignore case", L".INI", L"inifile"},
        {"shortcuts", L".lnk", L"lnkfile"},
        {"identifier with a dot and capitals", L".msi", L"Msi.Package"},
        {"nobody owns it", L".kestrum-nobody-owns-this", L""},
        {"no dot, no such key", L"kestrum-nobody-owns-this", L""},
    };
    for (const SystemRow &row : rows) {
        const std::wstring actual = registeredExtensionOwner(row.extension);
        if (!CHECK(actual == row.expected))
            noteMismatch(row.name, actual, row.expected);
    }

    // The unowned extension must be absent for real, or its row above proves nothing.
    HKEY key = nullptr;
    const LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, L".kestrum-nobody-owns-this", 0, KEY_READ, &key);
    CHECK(status == ERROR_FILE_NOT_FOUND);
    if (status == ERROR_SUCCESS)
        RegCloseKey(key);
}

// ------------------------------------------------------------------------------------------
// Values the test writes itself

enum class Stored {
    TerminatedText,   // text, with one NUL after it (how programs usually store strings)
    UnterminatedText, // text, exactly its own bytes and no NUL
    Number,           // a DWORD
    NoDefaultValue,   // the key holds only a named value and a subkey
};

struct WrittenRow {
    const char *name;
    Stored stored;
    DWORD type;        // for text
    std::wstring text; // may hold NULs of its own
    std::wstring expected;
};

std::vector<WrittenRow> writtenRows() {
    using namespace std::string_literals; // L"…"s keeps embedded NULs
    return {
        {"plain", Stored::TerminatedText, REG_SZ, L"Kestrum.Document.1", L"Kestrum.Document.1"},
        {"surrounding spaces", Stored::TerminatedText, REG_SZ, L"   Kestrum.Document.1  ", L"Kestrum.Document.1"},
        {"tabs and line breaks", Stored::TerminatedText, REG_SZ, L"\t\r\nKestrum.Document.1\r\n\t",
         L"Kestrum.Document.1"},
        {"ideographic spaces", Stored::TerminatedText, REG_SZ, L"\u3000Kestrum.Document.1\u3000",
         L"Kestrum.Document.1"},
        {"inner spaces stay", Stored::TerminatedText, REG_SZ, L" Kestrum  Document ", L"Kestrum  Document"},
        {"only spaces", Stored::TerminatedText, REG_SZ, L"   ", L""},
        {"empty", Stored::TerminatedText, REG_SZ, L"", L""},
        {"no bytes at all", Stored::UnterminatedText, REG_SZ, L"", L""},
        {"Chinese text", Stored::TerminatedText, REG_SZ, L" \u5b89\u88c5\u5305.1 ", L"\u5b89\u88c5\u5305.1"},
        {"expandable, not expanded", Stored::TerminatedText, REG_EXPAND_SZ, L"%SystemRoot%\\Kestrum.Document",
         L"%SystemRoot%\\Kestrum.Document"},
        {"expandable, trimmed", Stored::TerminatedText, REG_EXPAND_SZ, L"  %TEMP%.kestrum  ", L"%TEMP%.kestrum"},
        {"embedded NUL", Stored::TerminatedText, REG_SZ, L"abc\0def"s, L"abc"},
        {"embedded NUL after spaces", Stored::TerminatedText, REG_SZ, L" abc \0def"s, L"abc"},
        {"NUL first", Stored::TerminatedText, REG_SZ, L"\0def"s, L""},
        {"511 characters and the NUL fill the buffer", Stored::TerminatedText, REG_SZ, pattern(511), pattern(511)},
        {"512 characters without a NUL fill the buffer", Stored::UnterminatedText, REG_SZ, pattern(512), pattern(512)},
        {"512 characters and the NUL do not fit", Stored::TerminatedText, REG_SZ, pattern(512), L""},
        {"600 characters do not fit", Stored::TerminatedText, REG_SZ, pattern(600), L""},
        {"600 expandable characters do not fit", Stored::TerminatedText, REG_EXPAND_SZ, pattern(600), L""},
        {"binary holding text", Stored::TerminatedText, REG_BINARY, L"txtfile", L""},
        {"multi-string", Stored::TerminatedText, REG_MULTI_SZ, L"txtfile\0"s, L""},
        {"number", Stored::Number, REG_DWORD, L"", L""},
        {"no default value", Stored::NoDefaultValue, REG_NONE, L"", L""},
    };
}

// Writes one row's key; false (after a failed check) when the registry refused.
bool writeRow(const WrittenRow &row, DWORD &type, DWORD &bytes) {
    HKEY key = nullptr;
    if (!CHECK(RegCreateKeyExW(HKEY_CLASSES_ROOT, kTestExtension, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                               nullptr) == ERROR_SUCCESS))
        return false;

    bool written = false;
    switch (row.stored) {
    case Stored::TerminatedText:
    case Stored::UnterminatedText: {
        const bool terminated = row.stored == Stored::TerminatedText;
        // RegSetValueExW stores a string's NUL even when the byte count leaves it out, as long as
        // the character after the counted ones is that NUL (wine does as Windows NT does). So the
        // text of an unterminated value is followed by something else in memory.
        const std::wstring data = terminated ? row.text : row.text + L'X';
        type = row.type;
        bytes = static_cast<DWORD>((row.text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
        written = CHECK(RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE *>(data.c_str()), bytes) ==
                        ERROR_SUCCESS);
        break;
    }
    case Stored::Number: {
        // Its bytes read as UTF-16 are "t": a lookup that ignored the type would find text.
        const DWORD number = 0x00000074;
        type = REG_DWORD;
        bytes = sizeof number;
        written = CHECK(RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE *>(&number), bytes) ==
                        ERROR_SUCCESS);
        break;
    }
    case Stored::NoDefaultValue: {
        const wchar_t contentType[] = L"text/plain";
        type = REG_NONE;
        bytes = 0;
        HKEY progids = nullptr;
        written = CHECK(RegSetValueExW(key, L"Content Type", 0, REG_SZ, reinterpret_cast<const BYTE *>(contentType),
                                       sizeof contentType) == ERROR_SUCCESS) &&
                  CHECK(RegCreateKeyExW(key, L"OpenWithProgids", 0, nullptr, 0, KEY_WRITE, nullptr, &progids,
                                        nullptr) == ERROR_SUCCESS);
        if (progids)
            RegCloseKey(progids);
        break;
    }
    }
    RegCloseKey(key);
    return written;
}

// HKEY_CLASSES_ROOT must show the default value exactly as written (or none, for the row without
// one); only then does the row's expectation say anything about the lookup.
bool classesRootShows(const WrittenRow &row, DWORD type, DWORD bytes) {
    HKEY key = nullptr;
    if (!CHECK(RegOpenKeyExW(HKEY_CLASSES_ROOT, kTestExtension, 0, KEY_READ, &key) == ERROR_SUCCESS)) {
        std::fprintf(stderr, "  row \"%s\": HKEY_CLASSES_ROOT does not show the test's key\n", row.name);
        return false;
    }
    DWORD seenType = REG_NONE;
    DWORD seenBytes = 0;
    const LONG status = RegQueryValueExW(key, nullptr, nullptr, &seenType, nullptr, &seenBytes);
    RegCloseKey(key);
    if (row.stored == Stored::NoDefaultValue)
        return CHECK(status == ERROR_FILE_NOT_FOUND);
    const bool shown = CHECK(status == ERROR_SUCCESS) && CHECK(seenType == type) && CHECK(seenBytes == bytes);
    if (!shown)
        std::fprintf(stderr, "  row \"%s\": HKEY_CLASSES_ROOT shows status %ld, type %lu, %lu bytes\n", row.name,
                     static_cast<long>(status), static_cast<unsigned long>(seenType),
                     static_cast<unsigned long>(seenBytes));
    return shown;
}

void checkWrittenValues() {
    if (!CHECK(removeTestKey()))
        return;
    CHECK(registeredExtensionOwner(kTestExtension).empty());

    // The "not expanded" row only means something where expanding would change the text.
    wchar_t expanded[MAX_PATH] = {};
    CHECK(ExpandEnvironmentStringsW(L"%SystemRoot%", expanded, MAX_PATH) > 0 &&
          std::wstring(expanded) != L"%SystemRoot%");

    for (const WrittenRow &row : writtenRows()) {
        // Every row starts from an empty key, so no value of an earlier row is left to find.
        if (!CHECK(removeTestKey()))
            break;
        DWORD type = REG_NONE;
        DWORD bytes = 0;
        if (!writeRow(row, type, bytes) || !classesRootShows(row, type, bytes)) {
            std::fprintf(stderr, "  row \"%s\": could not set up its registry key\n", row.name);
            continue;
        }
        const std::wstring actual = registeredExtensionOwner(kTestExtension);
        if (!CHECK(actual == row.expected))
            noteMismatch(row.name, actual, row.expected);
    }

    // Once the key is gone, nobody owns the extension again.
    CHECK(RegDeleteTreeW(HKEY_CLASSES_ROOT, kTestExtension) == ERROR_SUCCESS);
    HKEY key = nullptr;
    const LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, kTestExtension, 0, KEY_READ, &key);
    CHECK(status == ERROR_FILE_NOT_FOUND);
    if (status == ERROR_SUCCESS)
        RegCloseKey(key);
    CHECK(registeredExtensionOwner(kTestExtension).empty());
}

} // namespace

int main() {
    checkSystemRegistry();
    checkWrittenValues();
    return wintest::finish();
}
