/*
 * Builds one section's widgets from a PanelSectionContent and later writes newer values into those
 * same widgets. The constructor makes the content first, then stacks heading, reading row, trend
 * and an optional footer, and the builders record the widgets whose text can change. showFrame
 * makes the content of a newer frame, compares its rows with content_, and either updates through
 * the recorded pointers or returns false so that the section is built anew. The recorded vectors
 * run parallel to the content: index i of the detail vectors belongs to details[i], and the
 * process vectors follow the process list in the same way. Qt parents own the widgets; the
 * pointers only refer to them.
 */
#include "Vexa/Panels/Views/PanelMetricSection.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "Vexa/Panels/Views/PanelSymbolIcon.h"
#include "Vexa/Panels/Views/PanelText.h"
#include "Vexa/Panels/Views/PanelTrendView.h"
#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Qt/Symbols.h"

namespace vexa {
namespace {

// The details column has this width whatever it shows, so the reading beside it keeps its room.
// With detailGap taken off, a label and its value share 111 pixels.
constexpr int detailsWidth = 116;
constexpr int detailGap = 5;  // the least space between a detail's label and its value
// Sets the reserved height only. The rows made follow the content's list, so a list longer than
// this would not fit the area.
constexpr int shownProcesses = 5;
constexpr int processSpacing = 4;

QString qText(const std::string& text) { return QString::fromStdString(text); }

// What changes with the readings fills the panel's ground (its palette's window colour) under
// itself, so that a new reading repaints it alone and not the rows and sections it lies on.
PanelText* onGround(PanelText* text) {
    text->setAutoFillBackground(true);
    return text;
}

// The accent at `opacity` over the panel's ground, as an opaque colour (see PanelColors::over).
QString tint(const PanelColors& colors, double opacity) {
    // QColor::name() gives "#rrggbb" without alpha, which a style sheet can take and which loses
    // nothing here because the mixed colour is already opaque.
    return PanelColors::over(colors.accent, opacity, colors.background).name();
}

using SymbolIcon = PanelSymbolIcon;

/// The amber "Warning" / "Critical" mark of memory under pressure.
class PressureBadge final : public QWidget {
public:
    PressureBadge(const QString& text, QColor color, QColor wash, QWidget* parent)
        : QWidget(parent),
          text_(text),
          color_(std::move(color)),
          wash_(std::move(wash)),
          font_(panelFont(10.5, QFont::DemiBold)) {
        setObjectName("pressureBadge");
        setAccessibleName(text);
        const QFontMetricsF metrics(font_);
        // The width is symbol, gap and text plus 6 on either side, rounded up so the text is not
        // clipped: a text 50.4 wide gives 10 + 3 + 50.4 + 12 = 75.4, so 76. paintEvent places
        // things by the same 6, so the two must change together.
        const double content = iconSize + iconGap + metrics.horizontalAdvance(text_);
        setFixedSize(static_cast<int>(std::ceil(content + 2 * 6)),
                     static_cast<int>(std::ceil(metrics.height() + 2 * 3)));
    }
    QString text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash_);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        const QFontMetricsF metrics(font_);
        painter.setPen(color_);
        Symbols::draw(painter, "exclamationmark.triangle", QRectF(6, (height() - iconSize) / 2.0, iconSize, iconSize));
        painter.setFont(font_);
        // drawText at a point takes the baseline, not the top, hence the ascent added to the
        // centred top edge: in a badge 20 high, a font 14 high with an ascent of 11 is drawn at 3
        // + 11 = 14.
        const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        painter.drawText(QPointF(6 + iconSize + iconGap, baseline), text_);
    }

private:
    static constexpr double iconSize = 10;
    static constexpr double iconGap = 3;
    QString text_;
    QColor color_;
    QColor wash_;
    QFont font_;
};

// A detail's label is read whole: it shrinks (down to three quarters) only as far as its value
// needs, and a value that still does not fit is the one cut short. Fitted again at every value,
// since the first one (often "–") says nothing of the room the later ones need.
void fitDetailLabel(PanelText& label, const PanelText& value) {
    // Both hints are full-size widths, whatever the widgets were last given, so fitting again does
    // not compound. For a label 60 wide: a value of 40 leaves 71 and the label keeps 60; a value
    // of 60 leaves 51, which the label takes; a value of 80 leaves 31, so the label stops at 45
    // and the value is cut to the remaining 66.
    const int labelWidth = label.sizeHint().width();
    const int room = detailsWidth - detailGap - value.sizeHint().width();
    label.setFixedWidth(std::max(std::min(labelWidth, room), int(std::ceil(labelWidth * 0.75))));
}

