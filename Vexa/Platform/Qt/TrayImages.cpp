#include "Vexa/Platform/Qt/TrayImages.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cmath>

#include "Vexa/Platform/Qt/QtStatusBar.h"

namespace vexa {

QImage trayImageAtHeight(const QImage& templateImage, int height, const QColor& colour) {
    if (templateImage.isNull() || height <= 0) return {};
    const QImage inked = recolouredTemplate(templateImage, colour);
    const double scale = double(height) / inked.height();
    const int width = std::max(1, int(std::lround(inked.width() * scale)));
    QImage out = inked.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(1);
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage squareReadingImage(const std::string& reading, int side, const QColor& colour) {
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QString text = QString::fromStdString(reading);
    if (text.isEmpty() || side <= 0) return out;
    QFont font;
    font.setWeight(QFont::DemiBold);
    // Find the largest pixel size whose line fits the square, by halving the range.
    int low = 1, high = side;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        font.setPixelSize(mid);
        const QFontMetricsF metrics(font);
        const QRectF ink = metrics.tightBoundingRect(text);
        if (ink.width() <= side - 1 && ink.height() <= side - 1) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    font.setPixelSize(low);
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(colour);
    // Centre the ink, not the line box: digits have no descenders.
    painter.drawText(QPointF((side - ink.width()) / 2 - ink.left(), (side - ink.height()) / 2 - ink.top()), text);
    return out;
}

QByteArray statusNotifierPixmapBytes(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes;
    bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<quint32*>(bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) *out++ = qToBigEndian(line[x]);
    }
    return bytes;
}

std::string trayLabelText(const std::vector<std::string>& readings) {
    std::string text;
    for (const auto& reading : readings) {
        if (reading.empty()) continue;
        if (!text.empty()) text += "  ";
        text += reading;
    }
    return text;
}

std::string trayLabelGuide(const std::string& label, const std::string& previousGuide) {
    std::string guide = label;
    std::replace_if(
        guide.begin(), guide.end(), [](char c) { return c >= '0' && c <= '9'; }, '8');
    // Compared by characters rather than bytes: arrows and dashes take several bytes.
    const auto characters = [](const std::string& s) {
        return std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    };
    return characters(guide) >= characters(previousGuide) ? guide : previousGuide;
}

}  // namespace vexa
