#include "Vexa/Platform/Qt/QtStatusBar.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "Vexa/Platform/Lifetime.h"
#include "Vexa/Platform/Qt/DBusMenuExporter.h"
#include "Vexa/Platform/Qt/PanelInk.h"
#include "Vexa/Platform/Qt/QtScreens.h"
#include "Vexa/Platform/Qt/StatusNotifierItem.h"
#include "Vexa/Platform/Qt/TrayIconFile.h"
#include "Vexa/Platform/Qt/TrayImages.h"
#include "Vexa/Platform/Qt/TrayPlacement.h"
#include "Vexa/Platform/Qt/X11Session.h"
#include "Vexa/Platform/Qt/XEmbedTrayIcon.h"

namespace vexa {

QImage recolouredTemplate(const QImage& templateImage, const QColor& colour) {
    QImage out = templateImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), colour);
    p.end();
    out.setDevicePixelRatio(templateImage.devicePixelRatio());
    return out;
}

namespace {

/// Pixel heights offered to StatusNotifierItem hosts, each drawn at that height: the host picks the
/// one nearest its row and keeps its width. Twice each too where a screen has twice the density.
/// mate-panel takes the tallest no taller than its row in its own logical pixels (else the
/// smallest), scales it to the row and draws one pixmap pixel per logical pixel. At GDK_SCALE=2
/// its notification area, with its default minimum icon size (24), stacks the items in two rows
/// of 12 logical pixels whatever the items offer, so each is half the panel high;
/// with a minimum icon size of 48 it keeps one row and the items fill the panel.
std::vector<int> pixmapHeights() {
    std::vector<int> heights{16, 20, 22, 24, 32, 48};
    bool dense = false;
    for (const QScreen* screen : QGuiApplication::screens()) dense = dense || screen->devicePixelRatio() > 1;
    if (dense) {
        for (int h : {16, 20, 22, 24, 32, 48}) {
            if (std::find(heights.begin(), heights.end(), 2 * h) == heights.end()) heights.push_back(2 * h);
        }
        std::sort(heights.begin(), heights.end());
    }
    return heights;
}
/// The icon file GNOME scales to its panel: the largest pixmap.
constexpr int iconFileHeight = 48;

/// Whether Control is down at a click the panel received: the X server knows; without X11 the
/// toolkit's own idea is the best there is.
bool controlHeldNow() {
    if (auto held = x11ControlHeld()) return *held;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

std::string programOf(uint pid) {
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) return {};
    const QByteArray first = cmdline.readAll().split('\0').value(0);
    return QFileInfo(QString::fromLocal8Bit(first)).fileName().toStdString();
}

class QtStatusButton final : public StatusButton {
public:
    QtStatusButton(QtStatusBar* bar, TrayMode mode) : bar_(bar), mode_(mode) {
        PanelInk& ink = bar_->panelInk();
        if (mode_ == TrayMode::xembed) {
            xembed_ = std::make_unique<XEmbedTrayIcon>(
                [this](int height, bool square) { return xembedImage(height, square); });
            xembed_->onClick = [this](StatusClick click) { deliver(click); };
            // Embedded, exposed or resized: the panel behind the icon may be another colour now.
            xembed_->onSurroundingsChanged = [this] { readInk(); };
        } else {
            sni_ = std::make_unique<StatusNotifierItem>(mode_ == TrayMode::label);
            sni_->onActivate = [this](int x, int y) { hostClicked(StatusClick::Button::left, x, y); };
            sni_->onSecondaryActivate = [this](int x, int y) { hostClicked(StatusClick::Button::right, x, y); };
            sni_->onContextMenu = [this](int x, int y) { hostClicked(StatusClick::Button::right, x, y); };
            // The host asks for the menu's entries before it shows them: the controller hands them
            // over as it would for a right click, and they are exported instead of popped up.
            sni_->menu().refresh = [this] {
                if (!clickHandler_) return;
                exportingMenu_ = true;
                auto handler = clickHandler_;
                handler(StatusClick{StatusClick::Button::right, false});
                exportingMenu_ = false;
            };
            if (mode_ == TrayMode::iconFile) {
                if (auto folder = TrayIconFile::defaultFolder()) {
                    iconFile_ = std::make_unique<TrayIconFile>(*folder, QStringLiteral("item-%1").arg(++fileStems_));
                }
            }
            sni_->setTitle(QStringLiteral("Meridune"));
        }
        ink_ = xembed_ ? ink.inkAround(0) : ink.dockInk();
        inkObservation_ = ink.observe([this] {
            // The panel was read again because it changed: the background kept under the icon is
            // stale too, whether or not the ink changes with it.
            if (xembed_) xembed_->backgroundChanged();
            readInk();
        });
    }

