#include "Vexa/Platform/Qt/XEmbedTrayIcon.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Vexa/Platform/Qt/QtScreens.h"
#include "Vexa/Platform/Qt/TrayPlacement.h"
#include "Vexa/Platform/Qt/X11Session.h"

namespace vexa {

namespace {

// Requests a tray manager understands (the system tray protocol).
constexpr std::uint32_t requestDock = 0;
// The icon window is mapped by the tray once embedded.
constexpr std::uint32_t xembedMapped = 1;
// Pixels a tray row is usually high, until the tray says otherwise.
constexpr int initialHeight = 24;
// How long the pointer rests on the icon before its tooltip shows, as the toolkit's own do.
constexpr int toolTipDelayMilliseconds = 700;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_visualtype_t* findVisual(const xcb_screen_t* screen, xcb_visualid_t id, std::uint8_t* depth) {
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == id) {
                *depth = d.data->depth;
                return v.data;
            }
        }
    }
    return nullptr;
}

}  // namespace

XEmbedTrayIcon::XEmbedTrayIcon(std::function<QImage(int height, bool square)> render) : render_(std::move(render)) {
    toolTipDelay_ = new QTimer(this);
    toolTipDelay_->setSingleShot(true);
    toolTipDelay_->setInterval(toolTipDelayMilliseconds);
    connect(toolTipDelay_, &QTimer::timeout, this, &XEmbedTrayIcon::showToolTip);
    connection_ = x11Connection();
    if (!connection_) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    rootVisual_ = screen->root_visual;
    selection_ = atom("_NET_SYSTEM_TRAY_S0");
    managerAtom_ = atom("MANAGER");
    // The tray announces itself to the root window: listen for that, keeping what the toolkit asked for.
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, root_), nullptr));
    const std::uint32_t mask =
        (attributes ? attributes->your_event_mask : 0u) | std::uint32_t(XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XEmbedTrayIcon::~XEmbedTrayIcon() {
    if (!connection_) return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    undock();
    xcb_flush(connection_);
}

bool XEmbedTrayIcon::available() { return x11Connection() != nullptr; }

std::uint32_t XEmbedTrayIcon::atom(const char* name) const {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

void XEmbedTrayIcon::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (!connection_) return;
    // Hidden icons leave the tray altogether: not every tray honours an unmapped XEmbed flag.
    if (shown) {
        dock();
    } else {
        undock();
    }
    xcb_flush(connection_);
}

void XEmbedTrayIcon::setTitle(const QString& title) {
    title_ = title;
    if (!window_) return;
    const QByteArray utf8 = title_.toUtf8();
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                        std::uint32_t(utf8.size()), utf8.constData());
    xcb_flush(connection_);
}

void XEmbedTrayIcon::dock() {
    if (window_ || !connection_) return;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
    manager_ = owner ? owner->owner : 0;
    if (!manager_) return;  // docked when a tray announces itself
    // Hear when the tray goes, to dock again into the next one, and when it changes its colours.
    const std::uint32_t managerMask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, manager_, XCB_CW_EVENT_MASK, &managerMask);

    // A tray that names a visual with alpha composites its icons: draw into that visual directly.
    // Otherwise take the tray's own background (ParentRelative) and blend over it.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    xcb_visualid_t visual = rootVisual_;
    std::uint8_t depth = screen->root_depth;
    argb_ = false;
    depth_ = screen->root_depth;
    Reply<xcb_get_property_reply_t> visualProperty(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, manager_, atom("_NET_SYSTEM_TRAY_VISUAL"), XCB_ATOM_VISUALID, 0, 1), nullptr));
    if (visualProperty && xcb_get_property_value_length(visualProperty.get()) == 4) {
        const auto trayVisual = *static_cast<const xcb_visualid_t*>(xcb_get_property_value(visualProperty.get()));
        std::uint8_t trayDepth = 0;
        if (findVisual(screen, trayVisual, &trayDepth) && trayDepth == 32) {
            visual = trayVisual;
            depth = 32;
            depth_ = 32;
            argb_ = true;
        }
    }

    height_ = height_ > 0 ? height_ : initialHeight;
    forcedSquare_ = false;
    givenWidth_ = 0;
    image_ = render_ ? render_(height_, false) : QImage();
    width_ = image_.isNull() ? height_ : image_.width();
    size_ = QSize(width_, height_);
    background_ = QImage();

    window_ = xcb_generate_id(connection_);
    const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_ENTER_WINDOW |
                                 XCB_EVENT_MASK_LEAVE_WINDOW;
    if (argb_) {
        colormap_ = xcb_generate_id(connection_);
        xcb_create_colormap(connection_, XCB_COLORMAP_ALLOC_NONE, colormap_, root_, visual);
        const std::array<std::uint32_t, 4> values{0, 0, events, colormap_};
        xcb_create_window(connection_, depth, window_, root_, 0, 0, std::uint16_t(width_), std::uint16_t(height_), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values.data());
    } else {
        const std::array<std::uint32_t, 2> values{XCB_BACK_PIXMAP_PARENT_RELATIVE, events};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, std::uint16_t(width_),
                          std::uint16_t(height_), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values.data());
    }
    applySize(height_);
    const std::array<std::uint32_t, 2> info{0, xembedMapped};
    const std::uint32_t xembedInfo = atom("_XEMBED_INFO");
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, xembedInfo, xembedInfo, 32, 2, info.data());
    const char wmClass[] = "meridune\0Meridune";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof(wmClass), wmClass);
    setTitle(title_);

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = manager_;
    message.type = atom("_NET_SYSTEM_TRAY_OPCODE");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = requestDock;
    message.data.data32[2] = window_;
    xcb_send_event(connection_, 0, manager_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
}

