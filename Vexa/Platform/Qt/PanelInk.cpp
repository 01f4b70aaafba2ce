#include "Vexa/Platform/Qt/PanelInk.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <QAbstractEventDispatcher>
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
// The panel pixels looked at between events: a short run of the panel's own background.
constexpr int spotWidth = 8;
// Under a window manager a dock sits in a frame, or in a frame's own child.
constexpr int frameDepth = 2;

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

/// Whether two connections reach the same X server: the same first screen, by its root window,
/// size and the server's release.
bool sameServer(xcb_connection_t* a, xcb_connection_t* b) {
    const xcb_setup_t* setupA = xcb_get_setup(a);
    const xcb_setup_t* setupB = xcb_get_setup(b);
    if (!setupA || !setupB || setupA->release_number != setupB->release_number) return false;
    const xcb_screen_t* screenA = xcb_setup_roots_iterator(setupA).data;
    const xcb_screen_t* screenB = xcb_setup_roots_iterator(setupB).data;
    return screenA && screenB && screenA->root == screenB->root &&
           screenA->width_in_pixels == screenB->width_in_pixels &&
           screenA->height_in_pixels == screenB->height_in_pixels;
}

/// What a window shows in `area` (its own coordinates), asked for without waiting for the answer.
xcb_get_image_cookie_t askForPixels(xcb_connection_t* c, xcb_window_t window, const QRect& area) {
    return xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, std::int16_t(area.x()), std::int16_t(area.y()),
                         std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u);
}

/// The pixels of a GetImage answer for `area`, at 24 or 32 bits per pixel; null otherwise (also
/// when the window is gone or unmapped, which answers with an error).
QImage pixelsOf(const xcb_get_image_reply_t* shot, const QRect& area) {
    if (!shot || (shot->depth != 24 && shot->depth != 32)) return {};
    if (xcb_get_image_data_length(shot) != area.width() * area.height() * 4) return {};
    return QImage(xcb_get_image_data(shot), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32).copy();
}

/// What a window shows in `area` (its own coordinates), waiting for the answer.
QImage windowPixels(xcb_connection_t* c, xcb_window_t window, const QRect& area) {
    if (area.isEmpty()) return {};
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_image_reply_t> shot(xcb_get_image_reply(c, askForPixels(c, window, area), &error));
    std::free(error);
    return pixelsOf(shot.get(), area);
}

bool alike(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 24;
}

/// Whether two looks at the same pixels show the same panel.
bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!alike(a.pixel(x, y), b.pixel(x, y))) return false;
        }
    }
    return true;
}

/// A short row of `image` in the colour `background` and outside `exclude`, from the middle row
/// outwards; failing that, the middle row's first pixels outside `exclude`. Empty when none.
QRect backgroundRun(const QImage& image, const QColor& background, const QRect& exclude) {
    const int width = std::min(spotWidth, image.width());
    if (width <= 0 || image.height() <= 0) return {};
    const QRgb colour = background.rgb();
    const int middle = exclude.isEmpty() ? image.height() / 2 : exclude.center().y();
    for (int step = 0; step < 2 * image.height(); ++step) {
        const int y = middle + (step % 2 ? -(step + 1) / 2 : step / 2);
        if (y < 0 || y >= image.height()) continue;
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            const bool fits = !exclude.contains(x, y) && alike(image.pixel(x, y), colour);
            run = fits ? run + 1 : 0;
            if (run == width) return QRect(x - width + 1, y, width, 1);
        }
    }
    const int y = std::clamp(middle, 0, image.height() - 1);
    for (int x = 0; x + width <= image.width(); ++x) {
        const QRect run(x, y, width, 1);
        if (!run.intersects(exclude)) return run;
    }
    return {};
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
    lookTimer_.setSingleShot(true);
    lookTimer_.setInterval(lookMilliseconds + 1000);
    connect(&lookTimer_, &QTimer::timeout, this, [this] { lookAtPanel(); });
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
        trayVisualAtom_ = atom("_NET_SYSTEM_TRAY_VISUAL");
        windowTypeAtom_ = atom("_NET_WM_WINDOW_TYPE");
        dockTypeAtom_ = atom("_NET_WM_WINDOW_TYPE_DOCK");
        wmStateAtom_ = atom("WM_STATE");
        watchRoot();
        watchSelectionOwners();
        readThemeName();
        QCoreApplication::instance()->installNativeEventFilter(this);
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &PanelInk::lookIfDue);
        }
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
    dropLook();
    if (lookConnection_) xcb_disconnect(lookConnection_);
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

