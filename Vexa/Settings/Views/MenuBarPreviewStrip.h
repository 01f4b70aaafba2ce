#pragma once

#include <map>
#include <optional>
#include <string>

#include <QLocale>
#include <QWidget>

#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/Locale.h"
#include "Vexa/Platform/Observation.h"
#include "Vexa/Preferences/VexaTheme.h"

class QHBoxLayout;
class QLabel;

namespace vexa {

class MenuBarSettingsSession;
class MenuBarPreviewEntry;

/// The strip's clock: hour and minute in the locale's short form (with its AM/PM marker where it
/// uses one).
QString previewClockText(Date time, const QLocale& locale);

/// An imitation of the menu bar (39 points high) drawn at the foot of the window's header, on its
/// ground of the theme's accent, while the Menu Bar page is shown: the session's preview items
/// with live readings, the focused one on a light ground, then the system's symbols and a clock.
/// Without a draft an entry opens the editor on its item; while one is edited the strip only
/// shows. Entries are kept by item identifier and updated in place, so a frame only repaints them
/// and the clock.
class MenuBarPreviewStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 39;

    /// `clock` fixes the time shown; none shows the time of the session's preview frame.
    MenuBarPreviewStrip(MenuBarSettingsSession& session, std::optional<Date> clock, VexaTheme theme,
                        QWidget* parent = nullptr);
    ~MenuBarPreviewStrip() override;

    void setTheme(VexaTheme theme);

    /// The entries' item identifiers, left to right.
    std::vector<std::string> entryIDs() const;

private:
    void sync();
    void applyColors();

    MenuBarSettingsSession& session_;
    std::optional<Date> clock_;
    VexaTheme theme_;
    Locale locale_;
    QLabel* title_ = nullptr;
    QHBoxLayout* entries_ = nullptr;
    QLabel* clockLabel_ = nullptr;
    // The minute since 1970 and the locale the clock shows: its text changes with nothing else.
    std::optional<std::int64_t> clockMinute_;
    QLocale clockLocale_;
    std::map<std::string, MenuBarPreviewEntry*> byID_;
    std::vector<MenuBarPreviewEntry*> order_;
    Observation observation_;
    Observation itemsObservation_;
};

}  // namespace vexa
