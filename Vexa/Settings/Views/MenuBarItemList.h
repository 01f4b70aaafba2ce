#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QWidget>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Platform/Locale.h"
#include "Vexa/Platform/Observation.h"
#include "Vexa/Preferences/VexaTheme.h"

class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vexa {

class ElidedLabel;
class MenuBarSettingsSession;
class ReadingPreview;
class SettingsSwitch;

/// A row's second line: "Domain · Part" for each part, joined with ", "
/// ("CPU · Total usage, Memory · Used").
std::string detailLine(const MenuBarItemConfig& item);

/// A reordering asked for by a drop: move `id` into the place of `onto`.
struct ItemMove {
    std::string id;
    std::string onto;

    bool operator==(const ItemMove&) const = default;
};

/// What a text dropped on the row of `rowID` asks for: a move when it is the identifier of
/// another stored item; nothing for empty text, the row's own identifier or any other text.
std::optional<ItemMove> dropMove(std::string_view text, const std::string& rowID,
                                 const std::vector<MenuBarItemConfig>& items);

/// One stored item in the list: drag handle, preview, name and detail, display style and the
/// Show switch. Selecting is a click anywhere but the handle and the switch; only the handle
/// starts a drag (carrying the identifier as plain text), and every row takes such a drop.
class MenuBarItemRow final : public QWidget {
    Q_OBJECT
public:
    MenuBarItemRow(MenuBarSettingsSession& session, const MenuBarItemConfig& item, const Locale& locale,
                   QWidget* parent = nullptr);

    const std::string& id() const { return id_; }
    bool selected() const { return selected_; }
    SettingsSwitch& showSwitch() const { return *show_; }
    QMenu& contextMenu() const { return *menu_; }

    /// What the handle's drag carries: the identifier as plain text.
    QMimeData* dragData() const;

    /// The ground of the row while it is selected.
    void setWash(const QColor& wash);

    /// Shows the item as the model has it now.
    void set(const MenuBarItemConfig& item, const MetricsFrame& frame, bool selected, bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Handle;
    class Face;

    std::optional<ItemMove> moveFor(const QDropEvent& event) const;
    void syncSwitch();

    MenuBarSettingsSession& session_;
    std::string id_;
    bool selected_ = false;
    // Whether the texts were set for the preview's item.
    bool described_ = false;
    QColor wash_;
    Face* face_ = nullptr;
    ReadingPreview* preview_ = nullptr;
    ElidedLabel* name_ = nullptr;
    ElidedLabel* detail_ = nullptr;
    QLabel* display_ = nullptr;
    SettingsSwitch* show_ = nullptr;
    QMenu* menu_ = nullptr;
};

/// The list column of the Menu Bar page, shown while no item is edited: the stored items in
/// order with the buttons to add, remove and edit. Rows are kept by item identifier and updated
/// in place; a reorder moves them, a removed item's row is retired after the event that removed it.
class MenuBarItemList final : public QWidget {
    Q_OBJECT
public:
    MenuBarItemList(MenuBarSettingsSession& session, VexaTheme theme, QWidget* parent = nullptr);
    ~MenuBarItemList() override;

    void setTheme(VexaTheme theme);

    /// The rows' item identifiers, top to bottom.
    std::vector<std::string> rowIDs() const;
    MenuBarItemRow* row(const std::string& id) const;

signals:
    /// The remove button was pressed: the window asks before the selected item goes.
    void removeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void applyColors();
    /// Keeps the headers over the rows' width: the scroll bar, when shown, takes its own from them.
    void alignHeaders();

    MenuBarSettingsSession& session_;
    VexaTheme theme_;
    Locale locale_;
    QWidget* empty_ = nullptr;
    QWidget* headers_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* plus_ = nullptr;
    std::map<std::string, MenuBarItemRow*> byID_;
    std::vector<MenuBarItemRow*> order_;
    Observation observation_;
    Observation itemsObservation_;
};

}  // namespace vexa