Observation PanelInk::keepLooking() {
    Observation looking = lookers_.observe([] {});
    if (connection_ && !forced_ && !sinceLook_.isValid()) {
        sinceLook_.start();
        lookTimer_.start();
    }
    return looking;
}

void PanelInk::lookIfDue() {
    if (look_ && !takeLook(false)) return;
    if (sinceLook_.isValid() && sinceLook_.elapsed() >= lookMilliseconds) lookAtPanel();
}

bool PanelInk::lookAtPanel(bool waitForAnswer) {
    if (lookers_.empty()) {
        dropLook();
        lookTimer_.stop();
        sinceLook_.invalidate();
        return false;
    }
    // One look on its way at a time: its answer first.
    if (look_) {
        if (!takeLook(waitForAnswer)) {
            lookTimer_.start();
            return false;
        }
        if (lookChanged_) return true;
    }
    sinceLook_.start();
    lookTimer_.start();
    // Nothing to look at, or a read is on its way anyway.
    if (!spot_ || settled_.isActive()) return false;
    // The answer is taken at a later wake-up, so that the thread does not sleep and wake for it.
    xcb_connection_t* over = lookConnection();
    look_ = Look{over, askForPixels(over, spot_->window, spot_->area).sequence, spot_->window, spot_->area};
    xcb_flush(over);
    return waitForAnswer && takeLook(true) && lookChanged_;
}

bool PanelInk::takeLook(bool wait) {
    if (!look_) return true;
    lookChanged_ = false;
    void* answer = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (wait) {
        answer = xcb_wait_for_reply(look_->connection, look_->sequence, &error);
    } else if (!xcb_poll_for_reply(look_->connection, look_->sequence, &answer, &error)) {
        return false;
    }
    const Look look = *std::exchange(look_, std::nullopt);
    std::free(error);
    Reply<xcb_get_image_reply_t> shot(static_cast<xcb_get_image_reply_t*>(answer));
    // A read since the question was asked has made its own spot.
    if (!spot_ || spot_->window != look.window || spot_->area != look.area || settled_.isActive()) return true;
    const QImage now = pixelsOf(shot.get(), look.area);
    if (!now.isNull() && samePixels(now, spot_->pixels)) return true;
    // Changed, or the panel went away or was hidden: read it again. From the event loop, since
    // this may run just before the loop blocks.
    if (now.isNull()) spot_.reset();
    lookChanged_ = true;
    QMetaObject::invokeMethod(this, &PanelInk::scheduleRead, Qt::QueuedConnection);
    return true;
}

void PanelInk::dropLook() {
    if (!look_) return;
    const Look look = *std::exchange(look_, std::nullopt);
    xcb_discard_reply(look.connection, look.sequence);
}

xcb_connection_t* PanelInk::lookConnection() {
    // The looks go over a connection of their own that no other thread reads: an answer waits in
    // its socket until the main thread takes it, where on the toolkit's connection the toolkit's
    // event thread would wake for every one. It must reach the same server as the toolkit's (the
    // same first root window, size and release); otherwise the looks use the toolkit's.
    if (!lookConnectionTried_) {
        lookConnectionTried_ = true;
        xcb_connection_t* own = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(own) == 0 && sameServer(own, connection_)) {
            lookConnection_ = own;
        } else {
            xcb_disconnect(own);
        }
    }
    if (lookConnection_ && xcb_connection_has_error(lookConnection_) != 0 &&
        !(look_ && look_->connection == lookConnection_)) {
        xcb_disconnect(std::exchange(lookConnection_, nullptr));
    }
    return lookConnection_ ? lookConnection_ : connection_;
}

