/*
 * Builds the panel's widget tree and keeps it in step with the model. The constructor sets up the
 * fixed frame, a holder for the sections above a footer, and subscribes to the model. Changes to
 * visibility, metrics or reveal reason go to rebuild(), which replaces the sections area and
 * resizes the panel; a new frame goes to showFrame(), which updates the existing sections and
 * falls back to rebuild() when they no longer match. The metrics and reason recorded at the last
 * build are what that comparison rests on, and sections_ follows the order of those metrics.
 */
#include "Vexa/Panels/Views/PanelContentView.h"

#include <cmath>
#include <utility>

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include "Vexa/Panels/PanelPlacement.h"
#include "Vexa/Panels/SystemMonitor.h"
#include "Vexa/Panels/Views/PanelMetricSection.h"
#include "Vexa/Panels/Views/PanelSymbolIcon.h"
#include "Vexa/Panels/Views/PanelText.h"
#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Qt/QtPanelHost.h"

namespace vexa {
namespace {

constexpr int inset = 16;
constexpr int footerHeight = 36;
constexpr int sectionSpacing = 11;
// The scroll bar stands in the sections' right inset, so the sections keep their width.
constexpr int scrollBarWidth = 6;

QString qText(const std::string& text) { return QString::fromStdString(text); }

QString rgb(const QColor& color) { return color.name(QColor::HexRgb); }

// Sets both Window and Base, since Qt widgets differ in which of the two roles they paint their
// background with.
void setBackground(QWidget* widget, const QColor& color) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
}

QPushButton* footerButton(const QString& title, const PanelColors& colors, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(panelFont(11.5, QFont::Medium));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; }"
                                         "QPushButton:hover { color: %2; }"
                                         "QPushButton:pressed { color: %3; }")
                              .arg(rgb(colors.text), rgb(colors.accent), rgb(colors.secondaryText)));
    return button;
}

}  // namespace

// The system monitor is looked up once, here, so one installed later is not noticed by this view.
// holder_ and areaLayout_ have to exist before the first rebuild(), which places the sections in
// them.
PanelContentView::PanelContentView(PanelModel& model, double maximumHeight, const PanelColors& colors,
                                   std::function<void()> onSettings, const Locale& locale, Workspace& workspace,
                                   QWidget* parent)
    : QWidget(parent),
      model_(model),
      maximumHeight_(maximumHeight),
      colors_(colors),
      onSettings_(std::move(onSettings)),
      locale_(locale),
      workspace_(workspace),
      systemMonitor_(SystemMonitor::find(workspace)) {
    setObjectName("panelContent");
    setFixedWidth(panelWidth);
    setBackground(this, colors_.background);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colors_.text);
    palette.setColor(QPalette::ButtonText, colors_.text);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    holder_ = new QWidget(this);
    holder_->setObjectName("sectionsArea");
    areaLayout_ = new QVBoxLayout(holder_);
    areaLayout_->setContentsMargins(0, 0, 0, 0);
    areaLayout_->setSpacing(0);
    column->addWidget(holder_);
    auto* footerLine = new QWidget(this);
    auto* footerLineLayout = new QHBoxLayout(footerLine);
    footerLineLayout->setContentsMargins(inset, 0, inset, 0);
    footerLineLayout->addWidget(divider(footerLine, "footerDivider"));
    column->addWidget(footerLine);
    column->addWidget(footer());

    // Ctrl+, opens the settings from the panel as from the footer's button.
    auto* settingsShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    // Window context lets the shortcut work whichever widget of the panel's window has the focus.
    settingsShortcut->setContext(Qt::WindowShortcut);
    QObject::connect(settingsShortcut, &QShortcut::activated, this, [this] {
        // Calling an empty std::function throws, so a missing handler is skipped.
        if (onSettings_) onSettings_();
    });

    // These properties can change which widgets exist or how tall they are, so a full rebuild
    // follows. A new frame usually changes just the contents and takes the cheaper path below.
    for (auto property :
         {PanelModel::Property::visible, PanelModel::Property::metrics, PanelModel::Property::revealReason})
        observations_.push_back(model_.observe(property, [this] { rebuild(); }));
    observations_.push_back(model_.observe(PanelModel::Property::frame, [this] { showFrame(); }));
    rebuild();
}

