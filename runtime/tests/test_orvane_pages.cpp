// What the install UI runtime shows, checked on the screen under wine (xvfb-run): for each layout
// in two skins the window is captured and the colours inside the shared geometry's rectangles
// are compared with the skin catalog's; the home picture is centre-cropped as the geometry says,
// for a wide and a tall picture; the slides take turns in order while a held payload runs (a
// broken one and a missing one left out); the licence page shows the whole licence and must be
// accepted; "run now" starts the installed program.
//
// With ORVANE_SCREENSHOT_DIR set, every captured page is also saved there as a PNG.

#include "orvanerun.h"
#include "wintest.h"

#include "runtime/controlids.h"
#include "runtime/picture.h"
#include "runtime/setupconfig.h"
#include "shared/installlayout.h"

#include <windows.h>

#include "winfiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace orvane;
using namespace orvanetest;
using installlayout::Rect;

// ------------------------------------------------------------------------------------------
// Pictures made for the test

struct Band {
    // Exclusive end: a band starts at the limit of the one before it, so a list must rise. In
    // kBands pixel 249 still has the first colour and pixel 250 has the second.
    int limit; // the band runs up to here (picture pixels along its axis)
    std::uint32_t color;
};

// Returns false and leaves clsid untouched when GDI+ lists no encoder or none has exactly this
// MIME type; writePicture then reports failure and saveCapture writes no file.
bool encoderFor(const wchar_t *mime, CLSID &clsid) {
    UINT count = 0;
    UINT size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    if (size == 0)
        return false;
    // The size is in bytes, not entries: GDI+ puts the strings that the entries point to in the
    // same block, behind the array. The buffer must therefore live through the loop, and the class
    // id is copied out of it.
    std::vector<char> buffer(size);
    auto *encoders = reinterpret_cast<Gdiplus::ImageCodecInfo *>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, encoders);
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring(encoders[i].MimeType) == mime) {
            clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

// A picture of bands across x (horizontal) or y, saved in the format of the MIME type.
bool writePicture(const std::wstring &path, int w, int h, bool acrossX, const std::vector<Band> &bands,
                  const wchar_t *mime = L"image/png") {
    Gdiplus::Bitmap bitmap(w, h, PixelFormat24bppRGB);
    Gdiplus::BitmapData data;
    Gdiplus::Rect all(0, 0, w, h);
    if (bitmap.LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat24bppRGB, &data) != Gdiplus::Ok)
        return false;
    for (int y = 0; y < h; ++y) {
        // Rows lie Stride bytes apart, not w * 3, because they are padded to a multiple of four: a
        // row of 5 pixels takes 16 bytes instead of 15.
        auto *row = static_cast<BYTE *>(data.Scan0) + y * data.Stride;
        for (int x = 0; x < w; ++x) {
            const int at = acrossX ? x : y;
            // A pixel beyond the last limit keeps the last band's colour, so the bands need not
            // reach the picture's edge, but the list must not be empty.
            std::uint32_t color = bands.back().color;
            for (const Band &band : bands) {
                if (at < band.limit) {
                    color = band.color;
                    break;
                }
            }
            // The 24-bit format stores blue first, so 0xe03030 is written as the bytes 30, 30, e0.
            row[x * 3] = color & 0xff;
            row[x * 3 + 1] = (color >> 8) & 0xff;
            row[x * 3 + 2] = (color >> 16) & 0xff;
        }
    }
    // The pixels have to be handed back before Save, which does not work on a locked bitmap.
    bitmap.UnlockBits(&data);
    CLSID clsid;
    return encoderFor(mime, clsid) && bitmap.Save(path.c_str(), &clsid, nullptr) == Gdiplus::Ok;
}

