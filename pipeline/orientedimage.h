#pragma once

#include <QSize>

class QImageReader;

// Pictures from cameras and phones are often stored sideways with an orientation tag. A reader
// reports and scales the stored size, but with automatic orientation it hands out the turned
// picture; these translate between the two, so a portrait photo decoded "to fit" really fits.

// The picture's size once its own orientation is applied; invalid when the reader cannot tell.
QSize orientedSize(QImageReader &reader);

// Asks the reader to decode at the size that, once turned, is shown.
void setOrientedScaledSize(QImageReader &reader, const QSize &shown);
