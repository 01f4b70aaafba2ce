#include "Vexa/Platform/Qt/PanelInk.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Vexa/Platform/Qt/X11Session.h"

namespace vexa {

namespace {

constexpr char portalService[] = "org.freedesktop.portal.Desktop";
constexpr char portalPath[] = "/org/freedesktop/portal/desktop";
constexpr char portalInterface[] = "org.freedesktop.portal.Settings";
constexpr char appearanceNamespace[] = "org.freedesktop.appearance";
constexpr char colorSchemeKey[] = "color-scheme";
// A panel paints a moment after it is mapped or resized: read it once that has settled.
constexpr int settleMilliseconds = 250;
constexpr int lateMilliseconds = 2000;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

void addEvents(xcb_connection_t* c, xcb_window_t window, std::uint32_t events) {
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes) return;
    const std::uint32_t mask = attributes->your_event_mask | events;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
}

xcb_window_t selectionOwner(xcb_connection_t* c, xcb_atom_t selection) {
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
}

/// What a window shows in `area` (its own coordinates), at 24 or 32 bits per pixel; null otherwise.
QImage windowPixels(xcb_connection_t* c, xcb_window_t window, const QRect& area) {
    if (area.isEmpty()) return {};
    Reply<xcb_get_image_reply_t> shot(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, std::int16_t(area.x()), std::int16_t(area.y()),
                      std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u),
        nullptr));
    if (!shot || (shot->depth != 24 && shot->depth != 32)) return {};
    if (xcb_get_image_data_length(shot.get()) != area.width() * area.height() * 4) return {};
    return QImage(xcb_get_image_data(shot.get()), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32)
        .copy();
}

QVariant unwrapped(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

PanelInk::PanelInk() {
    settled_.setSingleShot(true);
    settled_.setInterval(settleMilliseconds);
    late_.setSingleShot(true);
    late_.setInterval(lateMilliseconds);
    connect(&settled_, &QTimer::timeout, this, &PanelInk::readAgain);
    connect(&late_, &QTimer::timeout, this, &PanelInk::readAgain);
    if (auto forced = trayInkFromName(qgetenv(trayInkVariable).toStdString())) {
        forced_ = forced;
        dockInk_ = *forced;
        return;
    }
    if (!qEnvironmentVariableIsEmpty(trayInkVariable)) {
        qWarning("Meridune: %s=%s is neither light nor dark; the ink follows the panel", trayInkVariable,
                 qgetenv(trayInkVariable).constData());
    }
    themeName_ = qgetenv("GTK_THEME").toStdString();
    connection_ = x11Connection();
    if (connection_) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xsettingsSelection_ = atom("_XSETTINGS_S0");
        traySelection_ = atom("_NET_SYSTEM_TRAY_S0");
        managerAtom_ = atom("MANAGER");
        xsettingsAtom_ = atom("_XSETTINGS_SETTINGS");
        trayColoursAtom_ = atom("_NET_SYSTEM_TRAY_COLORS");
        windowTypeAtom_ = atom("_NET_WM_WINDOW_TYPE");
        dockTypeAtom_ = atom("_NET_WM_WINDOW_TYPE_DOCK");
        watchRoot();
        watchSelectionOwners();
        readThemeName();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.connect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                    QString::fromLatin1(portalInterface), QStringLiteral("SettingChanged"), this,
                    SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
        readPortal();
    }
    if (auto background = dockBackground()) {
        dockInk_ = trayInkAgainst(*background);
    } else {
        dockInk_ = inkFromTrayColours().value_or(inkWithoutPixels());
    }
}

PanelInk::~PanelInk() {
    if (connection_ && !forced_) QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::uint32_t PanelInk::atom(const char* name) const {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

void PanelInk::watchRoot() {
    // Docks mapped, moved or resized; selection owners announced.
    addEvents(connection_, root_, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
}

void PanelInk::watchSelectionOwners() {
    xsettingsOwner_ = selectionOwner(connection_, xsettingsSelection_);
    trayOwner_ = selectionOwner(connection_, traySelection_);
    for (xcb_window_t owner : {xsettingsOwner_, trayOwner_}) {
        if (owner) addEvents(connection_, owner, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    }
    xcb_flush(connection_);
}

void PanelInk::readThemeName() {
    if (!xsettingsOwner_) return;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, xsettingsOwner_, xsettingsAtom_, XCB_GET_PROPERTY_TYPE_ANY, 0, 65536),
        nullptr));
    if (!reply) return;
    const QByteArray settings(static_cast<const char*>(xcb_get_property_value(reply.get())),
                              xcb_get_property_value_length(reply.get()));
    if (auto name = xsettingsThemeName(settings)) themeName_ = *name;
}

void PanelInk::readPortal() {
    QDBusMessage read =
        QDBusMessage::createMethodCall(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                                       QString::fromLatin1(portalInterface), QStringLiteral("Read"));
    read << QString::fromLatin1(appearanceNamespace) << QString::fromLatin1(colorSchemeKey);
    // Asked of a portal that runs; none is started for it.
    read.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        bool ok = false;
        const uint scheme = unwrapped(reply.arguments().first()).toUInt(&ok);
        if (!ok || colorScheme_ == scheme) return;
        colorScheme_ = scheme;
        scheduleRead();
    });
}

void PanelInk::portalSettingChanged(const QString& space, const QString& key, const QDBusVariant& value) {
    if (space != QLatin1String(appearanceNamespace) || key != QLatin1String(colorSchemeKey)) return;
    bool ok = false;
    const uint scheme = unwrapped(value.variant()).toUInt(&ok);
    if (!ok) return;
    colorScheme_ = scheme;
    scheduleRead();
}