// A one-colour GIF, written here: wine's GDI+ writes GIFs without their picture. The LZW data
// starts over (clear code) every two pixels, so every code stays three bits wide.
bool writeSolidGif(const std::wstring &path, int w, int h, std::uint32_t color) {
    std::string gif = "GIF89a";
    // GIF numbers are 16 bits wide with the low byte first: a width of 120 becomes 78 00 in hex.
    // Width and height must stay below 65536.
    auto word = [&gif](int value) {
        gif += static_cast<char>(value & 0xff);
        gif += static_cast<char>((value >> 8) & 0xff);
    };
    word(w);
    word(h);
    gif += static_cast<char>(0x80); // global colour table of two entries
    // Background colour index and pixel aspect ratio, both left at zero.
    gif += '\0';
    gif += '\0';
    // Entry 0 holds the picture's colour, red first here; the three zero bytes after it are entry
    // 1, which no pixel uses.
    gif += static_cast<char>((color >> 16) & 0xff);
    gif += static_cast<char>((color >> 8) & 0xff);
    gif += static_cast<char>(color & 0xff);
    gif += std::string(3, '\0');
    // The comma starts the image block: origin, size and a flag byte. The image covers the whole
    // canvas, and zero flags mean no colour table of its own and no interlacing.
    gif += ',';
    word(0);
    word(0);
    word(w);
    word(h);
    gif += '\0';
    gif += static_cast<char>(2); // minimum code size: codes 0-3 are colours, 4 clears, 5 ends
    std::string data;
    unsigned bits = 0;
    int count = 0;
    // Codes are packed from the low bit upwards and full bytes are moved out at once. The first
    // group 4, 0, 0 makes nine bits: the byte 04 goes out and one zero bit waits for the next
    // code.
    auto put = [&](unsigned code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            data += static_cast<char>(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    };
    const long pixels = static_cast<long>(w) * h;
    // A group is one clear code and up to two pixels of colour 0; an odd pixel count ends with a
    // group of one pixel. A picture of 120 x 80 takes 4800 groups.
    for (long i = 0; i < pixels; i += 2) {
        put(4);
        put(0);
        if (i + 1 < pixels)
            put(0);
    }
    put(5);
    // Leftover bits need a byte of their own: 120 x 80 gives 14401 codes or 43203 bits, which is
    // 5400 bytes and three bits more.
    if (count > 0)
        data += static_cast<char>(bits & 0xff);
    // Image data is stored in blocks of at most 255 bytes, each behind its length. 5401 bytes make
    // 21 full blocks and one of 46; the zero length after the loop ends the chain.
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t length = std::min<size_t>(255, data.size() - at);
        gif += static_cast<char>(length);
        gif += data.substr(at, length);
    }
    gif += '\0';
    gif += ';';
    return writeFile(path, gif);
}

// ------------------------------------------------------------------------------------------
// The screen

struct Capture {
    int w = 0;
    int h = 0;
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, top-down
    std::uint32_t at(int x, int y) const {
        // A point outside the picture, or any point of an empty capture, is not an error here.
        // closeTo ignores the top byte, so such a point compares as black.
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0xff000000;
        // The mask drops the fourth byte of the 32-bit pixel, which carries no colour.
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xffffff;
    }
};

// The window's client area as the screen shows it.
Capture captureClient(HWND window) {
    Capture capture;
    RECT client = {};
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    capture.w = client.right;
    capture.h = client.bottom;
    // A window without a client area, such as a minimised one, gives a capture without pixels, so
    // a caller that polls can simply try again.
    if (capture.w <= 0 || capture.h <= 0)
        return capture;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = capture.w;
    // The negative height makes the bitmap top-down, which puts pixel (x, y) at index y * w + x as
    // Capture::at expects. At 32 bits per pixel the rows have no padding.
    info.bmiHeader.biHeight = -capture.h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // The source is the screen and not the window's own DC, so another window lying on top would
    // be captured as well.
    BitBlt(memory, 0, 0, capture.w, capture.h, screen, origin.x, origin.y, SRCCOPY);
    // GDI may still hold the copy in its batch; it must be carried out before the bits are read
    // through the pointer.
    GdiFlush();
    const auto *source = static_cast<const std::uint32_t *>(bits);
    // The bits belong to the bitmap and go away with it, so they are copied before the clean-up.
    capture.pixels.assign(source, source + static_cast<size_t>(capture.w) * static_cast<size_t>(capture.h));
    // A bitmap cannot be deleted while it is selected into a DC, hence the old one goes back in
    // first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return capture;
}

void saveCapture(const Capture &capture, const std::wstring &name) {
    const wchar_t *dir = _wgetenv(L"ORVANE_SCREENSHOT_DIR");
    if (!dir || !*dir || capture.w == 0)
        return;
    // The GDI+ bitmap works on the capture's own memory, w * 4 bytes to a row, so the capture must
    // outlive it. The cast is there for the constructor's parameter type; saving does not change
    // the pixels.
    Gdiplus::Bitmap bitmap(capture.w, capture.h, capture.w * 4, PixelFormat32bppRGB,
                           reinterpret_cast<BYTE *>(const_cast<std::uint32_t *>(capture.pixels.data())));
    CLSID clsid;
    if (encoderFor(L"image/png", clsid))
        bitmap.Save((std::wstring(dir) + L"\\" + name + L".png").c_str(), &clsid, nullptr);
}

