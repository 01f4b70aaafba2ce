#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

#include "Vexa/Platform/StatusBar.h"

struct xcb_connection_t;

namespace vexa {

/// A tray icon window of our own in the X11 system tray (XEmbed). Unlike the toolkit's tray icon,
/// which is always a square, it asks the tray for the width of its image in its size hints, so a
/// wide reading is drawn at full size. A tray that keeps the window square anyway gets the square
/// drawing, until it gives the width. The window exists only while the icon is shown.
class XEmbedTrayIcon final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    /// `render` draws the icon for a given height in pixels, wide or square; an empty image means
    /// nothing to show. The wide drawing's width is what the icon asks the tray for.
    explicit XEmbedTrayIcon(std::function<QImage(int height, bool square)> render);
    ~XEmbedTrayIcon() override;

    /// Whether there is an X11 connection to dock into.
    static bool available();

    void setShown(bool shown);
    bool isShown() const { return shown_; }
    /// Draws again after the image changed; a resize is asked for only when the width changed.
    void update();
    /// Reads the tray's background again and draws: the panel changed its look without an event
    /// of this window's (a new colour seen in its pixels).
    void backgroundChanged();
    void setTitle(const QString& title);
    /// Shown beside the pointer while it rests on the icon.
    void setToolTip(const QString& text);
    /// Whether the tray keeps the window square although it asked for more width.
    bool isForcedSquare() const { return forcedSquare_; }
    /// The window's frame on screen; none while it is not docked.
    std::optional<QRect> geometry() const;
    /// The window, 0 while not docked (for tests).
    std::uint32_t window() const { return window_; }

    /// A mouse-up on the icon, with the modifier state the X server reported with it.
    std::function<void(StatusClick)> onClick;
    /// The window was embedded, exposed or resized: what lies behind it may have changed.
    std::function<void()> onSurroundingsChanged;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void dock();
    void undock();
    void paint();
    void applySize(int height);
    std::uint32_t atom(const char* name) const;

    void surroundingsChanged();
    void showToolTip();

    std::function<QImage(int height, bool square)> render_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t rootVisual_ = 0;
    std::uint32_t selection_ = 0;
    std::uint32_t managerAtom_ = 0;
    std::uint8_t depth_ = 24;
    std::uint32_t manager_ = 0;
    std::uint32_t window_ = 0;
    std::uint32_t colormap_ = 0;
    std::uint32_t gc_ = 0;
    bool argb_ = false;
    bool shown_ = false;
    QString title_;
    QImage image_;
    int width_ = 0;
    int height_ = 0;
    bool forcedSquare_ = false;
    /// The width the tray last gave the window.
    int givenWidth_ = 0;
    /// The window's size as the server last told it.
    QSize size_;
    /// The tray's background behind a window without alpha, kept until the tray moves, resizes or
    /// exposes the window; null when it must be read again.
    QImage background_;
    QString toolTip_;
    QTimer* toolTipDelay_ = nullptr;
};

}  // namespace vexa
