// Tests of the install UI runtime Orvane.exe, run under wine with an X display (xvfb-run).
//
// The first checks call its logic directly. The rest start the real Orvane.exe (found beside
// this program) on staged directories that hold a setup.json and a fake payload installer
// (orvane_fake_payload.exe copied in as payload_Setup.exe, which records its command line), either
// in the automatic mode or driven from outside through the window's controls. Every run has a time
// limit, so a window that never closes fails the test instead of hanging it.

#include "orvanerun.h"
#include "wintest.h"

#include "runtime/controlids.h"
#include "runtime/licensetext.h"
#include "runtime/setupconfig.h"
#include "runtime/skin.h"

#include <windows.h>
#include <shlobj.h>

#include "winfiles.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace orvane;
using namespace orvanetest;

// ------------------------------------------------------------------------------------------
// Logic

struct JsonCase {
    const char *name;
    std::string text;
    bool ok;
    SetupConfig expected;    // when ok
    // A row with ok false must give a text here, because contains() takes a std::wstring and
    // building one from nullptr is undefined. Rows with ok true may hold nullptr, since their
    // branch never reads it.
    const wchar_t *errorHas; // when not ok
};

// Fills the six texts that the case table compares and leaves the other fields of SetupConfig at
// their defaults. All parameters have the same type, so two swapped arguments still compile; keep
// to the order appName, version, publisher, payload, license, defaultDir.
SetupConfig config(const wchar_t *appName, const wchar_t *version, const wchar_t *publisher, const wchar_t *payload,
                   const wchar_t *license, const wchar_t *defaultDir) {
    SetupConfig c;
    c.appName = appName;
    c.appVersion = version;
    c.publisher = publisher;
    c.payloadExe = payload;
    c.licenseFile = license;
    c.defaultDir = defaultDir;
    return c;
}

// Works in three passes: a table for the six fields that config() can set, direct checks of the
// pictures, main program, skin and layout, and finally values of the wrong JSON type, whose error
// has to name the offending key.
void checkParseSetupJson() {
    // In a raw literal the two backslashes reach the parser as they stand, where JSON reads them
    // as one. The expected L"{autopf}\\测试应用" is an ordinary literal and so also holds a single
    // backslash. A u8 literal initialises a std::string only before C++20, where its type becomes
    // char8_t.
    const std::string build = u8R"({
    "appName": "测试应用",
    "appVersion": "2.1.0",
    "publisher": "示例公司",
    "payloadExe": "payload_Setup.exe",
    "licenseFile": "license.html",
    "installImage": "install_home.png",
    "installImages": ["install_slide_0.png", "install_slide_2.jpg"],
    "defaultDir": "{autopf}\\测试应用",
    "mainExe": "bin\\app.exe",
    "skin": "snow",
    "layout": "classic"
})";
    // A preview leaves licenseFile out when there is no licence.
    const std::string preview = u8R"({"appName": "预览应用", "appVersion": "1.0.0", "publisher": "",
        "payloadExe": "payload_Setup.exe", "installImage": "", "installImages": [], "defaultDir": "",
        "mainExe": "", "skin": "snow", "layout": "split"})";

    // In the malformed row, C3 opens a two-byte UTF-8 sequence and needs a byte from 80 to BF
    // next, but "(" is 28. The expected message is the one for broken JSON, while well-formed JSON
    // of the wrong shape or type gets a message of its own. An appName of only spaces is refused
    // like a missing one.
    const JsonCase cases[] = {
        {"build", build, true,
         config(L"测试应用", L"2.1.0", L"示例公司", L"payload_Setup.exe", L"license.html", L"{autopf}\\测试应用"),
         nullptr},
        {"preview without licenseFile", preview, true,
         config(L"预览应用", L"1.0.0", L"", L"payload_Setup.exe", L"", L""), nullptr},
        {"byte order mark", "\xEF\xBB\xBF{\"appName\": \"A\"}", true, config(L"A", L"", L"", L"", L"", L""), nullptr},
        {"empty file", "", false, {}, L"不是有效的 JSON"},
        {"trailing comma", "{\"appName\": \"A\",}", false, {}, L"不是有效的 JSON"},
        {"truncated", "{\"appName\": \"A\"", false, {}, L"不是有效的 JSON"},
        {"malformed UTF-8", "{\"appName\": \"A\xC3(\"}", false, {}, L"不是有效的 JSON"},
        {"array", "[{\"appName\": \"A\"}]", false, {}, L"不是 JSON 对象"},
        {"number where a string belongs", "{\"appName\": \"A\", \"appVersion\": 2}", false, {}, L"appVersion"},
        {"null defaultDir", "{\"appName\": \"A\", \"defaultDir\": null}", false, {}, L"defaultDir"},
        {"no appName", "{\"appVersion\": \"1.0\"}", false, {}, L"appName"},
        {"blank appName", "{\"appName\": \"  \"}", false, {}, L"appName"},
    };
    for (const JsonCase &c : cases) {
        std::printf("-- parseSetupJson: %s\n", c.name);
        SetupConfig parsed;
        std::wstring error;
        const bool ok = parseSetupJson(c.text, parsed, error);
        CHECK(ok == c.ok);
        if (c.ok) {
            CHECK(parsed.appName == c.expected.appName);
            CHECK(parsed.appVersion == c.expected.appVersion);
            CHECK(parsed.publisher == c.expected.publisher);
            CHECK(parsed.payloadExe == c.expected.payloadExe);
            CHECK(parsed.licenseFile == c.expected.licenseFile);
            CHECK(parsed.defaultDir == c.expected.defaultDir);
        } else if (!CHECK(contains(error, c.errorHas))) {
            note(L"error: " + error);
        }
    }

    std::printf("-- parseSetupJson: pictures, main program, skin and layout\n");
    SetupConfig parsed;
    std::wstring error;
    CHECK(parseSetupJson(build, parsed, error));
    CHECK(parsed.mainExe == L"bin\\app.exe");
    CHECK(parsed.installImage == L"install_home.png");
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument
    // in two.
    CHECK((parsed.installImages == std::vector<std::wstring>{L"install_slide_0.png", L"install_slide_2.jpg"}));
    CHECK(parsed.skin == "snow");
    CHECK(parsed.layout == "classic");
    // Parses into the object that still holds the build's values. The two pictures from before
    // have to be gone afterwards, so this also proves that a parse replaces the list instead of
    // adding to it.
    CHECK(parseSetupJson(preview, parsed, error));
    CHECK(parsed.installImages.empty());
    CHECK(parsed.layout == "split");
    const struct {
        const char *text;
        const wchar_t *errorHas;
    } wrong[] = {
        {"{\"appName\": \"A\", \"installImages\": \"a.png\"}", L"installImages"},
        {"{\"appName\": \"A\", \"installImages\": [\"a.png\", 3]}", L"installImages"},
        {"{\"appName\": \"A\", \"skin\": 5}", L"skin"},
        {"{\"appName\": \"A\", \"layout\": [\"split\"]}", L"layout"},
    };
    for (const auto &c : wrong) {
        // Emptied for each row so that a message left by the row before cannot satisfy the check.
        // The first two rows expect the same word, installImages, and would hide such a leftover.
        error.clear();
        CHECK(!parseSetupJson(c.text, parsed, error));
        if (!CHECK(contains(error, c.errorHas)))
            note(L"error: " + error);
    }
}

