/*
 * Reads image files into GDI+ bitmaps and fits them to a requested size. A session object starts
 * GDI+ and shuts it down on destruction, so it has to outlive every bitmap made here. Loading runs
 * from file to memory buffer to stream to decoder, then redraws the result into an independent
 * bitmap and turns it upright. Fitting takes such a bitmap and draws it, scaled and cropped, into
 * a new one. Both report failure as null, and the caller owns what they return.
 */
#include "runtime/picture.h"

#include "shared/installlayout.h"

#include <shlwapi.h>

#include <string>

namespace orvane {

GdiplusSession::GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
}

GdiplusSession::~GdiplusSession() {
    if (started)
        Gdiplus::GdiplusShutdown(token);
}

namespace {

// EXIF orientation (1-8) to the turn that shows the picture upright.
Gdiplus::RotateFlipType upright(unsigned orientation) {
    // GDI+ rotates clockwise first and flips afterwards, so 5 is a quarter turn followed by a
    // horizontal mirror. The value 1 and anything outside 1-8 leave the picture as it is.
    switch (orientation) {
    case 2:
        return Gdiplus::RotateNoneFlipX;
    case 3:
        return Gdiplus::Rotate180FlipNone;
    case 4:
        return Gdiplus::Rotate180FlipX;
    case 5:
        return Gdiplus::Rotate90FlipX;
    case 6:
        return Gdiplus::Rotate90FlipNone;
    case 7:
        return Gdiplus::Rotate270FlipX;
    case 8:
        return Gdiplus::Rotate270FlipNone;
    default:
        return Gdiplus::RotateNoneFlipNone;
    }
}

const PROPID kOrientationTag = 0x0112;

} // namespace

std::unique_ptr<Gdiplus::Bitmap> loadPicture(const std::wstring &path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    LARGE_INTEGER size = {};
    std::string bytes;
    // An empty file is refused, so &bytes[0] points at real data, and the 256 MiB cap keeps the
    // later casts to DWORD and UINT lossless.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= 256 * 1024 * 1024;
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) && read == bytes.size();
    }
    CloseHandle(file);
    if (!ok)
        return nullptr;

    IStream *stream = SHCreateMemStream(reinterpret_cast<const BYTE *>(bytes.data()), static_cast<UINT>(bytes.size()));
    if (!stream)
        return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream));
    std::unique_ptr<Gdiplus::Bitmap> picture;
    if (decoded && decoded->GetLastStatus() == Gdiplus::Ok && decoded->GetWidth() > 0 && decoded->GetHeight() > 0) {
        unsigned orientation = 1;
        const UINT tagSize = decoded->GetPropertyItemSize(kOrientationTag);
        // The size is 0 when the picture lacks the tag. Otherwise it covers the struct plus its
        // value, which item->value points to inside the same buffer.
        if (tagSize >= sizeof(Gdiplus::PropertyItem)) {
            std::string buffer(tagSize, '\0');
            auto *item = reinterpret_cast<Gdiplus::PropertyItem *>(&buffer[0]);
            if (decoded->GetPropertyItem(kOrientationTag, tagSize, item) == Gdiplus::Ok &&
                item->type == PropertyTagTypeShort && item->length >= 2)
                orientation = *static_cast<unsigned short *>(item->value);
        }
        // A copy of its own, so nothing refers to the stream once it is released; the copy is
        // what gets turned.
        picture.reset(new Gdiplus::Bitmap(decoded->GetWidth(), decoded->GetHeight(), PixelFormat32bppPARGB));
        if (picture->GetLastStatus() == Gdiplus::Ok) {
            Gdiplus::Graphics graphics(picture.get());
            // Passing the size explicitly copies pixel for pixel; without it GDI+ would scale by
            // the resolution stored in the file.
            if (graphics.DrawImage(decoded.get(), 0, 0, decoded->GetWidth(), decoded->GetHeight()) != Gdiplus::Ok)
                picture.reset();
        } else {
            picture.reset();
        }
        // Orientations 5 to 8 swap the sides: 4000 x 3000 becomes 3000 x 4000.
        if (picture && orientation != 1)
            picture->RotateFlip(upright(orientation));
    }
    // The decoder may still read from the stream, so it goes first.
    decoded.reset();
    stream->Release();
    return picture;
}

std::unique_ptr<Gdiplus::Bitmap> coverBitmap(Gdiplus::Bitmap &picture, int w, int h) {
    if (w <= 0 || h <= 0)
        return nullptr;
    const installlayout::CoverCrop crop = installlayout::coverCrop(
        {static_cast<int>(picture.GetWidth()), static_cast<int>(picture.GetHeight())}, {w, h});
    std::unique_ptr<Gdiplus::Bitmap> fitted(new Gdiplus::Bitmap(w, h, PixelFormat32bppPARGB));
    if (fitted->GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    Gdiplus::Graphics graphics(fitted.get());
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    // Tiled edges keep the scaler from blending the picture's border with transparency.
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    // The negative offset pushes the cropped part outside the bitmap: with offset.x at 50, the
    // first 50 scaled columns fall left of 0 and are clipped.
    const Gdiplus::Rect target(-crop.offset.x, -crop.offset.y, crop.scaledSize.w, crop.scaledSize.h);
    if (graphics.DrawImage(&picture, target, 0, 0, static_cast<INT>(picture.GetWidth()),
                           static_cast<INT>(picture.GetHeight()), Gdiplus::UnitPixel, &attributes) != Gdiplus::Ok)
        return nullptr;
    return fitted;
}

} // namespace orvane
