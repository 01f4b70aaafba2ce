#include "Vexa/Panels/Views/PanelTrendView.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QHBoxLayout>
#include <QPainter>
#include <QPolygonF>
#include <QVBoxLayout>
#include <QVarLengthArray>

#include "Vexa/Panels/Views/PanelText.h"
#include "Vexa/Platform/L10n.h"

namespace vexa {
namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

class PanelTrendView::Canvas final : public QWidget {
public:
    Canvas(const PanelColors& colors, std::vector<HistoryPoint> points, Date timestamp, PanelTrendLabels labels,
           QWidget* parent)
        : QWidget(parent),
          colors_(colors),
          points_(std::move(points)),
          windowEnd_(secondsSince1970(timestamp)),
          labels_(std::move(labels)),
          valueFont_(panelFont(10.4, QFont::DemiBold, true)),
          referenceFont_(panelFont(9.6)) {
        setFixedHeight(chartHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The panel's ground (its palette's window colour) under the chart: a new point repaints
        // the chart alone, not the view it lies on.
        setAutoFillBackground(true);
        setObjectName("trendChart");
        setAccessibleName(qText(L10n::text("Last 60 seconds")));
        setAccessibleDescription(qText(labels_.value));
        measureLabels();
    }

    void setTrend(std::vector<HistoryPoint> points, double windowEnd, PanelTrendLabels labels) {
        const bool sameTexts = labels.value == labels_.value && labels.reference == labels_.reference;
        const bool sameLabels = sameTexts && labels.scale.lower == labels_.scale.lower &&
                                labels.scale.upper == labels_.scale.upper &&
                                labels.scale.reference == labels_.scale.reference;
        if (sameLabels && windowEnd == windowEnd_ && points == points_) return;
        points_ = std::move(points);
        windowEnd_ = windowEnd;
        labels_ = std::move(labels);
        if (!sameTexts) {
            setAccessibleDescription(qText(labels_.value));
            measureLabels();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double w = width(), h = height();
        const auto layout =
            PanelTrendLayout::make(points_, labels_.scale, windowEnd_, w, h, value_.width(), reference_.width());

        // Grid lines are bands 0.7 px high, filled as rectangles: stroking them as paths costs
        // Qt's raster engine about fifteen times as much for the same pixels.
        const double gridLines[] = {layout.referenceY, layout.baseline};
        for (double y : gridLines)
            painter.fillRect(gridBand(0, layout.plotWidth, y, layout.baseline, false), colors_.line);

        // The area is the accent at 16 % over the panel's ground, filled as one opaque colour (see
        // PanelColors::over), and the grid under it is drawn again in its mix with the accent:
        // the pixels of a translucent fill without the worker threads one would start.
        const QColor area = PanelColors::over(colors_.accent, areaOpacity, colors_.background);
        const QColor gridUnderArea = PanelColors::over(colors_.accent, areaOpacity, colors_.line);
        for (const auto& run : layout.runs) {
            if (run.size() < 2) continue;
            fillArea(painter, run, layout.baseline, area);
            for (double y : gridLines) drawGridUnder(painter, run, y, layout.baseline, gridUnderArea);
        }
        for (const auto& run : layout.runs) strokeRun(painter, run);

        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(layout.newest.x, layout.newest.y), 2.5, 2.5);

        drawLabel(painter, value_, valueFont_, colors_.text, layout.valueLabelY);
        drawLabel(painter, reference_, referenceFont_, colors_.secondaryText, layout.referenceLabelY);
    }

private:
    static constexpr double areaOpacity = 0.16;

    static constexpr double gridHalfHeight = 0.35;

    /// The band of the grid line at `y` from `left` to `right`; `underArea` keeps only what lies
    /// above the baseline, where an area can be.
    static QRectF gridBand(double left, double right, double y, double baseline, bool underArea) {
        const double top = y - gridHalfHeight;
        const double bottom = underArea ? std::min(y + gridHalfHeight, baseline) : y + gridHalfHeight;
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    }

    /// Fills the area between a run of two or more points and the baseline. Its top edge lies
    /// under the line, which is antialiased, so the area itself is filled without: antialiasing
    /// the fill costs the raster engine about five times as much and changes only pixels at its
    /// edges, under the line or at the baseline, by part of the 16 % tint.
    static void fillArea(QPainter& painter, const std::vector<PanelTrendLayout::Point>& run, double baseline,
                         const QColor& color) {
        QPolygonF area;
        area.reserve(static_cast<qsizetype>(run.size()) + 2);
        for (const auto& point : run) area << QPointF(point.x, point.y);
        area << QPointF(run.back().x, baseline) << QPointF(run.front().x, baseline);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(area);
        painter.setRenderHint(QPainter::Antialiasing, true);
    }