// The returned factory holds locale and workspace by reference, so both must outlive its last
// call. Each call converts the theme to colours and wraps a new view.
PanelController::ContentFactory PanelContentView::factory(const Locale& locale, Workspace& workspace) {
    return [&locale, &workspace](PanelModel& model, double maximumHeight, VexaTheme theme,
                                 std::function<void()> onSettings) -> std::unique_ptr<PanelContent> {
        return std::make_unique<QtPanelContent>(std::make_unique<PanelContentView>(
            model, maximumHeight, PanelColors::of(theme), std::move(onSettings), locale, workspace));
    };
}

// Updates the sections in place when they still fit the model. The metrics and reason are compared
// again here because a frame may be announced before the change to them has led to a rebuild.
void PanelContentView::showFrame() {
    if (!area_ || model_.metrics() != builtMetrics_ || model_.revealReason() != builtReason_) return rebuild();
    if (sections_.size() != builtMetrics_.size()) return rebuild();
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        // A section that returns false cannot take the new data as it stands. Sections before it
        // may already be updated, which does no harm because rebuild() replaces them all.
        if (!sections_[i]->showFrame(model_.frame(), model_.points(builtMetrics_[i]))) return rebuild();
    }
}

// Replaces the sections area in two steps: the sections are first built at full width to measure
// them, and if they are too tall, they are discarded and built again inside a scroll area.
void PanelContentView::rebuild() {
    // Recorded before building, so that the next showFrame() compares against what these sections
    // were made from.
    builtMetrics_ = model_.metrics();
    builtReason_ = model_.revealReason();
    if (area_) {
        areaLayout_->removeWidget(area_);
        // Hidden at once, as the old area stays alive until the event loop deletes it and would
        // otherwise show alongside the new one.
        area_->hide();
        // Later: a publish may arrive while a button inside the old sections is being clicked.
        area_->deleteLater();
        area_ = nullptr;
    }
    QWidget* sections = makeSections(inset);
    sections->setFixedWidth(panelWidth);
    // Wrapped text makes the height depend on the width, so the layout is asked for its height at
    // the panel's width where it supports that.
    const int natural = sections->layout()->hasHeightForWidth() ? sections->layout()->heightForWidth(panelWidth)
                                                                : sections->sizeHint().height();
    // Rounded down so the area cannot exceed the limit. A limit of 500.7 becomes 500: sections 500
    // high fit as they are, and at 501 they scroll.
    const int limit = static_cast<int>(std::floor(PanelPlacement::sectionsLimit(maximumHeight_)));
    scrolls_ = natural > limit;
    sectionsHeight_ = scrolls_ ? limit : natural;
    if (!scrolls_) {
        sections->setFixedHeight(natural);
        area_ = sections;
    } else {
        // Immediate deletion is possible here because this trial widget has not been shown or
        // given a parent. It leaves dangling pointers in sections_, which the makeSections() call
        // below clears, so nothing may use sections_ in between.
        delete sections;
        auto* scroll = new QScrollArea();
        scroll->setObjectName("sectionsScroll");
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A bar that is always present keeps the viewport's width constant, which the inset
        // arithmetic below depends on.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setWidgetResizable(true);
        scroll->setFixedSize(panelWidth, limit);
        setBackground(scroll, colors_.background);
        setBackground(scroll->viewport(), colors_.background);
        scroll->verticalScrollBar()->setStyleSheet(
            QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 2px 0; }"
                           "QScrollBar::handle:vertical { background: %2; border-radius: 2px; min-height: 24px;"
                           " margin: 0 1px; }"
                           "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                           "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                .arg(scrollBarWidth)
                .arg(rgb(colors_.secondaryText)));
        // The right inset shrinks from 16 to 10 while the bar takes 6, so the sections are
        // panelWidth − 32 wide in both cases.
        QWidget* inner = makeSections(inset - scrollBarWidth);
        inner->setFixedWidth(panelWidth - scrollBarWidth);
        // The scroll area takes ownership of the inner widget, so deleting the area later deletes
        // the sections too.
        scroll->setWidget(inner);
        area_ = scroll;
    }
    areaLayout_->addWidget(area_);
    // Qt does not show a child at once when it is added to a parent that is already visible.
    area_->show();
    holder_->setFixedHeight(sectionsHeight_);
    // Drops the cached size hints first, so that adjustSize() works from the holder's new height.
    layout()->invalidate();
    adjustSize();
}

