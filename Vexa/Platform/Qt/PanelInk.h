#pragma once

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Vexa/Platform/ObserverList.h"
#include "Vexa/Platform/Qt/TrayInk.h"

struct xcb_connection_t;

namespace vexa {

/// Which ink the status items need on the panel they sit on. On X11 it is read from the panel's
/// own pixels: the window that holds an XEmbed icon, or the dock windows for StatusNotifierItem
/// hosts; then from the tray's `_NET_SYSTEM_TRAY_COLORS`. Where no pixels can be read (a Wayland
/// panel) the desktop's colour-scheme preference decides, through the portal, then the GTK theme's
/// name. `MERIDUNE_TRAY_INK` overrides all of it.
///
/// A dock window is found directly under the root or inside a window manager's frame.
///
/// Read again on events: the XSETTINGS manager's change, the portal's SettingChanged, a dock
/// window mapped, moved or resized, the tray's colours or visual changing. A panel may also change
/// its colour with no event at all (a setting of its own): while an item is shown, a few of the
/// panel's pixels are looked at every few seconds, one small GetImage, and the panel is read again
/// when they changed. The look is taken when the main thread is awake anyway (the readings wake it
/// every interval), so that it costs no wake-up of its own, and its answer at the next such wake-up
/// rather than by sleeping until the server has answered; the look goes over a connection of its
/// own, so that no other thread wakes for the answer either. A timer takes it only when nothing
/// else woke the thread for a while. Observers hear of each read; the StatusNotifierItem ink is cached between.
class PanelInk final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    PanelInk();
    ~PanelInk() override;

    /// The ink for StatusNotifierItems: from the dock windows.
    TrayInk dockInk() const { return dockInk_; }
    /// The ink for an XEmbed icon window, from the pixels of the panel around it.
    TrayInk inkAround(std::uint32_t iconWindow) const;

    /// Called after anything that may change an ink (the dock ink already read again).
    Observation observe(std::function<void()> changed) { return observers_.observe(std::move(changed)); }

    /// Keeps looking at the panel's pixels between events while the returned token is held (an
    /// item is shown).
    Observation keepLooking();

    /// How often the panel's pixels are looked at while an item is shown: at the first wake-up
    /// this long after the last look, and at the latest a second later.
    static constexpr int lookMilliseconds = 2500;

    /// Takes the answer to the last look when it has come (or, with `waitForAnswer`, once it has);
    /// then, with no look left on its way, asks for the panel's few pixels again. True when an
    /// answer showed them changed and the panel is read again.
    bool lookAtPanel(bool waitForAnswer = false);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private slots:
    void portalSettingChanged(const QString& space, const QString& key, const QDBusVariant& value);

private:
    void watchRoot();
    void watchSelectionOwners();
    void readThemeName();
    void readPortal();
    void scheduleRead();
    void readAgain();
    void lookIfDue();
    /// Takes the answer to the look on its way, waiting for it or not; false when it has not come.
    /// Sets `lookChanged_`.
    bool takeLook(bool wait);
    /// Forgets the look on its way.
    void dropLook();
    /// The connection the looks go over: one of their own where it reaches the toolkit's server.
    xcb_connection_t* lookConnection();
    void remember(std::uint32_t window, const QRect& area, const QImage& pixels, const QRect& exclude) const;
    std::uint32_t panelAround(std::uint32_t iconWindow) const;
    std::optional<TrayInk> inkFromTrayColours() const;
    TrayInk inkWithoutPixels() const;
    std::optional<QColor> dockBackground() const;
    std::uint32_t atom(const char* name) const;

    std::optional<TrayInk> forced_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t xsettingsSelection_ = 0, traySelection_ = 0, managerAtom_ = 0;
    std::uint32_t xsettingsAtom_ = 0, trayColoursAtom_ = 0, trayVisualAtom_ = 0, windowTypeAtom_ = 0, dockTypeAtom_ = 0,
                  wmStateAtom_ = 0;
    std::uint32_t xsettingsOwner_ = 0, trayOwner_ = 0;
    std::optional<std::uint32_t> colorScheme_;
    std::string themeName_;
    TrayInk dockInk_ = TrayInk::dark;
    QTimer settled_, late_, lookTimer_;
    QElapsedTimer sinceLook_;
    /// The windows directly under the root that hold the dock windows seen at the last read: the
    /// docks themselves, or their frames.
    mutable std::vector<std::uint32_t> docks_;
    /// The few panel pixels looked at between events, as they were at the last read.
    struct Spot {
        std::uint32_t window = 0;
        QRect area;
        QImage pixels;
    };
    mutable std::optional<Spot> spot_;
    /// The look on its way: the GetImage's sequence number and what it asked for.
    struct Look {
        xcb_connection_t* connection = nullptr;
        unsigned int sequence = 0;
        std::uint32_t window = 0;
        QRect area;
    };
    std::optional<Look> look_;
    xcb_connection_t* lookConnection_ = nullptr;
    bool lookConnectionTried_ = false;
    bool lookChanged_ = false;
    ObserverList observers_, lookers_;
};

}  // namespace vexa
