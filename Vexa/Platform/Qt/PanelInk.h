#pragma once

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QDBusVariant>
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
/// Read again only on events: the XSETTINGS manager's change, the portal's SettingChanged, a dock
/// window mapped, moved or resized, the tray's colours changing. Observers hear of each such
/// event; the StatusNotifierItem ink is cached between them.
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
    std::optional<TrayInk> inkFromTrayColours() const;
    TrayInk inkWithoutPixels() const;
    std::optional<QColor> dockBackground() const;
    std::uint32_t atom(const char* name) const;

    std::optional<TrayInk> forced_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t xsettingsSelection_ = 0, traySelection_ = 0, managerAtom_ = 0;
    std::uint32_t xsettingsAtom_ = 0, trayColoursAtom_ = 0, windowTypeAtom_ = 0, dockTypeAtom_ = 0;
    std::uint32_t xsettingsOwner_ = 0, trayOwner_ = 0;
    std::optional<std::uint32_t> colorScheme_;
    std::string themeName_;
    TrayInk dockInk_ = TrayInk::dark;
    QTimer settled_, late_;
    /// The dock windows seen at the last read.
    mutable std::vector<std::uint32_t> docks_;
    ObserverList observers_;
};

}  // namespace vexa