// Returns a widget without a parent, which the caller must place or delete. As a side effect
// sections_ is refilled with this widget's sections, in the order of the model's metrics.
QWidget* PanelContentView::makeSections(int rightInset) {
    auto* sections = new QWidget();
    sections->setObjectName("sections");
    setBackground(sections, colors_.background);
    auto* layout = new QVBoxLayout(sections);
    layout->setContentsMargins(inset, 0, rightInset, 0);
    layout->setSpacing(0);
    // Only the pointers are dropped; the old section widgets are deleted along with the area that
    // contains them.
    sections_.clear();
    const auto& parts = model_.metrics();
    for (const MetricPart part : parts) {
        // Puts a line between sections but none above the first. The test goes by value, not
        // position, so it relies on the first part occurring once.
        if (part != parts.front()) layout->addWidget(divider(sections, "sectionDivider"));
        layout->addSpacing(sectionSpacing);
        auto* section =
            new PanelMetricSection(colors_, part, model_.frame(), model_.points(part), locale_, workspace_, sections);
        section->setObjectName("section");
        sections_.push_back(section);
        layout->addWidget(section);
        layout->addSpacing(sectionSpacing);
    }
    // The banner comes after the sections and inside the same widget, so it counts towards the
    // measured height and scrolls with them.
    if (const auto& reason = model_.revealReason()) {
        layout->addWidget(divider(sections, "sectionDivider"));
        layout->addWidget(banner(*reason, sections));
    }
    return sections;
}

// The object name tells the footer's line from those between sections; the look is the same.
QWidget* PanelContentView::divider(QWidget* parent, const char* name) {
    auto* line = new QWidget(parent);
    line->setObjectName(name);
    line->setFixedHeight(1);
    setBackground(line, colors_.line);
    return line;
}

QWidget* PanelContentView::banner(const std::string& reason, QWidget* parent) {
    auto* banner = new QWidget(parent);
    banner->setObjectName("revealBanner");
    auto* lines = new QVBoxLayout(banner);
    lines->setContentsMargins(0, sectionSpacing, 0, sectionSpacing);
    lines->setSpacing(4);
    auto* title = new QWidget(banner);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(5);
    titleRow->addWidget(new PanelSymbolIcon("bell.badge", colors_.text, 13, title), 0, Qt::AlignVCenter);
    auto* label = new PanelText(qText(L10n::text("Shown by Smart Reveal")), panelFont(11.5, QFont::DemiBold),
                                colors_.text, 1, title);
    label->setObjectName("revealTitle");
    titleRow->addWidget(label, 1, Qt::AlignVCenter);
    lines->addWidget(title);
    // The reason is shown as the rule worded it, not looked up again.
    auto* text = new PanelText(qText(reason), panelFont(10.8), colors_.secondaryText, 0.8, banner);
    text->setObjectName("revealReason");
    lines->addWidget(text);
    return banner;
}

// Built once by the constructor and left outside the sections area, so it stays in view while the
// sections scroll and survives rebuilds.
QWidget* PanelContentView::footer() {
    auto* footer = new QWidget(this);
    footer->setObjectName("footer");
    footer->setFixedHeight(footerHeight);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(inset, 0, inset, 0);
    row->setSpacing(0);
    auto* monitor = footerButton(qText(L10n::text("Open Activity Monitor")), colors_, footer);
    monitor->setObjectName("activityMonitorButton");
    // Without a system monitor on this desktop the button would do nothing, so it is not offered.
    monitor->setVisible(systemMonitor_.has_value());
    // Connected only when a monitor was found, which is what makes the dereference in the handler
    // valid.
    if (systemMonitor_)
        QObject::connect(monitor, &QPushButton::clicked, footer,
                         [this] { SystemMonitor::open(workspace_, *systemMonitor_); });
    row->addWidget(monitor, 0, Qt::AlignVCenter);
    // The stretch keeps the settings button at the right edge even when the monitor button is
    // hidden.
    row->addStretch(1);
    auto* settings = footerButton(qText(L10n::text("Settings…")), colors_, footer);
    settings->setObjectName("settingsButton");
    QObject::connect(settings, &QPushButton::clicked, footer, [this] {
        if (onSettings_) onSettings_();
    });
    row->addWidget(settings, 0, Qt::AlignVCenter);
    return footer;
}

}  // namespace vexa