// The folders as a 64-bit Windows shows them to a payload in 64-bit mode.
KnownFolders sampleFolders() {
    // The 64-bit and the plain Program Files are equal and the 32-bit one differs, so a mix-up
    // between {pf} and {pf32} shows. No desktop folder is set, which the {userdesktop} case relies
    // on.
    KnownFolders f;
    f.programFiles = L"C:\\Program Files";
    f.programFiles64 = L"C:\\Program Files";
    f.programFiles32 = L"C:\\Program Files (x86)";
    f.userProgramFiles = L"C:\\Users\\李 雷\\AppData\\Local\\Programs";
    f.localAppData = L"C:\\Users\\李 雷\\AppData\\Local";
    f.userAppData = L"C:\\Users\\李 雷\\AppData\\Roaming";
    f.commonAppData = L"C:\\ProgramData";
    // Ends in a backslash on purpose: "{userdocs}\App" has to become "D:\文档\App", with one
    // separator at the join and not two.
    f.userDocs = L"D:\\文档\\";
    f.systemDrive = L"C:";
    f.windowsDir = L"C:\\Windows";
    return f;
}

void checkExpandInstallDir() {
    struct Case {
        const wchar_t *dir;
        const wchar_t *expanded; // nullptr: left to the payload, unchanged
    };
    // The rows also fix the finer rules: names of constants ignore case, "{{" stands for one
    // literal brace, and "}}" is not shortened, so "{{Braces}}" gives "{Braces}}". A path with a
    // constant that is unknown or never closed is not expanded in part.
    const Case cases[] = {
        {L"{autopf}\\星河 笔记 Pro", L"C:\\Program Files\\星河 笔记 Pro"},
        {L"{pf}\\App", L"C:\\Program Files\\App"},
        {L"{commonpf}\\App", L"C:\\Program Files\\App"},
        {L"{pf32}\\App", L"C:\\Program Files (x86)\\App"},
        {L"{AutoPF}\\App", L"C:\\Program Files\\App"},
        {L"{localappdata}\\Programs\\App", L"C:\\Users\\李 雷\\AppData\\Local\\Programs\\App"},
        {L"{userpf}\\App", L"C:\\Users\\李 雷\\AppData\\Local\\Programs\\App"},
        {L"{userappdata}\\App", L"C:\\Users\\李 雷\\AppData\\Roaming\\App"},
        {L"{userdocs}\\App", L"D:\\文档\\App"},
        {L"{sd}\\Apps\\App", L"C:\\Apps\\App"},
        {L"D:\\Apps\\{{Braces}}", L"D:\\Apps\\{Braces}}"},
        {L"D:\\Plain [x] 'y'", L"D:\\Plain [x] 'y'"},
        {L"{code:GetDir}\\App", nullptr},
        {L"{userdesktop}\\App", nullptr}, // a folder this sample does not know
        {L"{autopf\\App", nullptr},
    };
    const KnownFolders folders = sampleFolders();
    for (const Case &c : cases) {
        std::printf("-- expandInstallDir: %s\n", narrow(c.dir).c_str());
        std::wstring expanded;
        const bool ok = expandInstallDir(c.dir, folders, expanded);
        // False means that the path could not be expanded, and then the output must equal the
        // input. A caller can therefore pass the output on in either case and leave the constant
        // to the payload.
        CHECK(ok == (c.expanded != nullptr));
        if (!CHECK(expanded == (c.expanded ? std::wstring(c.expanded) : std::wstring(c.dir))))
            note(L"got: " + expanded);
    }
}