void XEmbedTrayIcon::undock() {
    toolTipDelay_->stop();
    if (gc_) xcb_free_gc(connection_, gc_);
    if (window_) xcb_destroy_window(connection_, window_);
    gc_ = 0;
    if (colormap_) xcb_free_colormap(connection_, colormap_);
    window_ = 0;
    colormap_ = 0;
}

void XEmbedTrayIcon::applySize(int height) {
    // WM_NORMAL_HINTS: flags, the four obsolete fields, minimum, maximum, increments, aspects, base, gravity.
    std::array<std::uint32_t, 18> hints{};
    constexpr std::uint32_t programSize = 1 << 3, minimumSize = 1 << 4, baseSize = 1 << 8;
    hints[0] = programSize | minimumSize | baseSize;
    hints[3] = std::uint32_t(width_);
    hints[4] = std::uint32_t(height);
    hints[5] = std::uint32_t(width_);
    hints[6] = std::uint32_t(height);
    hints[15] = std::uint32_t(width_);
    hints[16] = std::uint32_t(height);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, std::uint32_t(hints.size()), hints.data());
}

void XEmbedTrayIcon::backgroundChanged() {
    background_ = QImage();
    update();
}

void XEmbedTrayIcon::update() {
    if (!window_) return;
    // The wide drawing sets the width asked for, also while the tray keeps the window square: a
    // tray that later gives the width gets the wide drawing back.
    image_ = render_ ? render_(height_, false) : QImage();
    const int width = image_.isNull() ? height_ : image_.width();
    // The square fits the window whichever of its sides is shorter.
    if (forcedSquare_ && render_) image_ = render_(std::min(height_, givenWidth_ > 0 ? givenWidth_ : height_), true);
    if (width != width_) {
        width_ = width;
        applySize(height_);
        const std::uint32_t size = std::uint32_t(width_);
        xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH, &size);
    }
    paint();
    xcb_flush(connection_);
}

void XEmbedTrayIcon::paint() {
    if (!window_ || size_.isEmpty()) return;
    // What the window is now (as the tray last told), which may be wider or narrower than the
    // image the tray gave room for.
    const int w = size_.width(), h = size_.height();
    QImage canvas;
    if (argb_) {
        canvas = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
    } else {
        if (background_.size() != size_) {
            // The tray's own background, as the server draws it for a ParentRelative window: read
            // once, and again only after the tray moved, resized or exposed the window.
            xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
            Reply<xcb_get_image_reply_t> shot(
                xcb_get_image_reply(connection_,
                                    xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0,
                                                  std::uint16_t(w), std::uint16_t(h), ~0u),
                                    nullptr));
            if (!shot || xcb_get_image_data_length(shot.get()) != w * h * 4) return;  // only 32 bits per pixel
            background_ = QImage(xcb_get_image_data(shot.get()), w, h, w * 4, QImage::Format_RGB32).copy();
        }
        canvas = background_.copy();
    }
    if (!image_.isNull()) {
        QPainter painter(&canvas);
        painter.drawImage(QPoint((w - image_.width()) / 2, (h - image_.height()) / 2), image_);
    }
    if (!gc_) {
        gc_ = xcb_generate_id(connection_);
        xcb_create_gc(connection_, gc_, window_, 0, nullptr);
    }
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, std::uint16_t(w), std::uint16_t(h), 0, 0, 0,
                  depth_, std::uint32_t(canvas.sizeInBytes()), canvas.constBits());
}

void XEmbedTrayIcon::setToolTip(const QString& text) {
    toolTip_ = text;
    if (toolTip_.isEmpty()) {
        toolTipDelay_->stop();
    } else if (QToolTip::isVisible() && !toolTipDelay_->isActive() && window_) {
        showToolTip();  // the reading changed under the pointer
    }
}

