/*
 * Turns status images and text readings into forms a tray can show. Template images are recoloured
 * and brought to the tray's height, a reading is drawn into a square on one or two lines, and a
 * finished image is laid out as bytes for D-Bus. On the text side, split() cuts a reading into
 * arrow, figures and suffix, and both the choice between two rates and the two-line layout rest on
 * it. The label helpers join the readings and derive a guide text from the result.
 */
#include "Vexa/Platform/Qt/TrayImages.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "Vexa/Platform/Qt/DigitFont.h"
#include "Vexa/Platform/Qt/QtStatusBar.h"

namespace vexa {

QImage trayImageAtHeight(const QImage& templateImage, int height, const QColor& colour) {
    if (templateImage.isNull() || height <= 0) return {};
    const QImage inked = recolouredTemplate(templateImage, colour);
    // The height decides and the width follows: a 44 by 22 image at height 32 becomes 64 by 32.
    const double scale = double(height) / inked.height();
    // At least one pixel, as a very narrow image could round to a width of zero.
    const int width = std::max(1, int(std::lround(inked.width() * scale)));
    QImage out = inked.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The size was worked out in real pixels, so a ratio carried over from the source must not
    // shrink the image when it is drawn.
    out.setDevicePixelRatio(1);
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage trayImage(const QtStatusImage& image, int height, const QColor& colour) {
    if (height <= 0) return {};
    // Drawing at the exact height is preferred to scaling. If the callback returns a null image,
    // the stored one is scaled instead.
    if (image.draw) {
        QImage drawn = image.draw(height);
        if (!drawn.isNull()) {
            drawn = recolouredTemplate(drawn, colour);
            drawn.setDevicePixelRatio(1);
            return drawn;
        }
    }
    return trayImageAtHeight(image.image, height, colour);
}

namespace {

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

/// The figures of a reading and what follows them ("1.2" and "M" of "↓1.2M"), after any arrow.
struct SplitReading {
    std::string arrow, number, suffix;
};

SplitReading split(std::string reading) {
    SplitReading out;
    for (std::string_view arrow : {std::string_view("↓"), std::string_view("↑")}) {
        if (startsWith(reading, arrow)) {
            out.arrow = std::string(arrow);
            // An arrow takes several bytes in UTF-8, so its whole length is removed, not one char.
            reading.erase(0, arrow.size());
        }
    }
    std::size_t end = 0;
    // The cast matters because isdigit is undefined for negative values, which bytes of non-ASCII
    // text can be. A reading that does not begin with figures ends up whole in the suffix.
    while (end < reading.size() &&
           (std::isdigit(static_cast<unsigned char>(reading[end])) || reading[end] == '.' || reading[end] == ',')) {
        ++end;
    }
    out.number = reading.substr(0, end);
    out.suffix = reading.substr(end);
    return out;
}

std::optional<double> magnitude(const SplitReading& reading) {
    if (reading.number.empty()) return std::nullopt;
    std::string number = reading.number;
    // A decimal comma is read like a point.
    std::replace(number.begin(), number.end(), ',', '.');
    char* end = nullptr;
    double value = std::strtod(number.c_str(), &end);
    if (end == number.c_str()) return std::nullopt;
    static constexpr std::string_view scales = "KMGT";
    const auto at = reading.suffix.empty() ? std::string_view::npos : scales.find(reading.suffix.front());
    // The position in "KMGT" gives the power of 1000: for "1.2M", M is at 1, so the value is 1.2 *
    // 1000^2 = 1200000. Any other suffix leaves the number as it is.
    if (at != std::string_view::npos) value *= std::pow(1000.0, double(at + 1));
    return value;
}

// Largest pixel size at which `text`'s ink fits `height`, and `width` once squeezed to `squeeze`.
int fittingPixelSize(QFont font, const QString& text, double width, double height, double squeeze) {
    // Binary search over pixel sizes. The result is 1 even if the text does not fit at that size.
    int low = 1, high = 256;
    while (low < high) {
        // Rounded up, so that low = mid makes progress when the two are one apart; rounded down,
        // the loop would never end.
        const int mid = (low + high + 1) / 2;
        font.setPixelSize(mid);
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
        if (ink.width() * squeeze <= width && ink.height() <= height) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

// Measures all ten digits, so the result does not depend on which figures a reading happens to
// contain.
double digitHeight(QFont font, int pixelSize) {
    font.setPixelSize(pixelSize);
    return QFontMetricsF(font).tightBoundingRect(QStringLiteral("0123456789")).height();
}

// Draws `text` with its ink centred on `centre`, squeezed across to at most `width`.
void drawCentred(QPainter& painter, QFont font, int pixelSize, const QString& text, QPointF centre, double width) {
    font.setPixelSize(pixelSize);
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
    const double squeeze = ink.width() > width && ink.width() > 0 ? width / ink.width() : 1;
    painter.save();
    // Moved before scaling, so the squeeze works around the centre and does not shift it.
    painter.translate(centre);
    painter.scale(squeeze, 1);
    painter.setFont(font);
    // Subtracting the ink's left and top places the ink itself on the centre, not the text's
    // origin on the baseline.
    painter.drawText(QPointF(-ink.width() / 2 - ink.left(), -ink.height() / 2 - ink.top()), text);
    painter.restore();
}

}  // namespace

std::string squareReading(const std::vector<std::string>& readings) {
    if (readings.empty()) return {};
    // A network item's two rates, in one reading or two: the larger with its arrow.
    std::vector<std::string> rates;
    const auto addRates = [&](const std::string& reading) {
        std::size_t from = 0;
        while (from <= reading.size()) {
            const std::size_t space = reading.find(' ', from);
            const std::string part =
                reading.substr(from, space == std::string::npos ? std::string::npos : space - from);
            // Keeps the space-separated parts that begin with an arrow. An empty part, as after a
            // trailing space, has none and drops out.
            if (!split(part).arrow.empty()) rates.push_back(part);
            if (space == std::string::npos) break;
            from = space + 1;
        }
    };
    addRates(readings.front());
    // The second reading is looked at only when the first held exactly one rate. With fewer than
    // two rates in the end, the first reading is returned unchanged.
    if (rates.size() == 1 && readings.size() > 1) addRates(readings[1]);
    if (rates.size() < 2) return readings.front();
    const auto larger = std::max_element(rates.begin(), rates.end(), [](const std::string& a, const std::string& b) {
        // A rate without a readable number counts as -1 and so loses to a real zero. From "↓1.2M"
        // and "↑300K", 1200000 beats 300000 and "↓1.2M" is returned; on a tie the first one wins.
        return magnitude(split(a)).value_or(-1) < magnitude(split(b)).value_or(-1);
    });
    return *larger;
}

QImage squareReadingImage(const std::string& reading, int side, const QColor& colour) {
    if (side <= 0) return {};
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QString text = QString::fromStdString(reading);
    if (text.isEmpty()) return out;
    const QFont font = digitFont(QFont::Bold);
    // Figures at least 9 pixels high in a 22-pixel square, and in proportion in other squares.
    const double leastDigitHeight = 9.0 * side / 22.0;
    // A clear pixel at either side, so the reading never meets the edge of the icon.
    const double room = side - 3;
    // Text may be squeezed across to this much of its width before it gets a second line.
    constexpr double squeeze = 0.8;
    QPainter painter(&out);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(colour);

    const SplitReading parts = split(reading);
    // In a 22-pixel square the room is 19, so at a squeeze of 0.8 the ink may be up to 23.75 wide
    // before drawing narrows it.
    const int oneLine = fittingPixelSize(font, text, room, room, squeeze);
    const std::string below = parts.arrow + parts.suffix;
    // One line is kept if its digits are high enough, or if there is nothing to divide: no
    // figures, or neither arrow nor suffix.
    if (digitHeight(font, oneLine) >= leastDigitHeight || parts.number.empty() || below.empty()) {
        drawCentred(painter, font, oneLine, text, QPointF(side / 2.0, side / 2.0), room);
        return out;
    }
    // Figures on top, as large as the square allows; the arrow and unit small beneath them.
    const QString number = QString::fromStdString(parts.number);
    const QString rest = QString::fromStdString(below);
    const double gap = std::max(1.0, side / 22.0);
    // The lower line gets at most 36 percent of the side, 7.92 pixels of 22, and is sized to fit
    // without squeezing.
    const int restSize = fittingPixelSize(font, rest, room, std::max(1.0, side * 0.36), 1);
    QFont restFont = font;
    restFont.setPixelSize(restSize);
    const double restHeight = QFontMetricsF(restFont).tightBoundingRect(rest).height();
    const double numberRoom = room - restHeight - gap;
    const int numberSize = fittingPixelSize(font, number, room, numberRoom, squeeze);
    QFont numberFont = font;
    numberFont.setPixelSize(numberSize);
    const double numberHeight = QFontMetricsF(numberFont).tightBoundingRect(number).height();
    // Centres both lines as one block. With heights of 11 and 7 and a gap of 1, it starts at (22 -
    // 19) / 2 = 1.5.
    const double top = (side - numberHeight - gap - restHeight) / 2;
    drawCentred(painter, font, numberSize, number, QPointF(side / 2.0, top + numberHeight / 2), room);
    drawCentred(painter, font, restSize, rest, QPointF(side / 2.0, top + numberHeight + gap + restHeight / 2), room);
    return out;
}

QByteArray statusNotifierPixmapBytes(const QImage& image) {
    // Converts to colours that are not premultiplied by alpha, with each pixel as one 32-bit
    // value.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes;
    bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<quint32*>(bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        // Alpha comes first whatever the machine's byte order: opaque red, 0xFFFF0000, becomes the
        // bytes FF FF 00 00.
        for (int x = 0; x < argb.width(); ++x) *out++ = qToBigEndian(line[x]);
    }
    return bytes;
}

std::string trayLabelText(const std::vector<std::string>& readings) {
    std::string text;
    for (const auto& reading : readings) {
        if (reading.empty()) continue;
        // The separator is added only between readings that have text, so empty ones leave no
        // stray spaces.
        if (!text.empty()) text += "  ";
        text += reading;
    }
    return text;
}

// Replaces each digit by 8, so the guide stays the same while only the figures change: "12%" gives
// "88%".
std::string trayLabelGuide(const std::string& label, const std::string& previousGuide) {
    std::string guide = label;
    std::replace_if(
        guide.begin(), guide.end(), [](char c) { return c >= '0' && c <= '9'; }, '8');
    // Compared by characters rather than bytes: arrows and dashes take several bytes.
    const auto characters = [](const std::string& s) {
        return std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    };
    // The guide never gets shorter in characters: after "888%", the label "45%" gives "88%" and
    // the old guide stays. At equal length the new one is taken.
    return characters(guide) >= characters(previousGuide) ? guide : previousGuide;
}

}  // namespace vexa
