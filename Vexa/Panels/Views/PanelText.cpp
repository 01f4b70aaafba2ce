/*
 * Measures, fits and paints a single line of text runs, doing the costly shaping only when its
 * inputs change. The runs shaped at full size are cached by measured(), which serves the size
 * hints and paints where the line fits. For a narrower widget, paintEvent turns to fitted(), which
 * caches a shrunk and, if needed, elided line for one width and alignment. After construction
 * runs_ is replaced in setRuns alone, which drops both caches; setText goes through it. The caches
 * are mutable because const methods fill them on first use.
 */
#include "Vexa/Panels/Views/PanelText.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QFontMetricsF>
#include <QPainter>

#include "Vexa/Platform/Qt/DesignFont.h"

namespace vexa {
namespace {

// Works on the point size, so the font must have one: pointSizeF() is -1 for a font sized in
// pixels.
QFont scaled(QFont font, double scale) {
    if (scale != 1) font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

}  // namespace

QFont panelFont(double pixels, QFont::Weight weight, bool fixedDigits) {
    return designFont(pixels, weight, fixedDigits);
}

PanelText::PanelText(std::vector<Run> runs, double minimumScale, QWidget* parent)
    : QWidget(parent), runs_(std::move(runs)), minimumScale_(minimumScale) {
    // The height is fixed at the size hint, as there is just one line; the width may give way,
    // since the text can shrink and be elided.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text());
}

PanelText::PanelText(const QString& text, const QFont& font, const QColor& color, double minimumScale, QWidget* parent)
    : PanelText(std::vector<Run>{{text, font, color}}, minimumScale, parent) {}

QString PanelText::text() const {
    QString joined;
    for (const auto& run : runs_) joined += run.text;
    return joined;
}

// No cache needs dropping: the measure does not depend on alignment, and fitted() compares the
// alignment it was made for.
void PanelText::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void PanelText::setRuns(std::vector<Run> runs) {
    // Given both ends of both ranges, std::equal also reports a different number of runs as
    // unequal.
    const bool same = std::equal(runs.begin(), runs.end(), runs_.begin(), runs_.end(), [](const Run& a, const Run& b) {
        return a.text == b.text && a.font == b.font && a.color == b.color;
    });
    if (same) return;
    // Must be taken before runs_ changes, as the hint is worked out from the current runs.
    const QSize before = sizeHint();
    runs_ = std::move(runs);
    // Both caches go before the next sizeHint(), which would otherwise return the old size and
    // hide the change.
    measure_.reset();
    fitted_.reset();
    setAccessibleName(text());
    // A width the layout ignores (a line that takes the room it is given) asks for no new layout.
    const QSize now = sizeHint();
    const bool widthCounts = sizePolicy().horizontalPolicy() != QSizePolicy::Ignored;
    // The height counts under either policy. A text growing from 40 to 46 pixels asks for a new
    // layout under Preferred, but is only repainted under Ignored.
    if (now.height() != before.height() || (widthCounts && now.width() != before.width())) updateGeometry();
    update();
}

void PanelText::setText(const QString& text) {
    if (runs_.size() == 1 && runs_.front().text == text) return;
    std::vector<Run> runs = runs_;
    // The new text borrows the font and colour of the first run, so a line without runs has
    // nothing to show it in and stays empty. From a line of several runs only the first is kept.
    if (runs.empty()) return;
    runs.resize(1);
    runs.front().text = text;
    setRuns(std::move(runs));
}

const PanelText::Measure& PanelText::measured() const {
    if (measure_) return *measure_;
    Measure measure;
    for (const auto& run : runs_) {
        QFontMetricsF metrics(run.font);
        measure.lines.emplace_back(run.text, run.font);
        measure.width += measure.lines.back().width();
        measure.ascent = std::max(measure.ascent, metrics.ascent());
        measure.descent = std::max(measure.descent, metrics.descent());
    }
    return measure_.emplace(std::move(measure));
}

double PanelText::naturalWidth(double scale) const {
    if (scale == 1) return measured().width;
    double width = 0;
    for (const auto& run : runs_) width += QFontMetricsF(scaled(run.font, scale)).horizontalAdvance(run.text);
    return width;
}

QSize PanelText::sizeHint() const {
    const Measure& measure = measured();
    return QSize(static_cast<int>(std::ceil(measure.width)),
                 static_cast<int>(std::ceil(measure.ascent + measure.descent)));
}

QSize PanelText::minimumSizeHint() const {
    // Shrinks and then elides, so it can live in any width the layout leaves it.
    return QSize(std::min(sizeHint().width(), 12), sizeHint().height());
}

void PanelText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double available = width();
    const Measure& full = measured();
    if (full.width <= available) {
        // The whole line fits at full size: drawn with the glyphs shaped when it was measured.
        const double baseline = (height() - (full.ascent + full.descent)) / 2 + full.ascent;
        double x = 0;
        if (alignment_ & Qt::AlignRight)
            x = available - full.width;
        else if (alignment_ & Qt::AlignHCenter)
            x = (available - full.width) / 2;
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            painter.setPen(runs_[i].color);
            full.lines[i].draw(painter, x, baseline);
            x += full.lines[i].width();
        }
        return;
    }
    // The pieces already carry their start positions, so alignment is not applied again here.
    // Their run indices stay valid because setRuns drops the fit along with the runs.
    const Fitted& fit = fitted(available);
    const double baseline = (height() - (fit.ascent + fit.descent)) / 2 + fit.ascent;
    for (const auto& piece : fit.pieces) {
        painter.setPen(runs_[piece.run].color);
        piece.line.draw(painter, piece.x, baseline);
    }
}

