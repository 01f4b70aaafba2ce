#include "Vexa/Panels/Views/PanelTrendView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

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
        setObjectName("trendChart");
        setAccessibleName(qText(L10n::text("Last 60 seconds")));
        setAccessibleDescription(qText(labels_.value));
    }

    void setTrend(std::vector<HistoryPoint> points, double windowEnd, PanelTrendLabels labels) {
        const bool sameLabels = labels.value == labels_.value && labels.reference == labels_.reference &&
                                labels.scale.lower == labels_.scale.lower &&
                                labels.scale.upper == labels_.scale.upper &&
                                labels.scale.reference == labels_.scale.reference;
        if (sameLabels && windowEnd == windowEnd_ && points == points_) return;
        points_ = std::move(points);
        windowEnd_ = windowEnd;
        labels_ = std::move(labels);
        setAccessibleDescription(qText(labels_.value));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QString value = qText(labels_.value);
        const QString reference = qText(labels_.reference);
        const QFontMetricsF valueMetrics(valueFont_), referenceMetrics(referenceFont_);
        const double w = width(), h = height();
        const auto layout =
            PanelTrendLayout::make(points_, labels_.scale, windowEnd_, w, h, valueMetrics.horizontalAdvance(value),
                                   referenceMetrics.horizontalAdvance(reference));

        QPainterPath grid;
        grid.moveTo(0, layout.referenceY);
        grid.lineTo(layout.plotWidth, layout.referenceY);
        grid.moveTo(0, layout.baseline);
        grid.lineTo(layout.plotWidth, layout.baseline);
        painter.strokePath(grid, QPen(colors_.line, 0.7));

        // The area is the accent at 16 % over the panel's ground, filled as one opaque colour (see
        // PanelColors::over), and the grid under it is drawn again in its mix with the accent:
        // the pixels of a translucent fill without the worker threads one would start.
        QPainterPath areas;
        for (const auto& run : layout.runs) drawRun(painter, run, layout.baseline, areas);
        if (!areas.isEmpty()) {
            painter.save();
            painter.setClipPath(areas);
            painter.strokePath(grid, QPen(PanelColors::over(colors_.accent, areaOpacity, colors_.line), 0.7));
            painter.restore();
            for (const auto& run : layout.runs) strokeRun(painter, run);
        }

        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(layout.newest.x, layout.newest.y), 2.5, 2.5);

        drawLabel(painter, value, valueFont_, colors_.text, layout.valueLabelY);
        drawLabel(painter, reference, referenceFont_, colors_.secondaryText, layout.referenceLabelY);
    }

private:
    static constexpr double areaOpacity = 0.16;

    static QPainterPath linePath(const std::vector<PanelTrendLayout::Point>& run) {
        QPainterPath line;
        line.moveTo(run.front().x, run.front().y);
        for (std::size_t i = 1; i < run.size(); ++i) line.lineTo(run[i].x, run[i].y);
        return line;
    }

    /// Fills the area under a run of two or more points and adds it to `areas`; the line is
    /// stroked by `strokeRun` once the grid under the areas is drawn.
    void drawRun(QPainter& painter, const std::vector<PanelTrendLayout::Point>& run, double baseline,
                 QPainterPath& areas) {
        if (run.size() < 2) return;
        QPainterPath area = linePath(run);
        area.lineTo(run.back().x, baseline);
        area.lineTo(run.front().x, baseline);
        area.closeSubpath();
        painter.fillPath(area, PanelColors::over(colors_.accent, areaOpacity, colors_.background));
        areas.addPath(area);
    }

    void strokeRun(QPainter& painter, const std::vector<PanelTrendLayout::Point>& run) {
        if (run.size() < 2) return;
        QPen pen(colors_.accent, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.strokePath(linePath(run), pen);
    }

    // Right-aligned at the canvas's edge, centred on `y`.
    void drawLabel(QPainter& painter, const QString& text, const QFont& font, const QColor& color, double y) {
        const QFontMetricsF metrics(font);
        const double x = width() - metrics.horizontalAdvance(text);
        const double baseline = y + (metrics.ascent() - metrics.descent()) / 2;
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QPointF(x, baseline), text);
    }

    PanelColors colors_;
    std::vector<HistoryPoint> points_;
    double windowEnd_;
    PanelTrendLabels labels_;
    QFont valueFont_, referenceFont_;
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