void checkInstalledProgram() {
    struct Case {
        const wchar_t *dir;
        const wchar_t *mainExe;
        const wchar_t *program; // empty: nothing to run
    };
    // The program must lie below the install directory. "bin\..\..\evil.exe" goes down one level
    // and up two, which ends one level above, so it gives an empty result, as do a drive path, a
    // path from the root and an empty directory. Outer spaces and a leading ".\" are dropped, and
    // "/" becomes "\".
    const Case cases[] = {
        {L"C:\\Program Files\\App", L"app.exe", L"C:\\Program Files\\App\\app.exe"},
        {L"C:\\Program Files\\App\\", L"bin/app.exe", L"C:\\Program Files\\App\\bin\\app.exe"},
        {L"D:\\A", L" .\\星河.exe ", L"D:\\A\\星河.exe"},
        {L"D:\\A", L"", L""},
        {L"D:\\A", L"..\\evil.exe", L""},
        {L"D:\\A", L"bin\\..\\..\\evil.exe", L""},
        {L"D:\\A", L"C:\\Windows\\notepad.exe", L""},
        {L"D:\\A", L"\\root.exe", L""},
        {L"", L"app.exe", L""},
    };
    for (const Case &c : cases) {
        std::printf("-- installedProgram: %s + %s\n", narrow(c.dir).c_str(), narrow(c.mainExe).c_str());
        const std::wstring program = installedProgram(c.dir, c.mainExe);
        if (!CHECK(program == c.program))
            note(L"got: " + program);
    }
    // The exit code's explanation is in words, never the number.
    for (int code : {1, 2, 3, 4, 5, 7, 8, 42}) {
        const std::wstring text = exitCodeExplanation(code);
        // Looks for the code's digits anywhere in the text, so for code 1 an explanation that
        // mentions "10" would fail as well.
        CHECK(!text.empty() && text.find(std::to_wstring(code)) == std::wstring::npos);
    }
}

void checkHtmlToText() {
    struct Case {
        const char *name;
        const wchar_t *html;
        const wchar_t *text;
    };
    // Expected texts use \r\n. Blocks are separated by an empty line and <br> gives a single
    // break, while line breaks in the source count as a space except inside <pre>. A link's
    // address is added only when it differs from the link's text, and "#top" adds nothing. In the
    // entity row, the ordinary space and the &nbsp; after 4E2D (中) merge into one space.
    const Case cases[] = {
        {"paragraphs and breaks", L"<html><head><title>T</title><style>p{}</style></head><body><h1>许可协议</h1>"
                                  L"<p>第一条\n  内容</p><p>第二行<br>换行</p></body></html>",
         L"许可协议\r\n\r\n第一条 内容\r\n\r\n第二行\r\n换行"},
        {"links keep their address", L"<p>见 <a href=\"https://example.com/terms\">条款</a>。</p>",
         L"见 条款 (https://example.com/terms)。"},
        {"a link that shows its address", L"<a href='https://example.com'>https://example.com</a>",
         L"https://example.com"},
        {"mail and anchors", L"<a href=\"mailto:a@b.cn\">联系我们</a> <a href=\"#top\">顶部</a>",
         L"联系我们 (a@b.cn) 顶部"},
        {"pictures by their text", L"<p><img src=\"img/logo.png\" alt=\"公司标志\"> <IMG SRC=x.png></p>",
         L"[图片：公司标志] [图片]"},
        {"entities", L"<p>&lt;A&gt; &amp; &quot;B&quot; &#169; &#x4E2D; &nbsp;&copy;</p>", L"<A> & \"B\" \u00a9 中 \u00a9"},
        {"lists", L"<ul><li>一</li><li>二</li></ul>", L"\u2022 一\r\n\r\n\u2022 二"},
        {"scripts and comments go", L"<script>alert('x')</script><!-- note --><p>正文</p>", L"正文"},
        {"preformatted text", L"<pre>a  b\n  c</pre>", L"a  b\r\n  c"},
        {"plain text", L"no tags at all", L"no tags at all"},
    };
    for (const Case &c : cases) {
        std::printf("-- htmlToText: %s\n", c.name);
        const std::wstring text = htmlToText(c.html);
        if (!CHECK(text == c.text))
            note(L"got: [" + text + L"]");
    }
}

