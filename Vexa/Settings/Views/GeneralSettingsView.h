#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QScrollArea>

#include "Vexa/Platform/Observation.h"
#include "Vexa/Platform/Workspace.h"
#include "Vexa/Preferences/GeneralPreferences.h"

class QLabel;
class QPainter;
class QPushButton;
class QRectF;

namespace vexa {

class SettingsSegmentedPicker;
class SettingsSwitch;
class ThemeCard;

/// The caption under "Launch at login": the approval text while the login item awaits the
/// user's approval (even when a change failed too), the failure text after a failed change,
/// otherwise none.
std::optional<std::string> loginCaption(bool needsApproval, bool changeFailed);

/// A sampling interval's segment label: "%lld s" with its seconds.
std::string intervalLabel(SamplingInterval interval);

/// A theme's localized name ("Cobalt", "Graphite", "Juniper").
std::string themeName(VexaTheme theme);

/// One placeholder line of a theme card's miniature: a 2-point capsule at the leading edge,
/// `fraction` of the width it is offered.
struct UnevenPreviewLine {
    double fraction = 0;
    QColor fill;

    static constexpr double height = 2;

    /// Draws the line at the top left of `available`.
    void draw(QPainter& painter, const QRectF& available) const;
};

/// The General page: the colour theme and the app's behaviour (sampling interval, launch at
/// login, language, panel shortcut). Every control reads and writes the preferences directly and
/// follows them when they change elsewhere; the page keeps no state of its own.
class GeneralSettingsView final : public QScrollArea {
    Q_OBJECT
public:
    /// Desktop identifiers of the startup-applications tools the "Open Login Items" button may
    /// open, the first one installed winning.
    static constexpr std::array<std::string_view, 6> startupToolIdentifiers = {
        "gnome-session-properties",  "mate-session-properties", "xfce-session-settings",
        "cinnamon-settings-startup", "lxqt-config-session",     "kcm_autostart",
    };

    /// `theme` is the window's current theme, which colours everything but the cards' miniatures.
    GeneralSettingsView(GeneralPreferences& preferences, Workspace& workspace, VexaTheme theme,
                        QWidget* parent = nullptr);

    VexaTheme theme() const { return theme_; }
    void setTheme(VexaTheme theme);

    /// The desktop's startup-applications tool, or none when it has none.
    const std::optional<std::string>& startupTool() const { return startupTool_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void sync();
    void openLoginItems();

    GeneralPreferences& preferences_;
    Workspace& workspace_;
    VexaTheme theme_;
    std::optional<std::string> startupTool_;
    Observation observation_;

    std::array<ThemeCard*, 3> cards_{};
    SettingsSegmentedPicker* interval_ = nullptr;
    SettingsSwitch* login_ = nullptr;
    QWidget* loginCaptionLine_ = nullptr;
    QLabel* loginCaption_ = nullptr;
    SettingsSwitch* shortcut_ = nullptr;
    QLabel* shortcutUnavailable_ = nullptr;
};

}  // namespace vexa
