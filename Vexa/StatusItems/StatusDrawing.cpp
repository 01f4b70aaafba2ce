#include "Vexa/StatusItems/StatusDrawing.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <QPainter>
#include <QPen>
#include <QSvgRenderer>
#include <QTextLayout>

#include "Vexa/Platform/Qt/DigitFont.h"
#include "Vexa/Platform/Qt/Symbols.h"

// Static libraries do not register their resources on their own.
static void registerStatusItemResources() { Q_INIT_RESOURCE(StatusItems); }

namespace vexa {
namespace {

using Layout = StatusDrawingLayout;

constexpr double stackedPointSize = 9.2;
constexpr double inlinePointSize = 10.5;
constexpr double glyphLineWidth = 0.85;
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

std::unique_ptr<QTextLayout> layOut(const std::string& text, const QFont& font) {
    auto layout = std::make_unique<QTextLayout>(QString::fromStdString(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    layout->endLayout();
    return layout;
}

Layout::LineMetrics metricsOf(const QTextLayout& layout) {
    if (layout.lineCount() == 0) return {};
    QTextLine line = layout.lineAt(0);
    const double unit = StatusDrawing::textUnitsPerPoint;
    // The advance, as typographic widths count; the natural width would add the last glyph's overhang.
    return {line.horizontalAdvance() / unit, line.ascent() / unit, line.descent() / unit};
}

// Each text is laid out once: measured for the plan, then drawn from the same layout.
class Lines {
public:
    explicit Lines(const StatusDrawing::Resources& resources) : resources_(resources) {}

    const QTextLayout& get(const std::string& text, Layout::TextStyle style) {
        for (const auto& entry : entries_) {
            if (entry.style == style && entry.text == text) return *entry.layout;
        }
        entries_.push_back({text, style, layOut(text, fontFor(style, resources_))});
        return *entries_.back().layout;
    }

private:
    struct Entry {
        std::string text;
        Layout::TextStyle style;
        std::unique_ptr<QTextLayout> layout;
    };
    const StatusDrawing::Resources& resources_;
    std::vector<Entry> entries_;
};

void drawIcon(QPainter& painter, const Layout::Icon& icon, const StatusDrawing::Resources& resources) {
    const QPointF corner(icon.topLeft.x, icon.topLeft.y);
    auto glyph = resources.glyphs.find(icon.symbol);
    if (glyph != resources.glyphs.end()) {
        painter.save();
        painter.translate(corner);
        painter.setPen(QPen(Qt::black, glyphLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(glyph->second);
        painter.restore();
        return;
    }
    // Unknown names draw nothing; the text stays where the plan put it.
    Symbols::draw(painter, icon.symbol, QRectF(corner, QSizeF(Layout::iconSize, Layout::iconSize)));
}

void drawText(QPainter& painter, const QTextLayout& layout, const Layout::Text& text) {
    if (layout.lineCount() == 0) return;
    painter.save();
    painter.translate(text.origin.x, text.origin.y);
    const double scale = text.scale / StatusDrawing::textUnitsPerPoint;
    painter.scale(scale, scale);
    // The layout's line has its top at 0; the plan gives the baseline.
    layout.draw(&painter, QPointF(0, -layout.lineAt(0).ascent()));
    painter.restore();
}

}  // namespace

const StatusDrawing::Resources& StatusDrawing::shared() {
    static const Resources resources{makeStackedFont(), makeInlineFont(), makeMark(), makeGlyphs()};
    return resources;
}

StatusDrawingLayout::LineMetrics StatusDrawing::measure(const std::string& text, StatusDrawingLayout::TextStyle style,
                                                        const Resources& resources) {
    return metricsOf(*layOut(text, fontFor(style, resources)));
}

QImage StatusDrawing::image(const StatusRenderModel& model) { return image(model, shared()); }

QImage StatusDrawing::image(const StatusRenderModel& model, const Resources& resources) {
    return image(model, resources, 2);
}

QImage StatusDrawing::image(const StatusRenderModel& model, int pixelHeight) {
    return image(model, shared(), double(pixelHeight) / Layout::height);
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
    for (const auto& icon : plan.icons) drawIcon(painter, icon, resources);
    painter.setPen(Qt::black);
    for (const auto& text : plan.texts) drawText(painter, lines.get(text.text, text.style), text);
    return image;
}

}  // namespace vexa