const PanelText::Fitted& PanelText::fitted(double available) const {
    // `available` comes from the widget's whole-pixel width, so comparing the doubles for equality
    // is exact.
    if (fitted_ && fitted_->available == available && fitted_->alignment == alignment_) return *fitted_;
    Fitted fit;
    fit.available = available;
    fit.alignment = alignment_;
    double scale = 1;
    // The width at the scale settled on, when the last step measured it.
    std::optional<double> widthAtScale;
    const double natural = measured().width;
    if (natural > 0) {
        // Only lines too wide at full size get here, so the first guess is below 1 unless
        // minimumScale_ holds it up. With a minimum of 1 the loop is skipped and the line goes
        // straight to eliding.
        scale = std::max(available / natural, minimumScale_);
        // Widths do not follow the font size exactly (hinting): step down until the line fits, so
        // text that may shrink far enough is never cut. Each step goes by what the last width
        // missed and by at least 1 %, so it takes a step or two, not one measure per percent.
        while (scale > minimumScale_) {
            const double measured = naturalWidth(scale);
            if (measured <= available) {
                widthAtScale = measured;
                break;
            }
            // For a line of 200 in a room of 150 the first guess is 0.75; if that measures 152,
            // the next is the smaller of 0.7401 and 0.74. The fixed step guarantees progress, and
            // the lower bound ends the loop.
            scale = std::max(std::min(scale * available / measured, scale - 0.01), minimumScale_);
        }
    }

    for (const auto& run : runs_) {
        QFontMetricsF metrics(scaled(run.font, scale));
        fit.ascent = std::max(fit.ascent, metrics.ascent());
        fit.descent = std::max(fit.descent, metrics.descent());
    }
    // No width is known when the loop stopped at the minimum scale or did not run. A line still
    // too wide there counts as filling the room, so x becomes 0 and the elided line starts at the
    // left edge under every alignment.
    const double used = std::min(widthAtScale ? *widthAtScale : naturalWidth(scale), available);
    double x = 0;
    if (alignment_ & Qt::AlignRight)
        x = available - used;
    else if (alignment_ & Qt::AlignHCenter)
        x = (available - used) / 2;

    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const QFont font = scaled(runs_[i].font, scale);
        QFontMetricsF metrics(font);
        QString text = runs_[i].text;
        // A run gets what the runs before it left: with 100 available and a first run of 80, a
        // second run of 50 is elided to 20.
        const double room = available - x;
        double advance = metrics.horizontalAdvance(text);
        if (advance > room) {
            text = metrics.elidedText(text, Qt::ElideRight, std::max(room, 0.0));
            advance = metrics.horizontalAdvance(text);
        }
        fit.pieces.push_back({ShapedLine(text, font), x, i});
        x += advance;
        // Once the room is used up, the remaining runs get no piece and are not drawn.
        if (x >= available) break;
    }
    return fitted_.emplace(std::move(fit));
}

}  // namespace vexa