void checkSkinFromCatalog() {
    // Holds the awkward inputs together: the id "a" twice, a colour name, a colour with five
    // digits and an entry that is no object. None of them may make the whole catalog unreadable.
    const std::string catalog = R"({"default": "b", "skins": [
        {"id": "a", "colors": {"bg": "#102030", "primary": "#ABCDEF"}},
        {"id": "b", "colors": {"bg": "#000001", "title": "red", "card": "#12345"}},
        {"id": "a", "colors": {"bg": "#405060"}},
        "not a skin"]})";
    struct Case {
        const char *id;
        const char *chosen;
        std::uint32_t bg, primary, title, card;
    };
    // Skins with the same id are not merged. The first "a" sets primary to #ABCDEF, but the second
    // one wins and has no primary, so grey 0x888888 is expected. Ids are compared with case, so
    // "A" matches nothing and falls to the default "b".
    const Case cases[] = {
        // A later skin with the same id wins; its missing keys are grey.
        {"a", "a", 0x405060, 0x888888, 0x888888, 0x888888},
        // Unknown and empty ids give the default; texts that are no #rrggbb are grey.
        {"zzz", "b", 0x000001, 0x888888, 0x888888, 0x888888},
        {"", "b", 0x000001, 0x888888, 0x888888, 0x888888},
        {"A", "b", 0x000001, 0x888888, 0x888888, 0x888888},
    };
    for (const Case &c : cases) {
        std::printf("-- skinFromCatalog: \"%s\"\n", c.id);
        Skin skin;
        CHECK(skinFromCatalog(catalog, c.id, skin));
        CHECK(skin.id == c.chosen);
        CHECK(skin.colors[kBg] == c.bg);
        CHECK(skin.colors[kPrimary] == c.primary);
        CHECK(skin.colors[kTitle] == c.title);
        CHECK(skin.colors[kCard] == c.card);
    }
    std::printf("-- skinFromCatalog: unreadable catalogs\n");
    Skin skin;
    CHECK(!skinFromCatalog("not json", "a", skin));
    // Even after a failure the colours are set to grey, so a caller that ignores the result still
    // has defined values to draw with.
    CHECK(skin.colors[kPrimary] == 0x888888);
    CHECK(!skinFromCatalog(R"({"skins": {}})", "a", skin));
    // Without a default that exists, the first skin.
    CHECK(skinFromCatalog(R"({"default": "x", "skins": [{"id": "first", "colors": {"bg": "#010203"}}]})", "", skin));
    CHECK(skin.id == "first" && skin.colors[kBg] == 0x010203);
    std::uint32_t color = 0;
    // The value is 0xRRGGBB, with red in the high byte, and hex digits may be of either case.
    // GDI's COLORREF has red in the low byte, so the bytes must be swapped before such a value is
    // given to GDI.
    CHECK(parseColor("#fF0080", color) && color == 0xff0080);
    CHECK(!parseColor("ff0080", color) && !parseColor("#ff008", color) && !parseColor("#gg0080", color));
    // Checks two separate keys, so that a name table that has slipped against the enumerators is
    // noticed.
    CHECK(std::string(colorKeyName(kFooter)) == "footer" && std::string(colorKeyName(kBg)) == "bg");
}

void checkInstallDirAndPayloadPath() {
    std::printf("-- initialInstallDir, payloadPath\n");
    // An empty or blank defaultDir falls back to {autopf} plus the app's name. The constant is
    // still unexpanded here; replacing it is the work of expandInstallDir.
    CHECK(initialInstallDir(config(L"测试应用", L"", L"", L"", L"", L"")) == L"{autopf}\\测试应用");
    CHECK(initialInstallDir(config(L"App", L"", L"", L"", L"", L"  ")) == L"{autopf}\\App");
    CHECK(initialInstallDir(config(L"App", L"", L"", L"", L"", L"{autopf}\\Other")) == L"{autopf}\\Other");
    CHECK(initialInstallDir(config(L"App", L"", L"", L"", L"", L"D:\\Apps\\App")) == L"D:\\Apps\\App");

    const SetupConfig withPayload = config(L"A", L"", L"", L"payload_Setup.exe", L"", L"");
    CHECK(payloadPath(L"C:\\stage", withPayload) == L"C:\\stage\\payload_Setup.exe");
    CHECK(payloadPath(L"C:\\stage\\", withPayload) == L"C:\\stage\\payload_Setup.exe");
    CHECK(payloadPath(L"C:\\stage", config(L"A", L"", L"", L"sub/p.exe", L"", L"")) == L"C:\\stage\\sub\\p.exe");
    // A payloadExe of only spaces counts as none and gives an empty path, not the stage directory
    // itself, which would exist and could pass for a payload.
    CHECK(payloadPath(L"C:\\stage", config(L"A", L"", L"", L" ", L"", L"")).empty());
}

void checkPayloadParameters() {
    struct Case {
        const wchar_t *dir;
        const wchar_t *dirSwitch; // nullptr: refused
    };
    // Surrounding blanks are trimmed, including the ideographic space U+3000, and so are trailing
    // separators: "D:\Apps\X\\" becomes "D:\Apps\X". "C:\" keeps its backslash, because "C:" alone
    // means the current directory of that drive. A quote is refused since it would end the quoted
    // /DIR value early, and a tab is refused too.
    const Case cases[] = {
        {L"{autopf}\\My App", L"/DIR=\"expand:{autopf}\\My App\""},
        {L"{autopf}\\测试应用", L"/DIR=\"expand:{autopf}\\测试应用\""},
        {L"D:\\{userdocs}x", L"/DIR=\"expand:D:\\{userdocs}x\""},
        {L"D:\\Apps\\My App", L"/DIR=\"D:\\Apps\\My App\""},
        {L"  D:\\Apps\\X\u3000", L"/DIR=\"D:\\Apps\\X\""},
        {L"D:\\Apps\\X\\\\", L"/DIR=\"D:\\Apps\\X\""},
        {L"D:/Apps/X/", L"/DIR=\"D:/Apps/X\""},
        {L"C:\\", L"/DIR=\"C:\\\""},
        {L"", nullptr},
        {L"   ", nullptr},
        {L"D:\\a\"b", nullptr},
        {L"D:\\a\tb", nullptr},
    };
    for (const Case &c : cases) {
        std::printf("-- payloadParameters: %s\n", narrow(c.dir).c_str());
        std::wstring parameters;
        std::wstring error;
        const bool ok = payloadParameters(c.dir, parameters, error);
        CHECK(ok == (c.dirSwitch != nullptr));
        // Both conditions are needed. If a path that should be refused is accepted, dirSwitch is
        // nullptr and must not be appended to a string; the check above has already recorded that
        // failure.
        if (ok && c.dirSwitch) {
            const std::wstring expected = std::wstring(L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART ") + c.dirSwitch;
            if (!CHECK(parameters == expected))
                note(L"got: " + parameters);
        }
        if (!ok)
            CHECK(!error.empty());
    }
}

void checkParseArguments() {
    std::printf("-- parseArguments\n");
    LaunchOptions options;
    std::wstring error;
    CHECK(parseArguments({L"--base", L"Z:\\tmp\\kest-preview", L"--preview"}, options, error));
    CHECK(options.preview);
    CHECK(options.baseDir == L"Z:\\tmp\\kest-preview");

    // Uses the options that the call before filled with a directory and preview set. Both have to
    // be back at their defaults, so parseArguments must reset its output and not only add to it.
    CHECK(parseArguments({}, options, error));
    CHECK(!options.preview);
    CHECK(options.baseDir.empty());

    // Arguments of the full runtime that the stand-in does not know must not stop it.
    CHECK(parseArguments({L"--skin", L"snow", L"--base", L"D:\\x"}, options, error));
    CHECK(options.baseDir == L"D:\\x");
    CHECK(!options.preview);

    error.clear();
    // "--base" as the last argument has no value, and the error has to name it. An empty value is
    // refused as well, so it cannot quietly turn into the default directory.
    CHECK(!parseArguments({L"--preview", L"--base"}, options, error));
    CHECK(contains(error, L"--base"));
    CHECK(!parseArguments({L"--base", L""}, options, error));
}

// ------------------------------------------------------------------------------------------
// Automatic mode

struct AutoCase {
    const char *name;
    // Filled by position in the table, in the order name, json, payload, payloadExit, holdPayload.
    // "true, 3" after the JSON therefore means a payload that is present and exits with 3, and a
    // lone "false" means no payload file.
    StageSpec spec;
    bool viaBase;              // "--base <dir>" from an unrelated working directory; else the working directory
    bool preview;              // add "--preview"
    int expectedExit;          // Orvane's exit code
    std::wstring parameters;   // what the payload must be given; empty: it must not run
};

// Gives an empty string when the folder cannot be found. KF_FLAG_DONT_VERIFY returns the path even
// if the directory does not exist.
std::wstring knownFolderPath(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)) && path)
        result = path;
    // The buffer has to be freed whether or not the call succeeded; CoTaskMemFree accepts a null
    // pointer.
    CoTaskMemFree(path);
    return result;
}

