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

class QtStatusImage;

/// The image inked and drawn for a panel `height` pixels high: drawn at that height when it can
/// draw itself, else scaled.
QImage trayImage(const QtStatusImage& image, int height, const QColor& colour);

/// The one reading a square shows: the first, except that a network item shows the larger of its
/// two rates with its arrow. The tooltip carries all of them.
std::string squareReading(const std::vector<std::string>& readings);

/// A `side`-pixel square showing `reading` in the largest font that fits, for hosts that only give
/// a square. Figures stay at least 9 pixels high in a 22-pixel square: when the whole reading on
/// one line would be smaller, the figures fill the top and the arrow and unit go small beneath.
QImage squareReadingImage(const std::string& reading, int side, const QColor& colour);

/// The pixels as a StatusNotifierItem pixmap carries them: ARGB32 in network byte order.
QByteArray statusNotifierPixmapBytes(const QImage& image);

/// The readings as one line of label text.
std::string trayLabelText(const std::vector<std::string>& readings);

/// A guide text at least as wide as every label seen so far: digits become the widest digit, and it
/// only ever grows, so the panel does not move the item with every new reading.
std::string trayLabelGuide(const std::string& label, const std::string& previousGuide);

}  // namespace vexa