    /// Draws the grid line at `y` again where the area of `run` covers it: wherever the line
    /// between two points lies at or above it. Stretches that meet are joined first, so that no
    /// seam of two antialiased edges shows.
    static void drawGridUnder(QPainter& painter, const std::vector<PanelTrendLayout::Point>& run, double y,
                              double baseline, const QColor& color) {
        std::optional<std::pair<double, double>> stretch;
        auto add = [&](double left, double right) {
            if (stretch && left <= stretch->second) {
                stretch->second = std::max(stretch->second, right);
                return;
            }
            if (stretch) painter.fillRect(gridBand(stretch->first, stretch->second, y, baseline, true), color);
            stretch.emplace(left, right);
        };
        for (std::size_t i = 1; i < run.size(); ++i) {
            const auto& a = run[i - 1];
            const auto& b = run[i];
            const bool aCovers = a.y <= y, bCovers = b.y <= y;
            if (aCovers && bCovers) {
                add(a.x, b.x);
            } else if (aCovers != bCovers) {
                const double crossing = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                aCovers ? add(a.x, crossing) : add(crossing, b.x);
            }
        }
        if (stretch) painter.fillRect(gridBand(stretch->first, stretch->second, y, baseline, true), color);
    }

    /// Strokes the line of a run as one line per pair of points with square caps, which cover the
    /// joins at this width: Qt's raster engine draws single lines on a fast path, a path with
    /// round joins at several times the cost.
    void strokeRun(QPainter& painter, const std::vector<PanelTrendLayout::Point>& run) {
        if (run.size() < 2) return;
        QVarLengthArray<QLineF, 64> lines;
        for (std::size_t i = 1; i < run.size(); ++i)
            lines.append(QLineF(run[i - 1].x, run[i - 1].y, run[i].x, run[i].y));
        painter.setPen(QPen(colors_.accent, 1.6, Qt::SolidLine, Qt::SquareCap));
        painter.drawLines(lines.constData(), static_cast<int>(lines.size()));
    }

    /// The labels, shaped once per text: shaping is most of what drawing text costs, and the
    /// chart is drawn again at every new point while the labels mostly stay.
    void measureLabels() {
        value_ = ShapedLine(qText(labels_.value), valueFont_);
        reference_ = ShapedLine(qText(labels_.reference), referenceFont_);
    }

    // Right-aligned at the canvas's edge, centred on `y`.
    void drawLabel(QPainter& painter, const ShapedLine& text, const QFont& font, const QColor& color, double y) {
        const QFontMetricsF metrics(font);
        const double baseline = y + (metrics.ascent() - metrics.descent()) / 2;
        painter.setPen(color);
        text.draw(painter, width() - text.width(), baseline);
    }

    PanelColors colors_;
    std::vector<HistoryPoint> points_;
    double windowEnd_;
    PanelTrendLabels labels_;
    QFont valueFont_, referenceFont_;
    ShapedLine value_, reference_;
};

PanelTrendView::PanelTrendView(const PanelColors& colors, std::vector<HistoryPoint> points, Date timestamp,
                               PanelValue format, const Locale& locale, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);

    if (auto labels = PanelTrendLabels::make(points, format, locale)) {
        canvas_ = new Canvas(colors, std::move(points), timestamp, std::move(*labels), this);
        column->addWidget(canvas_);
    } else {
        auto* placeholder =
            new PanelText(qText(L10n::text("Collecting…")), panelFont(10), colors.secondaryText, 1, this);
        placeholder->setObjectName("trendPlaceholder");
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setMinimumHeight(chartHeight);
        placeholder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        column->addWidget(placeholder);
    }

    auto* captions = new QHBoxLayout();
    captions->setContentsMargins(0, 0, 0, 0);
    const QFont captionFont = panelFont(9.5);
    auto* ago = new PanelText(qText(L10n::text("60 s ago")), captionFont, colors.secondaryText, 1, this);
    auto* now = new PanelText(qText(L10n::text("Now")), captionFont, colors.secondaryText, 1, this);
    ago->setObjectName("trendStartCaption");
    now->setObjectName("trendEndCaption");
    captions->addWidget(ago);
    captions->addStretch(1);
    captions->addWidget(now);
    column->addLayout(captions);
}

bool PanelTrendView::setTrend(std::vector<HistoryPoint> points, Date timestamp, PanelValue format,
                              const Locale& locale) {
    auto labels = PanelTrendLabels::make(points, format, locale);
    if (!labels || !canvas_) return !labels && !canvas_;
    canvas_->setTrend(std::move(points), secondsSince1970(timestamp), std::move(*labels));
    return true;
}

}  // namespace vexa