    /// Lists the item with the host once its identity is settled (the autosave name comes right
    /// after creation).
    void publish(const std::string& id) {
        if (!sni_) return;
        sni_->setId(QString::fromStdString(id));
        sni_->registerWithWatcher();
    }

    void setShown(bool shown) {
        if (sni_) sni_->setActive(shown);
        if (xembed_) xembed_->setShown(shown);
        // A panel may change its colour unannounced: it is looked at while the item is on it.
        looking_ = shown ? bar_->panelInk().keepLooking() : Observation();
    }
    bool hasContent() const {
        if (!image_) return false;
        return mode_ == TrayMode::label ? !trayLabelText(image_->readings).empty() : !image_->image.isNull();
    }

    void setTitle(const std::string&) override {}  // the panel shows images or the label
    void setImage(std::shared_ptr<const StatusImage> image) override {
        image_ = std::dynamic_pointer_cast<const QtStatusImage>(image);
        redraw();
    }
    // The panel cannot carry accessibility fields: they are kept here, and the spoken value goes into
    // the tooltip, which screen readers do read.
    void setAccessibilityIdentifier(const std::string& s) override { identifier_ = s; }
    void setAccessibilityLabel(const std::string& s) override {
        label_ = s;
        if (sni_) sni_->setTitle(QString::fromStdString(s.empty() ? std::string("Meridune") : s));
        if (xembed_) xembed_->setTitle(QString::fromStdString(s));
        updateToolTip();
    }
    void setAccessibilityValue(const std::string& s) override {
        value_ = s;
        updateToolTip();
    }
    void setToolTip(const std::string& s) override {
        toolTip_ = s;
        updateToolTip();
    }
    void setClickHandler(std::function<void(StatusClick)> handler) override { clickHandler_ = std::move(handler); }
    /// Told after the content changed, so the item can show one that now has something to show.
    std::function<void()> contentChanged;
    /// The appearance of the panel the item sits on, as its ink shows it.
    std::optional<StatusAppearance> effectiveAppearance() const override { return trayInkAppearance(ink_); }
    Observation observeAppearance(std::function<void()> changed) override {
        return appearanceObservers_.observe(std::move(changed));
    }
    std::optional<ScreenRect> frameOnScreen() const override {
        // A StatusNotifierItem host tells no geometry: while its click is handled, the point of the
        // click stands for the item; otherwise the panel's fallback anchor applies.
        if (!xembed_) return clickAnchor_;
        const auto g = xembed_->geometry();
        if (!g || g->isEmpty()) return std::nullopt;
        return QtScreens::fromDevicePixels(*g);
    }
    void popUpMenu(std::vector<StatusMenuEntry> entries) override {
        if (sni_) {
            const bool onlyExport = exportingMenu_;
            sni_->menu().setEntries(entries);
            if (onlyExport) return;
        }
        auto* menu = new QMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (auto& e : entries) {
            if (e.isSeparator) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromStdString(e.title));
            if (!e.keyEquivalent.empty()) {
                action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + QString::fromStdString(e.keyEquivalent)));
            }
            auto run = e.action;
            QObject::connect(action, &QAction::triggered, menu, [run] {
                if (run) run();
            });
        }
        QPoint at = QCursor::pos();
        if (auto frame = frameOnScreen()) at = QPoint(int(frame->x), int(frame->y + frame->height));
        menu->popup(at);
    }

    StatusNotifierItem* statusNotifierItem() { return sni_.get(); }

