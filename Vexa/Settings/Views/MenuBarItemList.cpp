/*
 * Shows the stored menu bar items as rows that can be selected, switched on or off, edited and
 * reordered. User actions go to the session or its store, by the item's identifier; the list then
 * learns of the result through its observers and sync. sync matches rows to items by identifier,
 * reuses those it finds, makes the missing ones and retires the rest, so a row survives a reorder
 * or a new reading. A drag carries only an identifier as plain text, which the receiving row
 * checks against the store before it asks for a move.
 */
#include "Vexa/Settings/Views/MenuBarItemList.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Vexa/MenuBarItems/MenuBarItemStore.h"
#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Qt/QtLocale.h"
#include "Vexa/Platform/Qt/Symbols.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"
#include "Vexa/Settings/Views/ElidedLabel.h"
#include "Vexa/Settings/Views/ReadingPreview.h"
#include "Vexa/Settings/Views/SettingsColors.h"
#include "Vexa/Settings/Views/SettingsKit.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"
#include "Vexa/Settings/Views/SettingsPrimaryButtonStyle.h"
#include "Vexa/Settings/Views/SettingsSwitch.h"
#include "Vexa/StatusItems/StatusItemLayout.h"

namespace vexa {

// Joins title and part with a middle dot, and the metrics with commas: domains A and B with parts
// x and y give "A · x, B · y". An item without metrics gives an empty line.
std::string detailLine(const MenuBarItemConfig& item) {
    std::string line;
    for (MetricPart part : item.metrics) {
        if (!line.empty()) line += ", ";
        line += StatusItemLayout::title(metricID(part)) + " \u00B7 " + title(part);
    }
    return line;
}

// The text may come from any program that offers plain text, so it counts only if it equals the
// identifier of a stored item. A row dropped on itself is no move. The target is checked too,
// since its item may have left the store while the drag was under way.
std::optional<ItemMove> dropMove(std::string_view text, const std::string& rowID,
                                 const std::vector<MenuBarItemConfig>& items) {
    if (text.empty() || text == rowID) return std::nullopt;
    const bool stored = std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.id == text; });
    const bool target = std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.id == rowID; });
    if (!stored || !target) return std::nullopt;
    return ItemMove{std::string(text), rowID};
}

namespace {

// Shared by the rows and the headers above them, so a change of width here moves both together.
constexpr int previewColumn = 75;
constexpr int displayColumn = 88;
constexpr int showColumn = 46;
constexpr int handleColumn = 12;

void setText(QLabel& label, const QString& text) {
    if (label.text() != text) label.setText(text);
}

// Things inside a row that only show: clicks pass through them to the row's face.
void showOnly(QWidget& widget) { widget.setAttribute(Qt::WA_TransparentForMouseEvents); }

}  // namespace