// What {autopf} stands for to the payload here: it installs in 64-bit mode where Windows has one,
// so the 64-bit Program Files, which a 32-bit program finds in ProgramW6432.
std::wstring payloadProgramFiles() {
#ifndef _WIN64
    BOOL wow64 = FALSE;
    if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) {
        // Zeroed so that an unset variable yields an empty string instead of stray characters. The
        // length check at the start of checkAutomaticMode then reports it.
        wchar_t value[MAX_PATH] = {};
        GetEnvironmentVariableW(L"ProgramW6432", value, MAX_PATH);
        return value;
    }
#endif
    // Reached in a 64-bit build and on 32-bit Windows. In a 32-bit program on 64-bit Windows this
    // folder would be "Program Files (x86)", which is why that case returns earlier.
    return knownFolderPath(FOLDERID_ProgramFiles);
}

// Inserts the text as it stands, so a case that expects Inno Setup's prefix has to write "expand:"
// itself.
std::wstring silentDir(const std::wstring &dir) {
    return L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR=\"" + dir + L"\"";
}

// The folder shown in the window is the one the payload gets: constants are expanded by the
// runtime as the payload would, and only a constant the runtime does not know goes through
// Inno Setup's "expand:".
void checkAutomaticMode() {
    // Holds no setup.json, so a run started here with --base can only succeed by using the
    // directory it was given, not its working directory.
    const std::wstring elsewhere = freshDir(L"elsewhere");
    const std::wstring programFiles = payloadProgramFiles();
    // A bare root such as "C:\" has three characters. Without this check, an empty lookup would
    // show only as puzzling mismatches such as "\Fake App" in the cases below.
    CHECK(programFiles.size() > 3);
    // The payload's own exit code is passed on, so the payload that ends with 3 makes the run end
    // with 3. A preview skips the install but not the reading of setup.json, and so it still ends
    // with kExitConfigError when that file is invalid.
    const AutoCase cases[] = {
        {"constants kept for expand:, via --base",
         {L"constants", setupJson(L"Fake App", L"{autopf}\\Fake App")},
         true,
         false,
         0,
         silentDir(programFiles + L"\\Fake App")},
        {"a constant only the payload knows",
         {L"code-constant", setupJson(L"Code App", L"{code:GetDir}\\Code App")},
         true,
         false,
         0,
         silentDir(L"expand:{code:GetDir}\\Code App")},
        {"empty defaultDir, working directory with a Chinese name",
         {L"安装界面-工作目录", setupJson(L"测试应用", L"")},
         false,
         false,
         0,
         silentDir(programFiles + L"\\测试应用")},
        {"literal defaultDir",
         {L"literal", setupJson(L"Literal", L"C:\\Apps\\Literal Dir")},
         true,
         false,
         0,
         silentDir(L"C:\\Apps\\Literal Dir")},
        {"payload fails with 3",
         {L"fails", setupJson(L"Fails", L"{autopf}\\Fails"), true, 3},
         true,
         false,
         3,
         silentDir(programFiles + L"\\Fails")},
        {"preview installs nothing",
         {L"preview", setupJson(L"预览应用", L"{autopf}\\预览应用")},
         true,
         true,
         0,
         L""},
        {"missing setup.json", {L"no-setup", ""}, true, false, kExitConfigError, L""},
        {"missing setup.json in the working directory", {L"no-setup-cwd", ""}, false, false, kExitConfigError, L""},
        {"invalid setup.json", {L"invalid", "{\"appName\": \"Broken\","}, true, false, kExitConfigError, L""},
        {"preview of an invalid setup.json", {L"invalid-preview", "[]"}, true, true, kExitConfigError, L""},
        {"payload missing",
         {L"no-payload", setupJson(L"NoPayload", L""), false},
         true,
         false,
         kExitPayloadError,
         L""},
        {"unusable defaultDir",
         {L"bad-dir", setupJson(L"BadDir", L"C:\\a\"b")},
         true,
         false,
         kExitConfigError,
         L""},
    };
    for (const AutoCase &c : cases) {
        std::printf("-- automatic mode: %s\n", c.name);
        const std::wstring dir = stage(c.spec);
        std::vector<std::wstring> arguments;
        if (c.viaBase)
            arguments = {L"--base", dir};
        if (c.preview)
            arguments.push_back(L"--preview");
        Run run = startOrvane(arguments, c.viaBase ? elsewhere : dir, true);
        DWORD exitCode = 0;
        // The exit code is compared only when the run ended by itself. After a timeout the run has
        // been ended by force, and finishRun has already failed the check.
        if (finishRun(run, exitCode)) {
            std::printf("  ended with %lu after %llu ms\n", static_cast<unsigned long>(exitCode),
                        static_cast<unsigned long long>(GetTickCount64() - run.startedAt));
            CHECK(exitCode == static_cast<DWORD>(c.expectedExit));
        }
        if (!c.parameters.empty())
            checkPayloadRun(dir, c.parameters);
        else if (!CHECK(payloadRuns(dir).empty()))
            note(L"the payload ran: " + payloadRuns(dir)[0]);
    }
}

