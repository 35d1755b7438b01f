#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// Pictures as the install UI runtime gets them. The runtime decodes PNG, JPEG, GIF and BMP (GDI+)
// and paints a home picture or a slide, in every layout, into at most 820 × 460 logical pixels,
// centre-cropped to cover its rectangle. A picture is staged so that it can be shown and carries
// no more pixels than a screen at twice that scale can use.

// Twice the largest rectangle the runtime covers with a picture: a staged picture larger than
// needed to cover this is scaled down until it just covers it.
constexpr QSize stagedPictureLimit(2 * 820, 2 * 460);

// JPEG quality of re-encoded photographs.
constexpr int stagedJpegQuality = 90;

// The size a picture of `size` (upright) is staged at: when it covers `limit` with room to spare,
// the smallest size of the same proportions that still covers it; otherwise `size` itself.
QSize stagedPictureSize(const QSize &size, const QSize &limit = stagedPictureLimit);

// Whether the runtime decodes pictures of this format (QImageReader's format name) itself.
bool runtimeDecodesFormat(const QByteArray &format);

struct StagedPicture {
    enum Outcome {
        Staged,      // `name` is in the target directory
        Missing,     // no such file: nothing staged
        Unreadable,  // not a picture this tool can read: nothing staged
        WriteFailed, // the staged file could not be written
    };
    Outcome outcome = Missing;
    QString name;
    // What was done to the picture, for the build log: empty when it was copied as it is.
    QString change;
};

// Stages `source` into targetDir as `stem` + "." + suffix, replacing a file of that name:
//  - a picture the runtime decodes, upright and not larger than needed, is copied byte for byte
//    under its own lower-cased suffix ("png" without one), as is an animated GIF (no writer here
//    could keep its frames);
//  - anything else this tool reads is re-encoded upright (a camera's orientation tag applied, as
//    the form shows it), scaled down to stagedPictureSize: PNG ("png") where it keeps
//    transparency or came from a lossless format, JPEG ("jpg", stagedJpegQuality) for photographs.
//    A scaled copy that would not be smaller than a picture the runtime could show as it is gives
//    way to that picture.
StagedPicture stagePicture(const QString &source, const QString &targetDir, const QString &stem);
