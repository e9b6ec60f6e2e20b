#pragma once
#include "model/Colour.h"
#include "model/Image.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <string_view>

// Between the plain model's values and Qt's.

inline TColor ColourOf(const QColor& colour) {
    return TColor(colour.red()) | TColor(colour.green()) << 8 | TColor(colour.blue()) << 16;
}

inline QColor QColorOf(TColor colour) {
    const auto c = SplitColour(colour);
    return QColor(c.red, c.green, c.blue);
}

// Shares the pixels: the image must outlive the QImage and its copies.
inline QImage QImageOf(const Image& image, QImage::Format format = QImage::Format_RGB32) {
    return QImage(reinterpret_cast<const uchar*>(image.Data()), image.Width(), image.Height(),
                  image.Width() * 4, format);
}

// The model writes plain ASCII: notation names and colour texts.
inline QString TextOf(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}
