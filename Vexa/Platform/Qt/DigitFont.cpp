/*
 * Judges a font's figures by drawing them off screen and comparing pixels, then picks the font for
 * the readings on that evidence. digitFont walks the ranked candidates and returns the first
 * installed one that measureDigitLegibility finds usable. The measurement checks advances and the
 * zero's shape at a large size, then draws every figure at the judged heights to compare them.
 * Results are not kept, so each digitFont call measures again.
 */
#include "Vexa/Platform/Qt/DigitFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <limits>

namespace vexa {

namespace {

constexpr char digits[] = "0123456789";

/// One figure drawn in a box of the font's figure advance by the figure height plus a margin,
/// baseline fixed, grey coverage 0–1 per pixel.
std::vector<float> coverage(const QFont& font, QChar figure, int width, int height, double baseline) {
    // Black on transparent leaves the coverage in the alpha channel, which is read back below.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter's scope ends before the pixels are read, so drawing has finished by then.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(0, baseline), QString(figure));
    }
    std::vector<float> values(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) values[std::size_t(y * width + x)] = float(qAlpha(image.pixel(x, y))) / 255.f;
    }
    return values;
}

/// The pixel size at which the figures are `digitHeight` pixels high.
QFont atDigitHeight(QFont font, double digitHeight) {
    // Measures at 100 pixels and scales: if the figures are 73 high there, a height of 7 gives 700
    // / 73 = 9.6, so size 10.
    font.setPixelSize(100);
    const double large = QFontMetricsF(font).tightBoundingRect(QStringLiteral("0123456789")).height();
    // A font without ink for the figures would divide by zero; it stays at 100 pixels.
    if (large <= 0) return font;
    font.setPixelSize(std::max(1, int(std::lround(100 * digitHeight / large))));
    return font;
}

}  // namespace

DigitLegibility measureDigitLegibility(const QFont& base) {
    DigitLegibility result;
    QFont large = base;
    large.setPixelSize(200);
    const QFontMetricsF metrics(large);
    double first = metrics.horizontalAdvance(QLatin1Char('0'));
    // The end is moved back by one to leave out the string's terminating null.
    result.tabular = std::all_of(std::begin(digits), std::end(digits) - 1, [&](char c) {
        return std::abs(metrics.horizontalAdvance(QLatin1Char(c)) - first) < 0.5;
    });

    // The zero's counter: the middle of its ink box, a fifth of its width and height, must be bare.
    const QRectF zero = metrics.tightBoundingRect(QStringLiteral("0"));
    QImage image(int(std::ceil(zero.width())) + 4, int(std::ceil(zero.height())) + 4,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(large);
        painter.setPen(Qt::black);
        // The ink box is relative to the baseline origin, so its top is negative: left 10 and top
        // -146 put the origin at (-8, 148) and the ink's corner at (2, 2).
        painter.drawText(QPointF(2 - zero.left(), 2 - zero.top()), QStringLiteral("0"));
    }
    const QRect middle(int(image.width() * 0.4), int(image.height() * 0.4), std::max(1, int(image.width() * 0.2)),
                       std::max(1, int(image.height() * 0.2)));
    int inked = 0;
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        // Alpha of 64 or less is passed over as faint edge smoothing.
        for (int x = middle.left(); x <= middle.right(); ++x) inked += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
    }
    result.plainZero = inked == 0;

    double least = std::numeric_limits<double>::infinity();
    for (int digitHeight : judgedDigitHeights) {
        const QFont small = atDigitHeight(base, digitHeight);
        const QFontMetricsF smallMetrics(small);
        const int width = int(std::ceil(smallMetrics.horizontalAdvance(QLatin1Char('0')))) + 1;
        const int height = digitHeight + 4;
        // Leaves two rows above the figure and two below the baseline: height 7 gives 11 rows with
        // the baseline at 9.
        const double baseline = digitHeight + 2;
        // Relies on the smaller height coming first in judgedDigitHeights.
        if (digitHeight == judgedDigitHeights[0]) {
            result.widthRatio = smallMetrics.horizontalAdvance(QLatin1Char('0')) / digitHeight;
        }
        std::vector<std::vector<float>> drawn;
        for (const char* c = digits; *c; ++c)
            drawn.push_back(coverage(small, QLatin1Char(*c), width, height, baseline));
        for (std::size_t a = 0; a < drawn.size(); ++a) {
            for (std::size_t b = a + 1; b < drawn.size(); ++b) {
                double difference = 0;
                for (std::size_t i = 0; i < drawn[a].size(); ++i) difference += std::abs(drawn[a][i] - drawn[b][i]);
                // Dividing by the box's pixel count makes the heights comparable: 4.5 over 6 × 11
                // pixels is 0.068.
                least = std::min(least, difference / double(drawn[a].size()));
            }
        }
    }
    result.leastDifference = std::isfinite(least) ? least : 0;
    return result;
}

const std::vector<QString>& digitFontCandidates() {
    // Measured in bold, the worse of the two heights: DejaVu Sans Condensed 0.083, DejaVu Sans
    // 0.082, Liberation Sans and Arimo 0.068, Roboto 0.057, Lato 0.056, Noto Sans 0.054, Open
    // Sans 0.053, FreeSans 0.053. Cantarell and Inter fail (proportional figures), as do DejaVu
    // Sans Mono, Liberation Mono, Hack and Go (a marked zero).
    static const std::vector<QString> candidates{QStringLiteral("DejaVu Sans Condensed"),
                                                 QStringLiteral("DejaVu Sans"),
                                                 QStringLiteral("Liberation Sans"),
                                                 QStringLiteral("Arimo"),
                                                 QStringLiteral("Roboto"),
                                                 QStringLiteral("Lato"),
                                                 QStringLiteral("Noto Sans"),
                                                 QStringLiteral("Open Sans"),
                                                 QStringLiteral("FreeSans")};
    return candidates;
}

// The order of the candidates stands in for leastDifference, which is not consulted here. No size
// is set, so that is left to the caller.
QFont digitFont(QFont::Weight weight) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : digitFontCandidates()) {
        // Qt silently substitutes another font for a missing family, and the substitute would be
        // measured instead.
        if (!installed.contains(family, Qt::CaseInsensitive)) continue;
        QFont font(family);
        font.setWeight(weight);
        if (measureDigitLegibility(font).usable()) return font;
    }
    // The fallback is returned unmeasured, so its figures may be proportional or its zero marked.
    QFont fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    fallback.setWeight(weight);
    return fallback;
}

}  // namespace vexa