// ------------------------------------------------------------------------------------------
// The window, driven from outside

void checkPreviewWindow() {
    std::printf("-- window: preview\n");
    const std::wstring dir = stage({L"window-preview", setupJson(L"预览应用", L"", L"license.txt")});
    Run run = startOrvane({L"--base", dir, L"--preview"}, freshDir(L"elsewhere-preview"), false);
    HWND window = waitForWindow(run);
    // When no window came up, the steps inside are skipped but finishRun below is still called, so
    // the process is waited for or ended in either case.
    if (window) {
        CHECK(windowTitle(window) == L"预览应用");
        CHECK(controlText(window, kIdAppName) == L"预览应用");
        CHECK(contains(controlText(window, kIdVersionLine), L"2.1.0"));
        CHECK(contains(controlText(window, kIdVersionLine), L"示例公司"));
        CHECK(controlVisible(window, kIdLicenseLink));
        CHECK(controlText(window, kIdInstallDir) == payloadProgramFiles() + L"\\预览应用");
        CHECK(contains(controlText(window, kIdResultLine), L"预览模式"));
        // A preview walks through the pages, but even a click on every button installs nothing:
        // install leads to the licence, accepting it to a progress page without a payload.
        click(window, kIdInstallButton);
        CHECK(waitUntil([&] { return controlVisible(window, kIdLicenseText); }));
        CHECK(!controlEnabled(window, kIdAcceptButton));
        // BM_CLICK is sent, not posted, so the call returns only after the box and its parent have
        // handled the click. The button's state can therefore be read on the next line without
        // waiting.
        SendMessageW(GetDlgItem(window, kIdAcceptCheck), BM_CLICK, 0, 0);
        CHECK(controlEnabled(window, kIdAcceptButton));
        click(window, kIdAcceptButton);
        waitForResult(window, L"不会安装任何内容");
        CHECK(!controlVisible(window, kIdInstallButton));
        // The preview's progress page ends in a result page of its own.
        if (CHECK(waitUntil([&] { return controlVisible(window, kIdFinishButton); })))
            CHECK(controlText(window, kIdResultTitle) == L"预览结束");
        CHECK(!controlVisible(window, kIdRunNow));
        click(window, kIdFinishButton);
    }
    // Starts with a value other than the expected one, so an exit code that was never filled in
    // cannot pass.
    DWORD exitCode = 1;
    if (finishRun(run, exitCode))
        CHECK(exitCode == 0);
    CHECK(payloadRuns(dir).empty());
}

