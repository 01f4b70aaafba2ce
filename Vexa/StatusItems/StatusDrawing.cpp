#include "Vexa/StatusItems/StatusDrawing.h"

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QPainter>
#include <QPen>
#include <QSvgRenderer>

#include "Vexa/Platform/Qt/DigitFont.h"
#include "Vexa/Platform/Qt/ShapedLine.h"
#include "Vexa/Platform/Qt/Symbols.h"

// Static libraries do not register their resources on their own.
static void registerStatusItemResources() { Q_INIT_RESOURCE(StatusItems); }

namespace vexa {
namespace {

using Layout = StatusDrawingLayout;

constexpr double stackedPointSize = 9.2;
constexpr double inlinePointSize = 10.5;
constexpr double glyphLineWidth = StatusDrawing::glyphLineWidth;
constexpr double markSize = 16;
// Far wider than any status item; keeps the pixel width an int.
constexpr double widestImage = 8192;

// The menu-bar image draws these three symbols in its own, thinner stroke; their outlines are
// the shared ones.
std::map<std::string, QPainterPath, std::less<>> makeGlyphs() {
    std::map<std::string, QPainterPath, std::less<>> glyphs;
    for (const char* name : {"cpu", "memorychip", "internaldrive"}) {
        if (auto path = Symbols::path(name)) glyphs[name] = *path;
    }
    return glyphs;
}

QFont atTextScale(QFont font, double pointSize) {
    font.setPixelSize(static_cast<int>(std::lround(pointSize * StatusDrawing::textUnitsPerPoint)));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Both fonts draw figures of one width with a plain zero (see `digitFont`); the stacked rows in
// bold, as small as they are.
QFont makeStackedFont() { return atTextScale(digitFont(QFont::Bold), stackedPointSize); }

QFont makeInlineFont() { return atTextScale(digitFont(QFont::Medium), inlinePointSize); }

QImage makeMark() {
    registerStatusItemResources();
    QSvgRenderer renderer(QStringLiteral(":/statusitems/MeriduneMenuBarTemplate.svg"));
    if (!renderer.isValid()) return {};
    QImage mark(static_cast<int>(2 * markSize), static_cast<int>(2 * markSize), QImage::Format_ARGB32_Premultiplied);
    if (mark.isNull()) return {};
    mark.fill(Qt::transparent);
    {
        QPainter painter(&mark);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, mark.width(), mark.height()));
    }
    mark.setDevicePixelRatio(2);
    return mark;
}

const QFont& fontFor(Layout::TextStyle style, const StatusDrawing::Resources& resources) {
    return style == Layout::TextStyle::stacked ? resources.stackedFont : resources.inlineFont;
}

Layout::LineMetrics metricsOf(const ShapedLine& line) {
    const double unit = StatusDrawing::textUnitsPerPoint;
    // The advance, as typographic widths count; the natural width would add the last glyph's overhang.
    return {line.width() / unit, line.ascent() / unit, line.descent() / unit};
}

/// Shaped lines kept from one drawing to the next: an item's label and units, and the readings
/// that did not change, come back at every redraw, and shaping is most of what a line costs. The
/// line used least recently goes first. One list a thread, as drawing may happen on any.
class KeptLines {
public:
    std::shared_ptr<const ShapedLine> get(const std::string& text, const QFont& font) {
        for (auto at = lines_.begin(); at != lines_.end(); ++at) {
            if (at->text != text || at->font != font) continue;
            if (at != lines_.begin()) {
                Line used = std::move(*at);
                lines_.erase(at);
                lines_.push_front(std::move(used));
            }
            return lines_.front().line;
        }
        lines_.push_front({text, font, std::make_shared<const ShapedLine>(QString::fromStdString(text), font)});
        if (lines_.size() > mostKept) lines_.pop_back();
        return lines_.front().line;
    }

    static KeptLines& ofThisThread() {
        thread_local KeptLines lines;
        return lines;
    }

private:
    static constexpr std::size_t mostKept = 48;
    struct Line {
        std::string text;
        QFont font;
        std::shared_ptr<const ShapedLine> line;
    };
    std::deque<Line> lines_;
};

// Each text is laid out once: measured for the plan, then drawn from the same layout.
class Lines {
public:
    explicit Lines(const StatusDrawing::Resources& resources) : resources_(resources) {}