void XEmbedTrayIcon::showToolTip() {
    // Tooltips are widgets: only an application with widgets shows them.
    if (toolTip_.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    auto frame = geometry();
    if (!frame) return;
    // The icon's frame is in the X server's pixels, the tooltip in the desktop's.
    const ScreenRect icon = QtScreens::fromDevicePixels(*frame);
    const QPoint pointer = QCursor::pos();
    const QPoint centre(int(icon.x + icon.width / 2), int(icon.y + icon.height / 2));
    const QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen) screen = QGuiApplication::primaryScreen();
    QToolTip::showText(pointer, toolTip_);
    // The toolkit puts its tooltip below the pointer, which on a bottom panel is over the icons:
    // it goes on the side of the icon away from the panel's edge instead.
    QWidget* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
    }
    if (!tip || !screen) return;
    const QRect area = screen->geometry();
    const ScreenPoint at =
        TrayPlacement::toolTipOrigin(icon, tip->width(), tip->height(), {double(pointer.x()), double(pointer.y())},
                                     {double(area.x()), double(area.y()), double(area.width()), double(area.height())});
    tip->move(int(std::lround(at.x)), int(std::lround(at.y)));
}

void XEmbedTrayIcon::surroundingsChanged() {
    if (!onSurroundingsChanged) return;
    auto handler = onSurroundingsChanged;
    handler();
}

std::optional<QRect> XEmbedTrayIcon::geometry() const {
    if (!window_) return std::nullopt;
    Reply<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window_, root_, 0, 0), nullptr));
    if (!size || !origin) return std::nullopt;
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window_), nullptr));
    // Not yet embedded: the window still sits on the root and has no place in the tray.
    if (!tree || tree->parent == root_) return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, size->width, size->height);
}

bool XEmbedTrayIcon::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !connection_) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
        case XCB_EXPOSE: {
            auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
            if (e->window != window_ || !window_) return false;
            // What lies behind the window may have been drawn anew.
            background_ = QImage();
            if (e->count == 0) {
                paint();
                xcb_flush(connection_);
                surroundingsChanged();
            }
            return true;
        }
        case XCB_CONFIGURE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (e->window != window_ || !window_) return false;
            // Moved or resized: another part of the tray's background lies behind the window.
            size_ = QSize(e->width, e->height);
            background_ = QImage();
            // The tray decides the height: draw the image for it and ask for the width that follows.
            // A tray that keeps the window square, narrower than asked, gets the square drawing.
            const bool square = e->width + 1 < width_ && e->width <= e->height * 5 / 4;
            const bool narrowed = e->width != givenWidth_;
            givenWidth_ = e->width;
            if (e->height != height_ || square != forcedSquare_ || (square && narrowed)) {
                height_ = e->height;
                forcedSquare_ = square;
                update();
            }
            surroundingsChanged();
            return true;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (e->window != manager_ || !manager_) return false;
            // The tray went away; our window is back on the root. Dock again into the next tray.
            manager_ = 0;
            undock();
            xcb_flush(connection_);
            return false;
        }
        case XCB_CLIENT_MESSAGE: {
            auto* e = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (e->window != root_ || e->data.data32[1] != selection_ || e->type != managerAtom_) return false;
            if (shown_ && !window_) {
                dock();
                xcb_flush(connection_);
            }
            return false;
        }
        case XCB_BUTTON_RELEASE: {
            auto* e = reinterpret_cast<xcb_button_release_event_t*>(event);
            if (e->event != window_ || !window_) return false;
            if (e->detail != 1 && e->detail != 3) return true;
            StatusClick click{e->detail == 1 ? StatusClick::Button::left : StatusClick::Button::right,
                              (e->state & XCB_MOD_MASK_CONTROL) != 0};
            // After the event is handled: the click may hide or remove this icon.
            QPointer<XEmbedTrayIcon> self(this);
            QTimer::singleShot(0, this, [self, click] {
                if (self && self->onClick) {
                    auto handler = self->onClick;
                    handler(click);
                }
            });
            return true;
        }
        case XCB_BUTTON_PRESS: {
            auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
            if (!window_ || e->event != window_) return false;
            toolTipDelay_->stop();
            QToolTip::hideText();
            return true;
        }
        case XCB_ENTER_NOTIFY: {
            auto* e = reinterpret_cast<xcb_enter_notify_event_t*>(event);
            if (!window_ || e->event != window_) return false;
            if (!toolTip_.isEmpty()) toolTipDelay_->start();
            return true;
        }
        case XCB_LEAVE_NOTIFY: {
            auto* e = reinterpret_cast<xcb_leave_notify_event_t*>(event);
            if (!window_ || e->event != window_) return false;
            toolTipDelay_->stop();
            QToolTip::hideText();
            return true;
        }
        case XCB_REPARENT_NOTIFY: {
            auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (!window_ || e->window != window_) return false;
            background_ = QImage();
            surroundingsChanged();
            return false;
        }
        default: return false;
    }
}

}  // namespace vexa