// Compares the three colour channels one by one: with a tolerance of 2, 0x202020 matches 0x222020
// but not 0x232020.
bool closeTo(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

std::string hex(std::uint32_t color) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", static_cast<unsigned>(color & 0xffffff));
    return text;
}

// A mismatch is printed with its place and both colours; a point outside the capture prints as
// #000000.
bool checkColor(const Capture &capture, int x, int y, std::uint32_t expected, const char *what, int tolerance = 2) {
    const std::uint32_t seen = capture.at(x, y);
    const bool ok = closeTo(seen, expected, tolerance);
    if (!ok)
        std::printf("  %s at %d,%d: %s, expected %s\n", what, x, y, hex(seen).c_str(), hex(expected).c_str());
    return CHECK(ok);
}

// Waits until the window has painted what the check looks for.
Capture captureWhen(HWND window, const std::function<bool(const Capture &)> &ready) {
    Capture capture;
    // On a timeout the latest capture is returned all the same, so the checks that follow run on
    // it and print the colours that were there instead.
    waitUntil(
        [&] {
            capture = captureClient(window);
            return ready(capture);
        },
        20000);
    return capture;
}

int screenDpi() {
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    // Falls back to 96, as the shared layout does for a DPI that is not positive.
    return dpi > 0 ? dpi : 96;
}

// The window rectangle starts at 0,0, so the results are client coordinates and can be used on a
// capture directly. Size and metrics must come from the same DPI.
installlayout::Geometry geometryFor(const std::string &layout, int dpi) {
    const installlayout::Size size = installlayout::fullSizeWindow(layout, dpi);
    return installlayout::geometry({0, 0, size.w, size.h}, layout, installlayout::fullSizeMetrics(dpi));
}

// ------------------------------------------------------------------------------------------
// The skin catalog, read here on its own (the program's reading of it is what is tested)

std::string catalogText() {
    // The null module means the test's own executable. If a step fails the text is empty, and main
    // stops before the page checks.
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(10));
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const void *data = loaded ? LockResource(loaded) : nullptr;
    // A resource has no terminating zero, so its length has to come from SizeofResource.
    return data ? std::string(static_cast<const char *>(data), SizeofResource(nullptr, found)) : std::string();
}

std::uint32_t catalogColor(const std::string &skin, const char *key) {
    // Parsed once, on the first call. With exceptions switched off, bad JSON gives a discarded
    // value, which leads to the fallback colour below.
    static const nlohmann::json catalog = nlohmann::json::parse(catalogText(), nullptr, false);
    if (catalog.is_discarded())
        return 0xff000000;
    for (const nlohmann::json &entry : catalog["skins"]) {
        // The first character is skipped and the rest read as hex, so #1a2b3c gives 0x1a2b3c. The
        // key must exist in the skin: indexing a const JSON object does not add a missing one.
        if (entry["id"] == skin)
            return static_cast<std::uint32_t>(std::strtoul(entry["colors"][key].get<std::string>().c_str() + 1,
                                                           nullptr, 16));
    }
    return 0xff000000;
}

// ------------------------------------------------------------------------------------------
// Staging

struct PageSetup {
    std::wstring name;
    std::wstring appName = L"星河 笔记 Pro";
    std::string skin = "snow";
    std::string layout = "classic";
    std::wstring defaultDir = L"{autopf}\\星河 笔记 Pro";
    // Left empty, the install button leads straight to the installation, which the slide check
    // relies on.
    std::wstring license;
    std::wstring home;
    std::vector<std::wstring> slides;
    std::wstring mainExe = L"app.exe";
};