    const ShapedLine& get(const std::string& text, Layout::TextStyle style) {
        for (const auto& entry : entries_) {
            if (entry.style == style && entry.text == text) return *entry.line;
        }
        // Held here too, so that a line stays while this drawing uses it whatever the kept list drops.
        entries_.push_back({text, style, KeptLines::ofThisThread().get(text, fontFor(style, resources_))});
        return *entries_.back().line;
    }

private:
    struct Entry {
        std::string text;
        Layout::TextStyle style;
        std::shared_ptr<const ShapedLine> line;
    };
    const StatusDrawing::Resources& resources_;
    std::vector<Entry> entries_;
};

/// Stroked glyphs, kept as images by scale and sub-pixel position. Stroking an outline with round
/// joins costs Qt's raster engine far more than copying its pixels, and every reading redraws the
/// same few icons. The position is kept to an eighth of a device pixel: an inline icon moves
/// with the width of its text, and a finer grid would only fill the cache.
class GlyphStrokes {
public:
    /// Draws `glyph` (named `symbol`) with its top-left corner at `corner`, in the points of a
    /// painter whose device has `pixelsPerPoint` pixels per point and no other transformation.
    void draw(QPainter& painter, const std::string& symbol, const QPainterPath& glyph, QPointF corner,
              double pixelsPerPoint) {
        const double deviceX = corner.x() * pixelsPerPoint, deviceY = corner.y() * pixelsPerPoint;
        const QPoint whole(static_cast<int>(std::floor(deviceX)), static_cast<int>(std::floor(deviceY)));
        const int eighthsX = static_cast<int>(std::lround((deviceX - whole.x()) * steps));
        const int eighthsY = static_cast<int>(std::lround((deviceY - whole.y()) * steps));
        const Stroke& stroke = strokeOf(symbol, glyph, pixelsPerPoint, eighthsX, eighthsY);
        if (stroke.image.isNull()) return;
        // Copied pixel for pixel: device pixels are whole points of the image's own ratio.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QPoint at = whole + stroke.offset;
        painter.drawImage(QPointF(at.x() / pixelsPerPoint, at.y() / pixelsPerPoint), stroke.image);
        painter.restore();
    }

private:
    static constexpr int steps = 8;
    static constexpr std::size_t mostKept = 64;

    struct Stroke {
        QPainterPath glyph;
        QImage image;
        // Where the image's top-left lies from the device pixel of the glyph's corner.
        QPoint offset;
    };
    using Key = std::tuple<std::string, double, int, int>;

    const Stroke& strokeOf(const std::string& symbol, const QPainterPath& glyph, double pixelsPerPoint, int eighthsX,
                           int eighthsY) {
        Key key{symbol, pixelsPerPoint, eighthsX, eighthsY};
        auto found = strokes_.find(key);
        // Another glyph of the same name (other resources) is stroked again.
        if (found != strokes_.end() && found->second.glyph == glyph) return found->second;
        if (strokes_.size() >= mostKept) strokes_.clear();
        return strokes_.insert_or_assign(std::move(key), make(glyph, pixelsPerPoint, eighthsX, eighthsY)).first->second;
    }

