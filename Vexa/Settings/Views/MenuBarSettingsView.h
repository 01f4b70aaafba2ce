#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "Vexa/Platform/BundleInfo.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/Observation.h"
#include "Vexa/Platform/Workspace.h"
#include "Vexa/Preferences/VexaTheme.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"

class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace vexa {

class MenuBarPreviewStrip;
class SettingsTab;

/// The settings window's whole content, 744 × 584 on every page: the header on the accent colour
/// (title row, the four page tabs between two light rules and, on the Menu Bar page, the preview
/// strip) over the page the session names. Escape closes the item editor; removing an item asks
/// first. Everything it shows and edits goes through the session; the view keeps only whether the
/// remove confirmation is open.
class MenuBarSettingsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 744;
    static constexpr int contentHeight = 584;
    static constexpr int titleRowHeight = 44;
    static constexpr int tabRowHeight = 45;
    static constexpr int tabSpacing = 30;
    static constexpr int stripHeight = 39;
    static constexpr int summaryWidth = 292;

    /// `clock`, when set, is the time the preview strip's clock shows instead of the preview
    /// frame's. The view keeps the session; the workspace and bundle information must outlive it.
    MenuBarSettingsView(std::shared_ptr<MenuBarSettingsSession> session, Workspace& workspace, const BundleInfo& bundle,
                        std::optional<Date> clock = std::nullopt, QWidget* parent = nullptr);
    ~MenuBarSettingsView() override;

    /// Asks whether to remove the selected item; "Remove Item" removes it only while it is still
    /// the selected one. Opened once at a time, window-modal.
    void confirmRemoval();
    /// Whether the remove confirmation is open.
    bool showsDeleteConfirmation() const;

    VexaTheme theme() const { return theme_; }

private:
    using Page = MenuBarSettingsSession::Page;

    QWidget* makeHeader();
    void sync();
    void showPage(Page page);
    void applyTheme();

    std::shared_ptr<MenuBarSettingsSession> sessionOwner_;
    MenuBarSettingsSession& session_;
    Workspace& workspace_;
    const BundleInfo& bundle_;
    std::optional<Date> clock_;
    VexaTheme theme_;

    QWidget* header_ = nullptr;
    QLabel* productName_ = nullptr;
    SettingsTab* tabs_[4] = {};
    QWidget* stripHolder_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    QPointer<QWidget> page_;
    std::optional<Page> shownPage_;

    // The Menu Bar page's preview strip at the foot of the header, made per visit like the page.
    QPointer<MenuBarPreviewStrip> strip_;

    QPointer<QMessageBox> confirmation_;

    Observation sessionObservation_;
    Observation preferencesObservation_;
};

}  // namespace vexa