void checkInstallFromWindow() {
    std::printf("-- window: install into a typed directory\n");
    StageSpec spec{L"window-install", setupJson(L"Window App", L"{autopf}\\Window App")};
    // Keeps the fake payload running until payload_release.txt appears in its directory. Without
    // this it could end before the state during the install has been looked at.
    spec.holdPayload = true;
    const std::wstring dir = stage(spec);
    Run run = startOrvane({}, dir, false);
    HWND window = waitForWindow(run);
    if (window) {
        CHECK(windowTitle(window) == L"Window App");
        CHECK(controlText(window, kIdInstallDir) == payloadProgramFiles() + L"\\Window App");
        CHECK(!controlVisible(window, kIdLicenseLink));
        CHECK(controlEnabled(window, kIdInstallButton));

        // The trailing backslash is typed on purpose. The payload must be given "D:\Edited Dir"
        // without it, as the last check of this function expects.
        const wchar_t typed[] = L"D:\\Edited Dir\\";
        DWORD_PTR result = 0;
        // Windows copies the text of WM_SETTEXT into the other process, so a local pointer may be
        // passed. The call returns once the field holds the text, which means the install command
        // posted next finds the new directory. The time limit keeps a window that hangs from
        // blocking the test.
        CHECK(SendMessageTimeoutW(GetDlgItem(window, kIdInstallDir), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed),
                                  SMTO_ABORTIFHUNG, 10000, &result));
        // Posted, so the test goes on at once, however long the handler takes. The message has the
        // form a button sends to its parent: the id and BN_CLICKED in wParam, the button's handle
        // in lParam.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(kIdInstallButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, kIdInstallButton)));

        // While the payload runs, nothing can start it again and the window does not close.
        CHECK(waitUntil([&] { return wintest::fileExists(dir + L"\\payload_args.txt"); }));
        waitForResult(window, L"正在安装");
        CHECK(!controlEnabled(window, kIdInstallButton));
        CHECK(!controlEnabled(window, kIdInstallDir));
        // Sent and not posted: when it returns, the window has dealt with the close request, so
        // the next two checks see its outcome. A wait of 0 ms that gives WAIT_TIMEOUT means that
        // the process is still running.
        CHECK(SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 10000, &result));
        CHECK(IsWindow(window));
        CHECK(WaitForSingleObject(run.info.hProcess, 0) == WAIT_TIMEOUT);

        // Lets the held payload end. This has to come after the checks of the running state and
        // before the wait for the result title, which would otherwise run into its time limit.
        CHECK(writeFile(dir + L"\\payload_release.txt", "go"));
        if (CHECK(waitUntil([&] { return controlText(window, kIdResultTitle) == L"安装完成"; }))) {
            CHECK(!controlEnabled(window, kIdInstallButton));
            // The result names the folder as typed, and offers to run the program and finish.
            CHECK(contains(controlText(window, kIdResultLine), L"D:\\Edited Dir"));
            CHECK(!contains(controlText(window, kIdResultLine), L"退出代码"));
            CHECK(controlVisible(window, kIdFinishButton) && controlVisible(window, kIdRunNow));
        }
        // Clears the box before finishing, so that the end of the run does not also try to start
        // the installed program. BM_SETCHECK changes the state without sending the parent a
        // BN_CLICKED.
        SendMessageW(GetDlgItem(window, kIdRunNow), BM_SETCHECK, BST_UNCHECKED, 0);
        click(window, kIdFinishButton);
    }
    DWORD exitCode = 1;
    if (finishRun(run, exitCode))
        CHECK(exitCode == 0);
    checkPayloadRun(dir, L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR=\"D:\\Edited Dir\"");
}

