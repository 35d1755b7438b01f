#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

// Pictures for the slide tests, made at test time.

// A picture of the given size saved at path in the format its suffix names; a coloured
// gradient, so thumbnails are not blank.
void writePicture(const QString &path, const QSize &size);

// An animated GIF (Qt writes no GIFs): frames of solid colours, 50 ms each, looping forever.
QByteArray animatedGif(const QSize &size, int frames);

// A JPEG stored at the given size with an orientation tag that turns it a quarter clockwise,
// the way phones store portrait photos: shown, it is stored.transposed().
QByteArray sidewaysJpeg(const QSize &stored);