// Installs a row layout without margins on `owner`, which takes ownership of it and must not have
// a layout yet.
QHBoxLayout* row(QWidget* owner, int spacing) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

// content_ has to be made in the initialiser list, because the builders called below read it.
// `locale` is kept by reference for showFrame, so it must outlive the section, too.
PanelMetricSection::PanelMetricSection(const PanelColors& colors, MetricPart part, const MetricsFrame& frame,
                                       std::vector<HistoryPoint> points, const Locale& locale, Workspace& workspace,
                                       QWidget* parent)
    : QWidget(parent), part_(part), locale_(locale), content_(PanelSectionContent::make(part, frame, locale)) {
    setObjectName("metricSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(heading(colors));
    column->addWidget(readingRow(colors));
    // The frame's timestamp, not that of the newest point, is handed on as the end of the chart's
    // time window. `points` is moved away here and cannot be used afterwards.
    trend_ = new PanelTrendView(colors, std::move(points), frame.timestamp, content_.trendFormat, locale, this);
    trend_->setObjectName("trend");
    column->addWidget(trend_);
    switch (content_.footer) {
        case PanelSectionContent::Footer::processes: column->addWidget(processRows(colors)); break;
        case PanelSectionContent::Footer::diagnose: column->addWidget(diagnoseButton(colors, workspace)); break;
        case PanelSectionContent::Footer::none: break;
    }
}

namespace {

/// Whether two contents lay out the same rows, so that one can be shown in the other's widgets.
bool sameRows(const PanelSectionContent& a, const PanelSectionContent& b) {
    auto processCount = [](const PanelSectionContent& content) {
        // A missing list and an empty one count the same, since processRows shows the placeholder
        // for both.
        return content.processes ? content.processes->size() : 0;
    };
    // Title, symbol, badge and footer are written at construction only, so a difference in them
    // cannot be shown in place; a badge that merely changes its text counts as well. Of the suffix
    // only its presence matters, because showFrame can replace its text but cannot add or remove
    // the run.
    if (a.title != b.title || a.symbol != b.symbol || a.footer != b.footer || a.pressureBadge != b.pressureBadge ||
        a.readingSuffix.has_value() != b.readingSuffix.has_value() || a.trendFormat != b.trendFormat ||
        a.details.size() != b.details.size() || processCount(a) != processCount(b))
        return false;
    // The sizes were found equal above, so one index serves both lists. Labels are compared
    // because showFrame updates the values beside them, not the label texts.
    for (std::size_t i = 0; i < a.details.size(); ++i)
        if (a.details[i].label != b.details[i].label) return false;
    return true;
}

}  // namespace

bool PanelMetricSection::showFrame(const MetricsFrame& frame, std::vector<HistoryPoint> points) {
    PanelSectionContent next = PanelSectionContent::make(part_, frame, locale_);
    if (!sameRows(content_, next)) return false;
    const std::size_t processes = next.processes ? next.processes->size() : 0;
    // The loops below index the recorded widgets by the new content's positions, so the counts
    // must agree before anything is written.
    if (!trend_ || !reading_ || detailValues_.size() != next.details.size() ||
        detailLabels_.size() != next.details.size() || processNames_.size() != processes ||
        processValues_.size() != processes)
        return false;
    // The chart refuses when only one of the old and new states has labels to draw. It is
    // therefore asked after the other checks and before the first text is written, so that a
    // refusal leaves the section untouched.
    if (!trend_->setTrend(std::move(points), frame.timestamp, next.trendFormat, locale_)) return false;

    // Starts from a copy of the shown runs to keep their fonts and colours. Run 0 is the reading,
    // which readingRow puts first, and run 1 is the suffix if there is one.
    std::vector<PanelText::Run> runs = reading_->runs();
    runs[0].text = qText(next.reading);
    if (next.readingSuffix && runs.size() > 1) runs[1].text = qText(*next.readingSuffix);
    reading_->setRuns(std::move(runs));
    for (std::size_t i = 0; i < next.details.size(); ++i) {
        const auto& detail = next.details[i];
        detailValues_[i]->setText(qText(detail.value));
        // Has to follow setText, since it reads the value's new size hint.
        fitDetailLabel(*detailLabels_[i], *detailValues_[i]);
        // The accessible name joining label and value sits on the row widget, which setText on the
        // value does not reach.
        if (QWidget* row = detailValues_[i]->parentWidget())
            row->setAccessibleName(qText(detail.label + ": " + detail.value));
    }
    for (std::size_t i = 0; i < processes; ++i) {
        // Dereferencing is sound here: without a list `processes` is 0 and the loop body does not
        // run.
        const auto& process = (*next.processes)[i];
        processNames_[i]->setText(qText(process.name));
        processValues_[i]->setText(qText(process.value));
        if (QWidget* row = processNames_[i]->parentWidget())
            row->setAccessibleName(qText(process.name + ": " + process.value));
    }
    // Replaced last, once the widgets show it, so that the next frame is compared with what is
    // really on screen.
    content_ = std::move(next);
    return true;
}

QWidget* PanelMetricSection::heading(const PanelColors& colors) {
    auto* heading = new QWidget(this);
    heading->setObjectName("heading");
    auto* layout = row(heading, 6);
    layout->addWidget(new SymbolIcon(content_.symbol, colors.text, 14, heading), 0, Qt::AlignVCenter);
    auto* title = new PanelText(qText(content_.title), panelFont(13, QFont::DemiBold), colors.text, 1, heading);
    title->setObjectName("sectionTitle");
    layout->addWidget(title, 0, Qt::AlignVCenter);
    // Takes the spare width, so the title stays at the left and a badge sits at the right edge.
    layout->addStretch(1);
    if (content_.pressureBadge)
        layout->addWidget(new PressureBadge(qText(*content_.pressureBadge), colors.warning,
                                            PanelColors::over(colors.warning, 0.14, colors.background), heading),
                          0, Qt::AlignVCenter);
    return heading;
}

QWidget* PanelMetricSection::readingRow(const PanelColors& colors) {
    auto* readingRow = new QWidget(this);
    auto* layout = row(readingRow, 10);

    std::vector<PanelText::Run> runs = {{qText(content_.reading), panelFont(28, QFont::DemiBold, true), colors.text}};
    if (content_.readingSuffix) runs.push_back({qText(*content_.readingSuffix), panelFont(10), colors.secondaryText});
    // The line may shrink to 0.55 of its size before it is elided, so the 28 pixel reading goes
    // down to 15.4 and its suffix shrinks in the same proportion.
    reading_ = onGround(new PanelText(std::move(runs), 0.55, readingRow));
    reading_->setObjectName("reading");
    // With its width ignored, the reading takes what the details leave, and a longer number
    // repaints without asking for a new layout (see PanelText::setRuns).
    reading_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(reading_, 1, Qt::AlignVCenter);

    auto* details = new QWidget(readingRow);
    details->setObjectName("details");
    details->setFixedWidth(detailsWidth);
    auto* detailColumn = new QVBoxLayout(details);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(4);
    for (const auto& detail : content_.details) {
        auto* valueRow = new QWidget(details);
        valueRow->setObjectName(qText("detail:" + detail.label));
        valueRow->setAccessibleName(qText(detail.label + ": " + detail.value));
        auto* rowLayout = row(valueRow, 0);
        // The least scale of 0.75 matches the lower bound in fitDetailLabel. If that bound were
        // smaller than this scale, a label could be cut instead of shrunk.
        auto* label = new PanelText(qText(detail.label), panelFont(10.8), colors.secondaryText, 0.75, valueRow);
        label->setObjectName("detailLabel");
        auto* value = onGround(
            new PanelText(qText(detail.value), panelFont(10.8, QFont::Normal, true), colors.text, 1, valueRow));
        value->setObjectName("detailValue");
        detailValues_.push_back(value);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        detailLabels_.push_back(label);
        // Needs both widgets, so it comes after the value is made. The label's width is fixed by
        // it, and the value gets the rest of the row through its stretch.
        fitDetailLabel(*label, *value);
        rowLayout->addWidget(label, 0);
        rowLayout->addSpacing(detailGap);
        rowLayout->addWidget(value, 1);
        detailColumn->addWidget(valueRow);
    }
    layout->addWidget(details, 0, Qt::AlignVCenter);
    return readingRow;
}

QWidget* PanelMetricSection::processRows(const PanelColors& colors) {
    auto* list = new QWidget(this);
    list->setObjectName("processes");
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(processSpacing);

    auto* divider = new QWidget(list);
    divider->setFixedHeight(1);
    // A plain QWidget paints nothing of its own; filling its background with the palette's window
    // colour is what makes the line visible.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, colors.line);
    divider->setPalette(palette);
    column->addWidget(divider);

    auto* title =
        new PanelText(qText(L10n::text("Top 5 Processes")), panelFont(11.5, QFont::DemiBold), colors.text, 1, list);
    title->setObjectName("processesTitle");
    column->addWidget(title);

    // The rows keep the room of five from the first frame on, so the panel does not grow under
    // the pointer when the processes arrive or when fewer than five are listed.
    auto* rows = new QWidget(list);
    rows->setObjectName("processRows");
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(processSpacing);
    const QFont nameFont = panelFont(10.8), valueFont = panelFont(10.8, QFont::Normal, true);
    // Unparented texts made just to be measured, gone at the end of the statement. The height
    // comes from the font's ascent and descent, so the letter used does not matter.
    const int rowHeight = std::max(PanelText(QStringLiteral("X"), nameFont, colors.text).sizeHint().height(),
                                   PanelText(QStringLiteral("0"), valueFont, colors.text).sizeHint().height());
    // Five rows have four gaps between them: at a row height of 14 this is 5 * 14 + 4 * 4 = 86.
    rows->setFixedHeight(shownProcesses * rowHeight + (shownProcesses - 1) * processSpacing);
    column->addWidget(rows);

    // Returns with processNames_ and processValues_ still empty, which agrees with the count of
    // zero showFrame takes for such a content. The first real list changes that count and so leads
    // to a rebuild.
    if (!content_.processes || content_.processes->empty()) {
        auto* collecting =
            new PanelText(qText(L10n::text("Collecting…")), panelFont(10), colors.secondaryText, 1, rows);
        collecting->setObjectName("processesPlaceholder");
        rowColumn->addWidget(collecting);
        rowColumn->addStretch(1);
        return list;
    }
    for (const auto& process : *content_.processes) {
        auto* line = new QWidget(rows);
        line->setObjectName("processRow");
        line->setAccessibleName(qText(process.name + ": " + process.value));
        line->setFixedHeight(rowHeight);
        auto* layout = row(line, 0);
        auto* name = onGround(new PanelText(qText(process.name), nameFont, colors.text, 1, line));
        name->setObjectName("processName");
        processNames_.push_back(name);
        // The name takes the width left over and is elided when too long, while the value keeps
        // its natural width. A value that changes width therefore does ask for a new layout of its
        // row.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        auto* value = onGround(new PanelText(qText(process.value), valueFont, colors.text, 1, line));
        value->setObjectName("processValue");
        processValues_.push_back(value);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(name, 1);
        layout->addSpacing(8);
        layout->addWidget(value, 0);
        rowColumn->addWidget(line);
    }
    // Collects the height unused by a short list, so the rows stay together at the top.
    rowColumn->addStretch(1);
    return list;
}

// The click handler holds a reference to `workspace`. Its context is the holder, so the connection
// ends when the holder is destroyed.
QWidget* PanelMetricSection::diagnoseButton(const PanelColors& colors, Workspace& workspace) {
    auto* holder = new QWidget(this);
    auto* layout = row(holder, 0);
    auto* button = new QPushButton(qText(L10n::text("Diagnose in Seyfold")), holder);
    button->setObjectName("diagnoseButton");
    button->setFont(panelFont(11));
    button->setCursor(Qt::PointingHandCursor);
    // The accent's share of the background rises from 14 % at rest to 22 % under the pointer and
    // 32 % when pressed. The pressed rule must stay after the hover rule: both match while the
    // button is held down, and the later one wins.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                       " border-radius: 5px; padding: 3px 10px; }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:pressed { background: %5; }")
            .arg(colors.accent.name(), tint(colors, 0.14), tint(colors, 0.45), tint(colors, 0.22), tint(colors, 0.32)));
    // The panel stays open; what the desktop does with the request is not ours to report.
    QObject::connect(button, &QPushButton::clicked, holder, [&workspace] { SeyfoldDiagnosis::run(workspace); });
    layout->addWidget(button);
    layout->addStretch(1);
    return holder;
}

}  // namespace vexa