void PanelInk::remember(std::uint32_t window, const QRect& area, const QImage& pixels, const QRect& exclude) const {
    const auto background = dominantColour(pixels, exclude);
    const QRect run = background ? backgroundRun(pixels, *background, exclude) : QRect();
    if (run.isEmpty()) {
        spot_.reset();
        return;
    }
    spot_ = Spot{window, run.translated(area.topLeft()), pixels.copy(run)};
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
    docks_.clear();
    if (!connection_) return std::nullopt;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree) return std::nullopt;
    // Each window looked at, with the window directly under the root that holds it.
    struct Candidate {
        xcb_window_t window, top;
    };
    std::vector<Candidate> level;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) level.push_back({children[i], children[i]});
    // The largest mapped dock: the panel that holds the tray, where a desktop has several.
    xcb_window_t best = XCB_WINDOW_NONE;
    QRect bestArea;
    for (int depth = 0; depth <= frameDepth && !level.empty(); ++depth) {
        // Each level's questions are asked at once and their answers waited for together.
        std::vector<xcb_get_property_cookie_t> types;
        std::vector<xcb_get_window_attributes_cookie_t> states;
        for (const Candidate& c : level) {
            types.push_back(xcb_get_property(connection_, 0, c.window, windowTypeAtom_, XCB_ATOM_ATOM, 0, 16));
            states.push_back(xcb_get_window_attributes(connection_, c.window));
        }
        std::vector<Candidate> inside;
        std::vector<xcb_query_tree_cookie_t> trees;
        std::vector<xcb_get_geometry_cookie_t> sizes;
        std::vector<xcb_window_t> mappedDocks;
        for (std::size_t i = 0; i < level.size(); ++i) {
            Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(connection_, types[i], nullptr));
            Reply<xcb_get_window_attributes_reply_t> state(
                xcb_get_window_attributes_reply(connection_, states[i], nullptr));
            bool dock = false;
            if (type && type->format == 32) {
                const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
                const int n = xcb_get_property_value_length(type.get()) / 4;
                dock = std::find(atoms, atoms + n, dockTypeAtom_) != atoms + n;
            }
            const bool viewable = state && state->map_state == XCB_MAP_STATE_VIEWABLE;
            if (dock) {
                if (std::find(docks_.begin(), docks_.end(), level[i].top) == docks_.end())
                    docks_.push_back(level[i].top);
                if (viewable) {
                    mappedDocks.push_back(level[i].window);
                    sizes.push_back(xcb_get_geometry(connection_, level[i].window));
                }
            } else if (viewable && depth < frameDepth && !(type && type->type != XCB_NONE)) {
                // A mapped window without a type of its own may be a frame around one.
                inside.push_back(level[i]);
                trees.push_back(xcb_query_tree(connection_, level[i].window));
            }
        }
        for (std::size_t i = 0; i < mappedDocks.size(); ++i) {
            Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection_, sizes[i], nullptr));
            if (!geometry) continue;
            const QRect area(0, 0, geometry->width, geometry->height);
            if (area.width() * area.height() > bestArea.width() * bestArea.height()) {
                best = mappedDocks[i];
                bestArea = area;
            }
        }
        level.clear();
        for (std::size_t i = 0; i < inside.size(); ++i) {
            Reply<xcb_query_tree_reply_t> frame(xcb_query_tree_reply(connection_, trees[i], nullptr));
            if (!frame) continue;
            const xcb_window_t* held = xcb_query_tree_children(frame.get());
            for (int j = 0; j < xcb_query_tree_children_length(frame.get()); ++j)
                level.push_back({held[j], inside[i].top});
        }
    }
    if (!best) {
        spot_.reset();
        return std::nullopt;
    }
    const QImage pixels = windowPixels(connection_, best, bestArea);
    remember(best, bestArea, pixels, {});
    return dominantColour(pixels);
}

std::uint32_t PanelInk::panelAround(std::uint32_t iconWindow) const {
    // The icon's ancestors up to the one just below the root: a frame, when a window manager put
    // the panel in one. The panel is the lowest that a window manager keeps state on (its client
    // window), else the one below the root. The icon itself does not count: it was a window of its
    // own before the tray took it in.
    std::vector<xcb_window_t> ancestors;
    xcb_window_t window = iconWindow;
    for (int depth = 0; depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        if (!tree || tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) break;
        window = tree->parent;
        ancestors.push_back(window);
    }
    if (ancestors.empty()) return iconWindow;
    std::vector<xcb_get_property_cookie_t> states;
    for (xcb_window_t a : ancestors) {
        states.push_back(xcb_get_property(connection_, 0, a, wmStateAtom_, wmStateAtom_, 0, 2));
    }
    xcb_window_t panel = XCB_WINDOW_NONE;
    for (std::size_t i = 0; i < ancestors.size(); ++i) {
        Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(connection_, states[i], nullptr));
        if (panel || !state || state->format != 32 || xcb_get_property_value_length(state.get()) < 4) continue;
        // Withdrawn (0) is a window the manager let go of.
        if (*static_cast<const std::uint32_t*>(xcb_get_property_value(state.get())) != 0) panel = ancestors[i];
    }
    return panel ? panel : ancestors.back();
}

TrayInk PanelInk::inkAround(std::uint32_t iconWindow) const {
    if (forced_) return *forced_;
    if (connection_ && iconWindow) {
        const xcb_window_t panel = panelAround(iconWindow);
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
            const QRect iconInside = iconArea.translated(-around.topLeft());
            if (auto background = dominantColour(pixels, iconInside)) {
                remember(panel, around, pixels, iconInside);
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
            } else if (e->window == trayOwner_ && (e->atom == trayColoursAtom_ || e->atom == trayVisualAtom_)) {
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