// Skin and layout go in unescaped, so they must be plain ids; the other variable texts pass
// through jsonString, which also supplies their quotes.
std::string setupJsonFor(const PageSetup &setup) {
    std::string slides;
    for (const std::wstring &slide : setup.slides)
        slides += (slides.empty() ? "" : ", ") + jsonString(slide);
    return "{\n  \"appName\": " + jsonString(setup.appName) + ",\n  \"appVersion\": \"3.2.1\",\n" +
           "  \"publisher\": " + jsonString(L"星河软件") + ",\n  \"payloadExe\": \"payload_Setup.exe\",\n" +
           "  \"licenseFile\": " + jsonString(setup.license) + ",\n  \"installImage\": " + jsonString(setup.home) +
           ",\n  \"installImages\": [" + slides + "],\n  \"defaultDir\": " + jsonString(setup.defaultDir) +
           ",\n  \"mainExe\": " + jsonString(setup.mainExe) + ",\n  \"skin\": \"" + setup.skin +
           "\",\n  \"layout\": \"" + setup.layout + "\"\n}\n";
}

// Wide: four bands across x; tall: the same four down y. Only the middle two show in any
// banner, split where the centre of the picture is.
const std::uint32_t kBandOuterA = 0x202020, kBandLeft = 0xe03030, kBandRight = 0x3050e0, kBandOuterB = 0x20a020;
// The limits lie evenly around 1000, the centre of the 2000-pixel axis, so a crop that is off
// centre moves the colour change away from the middle of the banner.
const std::vector<Band> kBands = {{250, kBandOuterA}, {1000, kBandLeft}, {1750, kBandRight}, {2000, kBandOuterB}};

// Gives the colour drawn at a picture pixel, by the same rule as writePicture: the first band
// whose limit lies beyond it, else the last.
std::uint32_t bandAt(int at) {
    for (const Band &band : kBands) {
        if (at < band.limit)
            return band.color;
    }
    return kBands.back().color;
}

// Every point of the banner shows the picture's colour at the place the centre crop maps it to.
void checkCrop(const Capture &capture, const Rect &area, int pictureW, int pictureH, bool acrossX) {
    // For the 2000 x 500 picture in an 820 x 320 banner the scaled size is 1280 x 320 with 230
    // pixels cut off on the left, so scale is 0.64.
    const installlayout::CoverCrop crop = installlayout::coverCrop({pictureW, pictureH}, {area.w, area.h});
    const double scale = static_cast<double>(crop.scaledSize.w) / pictureW;
    int checked = 0;
    int wrong = 0;
    // Eleven columns and three rows give 33 points, all of them away from the banner's borders.
    for (int i = 1; i < 12; ++i) {
        for (int j = 1; j < 4; ++j) {
            const int x = area.x + area.w * i / 12;
            const int y = area.y + area.h * j / 4;
            // Goes back from the screen to the picture: 410 pixels into that banner is (410 + 230)
            // / 0.64 = 1000, the edge between the two middle bands.
            const double source = acrossX ? (x - area.x + crop.offset.x) / scale : (y - area.y + crop.offset.y) / scale;
            bool nearEdge = false;
            // Scaling can blend the colours on both sides of an edge, so points less than six
            // screen pixels from one are left out.
            for (const Band &band : kBands)
                nearEdge = nearEdge || std::abs(source - band.limit) * scale < 6;
            if (nearEdge)
                continue;
            ++checked;
            const std::uint32_t expected = bandAt(static_cast<int>(source));
            if (!closeTo(capture.at(x, y), expected, 6)) {
                ++wrong;
                std::printf("  picture at %d,%d: %s, expected %s\n", x, y, hex(capture.at(x, y)).c_str(),
                            hex(expected).c_str());
            }
        }
    }
    // Keeps the check from passing because nearly all points were skipped. At 96 DPI a tall
    // picture loses the middle row, which lies on the edge at 1000, and keeps 22 points; a wide
    // one loses the middle column and keeps 30.
    CHECK(checked >= 20);
    CHECK(wrong == 0);
    // Exactly the bands inside the centred crop show, the outer ones only where the area is
    // relatively wider (or taller) than the picture.
    const int extent = acrossX ? area.w : area.h;
    // First and last picture pixel in view. In the 820 x 320 banner they are about 359 and 1639,
    // so only the middle bands are expected; the card layout's 622 x 150 banner shows the full
    // width and with it all four.
    const double first = (acrossX ? crop.offset.x : crop.offset.y) / scale;
    const double last = ((acrossX ? crop.offset.x : crop.offset.y) + extent - 1) / scale;
    for (const Band &band : kBands) {
        // The loop must take the bands by reference: the address is what finds the previous
        // element in the vector, whose limit is where this band starts.
        const int start = &band == &kBands.front() ? 0 : (&band - 1)->limit;
        // The two pixels of leeway keep a band that just touches the edge of the view from being
        // expected.
        const bool expected = first < band.limit - 2 && last >= start + 2;
        bool shown = false;
        // Looks at every second pixel inside a one-pixel border and stops at the first hit, so a
        // single pixel of a band that should be hidden fails the check.
        for (int x = area.x + 1; x < area.x + area.w - 1 && !shown; x += 2) {
            for (int y = area.y + 1; y < area.y + area.h - 1 && !shown; y += 2)
                shown = closeTo(capture.at(x, y), band.color, 6);
        }
        if (!CHECK(shown == expected))
            std::printf("  band %s: shown %d, expected %d\n", hex(band.color).c_str(), shown, expected);
    }
}

