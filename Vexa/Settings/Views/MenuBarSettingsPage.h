#pragma once

#include <QPointer>
#include <QWidget>

#include "Vexa/Platform/Observation.h"
#include "Vexa/Preferences/VexaTheme.h"

class QHBoxLayout;

namespace vexa {

class MenuBarItemEditor;
class MenuBarItemList;
class MenuBarSettingsSession;
class MenuBarSummary;

/// The Menu Bar page below the window's header: the summary column on the left and, on the
/// right, the item list, or the item editor while the session holds a draft. The list is built
/// once; an editor is built for each draft and retired when it ends.
class MenuBarSettingsPage final : public QWidget {
    Q_OBJECT
public:
    MenuBarSettingsPage(MenuBarSettingsSession& session, VexaTheme theme, QWidget* parent = nullptr);
    ~MenuBarSettingsPage() override;

    void setTheme(VexaTheme theme);

    MenuBarSummary& summary() const { return *summary_; }
    MenuBarItemList& itemList() const { return *list_; }
    /// The editor of the current draft; none while no item is edited.
    MenuBarItemEditor* editor() const { return editor_; }

signals:
    /// The list's remove button was pressed: the window asks before the selected item goes.
    void removeRequested();

private:
    void sync();

    MenuBarSettingsSession& session_;
    VexaTheme theme_;
    QHBoxLayout* columns_ = nullptr;
    MenuBarSummary* summary_ = nullptr;
    MenuBarItemList* list_ = nullptr;
    QPointer<MenuBarItemEditor> editor_;
    Observation observation_;
};

}  // namespace vexa