private:
    void hostClicked(StatusClick::Button button, int x, int y) {
        // Read at the click, before the event loop turns: the key may be up by then.
        const bool control = button == StatusClick::Button::left && controlHeldNow();
        // The host's point, in the X server's pixels, where it belongs to this click; otherwise
        // the pointer, which has just clicked the item.
        const QPoint pointer = QCursor::pos();
        std::vector<TrayPlacement::Display> displays;
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QRect frame = screen->geometry();
            displays.push_back({{double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())},
                                screen->devicePixelRatio()});
        }
        const ScreenPoint point =
            TrayPlacement::hostClickPoint({double(x), double(y)}, {double(pointer.x()), double(pointer.y())}, displays);
        deliver(StatusClick{button, control}, ScreenRect{point.x, point.y, 1, 1});
    }

    void deliver(StatusClick click, std::optional<ScreenRect> at = std::nullopt) {
        // After the host's call is answered: the handler may open a menu or end the application.
        QTimer::singleShot(0, bar_, lifetime_.guard([this, click, at] {
            auto handler = clickHandler_;
            if (!handler) return;
            const std::weak_ptr<void> alive = lifetime_.weak();
            clickAnchor_ = at;
            handler(click);
            if (!alive.expired()) clickAnchor_.reset();
        }));
    }

    QImage xembedImage(int height, bool square) const {
        if (!image_ || image_->image.isNull()) return {};
        const QColor colour = trayInkColour(ink_);
        if (square && !image_->readings.empty()) {
            return squareReadingImage(squareReading(image_->readings), height, colour);
        }
        return trayImage(*image_, height, colour);
    }

    void readInk() {
        PanelInk& ink = bar_->panelInk();
        const TrayInk now = xembed_ ? ink.inkAround(xembed_->window()) : ink.dockInk();
        if (now == ink_) return;
        ink_ = now;
        // The controller drops the item's drawing and draws it again; without one, draw here.
        if (appearanceObservers_.empty()) {
            redraw();
        } else {
            appearanceObservers_.notify();
        }
    }

    void redraw() {
        if (xembed_) xembed_->update();
        if (sni_) publishImage();
        if (contentChanged) contentChanged();
    }

    void publishImage() {
        const QColor colour = trayInkColour(ink_);
        StatusNotifierPixmaps pixmaps;
        QString label, guide;
        if (image_ && !image_->image.isNull() && mode_ != TrayMode::label) {
            const std::string reading = squareReading(image_->readings);
            for (int height : pixmapHeights()) {
                const QImage drawn = mode_ == TrayMode::square && !reading.empty()
                                         ? squareReadingImage(reading, height, colour)
                                         : trayImage(*image_, height, colour);
                if (!drawn.isNull()) pixmaps.append(statusNotifierPixmap(drawn));
            }
        }
        if (image_ && mode_ == TrayMode::label) {
            const std::string text = trayLabelText(image_->readings);
            guide_ = trayLabelGuide(text, guide_);
            label = QString::fromStdString(text);
            guide = QString::fromStdString(guide_);
        }
        const bool changed = !(pixmaps == sni_->pixmaps());
        if (changed && iconFile_) {
            // GNOME scales the file to the panel's height.
            const QImage large =
                image_ && !image_->image.isNull() ? trayImage(*image_, iconFileHeight, colour) : QImage();
            const QString path = large.isNull() ? QString() : iconFile_->write(large);
            // The pixmaps first: a host that reads the file on NewIcon sees both at once.
            sni_->setPixmaps(std::move(pixmaps));
            sni_->setIconName(path);
        } else if (changed) {
            sni_->setPixmaps(std::move(pixmaps));
        }
        sni_->setLabel(label, guide);
    }

    void updateToolTip() {
        const std::string& text = !value_.empty() ? value_ : !toolTip_.empty() ? toolTip_ : label_;
        if (sni_) sni_->setToolTip(QString::fromStdString(text));
        if (xembed_) xembed_->setToolTip(QString::fromStdString(text));
    }

    static inline int fileStems_ = 0;

    QtStatusBar* bar_;
    TrayMode mode_;
    std::unique_ptr<StatusNotifierItem> sni_;
    std::unique_ptr<XEmbedTrayIcon> xembed_;
    std::unique_ptr<TrayIconFile> iconFile_;
    std::shared_ptr<const QtStatusImage> image_;
    std::string identifier_, label_, value_, toolTip_, guide_;
    std::function<void(StatusClick)> clickHandler_;
    std::optional<ScreenRect> clickAnchor_;  // where the host's click is, while it is handled
    bool exportingMenu_ = false;
    TrayInk ink_ = TrayInk::dark;
    Observation inkObservation_, looking_;
    ObserverList appearanceObservers_;
    Lifetime lifetime_;
};