/// The grip at the row's left: the one place a drag starts.
class MenuBarItemRow::Handle final : public QWidget {
public:
    explicit Handle(MenuBarItemRow& row) : row_(row) {
        setObjectName(SettingsObjectNames::rowHandle);
        setFixedWidth(handleColumn);
        setCursor(Qt::OpenHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(SettingsRole::muted));
        // Centred in whatever height the row has. Across, the 12 wide handle leaves 1.5 on each
        // side of the symbol.
        const double side = 9;
        Symbols::draw(painter, "line.3.horizontal", QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    }

    // Only the left button records a starting point. Any press is accepted, so it ends here and
    // does not go on to the row underneath.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) || !pressedAt_) return;
        // The distance is the sum of both directions: with a start distance of 10, moving 6 across
        // and 4 down is enough. Smaller movements stay a plain press.
        if ((event->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
        // Cleared before exec, which runs until the drop and may swallow the button's release. One
        // press can thus start one drag at most.
        pressedAt_.reset();
        auto* drag = new QDrag(this);
        // The drag takes ownership of the data that dragData allocates.
        drag->setMimeData(row_.dragData());
        drag->setPixmap(row_.grab());
        // The picture shows the whole row while the pointer is in the handle's coordinates, so the
        // point is mapped to the row to keep the picture under the pointer where it was gripped.
        drag->setHotSpot(mapTo(&row_, event->position().toPoint()));
        // Copy only: the identifier is a reference, and a drop must never take text from anyone.
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    }

    void mouseReleaseEvent(QMouseEvent*) override { pressedAt_.reset(); }

private:
    MenuBarItemRow& row_;
    std::optional<QPoint> pressedAt_;
};

/// The clickable middle of the row: preview, name and detail, display style.
class MenuBarItemRow::Face final : public QAbstractButton {
public:
    Face() {
        setObjectName(SettingsObjectNames::rowFace);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // The layout is set by MenuBarItemRow after construction; until then the size is invalid,
    // which Qt reads as no preference.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    // Paints nothing but the focus ring, so the wash that the row paints for a selected item shows
    // through.
    void paintEvent(QPaintEvent*) override {
        if (!showsFocusRing(*this)) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ring = palette().color(SettingsRole::accent);
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
};

namespace {

// The reading preview's ground in a row: 75 × 26 on `inset`. A preview that lies clear of its
// rounded corners fills that ground under its drawing itself, so that a new reading repaints the
// preview alone rather than the list, the row and the well under it as well.
class PreviewWell final : public QWidget {
public:
    explicit PreviewWell(ReadingPreview& preview) : preview_(preview) {
        setFixedSize(previewColumn, 26);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&preview_, 0, Qt::AlignCenter);
        // The well has to know when the preview is moved or resized within it, and Qt sends those
        // events to the preview itself, hence the filter.
        preview_.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // By the time these events arrive the preview's geometry is already the new one. Without a
        // ground the well's own painting shows behind the preview, which keeps the rounded corners
        // intact.
        if (watched == &preview_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            preview_.setGround(withinPlainPart(preview_.geometry(), size()) ? std::optional(SettingsRole::inset)
                                                                            : std::nullopt);
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(SettingsRole::inset));
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    static constexpr int radius = 4;

    /// Whether `area` lies within the plain part of a rounded rectangle of `size`: clear of the
    /// corners across or down.
    static bool withinPlainPart(const QRect& area, const QSize& size) {
        // For 75 × 26 and radius 4, across is 67 wide at full height and down is full width and 18
        // high. A preview of 60 × 26 centred at x = 7 fits in across; one of 75 × 26 covers the
        // corners and fits in neither.
        const QRect across(radius, 0, size.width() - 2 * radius, size.height());
        const QRect down(0, radius, size.width(), size.height() - 2 * radius);
        return across.contains(area) || down.contains(area);
    }

    ReadingPreview& preview_;
};

}  // namespace

// Builds the widgets but leaves the name, the detail and the display text empty; the first call of
// set fills them. The identifier is fixed for the row's life, and the handlers look the item up by
// it instead of keeping a copy of its settings.
MenuBarItemRow::MenuBarItemRow(MenuBarSettingsSession& session, const MenuBarItemConfig& item, const Locale& locale,
                               QWidget* parent)
    : QWidget(parent), session_(session), id_(item.id) {
    setObjectName(QString(SettingsObjectNames::rowPrefix) + QString::fromStdString(id_));
    // The whole row takes drops, although a drag can start only at the handle.
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 10, 3, 10);
    row->setSpacing(8);
    row->addWidget(new Handle(*this));

    face_ = new Face;
    auto* face = new QHBoxLayout(face_);
    face->setContentsMargins(0, 0, 0, 0);
    face->setSpacing(10);
    preview_ = new ReadingPreview(item, MetricsFrame(), locale);
    auto* well = new PreviewWell(*preview_);
    // The attribute covers the children as well, so the preview inside the well needs no call of
    // its own.
    showOnly(*well);
    face->addWidget(well, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    name_ = new ElidedLabel(1);
    name_->setObjectName(SettingsObjectNames::rowName);
    name_->setFont(settingsFont(12, QFont::DemiBold));
    showOnly(*name_);
    texts->addWidget(name_);
    detail_ = new ElidedLabel(1);
    detail_->setObjectName(SettingsObjectNames::rowDetail);
    detail_->setFont(settingsFont(10));
    detail_->setForegroundRole(SettingsRole::muted);
    showOnly(*detail_);
    texts->addWidget(detail_);
    face->addLayout(texts, 1);
    display_ = plainLabel({}, settingsFont(10.5));
    display_->setObjectName(SettingsObjectNames::rowDisplay);
    display_->setFixedWidth(displayColumn);
    showOnly(*display_);
    face->addWidget(display_, 0, Qt::AlignVCenter);
    // The face only asks for the selection; the wash changes when sync passes the new state to
    // set.
    connect(face_, &QAbstractButton::clicked, this, [this] { session_.setSelectedID(id_); });
    row->addWidget(face_, 1);

    auto* showCell = new QWidget;
    showCell->setFixedWidth(showColumn);
    auto* cell = new QHBoxLayout(showCell);
    cell->setContentsMargins(0, 0, 0, 0);
    show_ = new SettingsSwitch(SettingsSwitch::Size::small);
    show_->setObjectName(SettingsObjectNames::rowShow);
    // The click has already flipped the switch when this runs, so it may disagree with the model
    // until syncSwitch has read it back.
    connect(show_, &QAbstractButton::clicked, this, [this](bool on) {
        session_.setVisible(id_, on);
        // The switch shows what the model did, not what was asked.
        syncSwitch();
    });
    cell->addWidget(show_, 0, Qt::AlignCenter);
    row->addWidget(showCell);

    menu_ = new QMenu(this);
    menu_->setObjectName(SettingsObjectNames::rowMenu);
    connect(menu_->addAction(settingsText("Edit This Item\u2026")), &QAction::triggered, this,
            [this] { session_.beginEdit(id_); });
    // The number is a step in the list, -1 towards the top and 1 towards the end. A drop uses the
    // other form of move, which names the target row.
    connect(menu_->addAction(settingsText("Move Up")), &QAction::triggered, this,
            [this] { session_.store().move(id_, -1); });
    connect(menu_->addAction(settingsText("Move Down")), &QAction::triggered, this,
            [this] { session_.store().move(id_, 1); });
    // With this policy Qt emits the signal used below instead of calling the context menu event
    // handler.
    setContextMenuPolicy(Qt::CustomContextMenu);
    // popup, not exec: no nested loop in which the row could be retired under the menu.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(mapToGlobal(at)); });
}

// Hands over a new object without a parent, so the caller must take ownership; the handle gives it
// to its QDrag.
QMimeData* MenuBarItemRow::dragData() const {
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(id_));
    return data;
}

void MenuBarItemRow::set(const MenuBarItemConfig& item, const MetricsFrame& frame, bool selected, bool shown) {
    // A new frame alone leaves the texts as they are: only the preview reads it.
    const bool described = described_ && item == preview_->item();
    preview_->set(item, frame);
    // shown is passed apart from the item because it can be true while item.visible is false.
    // setChecked does not emit clicked, so the session is not told to change anything.
    if (show_->isChecked() != shown) show_->setChecked(shown);
    if (!described) {
        described_ = true;
        const QString name = QString::fromStdString(item.displayName());
        name_->setFullText(name);
        detail_->setFullText(QString::fromStdString(detailLine(item)));
        setText(*display_, QString::fromStdString(title(item.display)));
        const QString showName = QString::fromStdString(L10n::text("Show %@", item.displayName()));
        if (show_->accessibleName() != showName) show_->setAccessibleName(showName);
        if (face_->accessibleName() != name) face_->setAccessibleName(name);
    }
    // The selection is painted by the row itself and read out through the face, so both are
    // updated here, and only on a change.
    if (selected != selected_) {
        selected_ = selected;
        face_->setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        update();
    }
}

// paintEvent uses the wash for a selected row alone, so other rows just store it and need no
// repaint.
void MenuBarItemRow::setWash(const QColor& wash) {
    if (wash == wash_) return;
    wash_ = wash;
    if (selected_) update();
}

// Applies the same rule as MenuBarItemList::sync: on if the item is visible or smart shown.
// Switching off an item that is smart shown therefore puts the switch back to on. If the item has
// left the store, the switch stays as it is.
void MenuBarItemRow::syncSwitch() {
    for (const auto& item : session_.store().items()) {
        if (item.id != id_) continue;
        show_->setChecked(item.visible || session_.smartShown().contains(id_));
        return;
    }
}

void MenuBarItemRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (selected_) {
        painter.setBrush(wash_);
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    // A line one pixel high along the bottom edge, painted after the wash so that it also shows on
    // a selected row.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), palette().color(SettingsRole::border));
}

// The one test behind entering, moving and dropping, so a row cannot signal that it takes a drop
// and then judge it by another rule. A source that does not allow copying is refused, since
// copying is the only action the row answers with.
std::optional<ItemMove> MenuBarItemRow::moveFor(const QDropEvent& event) const {
    if (!(event.possibleActions() & Qt::CopyAction) || !event.mimeData() || !event.mimeData()->hasText())
        return std::nullopt;
    return dropMove(event.mimeData()->text().toStdString(), id_, session_.store().items());
}

void MenuBarItemRow::dragEnterEvent(QDragEnterEvent* event) {
    // No highlight: the row only says whether it would take the drop.
    if (moveFor(*event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Tested again on each movement, because the store may change while the drag hovers over the row.
void MenuBarItemRow::dragMoveEvent(QDragMoveEvent* event) {
    if (moveFor(*event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Takes nothing from the earlier drag events: the move is worked out afresh from the data and the
// items as they are at the drop.
void MenuBarItemRow::dropEvent(QDropEvent* event) {
    const auto move = moveFor(*event);
    if (!move) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The list follows the store by moving rows, never by rebuilding them.
    session_.store().move(move->id, move->onto);
}

// Builds the widgets first, then applies look and colours, fills the list with sync and only then
// starts to observe, so that a notice always finds a complete list.
MenuBarItemList::MenuBarItemList(MenuBarSettingsSession& session, VexaTheme theme, QWidget* parent)
    : QWidget(parent), session_(session), theme_(theme), locale_(systemLocale()) {
    setObjectName(SettingsObjectNames::itemList);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 22);
    column->setSpacing(12);

    auto* titleRow = new QHBoxLayout;
    auto* heading = plainLabel(settingsText("Menu Bar Items"), settingsFont(20, QFont::DemiBold));
    heading->setAccessibleDescription(QStringLiteral("heading"));
    titleRow->addWidget(heading, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    add_ = new QPushButton(settingsText("Add Item"));
    add_->setObjectName(SettingsObjectNames::listAddItem);
    add_->setIcon(symbolIcon("plus", Qt::white, 11));
    add_->setIconSize(QSize(11, 11));
    SettingsPrimaryButtonStyle::apply(*add_);
    connect(add_, &QPushButton::clicked, this, [this] { session_.beginAdd(); });
    titleRow->addWidget(add_, 0, Qt::AlignVCenter);
    column->addLayout(titleRow);

    // Takes the place of the headers and the scroll area when there are no items; sync shows one
    // or the other.
    empty_ = new QWidget;
    empty_->setObjectName(SettingsObjectNames::listEmpty);
    auto* empty = new QVBoxLayout(empty_);
    empty->setContentsMargins(0, 12, 0, 0);
    empty->setSpacing(5);
    empty->addWidget(plainLabel(settingsText("No Menu Bar Items"), settingsFont(13, QFont::DemiBold)));
    auto* hint =
        plainLabel(settingsText("Add one to see its readings in the menu bar."), settingsFont(11), SettingsRole::muted);
    hint->setWordWrap(true);
    empty->addWidget(hint);
    empty->addStretch(1);
    column->addWidget(empty_, 1);

    headers_ = new QWidget;
    headers_->setObjectName(SettingsObjectNames::listHeaders);
    auto* headers = new QHBoxLayout(headers_);
    headers->setContentsMargins(0, 0, 0, 0);
    headers->setSpacing(10);
    const QFont headerFont = settingsFont(10.5, QFont::Medium);
    // Clear room above the drag handles.
    addBlank(*headers, handleColumn);
    // A width of 0 marks the column that takes the remaining room: it gets a stretch of 1 and no
    // fixed width. That is the item column, as in the rows, where the face's texts stretch.
    auto header = [&](const char* key, int width, Qt::Alignment alignment) {
        auto* label = plainLabel(settingsText(key), headerFont, SettingsRole::muted);
        label->setAlignment(alignment | Qt::AlignVCenter);
        if (width > 0) label->setFixedWidth(width);
        headers->addWidget(label, width > 0 ? 0 : 1);
    };
    header("Preview", previewColumn, Qt::AlignLeft);
    header("Item", 0, Qt::AlignLeft);
    header("Display", displayColumn, Qt::AlignLeft);
    header("Show", showColumn, Qt::AlignHCenter);
    column->addWidget(headers_);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the rows shrink and their labels elide; with
    // the horizontal bar off they could not be scrolled sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    // Keeps the rows together at the top when they do not fill the height. It must stay the last
    // entry; sync inserts the rows at indexes from 0 and so pushes it down.
    rows_->addStretch(1);
    scroll_->setWidget(content);
    // The viewport's width changes when a vertical scroll bar comes or goes, even if the list
    // keeps its size, so the headers have to follow the viewport and not the list.
    scroll_->viewport()->installEventFilter(this);
    column->addWidget(scroll_, 1);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(7);
    // The buttons show only a symbol, so the same text serves as tooltip and as accessible name.
    auto symbolButton = [&](const char* symbol, const char* key, const char* name) {
        auto* button = new QPushButton;
        button->setObjectName(name);
        button->setIcon(symbolIcon(symbol, SettingsColors::of(theme_).ink, 13));
        button->setIconSize(QSize(13, 13));
        button->setFixedSize(28, 24);
        button->setToolTip(settingsText(key));
        button->setAccessibleName(settingsText(key));
        bar->addWidget(button);
        return button;
    };
    plus_ = symbolButton("plus", "Add Item", SettingsObjectNames::listPlus);
    connect(plus_, &QPushButton::clicked, this, [this] { session_.beginAdd(); });
    remove_ = symbolButton("minus", "Remove Item", SettingsObjectNames::listRemove);
    // Only passes the wish on as a signal and removes nothing itself. The selection is tested at
    // the click, as the enabled state dates from the last sync.
    connect(remove_, &QPushButton::clicked, this, [this] {
        if (session_.selected()) emit removeRequested();
    });
    bar->addStretch(1);
    edit_ = standardButton(settingsText("Edit Item\u2026"));
    edit_->setObjectName(SettingsObjectNames::listEditItem);
    connect(edit_, &QPushButton::clicked, this, [this] {
        if (auto selected = session_.selected()) session_.beginEdit(selected->id);
    });
    bar->addWidget(edit_);
    column->addLayout(bar);

    auto* footnote =
        plainLabel(settingsText("Drag to reorder this list. macOS or Ferrow determines the actual menu bar position."),
                   settingsFont(11), SettingsRole::muted);
    footnote->setObjectName(SettingsObjectNames::listFootnote);
    footnote->setWordWrap(true);
    column->addWidget(footnote);

    applySettingsLook(*this, theme_);
    applyColors();
    sync();
    observation_ = session_.observe([this] { sync(); });
    itemsObservation_ = session_.store().observeItems([this] { sync(); });
}

MenuBarItemList::~MenuBarItemList() = default;

// Only observes: the event goes on to the base class and is not held back from the viewport.
bool MenuBarItemList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        alignHeaders();
    return QWidget::eventFilter(watched, event);
}

void MenuBarItemList::alignHeaders() {
    // The headers and the scroll area share the column's width; the rows get the viewport's.
    const QRect viewport = scroll_->viewport()->geometry();
    // QRect::right is the last column inside, hence the extra 1. In a scroll area 400 wide with a
    // bar of 14, the viewport spans 0 to 385 and the right margin is 400 - 385 - 1 = 14. Negative
    // results are cut to 0.
    const int left = std::max(0, viewport.left());
    const int right = std::max(0, scroll_->width() - viewport.right() - 1);
    if (headers_->contentsMargins() != QMargins(left, 0, right, 0)) headers_->setContentsMargins(left, 0, right, 0);
}

// Needs no sync: applyColors hands the new wash to the rows itself, and their items have not
// changed.
void MenuBarItemList::setTheme(VexaTheme theme) {
    theme_ = theme;
    applySettingsLook(*this, theme_);
    applyColors();
}

void MenuBarItemList::applyColors() {
    const SettingsColors colors = SettingsColors::of(theme_);
    // The selected row's ground: `wash` has no role of its own in the page palette.
    for (auto* row : order_) row->setWash(colors.wash);
    // The symbols are drawn in a fixed colour when the icon is made, so a new theme needs new
    // icons.
    for (auto* button : {plus_, remove_}) {
        const char* symbol = button == plus_ ? "plus" : "minus";
        button->setIcon(symbolIcon(symbol, colors.ink, 13));
    }
    // Lets the list's own background show behind the rows instead of a separate fill by the scroll
    // area.
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->widget()->setAutoFillBackground(false);
}

std::vector<std::string> MenuBarItemList::rowIDs() const {
    std::vector<std::string> ids;
    for (auto* row : order_) ids.push_back(row->id());
    return ids;
}

// Returns null for an identifier without a row. The pointer stays owned by the list's widgets and
// is good only until a sync retires the row.
MenuBarItemRow* MenuBarItemList::row(const std::string& id) const {
    auto found = byID_.find(id);
    return found == byID_.end() ? nullptr : found->second;
}

// Identifiers must be unique among the items, as they are the key by which a row finds its item
// again. With rows a, b, c and items c, a, d, it reuses c and a, makes d, retires b and ends with
// the order c, a, d.
void MenuBarItemList::sync() {
    const auto& items = session_.store().items();
    const auto selected = session_.selected();
    const MetricsFrame& frame = session_.previewFrame();
    const auto& smartShown = session_.smartShown();
    const QColor wash = SettingsColors::of(theme_).wash;

    std::vector<MenuBarItemRow*> wanted;
    std::map<std::string, MenuBarItemRow*> kept;
    bool added = false;
    for (const MenuBarItemConfig& item : items) {
        MenuBarItemRow* row = nullptr;
        if (auto found = byID_.find(item.id); found != byID_.end()) {
            row = found->second;
            // Taking each match out leaves in byID_ just the rows whose items are gone, which the
            // loop after this one retires.
            byID_.erase(found);
        } else {
            row = new MenuBarItemRow(session_, item, locale_, scroll_->widget());
            added = true;
        }
        row->set(item, frame, selected && selected->id == item.id, item.visible || smartShown.contains(item.id));
        row->setWash(wash);
        kept[item.id] = row;
        wanted.push_back(row);
    }
    // A removed item's row may be the one whose menu or switch led here: it goes afterwards.
    for (auto& [id, gone] : byID_) {
        // order_ still points to these rows. Since wanted lacks them, the comparison below finds a
        // difference and order_ is replaced before sync returns.
        rows_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    byID_ = std::move(kept);
    // Compares the row pointers in order, so a new reading or a renamed item leaves the layout
    // untouched. On a difference all rows are taken out first, so that each index counts only the
    // rows already put back.
    if (wanted != order_) {
        for (auto* row : wanted) rows_->removeWidget(row);
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            rows_->insertWidget(static_cast<int>(i), wanted[i]);
            // A child made under a parent that is already visible stays hidden until it is shown.
            wanted[i]->show();
        }
        order_ = std::move(wanted);
    }
    // Existing rows already have the look, so it is applied again only when a new row needs it.
    if (added) applySettingsLook(*this, theme_);

    const bool none = items.empty();
    // The empty notice should be hidden exactly when there are items, so equal values mean that it
    // is out of step. The headers and the scroll area follow the opposite rule.
    if (empty_->isHidden() == none) empty_->setVisible(none);
    if (headers_->isHidden() != none) headers_->setVisible(!none);
    if (scroll_->isHidden() != none) scroll_->setVisible(!none);
    // Removing and editing both act on the selected item, so without a selection both buttons are
    // disabled.
    const bool canAct = selected.has_value();
    if (remove_->isEnabled() != canAct) remove_->setEnabled(canAct);
    if (edit_->isEnabled() != canAct) edit_->setEnabled(canAct);
}

}  // namespace vexa