// ------------------------------------------------------------------------------------------
// Every layout in two skins, and the home picture's crop

void checkLayoutsAndSkins() {
    const int dpi = screenDpi();
    std::printf("-- screen DPI %d\n", dpi);
    const std::wstring pictures = freshDir(L"pictures");
    CHECK(writePicture(pictures + L"\\wide.png", 2000, 500, true, kBands));
    CHECK(writePicture(pictures + L"\\tall.png", 500, 2000, false, kBands));

    struct Case {
        std::string layout;
        std::string skin;
        bool wide;
    };
    // The wide picture runs through all four layouts; the tall one is used in classic and split,
    // where it is cropped at top and bottom.
    const Case cases[] = {
        {"classic", "snow", true}, {"split", "snow", true}, {"hero", "snow", true}, {"card", "snow", true},
        {"classic", "sunset", false}, {"split", "sunset", false}, {"hero", "sunset", true}, {"card", "sunset", true},
    };
    for (const Case &c : cases) {
        std::printf("-- layout %s, skin %s, %s home picture\n", c.layout.c_str(), c.skin.c_str(),
                    c.wide ? "wide" : "tall");
        PageSetup setup;
        setup.name = widen("page-" + c.layout + "-" + c.skin);
        setup.skin = c.skin;
        setup.layout = c.layout;
        setup.home = L"install_home.png";
        setup.license = L"license.txt";
        const std::wstring dir = stage({setup.name, setupJsonFor(setup), false});
        // Both kinds of picture get the file name that the setup gives as the home picture, so the
        // setup does not depend on the choice.
        CHECK(CopyFileW((pictures + (c.wide ? L"\\wide.png" : L"\\tall.png")).c_str(), (dir + L"\\install_home.png").c_str(),
                        FALSE));
        CHECK(writeFile(dir + L"\\license.txt", "\xEF\xBB\xBF许可协议\r\n"));

        Run run = startOrvane({L"--base", dir, L"--preview"}, dir, false);
        HWND window = waitForWindow(run);
        if (window) {
            const installlayout::Geometry g = geometryFor(c.layout, dpi);
            auto color = [&](const char *key) { return catalogColor(c.skin, key); };
            // The install button's colour is the sign that the page is painted; this one capture
            // then serves all the checks of the first page.
            const Capture capture = captureWhen(window, [&](const Capture &shot) {
                return closeTo(shot.at(g.installButton.right() - 12, g.installButton.y + g.installButton.h / 2),
                            color("primary"), 2);
            });
            saveCapture(capture, widen(c.layout + "-" + c.skin));
            const installlayout::Size size = installlayout::fullSizeWindow(c.layout, dpi);
            // The sample points below come from the expected size, so with another client size
            // they would land on the wrong parts.
            if (!CHECK(capture.w == size.w && capture.h == size.h))
                std::printf("  client %dx%d, expected %dx%d\n", capture.w, capture.h, size.w, size.h);

            checkColor(capture, g.titleBand.x + g.titleBand.w / 2, g.titleBand.y + 3, color("titleBar"), "title band");
            // The gap between title band and card is narrow, 6 pixels at 96 DPI in three of the
            // layouts, so the sample lies 3 pixels below the band.
            checkColor(capture, g.page.x + g.page.w / 2, g.titleBand.bottom() + 3, color("bg"), "page");
            // Four pixels in from the left is still the card's own margin: the banner begins at
            // least 9 pixels in at 96 DPI.
            checkColor(capture, g.card.x + 4, g.card.y + g.card.h / 2, color("card"), "card");
            checkColor(capture, g.pathBox.x + 4, g.pathBox.y + g.pathBox.h / 2, color("pathBg"), "path box");
            checkColor(capture, g.browseButton.x + 5, g.browseButton.y + g.browseButton.h / 2, color("browseBg"),
                       "browse button");
            checkColor(capture, g.footer.x + 4, g.footer.y + 4, color("footer"), "footer");
            checkColor(capture, g.cancelButton.x + 8, g.cancelButton.y + g.cancelButton.h / 2, color("cancelBg"),
                       "cancel button");
            checkColor(capture, g.installButton.right() - 12, g.installButton.y + g.installButton.h / 2,
                       color("primary"), "install button");
            checkCrop(capture, g.banner, c.wide ? 2000 : 500, c.wide ? 500 : 2000, c.wide);

            // The licence page in the same skin: the text sits in a box of the path's colours.
            click(window, kIdLicenseLink);
            if (CHECK(waitUntil([&] { return controlVisible(window, kIdLicenseText); }))) {
                // The control can be visible before it is painted, so the box's colour is waited
                // for separately.
                const Capture license = captureWhen(window, [&](const Capture &shot) {
                    return closeTo(shot.at(g.content.x + 3, g.content.y + g.content.h / 2), color("pathBg"), 2);
                });
                checkColor(license, g.content.x + 3, g.content.y + g.content.h / 2, color("pathBg"), "licence box");
                checkColor(license, g.footer.x + 4, g.footer.y + 4, color("footer"), "licence footer");
                saveCapture(license, widen(c.layout + "-" + c.skin + "-license"));
            }
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
        DWORD exitCode = 1;
        if (finishRun(run, exitCode))
            CHECK(exitCode == 0);
    }
}

// ------------------------------------------------------------------------------------------
// Slides while the payload runs

void checkSlidesTakeTurns() {
    std::printf("-- slides take turns while the payload runs\n");
    const int dpi = screenDpi();
    const std::uint32_t red = 0xd02020, green = 0x20b040, blue = 0x2040e0;
    PageSetup setup;
    setup.name = L"slides";
    setup.skin = "sunset";
    setup.layout = "split";
    setup.home = L"install_home.png"; // missing: the first page shows without it
    setup.slides = {L"install_slide_0.png", L"install_slide_1.png", L"install_slide_2.jpg", L"install_slide_3.png",
                    L"install_slide_4.gif"};
    StageSpec spec{setup.name, setupJsonFor(setup)};
    // The payload keeps running until payload_release.txt appears, which gives the slides time to
    // go round.
    spec.holdPayload = true;
    const std::wstring dir = stage(spec);
    CHECK(writePicture(dir + L"\\install_slide_0.png", 1640, 920, true, {{1640, red}}));
    // Starts like a PNG but cannot be decoded, so the slide has to be dropped for its content and
    // not for its name.
    CHECK(writeFile(dir + L"\\install_slide_1.png", "\x89PNG\r\n\x1a\n but not a picture"));
    CHECK(writePicture(dir + L"\\install_slide_2.jpg", 1200, 800, true, {{1200, green}}, L"image/jpeg"));
    // install_slide_3.png is missing.
    CHECK(writeSolidGif(dir + L"\\install_slide_4.gif", 120, 80, blue));

    Run run = startOrvane({L"--base", dir}, dir, false);
    HWND window = waitForWindow(run);
    if (window) {
        const installlayout::Geometry g = geometryFor(setup.layout, dpi);
        // Without its picture the banner shows the application's name on the banner colour.
        const Capture home = captureWhen(window, [&](const Capture &shot) {
            return closeTo(shot.at(g.banner.x + 6, g.banner.y + 6), catalogColor("sunset", "banner"), 2);
        });
        checkColor(home, g.banner.x + 6, g.banner.y + 6, catalogColor("sunset", "banner"), "banner without picture");

        click(window, kIdInstallButton);
        waitForResult(window, L"正在安装");
        std::vector<std::uint32_t> seen;
        bool barMoved = false;
        const ULONGLONG end = GetTickCount64() + 30000;
        Capture shot;
        // Four entries are enough: the three usable slides and the first one again, which shows
        // that the turn starts over. The deadline ends the loop if slides stop changing.
        while (seen.size() < 4 && GetTickCount64() < end) {
            shot = captureClient(window);
            const std::uint32_t c = shot.at(g.slideArea.x + g.slideArea.w / 2, g.slideArea.y + g.slideArea.h / 2);
            // The same slide is seen in many polls, so a colour is recorded only when it differs
            // from the last one. The wide tolerance allows for JPEG losses, and the three colours
            // are far enough apart not to be confused.
            for (std::uint32_t slide : {red, green, blue}) {
                if (closeTo(c, slide, 24) && (seen.empty() || seen.back() != slide)) {
                    seen.push_back(slide);
                    if (seen.size() == 2)
                        saveCapture(shot, L"progress-split-sunset");
                }
            }
            const Rect &p = g.progressArea;
            // Searches the lower two thirds of the progress area for the bar's colour, until it
            // has been found once.
            for (int x = p.x; x < p.x + p.w && !barMoved; x += 2) {
                for (int y = p.y + p.h / 3; y < p.y + p.h && !barMoved; ++y)
                    barMoved = closeTo(shot.at(x, y), catalogColor("sunset", "primary"), 3);
            }
            Sleep(150);
        }
        // In order, the broken and the missing one left out, and round again.
        const std::vector<std::uint32_t> expected = {red, green, blue, red};
        if (!CHECK(seen == expected)) {
            for (std::uint32_t c : seen)
                std::printf("  slide seen: %s\n", hex(c).c_str());
        }
        CHECK(barMoved);
        // Lets the held payload finish; without this file the result page would not be reached.
        CHECK(writeFile(dir + L"\\payload_release.txt", "go"));
        CHECK(waitUntil([&] { return controlText(window, kIdResultTitle) == L"安装完成"; }));
        saveCapture(captureClient(window), L"result-split-sunset");
        // Unticked so that finishing does not start the installed program, as this check does not
        // create one.
        SendMessageW(GetDlgItem(window, kIdRunNow), BM_SETCHECK, BST_UNCHECKED, 0);
        click(window, kIdFinishButton);
    }
    DWORD exitCode = 1;
    if (finishRun(run, exitCode))
        CHECK(exitCode == 0);
    // One run in all: the slides going round must not start the payload again.
    CHECK(payloadRuns(dir).size() == 1);
}

// ------------------------------------------------------------------------------------------
// The licence, and running the installed program

void checkLicenseAndRunNow() {
    std::printf("-- licence page: the whole text, accepted before installing; run now\n");
    PageSetup setup;
    setup.name = L"license-run";
    setup.license = L"license.txt";
    // Non-ASCII letters, spaces, brackets and quotes: the folder has to come through the setup
    // file, the edit field and the payload's command line unchanged.
    const std::wstring target = freshDir(L"已安装 [目录] 'x'");
    setup.defaultDir = target;
    // Written with a forward slash, while the file itself is put at bin\app.exe below.
    setup.mainExe = L"bin/app.exe";
    const std::wstring dir = stage({setup.name, setupJsonFor(setup)});
    std::string text = "\xEF\xBB\xBF";
    std::wstring expected;
    for (int i = 1; i <= 200; ++i) {
        // The file has bare line feeds, but the text is expected with CR LF, so the page has to
        // convert the line ends.
        text += "第 " + std::to_string(i) + " 条：本软件按“现状”提供。\n";
        expected += L"第 " + std::to_wstring(i) + L" 条：本软件按“现状”提供。\r\n";
    }
    CHECK(writeFile(dir + L"\\license.txt", text));
    // The installed program is a copy of the fake payload, which records that it ran.
    CreateDirectoryW((target + L"\\bin").c_str(), nullptr);
    // It has to exist before the finish button is clicked, since the fake payload run by this test
    // installs nothing there itself.
    CHECK(CopyFileW((wintest::ownDirectory() + L"\\orvane_fake_payload.exe").c_str(),
                    (target + L"\\bin\\app.exe").c_str(), FALSE));

    // No --base here, unlike the other runs, so the program has to find its setup without being
    // told the folder.
    Run run = startOrvane({}, dir, false);
    HWND window = waitForWindow(run);
    if (window) {
        if (!CHECK(controlText(window, kIdInstallDir) == target))
            note(L"shown: " + controlText(window, kIdInstallDir) + L", expected " + target);
        click(window, kIdInstallButton);
        CHECK(waitUntil([&] { return controlVisible(window, kIdLicenseText); }));
        // The whole text, long as it is.
        std::wstring shown(expected.size() + 64, L'\0');
        DWORD_PTR copied = 0;
        // The buffer is 64 characters longer than the expected text, so extra text shows up as a
        // difference. A window that hangs cannot block the test: copied stays 0 and the comparison
        // fails with an empty text.
        SendMessageTimeoutW(GetDlgItem(window, kIdLicenseText), WM_GETTEXT, shown.size(),
                            reinterpret_cast<LPARAM>(&shown[0]), SMTO_ABORTIFHUNG, 10000, &copied);
        shown.resize(copied);
        if (!CHECK(shown == expected))
            note(L"licence shown: " + shown.substr(0, 200));
        CHECK(!controlEnabled(window, kIdAcceptButton));
        click(window, kIdAcceptButton); // refused while not accepted
        Sleep(300);
        // The short wait gives a wrongly started payload time to leave its record.
        CHECK(payloadRuns(dir).empty());
        // Back and forth keeps the choice unmade.
        click(window, kIdBackButton);
        CHECK(waitUntil([&] { return controlVisible(window, kIdInstallDir); }));
        click(window, kIdInstallButton);
        CHECK(waitUntil([&] { return controlVisible(window, kIdAcceptCheck); }));
        // BM_CLICK acts like a user's click and notifies the parent window, which a bare
        // BM_SETCHECK does not do. SendMessage returns after it is handled, so the accept button
        // can be checked at once.
        SendMessageW(GetDlgItem(window, kIdAcceptCheck), BM_CLICK, 0, 0);
        CHECK(controlEnabled(window, kIdAcceptButton));
        click(window, kIdAcceptButton);
        if (CHECK(waitUntil([&] { return controlText(window, kIdResultTitle) == L"安装完成"; }))) {
            // Run now is ticked by default, so finishing without touching it must start the
            // program.
            CHECK(SendMessageW(GetDlgItem(window, kIdRunNow), BM_GETCHECK, 0, 0) == BST_CHECKED);
            click(window, kIdFinishButton);
        }
    }
    DWORD exitCode = 1;
    if (finishRun(run, exitCode))
        CHECK(exitCode == 0);
    // The folder must arrive in quotes because it contains spaces.
    checkPayloadRun(dir, L"/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /DIR=\"" + target + L"\"");
    // The started program runs on its own and may write its record after the installer has ended,
    // hence the wait.
    CHECK(waitUntil([&] { return wintest::fileExists(target + L"\\bin\\payload_args.txt"); }, 30000));
}

void checkHtmlLicense() {
    std::printf("-- licence page: an HTML licence as text with its links and pictures\n");
    PageSetup setup;
    setup.name = L"license-html";
    setup.license = L"license.html";
    const std::wstring dir = stage({setup.name, setupJsonFor(setup), false});
    CHECK(writeFile(dir + L"\\license.html",
                    "<html><body><h1>最终用户许可协议</h1><p>详见 <a href=\"https://example.com/terms\">条款</a>。</p>"
                    "<p><img src=\"img/logo.png\" alt=\"公司标志\"></p></body></html>"));
    Run run = startOrvane({L"--base", dir, L"--preview"}, dir, false);
    HWND window = waitForWindow(run);
    if (window) {
        click(window, kIdLicenseLink);
        CHECK(waitUntil([&] { return controlVisible(window, kIdLicenseText); }));
        // Heading and paragraphs are set apart by blank lines, a link keeps its address in
        // brackets behind its text, and a picture is replaced by its alternative text.
        const std::wstring shown = controlText(window, kIdLicenseText);
        if (!CHECK(shown == L"最终用户许可协议\r\n\r\n详见 条款 (https://example.com/terms)。\r\n\r\n[图片：公司标志]"))
            note(L"licence shown: " + shown);
        saveCapture(captureClient(window), L"license-html");
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    DWORD exitCode = 1;
    if (finishRun(run, exitCode))
        CHECK(exitCode == 0);
}

} // namespace

int main() {
    // Must live as long as pictures are written or captures saved, so it is created before all
    // checks.
    orvane::GdiplusSession gdiplus;
    // Without the catalog there would be no expected colours to compare with, so the run ends
    // here.
    if (!CHECK(gdiplus.ok()) || !CHECK(!catalogText().empty()))
        return wintest::finish();
    if (!CHECK(wintest::fileExists(wintest::ownDirectory() + L"\\Orvane.exe")))
        return wintest::finish();
    checkLayoutsAndSkins();
    checkSlidesTakeTurns();
    checkLicenseAndRunNow();
    checkHtmlLicense();
    // Comes after the last run has finished, as the staged programs and their files lie in this
    // folder.
    removeTree(testRoot());
    return wintest::finish();
}