void PanelInk::scheduleRead() {
    if (forced_) return;
    // Read once the panel has painted, and once more in case it took its time (a panel started
    // with the session); further events in between put both off.
    for (QTimer* timer : {&settled_, &late_}) timer->start();
}

void PanelInk::readAgain() {
    if (auto background = dockBackground()) {
        dockInk_ = trayInkAgainst(*background);
    } else {
        dockInk_ = inkFromTrayColours().value_or(inkWithoutPixels());
    }
    observers_.notify();
}

std::optional<TrayInk> PanelInk::inkFromTrayColours() const {
    if (!connection_ || !trayOwner_) return std::nullopt;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, trayOwner_, trayColoursAtom_, XCB_ATOM_CARDINAL, 0, 12),
        nullptr));
    if (!reply || reply->format != 32) return std::nullopt;
    const auto count = std::size_t(xcb_get_property_value_length(reply.get())) / 4;
    const auto foreground =
        trayColoursForeground(static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())), count);
    if (!foreground) return std::nullopt;
    return trayInkLike(*foreground);
}

TrayInk PanelInk::inkWithoutPixels() const { return trayInkForScheme(colorScheme_, themeName_); }

std::optional<QColor> PanelInk::dockBackground() const {
    if (!connection_) return std::nullopt;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // The largest mapped dock: the panel that holds the tray, where a desktop has several.
    xcb_window_t best = XCB_WINDOW_NONE;
    QRect bestArea;
    docks_.clear();
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, children[i], windowTypeAtom_, XCB_ATOM_ATOM, 0, 16),
            nullptr));
        if (!type || type->format != 32) continue;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
        const int n = xcb_get_property_value_length(type.get()) / 4;
        if (std::find(atoms, atoms + n, dockTypeAtom_) == atoms + n) continue;
        docks_.push_back(children[i]);
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[i]), nullptr));
        if (!geometry) continue;
        const QRect area(0, 0, geometry->width, geometry->height);
        if (area.width() * area.height() > bestArea.width() * bestArea.height()) {
            best = children[i];
            bestArea = area;
        }
    }
    if (!best) return std::nullopt;
    return dominantColour(windowPixels(connection_, best, bestArea));
}

TrayInk PanelInk::inkAround(std::uint32_t iconWindow) const {
    if (forced_) return *forced_;
    if (connection_ && iconWindow) {
        // The panel's own window: the icon's ancestor just below the root.
        xcb_window_t panel = iconWindow;
        for (int depth = 0; depth < 16; ++depth) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, panel), nullptr));
            if (!tree) break;
            if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) break;
            panel = tree->parent;
        }
        Reply<xcb_get_geometry_reply_t> icon(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, iconWindow), nullptr));
        Reply<xcb_get_geometry_reply_t> whole(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, panel), nullptr));
        Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, iconWindow, panel, 0, 0), nullptr));
        if (panel != iconWindow && icon && whole && at) {
            const QRect iconArea(at->dst_x, at->dst_y, icon->width, icon->height);
            // Beside the icon, as far again as the icon is high on either side: the tray, not
            // whatever else the panel shows further along.
            const int reach = 2 * icon->height;
            const QRect around =
                QRect(iconArea.left() - reach, iconArea.top(), iconArea.width() + 2 * reach, iconArea.height())
                    .intersected(QRect(0, 0, whole->width, whole->height));
            const QImage pixels = windowPixels(connection_, panel, around);
            if (auto background = dominantColour(pixels, iconArea.translated(-around.topLeft()))) {
                return trayInkAgainst(*background);
            }
        }
    }
    return inkFromTrayColours().value_or(inkWithoutPixels());
}

bool PanelInk::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (e->window == xsettingsOwner_ && e->atom == xsettingsAtom_) {
                readThemeName();
                scheduleRead();
            } else if (e->window == trayOwner_ && e->atom == trayColoursAtom_) {
                scheduleRead();
            }
            return false;
        }
        case XCB_CLIENT_MESSAGE: {
            auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (e->window != root_ || e->type != managerAtom_) return false;
            if (e->data.data32[1] == xsettingsSelection_ || e->data.data32[1] == traySelection_) {
                watchSelectionOwners();
                readThemeName();
                scheduleRead();
            }
            return false;
        }
        // What the root's substructure reports of its children is ours alone: the toolkit never
        // asked for it, and would take a child's configure for a change of the screens.
        case XCB_MAP_NOTIFY: {
            auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (e->event != root_ || e->window == root_) return false;
            scheduleRead();
            return true;
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (e->event != root_ || e->window == root_) return false;
            // Only a dock: other windows moving about paint no panel.
            if (std::find(docks_.begin(), docks_.end(), e->window) != docks_.end()) scheduleRead();
            return true;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (e->window == xsettingsOwner_ || e->window == trayOwner_) {
                watchSelectionOwners();
                scheduleRead();
            }
            return e->event == root_ && e->window != root_;
        }
        case XCB_UNMAP_NOTIFY: {
            auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            return e->event == root_ && e->window != root_;
        }
        case XCB_REPARENT_NOTIFY: {
            auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            return e->event == root_ && e->window != root_;
        }
        case XCB_GRAVITY_NOTIFY: {
            auto* e = reinterpret_cast<xcb_gravity_notify_event_t*>(event);
            return e->event == root_ && e->window != root_;
        }
        case XCB_CIRCULATE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_circulate_notify_event_t*>(event);
            return e->event == root_ && e->window != root_;
        }
        case XCB_CREATE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
            return e->parent == root_;
        }
        default: return false;
    }
}

}  // namespace vexa
