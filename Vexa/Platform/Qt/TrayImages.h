#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <string>
#include <vector>

namespace vexa {

/// The template image recoloured and scaled to `height` device pixels, keeping its aspect ratio, so
/// a wide item stays wide.
QImage trayImageAtHeight(const QImage& templateImage, int height, const QColor& colour);

/// A `side`-pixel square showing `reading` in the largest font that fits, for hosts that only give
/// a square.
QImage squareReadingImage(const std::string& reading, int side, const QColor& colour);

/// The pixels as a StatusNotifierItem pixmap carries them: ARGB32 in network byte order.
QByteArray statusNotifierPixmapBytes(const QImage& image);

/// The readings as one line of label text.
std::string trayLabelText(const std::vector<std::string>& readings);

/// A guide text at least as wide as every label seen so far: digits become the widest digit, and it
/// only ever grows, so the panel does not move the item with every new reading.
std::string trayLabelGuide(const std::string& label, const std::string& previousGuide);

}  // namespace vexa