class QtStatusItem final : public StatusItem {
public:
    QtStatusItem(QtStatusBar* bar, std::optional<TrayMode> mode, double length) : length_(length) {
        if (!mode) return;
        button_ = std::make_unique<QtStatusButton>(bar, *mode);
        button_->contentChanged = [this] { applyVisibility(); };
        // Published once the controller has named the item, on the next turn of the event loop.
        QTimer::singleShot(0, bar, lifetime_.guard([this] {
            const std::string id = autosaveName_.empty() ? "meridune" : autosaveName_;
            button_->publish(id);
        }));
    }
    ~QtStatusItem() override { button_.reset(); }

    StatusButton* button() override { return button_.get(); }
    void setLength(double length) override { length_ = length; }
    double length() const override { return length_; }
    void setVisible(bool visible) override {
        visible_ = visible;
        applyVisibility();
    }
    bool isVisible() const override { return visible_; }
    void setAutosaveName(const std::string& name) override { autosaveName_ = name; }
    std::string autosaveName() const override { return autosaveName_; }

private:
    // The panel has no room for an empty item: a visible item appears once it has been drawn.
    void applyVisibility() {
        if (button_) button_->setShown(visible_ && button_->hasContent());
    }

    std::unique_ptr<QtStatusButton> button_;
    double length_;
    bool visible_ = false;
    std::string autosaveName_;
    Lifetime lifetime_;
};

}  // namespace

QtStatusBar::QtStatusBar() : QtStatusBar(detectMode()) {}

QtStatusBar::QtStatusBar(std::optional<TrayMode> mode) : mode_(mode) {
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QtStatusBar::~QtStatusBar() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

std::optional<TrayMode> QtStatusBar::detectMode() {
    const QByteArray forced = qgetenv(trayModeVariable);
    if (!forced.isEmpty()) {
        if (auto mode = trayModeFromName(forced.toStdString())) return mode;
        std::fprintf(stderr, "Meridune: %s=%s names no tray mode; picking one from the panel\n", trayModeVariable,
                     forced.constData());
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr) {
        // Asked of the bus daemon once at start, which answers at once, not of the panel.
        const auto owner = daemon->serviceOwner(QString::fromLatin1(StatusNotifierItem::watcherService));
        if (owner.isValid() && !owner.value().isEmpty()) {
            const auto pid = daemon->servicePid(owner.value());
            return trayModeForWatcherProgram(pid.isValid() ? programOf(pid.value()) : std::string());
        }
    }
    if (XEmbedTrayIcon::available()) return TrayMode::xembed;
    return std::nullopt;
}

std::unique_ptr<StatusItem> QtStatusBar::createItem(double length) {
    return std::make_unique<QtStatusItem>(this, mode_, length);
}

Observation QtStatusBar::observeAccessibilityDisplayOptions(std::function<void()> changed) {
    // High-contrast and colour-scheme switches reach Qt applications as palette changes.
    return observePalette(std::move(changed));
}

void QtStatusBar::terminateApplication() { QCoreApplication::quit(); }

PanelInk& QtStatusBar::panelInk() {
    if (!panelInk_) panelInk_ = std::make_unique<PanelInk>();
    return *panelInk_;
}

Observation QtStatusBar::observePalette(std::function<void()> changed) {
    return paletteObservers_.observe(std::move(changed));
}

bool QtStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        paletteObservers_.notify();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vexa