void checkFailedInstallInWindow() {
    std::printf("-- window: failed install, then closed\n");
    StageSpec spec{L"window-fails", setupJson(L"Fails", L"")};
    spec.payloadExit = 5;
    const std::wstring dir = stage(spec);
    Run run = startOrvane({L"--base", dir}, freshDir(L"elsewhere-fails"), false);
    HWND window = waitForWindow(run);
    if (window) {
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(kIdInstallButton, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, kIdInstallButton)));
        if (waitForResult(window, L"退出代码 5")) {
            // Words first, the exit code only in the details line.
            CHECK(controlText(window, kIdResultTitle) == L"安装未完成");
            // A find result of 0 means that the line begins with the explanation. Together with
            // the wait above, this places "退出代码 5" after the words.
            CHECK(controlText(window, kIdResultLine).find(exitCodeExplanation(5)) == 0);
            CHECK(!controlVisible(window, kIdFinishButton) && !controlVisible(window, kIdRunNow));
            // A failed install may be tried again.
            CHECK(controlEnabled(window, kIdInstallButton));
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    DWORD exitCode = 0;
    // Closing the window after a failed install does not turn the run into a success: the process
    // ends with the payload's code, 5 here.
    if (finishRun(run, exitCode))
        CHECK(exitCode == 5);
    // The button is enabled again after the failure, but a second run may only follow a second
    // click, so exactly one run is recorded.
    CHECK(payloadRuns(dir).size() == 1);
}

void checkErrorInWindow() {
    std::printf("-- window: invalid setup.json\n");
    // This is valid JSON whose appName has the wrong type, so the failure comes from checking the
    // field and not from the JSON syntax.
    const std::wstring dir = stage({L"window-invalid", "{\"appName\": 12}"});
    Run run = startOrvane({}, dir, false);
    HWND window = waitForWindow(run);
    if (window) {
        // Read without a wait, because the window is shown only after its controls hold their
        // first texts. The line has to name both the file and the field at fault.
        const std::wstring result = controlText(window, kIdResultLine);
        if (!CHECK(contains(result, L"setup.json") && contains(result, L"appName")))
            note(L"result line: " + result);
        CHECK(controlText(window, kIdResultTitle) == L"无法开始安装");
        CHECK(!controlEnabled(window, kIdInstallButton));
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    DWORD exitCode = 0;
    if (finishRun(run, exitCode))
        CHECK(exitCode == static_cast<DWORD>(kExitConfigError));
    CHECK(payloadRuns(dir).empty());
}

} // namespace

int main() {
    checkParseSetupJson();
    checkExpandInstallDir();
    checkInstalledProgram();
    checkHtmlToText();
    checkSkinFromCatalog();
    checkInstallDirAndPayloadPath();
    checkPayloadParameters();
    checkParseArguments();

    // The checks above call the logic directly and need no other program; those below start both.
    // When either is missing, stopping here leaves one clear failure instead of many. No test
    // directory has been created yet, so there is nothing to remove.
    if (!CHECK(wintest::fileExists(wintest::ownDirectory() + L"\\Orvane.exe") && wintest::fileExists(wintest::ownDirectory() + L"\\orvane_fake_payload.exe")))
        return wintest::finish();
    checkAutomaticMode();
    checkPreviewWindow();
    checkInstallFromWindow();
    checkFailedInstallInWindow();
    checkErrorInWindow();
    // Comes after the last finishRun, because Windows does not delete the file of a running
    // program or a directory that a process is using as its working directory.
    removeTree(testRoot());
    return wintest::finish();
}
