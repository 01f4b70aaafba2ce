#pragma once

#include <functional>
#include <map>
#include <string>

#include <QFont>
#include <QImage>
#include <QPainterPath>

#include "Vexa/StatusItems/StatusDrawingLayout.h"
#include "Vexa/StatusItems/StatusRenderModel.h"

namespace vexa {

/// Turns a render model into the status item's image: 24 points high and as wide as the model,
/// at device pixel ratio 2, transparent, with everything in black so that the tray can tint it
/// like a template.
class StatusDrawing {
public:
    /// What every image is drawn with; made once and kept for the life of the process.
    struct Resources {
        /// Fonts are held at `textUnitsPerPoint` pixels per point: Qt rounds font sizes to whole
        /// pixels, and at that scale the rounding stays far below what the eye or the fitting
        /// arithmetic notices.
        QFont stackedFont;
        QFont inlineFont;
        /// The product mark, 16 × 16 points at twice the resolution; null when the artwork is
        /// missing or unreadable.
        QImage meriduneMark;
        /// Hand-drawn outlines for the symbols that must match the menu bar's grid exactly, in a
        /// 10 × 10 box with y pointing down; other symbol names come from `Symbols`.
        std::map<std::string, QPainterPath, std::less<>> glyphs;
    };

    static constexpr double textUnitsPerPoint = 16;
    /// The pen of the hand-drawn glyphs, in points; round caps and joins.
    static constexpr double glyphLineWidth = 0.85;

    static QImage image(const StatusRenderModel& model);
    /// The same with other resources (a missing mark, say).
    static QImage image(const StatusRenderModel& model, const Resources& resources);
    /// Drawn for a panel `pixelHeight` device pixels high, rather than drawn large and scaled down.
    static QImage image(const StatusRenderModel& model, int pixelHeight);
    static QImage image(const StatusRenderModel& model, const Resources& resources, double pixelsPerPoint);
    /// The same with the shared resources, drawn once for every view of one item with one reading
    /// on this thread: a status item and the settings window's previews of it draw one model at the
    /// screen's pixels. The last few drawings are kept; the one used least recently goes first.
    static QImage recent(const StatusRenderModel& model, double pixelsPerPoint);

    static const Resources& shared();

    /// Typographic width, ascent and descent of a text in the style's font at its nominal size,
    /// in points.
    static StatusDrawingLayout::LineMetrics measure(const std::string& text, StatusDrawingLayout::TextStyle style,
                                                    const Resources& resources);
};

}  // namespace vexa