    static Stroke make(const QPainterPath& glyph, double pixelsPerPoint, int eighthsX, int eighthsY) {
        Stroke stroke;
        stroke.glyph = glyph;
        const QPointF fraction(double(eighthsX) / steps, double(eighthsY) / steps);
        // The outline's box, widened by the pen and a pixel of antialiasing, in device pixels.
        const QRectF bounds =
            glyph.controlPointRect().adjusted(-glyphLineWidth, -glyphLineWidth, glyphLineWidth, glyphLineWidth);
        const QPoint topLeft(static_cast<int>(std::floor(fraction.x() + bounds.left() * pixelsPerPoint)) - 1,
                             static_cast<int>(std::floor(fraction.y() + bounds.top() * pixelsPerPoint)) - 1);
        const QPoint bottomRight(static_cast<int>(std::ceil(fraction.x() + bounds.right() * pixelsPerPoint)) + 1,
                                 static_cast<int>(std::ceil(fraction.y() + bounds.bottom() * pixelsPerPoint)) + 1);
        stroke.offset = topLeft;
        stroke.image =
            QImage(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y(), QImage::Format_ARGB32_Premultiplied);
        if (stroke.image.isNull()) return stroke;
        stroke.image.fill(Qt::transparent);
        {
            QPainter painter(&stroke.image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(fraction - QPointF(topLeft));
            painter.scale(pixelsPerPoint, pixelsPerPoint);
            painter.setPen(QPen(Qt::black, glyphLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(glyph);
        }
        stroke.image.setDevicePixelRatio(pixelsPerPoint);
        return stroke;
    }

    std::map<Key, Stroke> strokes_;
};

void drawIcon(QPainter& painter, const Layout::Icon& icon, const StatusDrawing::Resources& resources,
              double pixelsPerPoint) {
    const QPointF corner(icon.topLeft.x, icon.topLeft.y);
    auto glyph = resources.glyphs.find(icon.symbol);
    if (glyph != resources.glyphs.end()) {
        // Each thread that draws keeps its own.
        thread_local GlyphStrokes strokes;
        strokes.draw(painter, icon.symbol, glyph->second, corner, pixelsPerPoint);
        return;
    }
    // Unknown names draw nothing; the text stays where the plan put it.
    Symbols::draw(painter, icon.symbol, QRectF(corner, QSizeF(Layout::iconSize, Layout::iconSize)));
}

void drawText(QPainter& painter, const ShapedLine& line, const Layout::Text& text) {
    painter.save();
    painter.translate(text.origin.x, text.origin.y);
    const double scale = text.scale / StatusDrawing::textUnitsPerPoint;
    painter.scale(scale, scale);
    // The plan gives the baseline.
    line.draw(painter, 0, 0);
    painter.restore();
}

}  // namespace

const StatusDrawing::Resources& StatusDrawing::shared() {
    static const Resources resources{makeStackedFont(), makeInlineFont(), makeMark(), makeGlyphs()};
    return resources;
}

StatusDrawingLayout::LineMetrics StatusDrawing::measure(const std::string& text, StatusDrawingLayout::TextStyle style,
                                                        const Resources& resources) {
    return metricsOf(ShapedLine(QString::fromStdString(text), fontFor(style, resources)));
}

QImage StatusDrawing::image(const StatusRenderModel& model) { return image(model, shared()); }

QImage StatusDrawing::image(const StatusRenderModel& model, const Resources& resources) {
    return image(model, resources, 2);
}

QImage StatusDrawing::image(const StatusRenderModel& model, int pixelHeight) {
    return image(model, shared(), double(pixelHeight) / Layout::height);
}

QImage StatusDrawing::recent(const StatusRenderModel& model, double pixelsPerPoint) {
    struct Drawing {
        StatusRenderModel model;
        double ratio;
        QImage image;
    };
    // Enough for a full panel's items each drawn at two ratios, and no more: a drawing is a few
    // kilobytes, and the images handed out share its pixels.
    constexpr std::size_t kept = 16;
    thread_local std::deque<Drawing> drawings;
    for (auto at = drawings.begin(); at != drawings.end(); ++at) {
        if (at->ratio != pixelsPerPoint || !(at->model == model)) continue;
        if (at != drawings.begin()) {
            Drawing used = std::move(*at);
            drawings.erase(at);
            drawings.push_front(std::move(used));
        }
        return drawings.front().image;
    }
    drawings.push_front({model, pixelsPerPoint, image(model, shared(), pixelsPerPoint)});
    if (drawings.size() > kept) drawings.pop_back();
    return drawings.front().image;
}

QImage StatusDrawing::image(const StatusRenderModel& model, const Resources& resources, double pixelsPerPoint) {
    if (!std::isfinite(model.width) || model.width <= 0 || model.width > widestImage) return {};
    if (!std::isfinite(pixelsPerPoint) || pixelsPerPoint <= 0 || pixelsPerPoint > 16) return {};
    QImage image(static_cast<int>(pixelsPerPoint * model.width),
                 static_cast<int>(std::lround(pixelsPerPoint * Layout::height)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.setDevicePixelRatio(pixelsPerPoint);
    image.fill(Qt::transparent);

    Lines lines(resources);
    const Layout::Plan plan = Layout::plan(
        model, [&](const std::string& text, Layout::TextStyle style) { return metricsOf(lines.get(text, style)); });

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::black);
    if (plan.mark && !resources.meriduneMark.isNull()) {
        painter.drawImage(QRectF(plan.mark->x, plan.mark->y, plan.mark->width, plan.mark->height),
                          resources.meriduneMark);
    }
    for (const auto& icon : plan.icons) drawIcon(painter, icon, resources, pixelsPerPoint);
    painter.setPen(Qt::black);
    for (const auto& text : plan.texts) drawText(painter, lines.get(text.text, text.style), text);
    return image;
}

}  // namespace vexa
