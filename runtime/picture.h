#pragma once

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

// mingw's GDI+ headers expect the min/max that NOMINMAX takes away.
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

// The pictures of the install UI, read with GDI+ (PNG, JPEG, GIF, BMP).

namespace orvane {

// Keeps GDI+ running while it exists.
class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession &) = delete;
    GdiplusSession &operator=(const GdiplusSession &) = delete;
    bool ok() const { return started; }

private:
    ULONG_PTR token = 0;
    bool started = false;
};

// The picture in the file, turned the way its EXIF orientation says (as the form's miniature
// shows it); null when the file is missing or is no picture GDI+ can read. The file is read into
// memory first, so it is not held open.
std::unique_ptr<Gdiplus::Bitmap> loadPicture(const std::wstring &path);

// The picture scaled to cover w x h with its proportions kept and centre-cropped to exactly that
// size (the crop of the shared geometry's coverCrop), in high quality.
std::unique_ptr<Gdiplus::Bitmap> coverBitmap(Gdiplus::Bitmap &picture, int w, int h);

} // namespace orvane
