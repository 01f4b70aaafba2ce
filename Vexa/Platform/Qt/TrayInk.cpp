/*
 * Decides whether tray items are drawn in light or dark ink, and finds the evidence for that
 * choice. A background colour goes to trayInkAgainst, which compares contrast ratios; a text
 * colour takes the same route with the answer flipped, and desktop settings are weighed by
 * trayInkForScheme. dominantColour draws a background from pixels, while two parsers take a theme
 * name and a foreground from raw X11 property data. No state is kept between calls, and a function
 * that finds no answer returns nullopt.
 */
#include "Vexa/Platform/Qt/TrayInk.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace vexa {

namespace {

// Undoes the sRGB curve for a channel from 0 to 1, because the weights in luminance hold for
// linear light: 0.5 becomes about 0.214.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

bool containsNoCase(std::string_view text, std::string_view word) {
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

}  // namespace

std::optional<TrayInk> trayInkFromName(std::string_view name) {
    if (name == "light") return TrayInk::light;
    if (name == "dark") return TrayInk::dark;
    return std::nullopt;
}

QColor trayInkColour(TrayInk ink) { return ink == TrayInk::light ? QColor(Qt::white) : QColor(Qt::black); }

StatusAppearance trayInkAppearance(TrayInk ink) {
    return ink == TrayInk::light ? StatusAppearance::darkAqua : StatusAppearance::aqua;
}

// The order of the arguments does not matter. Adding 0.05 keeps the divisor above zero: white on
// black gives 1.05 / 0.05 = 21.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A tie goes to dark ink. The switch lies near luminance 0.18, not at half: grey 128 (about 0.216)
// gives dark ink 5.3 and light ink 3.9, so dark wins.
TrayInk trayInkAgainst(const QColor& background) {
    return contrastRatio(trayInkColour(TrayInk::light), background) >
                   contrastRatio(trayInkColour(TrayInk::dark), background)
               ? TrayInk::light
               : TrayInk::dark;
}

TrayInk trayInkLike(const QColor& foreground) {
    // The ink nearer the tray's text colour is the one that contrasts with what the tray sits on.
    return trayInkAgainst(foreground) == TrayInk::light ? TrayInk::dark : TrayInk::light;
}

TrayInk trayInkForScheme(std::optional<std::uint32_t> colorScheme, std::string_view gtkThemeName) {
    if (colorScheme == 1u) return TrayInk::light;
    // Any other number, like no number, leaves the choice to the theme name.
    if (colorScheme == 2u) return TrayInk::dark;
    if (containsNoCase(gtkThemeName, "dark")) return TrayInk::light;
    return TrayInk::dark;
}

std::optional<QColor> dominantColour(const QImage& image, const QRect& exclude) {
    if (image.isNull()) return std::nullopt;
    // This format has one 32-bit QRgb per pixel, which the scan line cast below relies on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    struct Bin {
        int count = 0;
        // Sums of the full channel values; a 32-bit sum could overflow past about 8.4 million
        // pixels.
        long long red = 0, green = 0, blue = 0;
    };
    // Keyed by the high four bits of each channel: 0x2f3437 and 0x203a31 share the key 0x203030.
    std::unordered_map<QRgb, Bin> bins;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (exclude.contains(x, y)) continue;
            const QRgb p = line[x];
            // Steps of 16 in each channel.
            Bin& bin = bins[p & 0xf0f0f0u];
            ++bin.count;
            bin.red += qRed(p);
            bin.green += qGreen(p);
            bin.blue += qBlue(p);
        }
    }
    // Happens when `exclude` covers the whole image; past this point `best` is a real entry with a
    // count of at least 1.
    if (bins.empty()) return std::nullopt;
    const auto best = std::max_element(bins.begin(), bins.end(),
                                       [](const auto& a, const auto& b) { return a.second.count < b.second.count; });
    const Bin& b = best->second;
    return QColor(int(b.red / b.count), int(b.green / b.count), int(b.blue / b.count));
}

std::optional<std::string> xsettingsThemeName(const QByteArray& settings) {
    // Byte order, 3 unused, serial, count; then each setting: type, unused, name length (16 bits),
    // name padded to 4, last-change serial, and the value (an integer, a string with its 32-bit
    // length padded to 4, or a colour of four 16-bit values).
    if (settings.size() < 12) return std::nullopt;
    const bool bigEndian = settings[0] != 0;
    const auto* data = reinterpret_cast<const unsigned char*>(settings.constData());
    const std::size_t size = std::size_t(settings.size());
    auto u16 = [&](std::size_t at) {
        return bigEndian ? qFromBigEndian<quint16>(data + at) : qFromLittleEndian<quint16>(data + at);
    };
    auto u32 = [&](std::size_t at) {
        return bigEndian ? qFromBigEndian<quint32>(data + at) : qFromLittleEndian<quint32>(data + at);
    };
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    const auto padded = [](std::size_t n) { return (n + 3) & ~std::size_t(3); };
    const quint32 count = u32(8);
    std::size_t at = 12;
    for (quint32 i = 0; i < count; ++i) {
        if (at + 4 > size) return std::nullopt;
        const unsigned char type = data[at];
        const std::size_t nameLength = u16(at + 2);
        at += 4;
        // The extra 4 bytes are the last-change serial that follows the name.
        if (at + padded(nameLength) + 4 > size) return std::nullopt;
        const std::string_view name(reinterpret_cast<const char*>(data + at), nameLength);
        at += padded(nameLength) + 4;
        switch (type) {
            // An integer or colour is skipped unchecked; if that passes the end, the check at the
            // top of the next round stops the walk.
            case 0: at += 4; break;  // integer
            case 1: {                // string
                if (at + 4 > size) return std::nullopt;
                const std::size_t length = u32(at);
                at += 4;
                // Testing the length alone first keeps the sum from wrapping where size_t has 32
                // bits.
                if (length > size || at + length > size) return std::nullopt;
                if (name == "Net/ThemeName") return std::string(reinterpret_cast<const char*>(data + at), length);
                at += padded(length);
                break;
            }
            case 2: at += 8; break;  // colour
            // The size of an unknown type's value is unknown, so the next setting cannot be found.
            default: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QColor> trayColoursForeground(const std::uint32_t* values, std::size_t count) {
    if (!values || count < 3) return std::nullopt;
    // Clamps to 16 bits and keeps the high byte: 0xffff gives 255, 0x8000 gives 128.
    const auto channel = [](std::uint32_t v) { return int(std::min<std::uint32_t>(v, 0xffff) >> 8); };
    return QColor(channel(values[0]), channel(values[1]), channel(values[2]));
}

}  // namespace vexa
