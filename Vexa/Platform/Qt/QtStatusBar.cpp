#include "Vexa/Platform/Qt/QtStatusBar.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSystemTrayIcon>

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

bool paletteIsDark() {
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

namespace {

QColor templateColour() { return QGuiApplication::palette().color(QPalette::WindowText); }

class QtStatusButton final : public StatusButton {
public:
    QtStatusButton(QtStatusBar* bar, QSystemTrayIcon* icon) : bar_(bar), icon_(icon) {
        QObject::connect(icon_, &QSystemTrayIcon::activated, icon_, [this](QSystemTrayIcon::ActivationReason reason) {
            if (!clickHandler_) return;
            StatusClick click;
            click.control = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
            switch (reason) {
                case QSystemTrayIcon::Trigger:
                case QSystemTrayIcon::DoubleClick: click.button = StatusClick::Button::left; break;
                case QSystemTrayIcon::Context: click.button = StatusClick::Button::right; break;
                default: return;
            }
            // A copy: the handler may end up replacing or dropping this button's handler.
            auto handler = clickHandler_;
            handler(click);
        });
        paletteObservation_ = bar_->observePalette([this] { redraw(); });
    }

    void setTitle(const std::string&) override {}  // the tray shows images only
    void setImage(std::shared_ptr<const StatusImage> image) override {
        image_ = std::dynamic_pointer_cast<const QtStatusImage>(image);
        redraw();
    }
    // The tray cannot carry accessibility fields: they are kept here, and the spoken value goes into
    // the tooltip, which screen readers do read.
    void setAccessibilityIdentifier(const std::string& s) override { identifier_ = s; }
    void setAccessibilityLabel(const std::string& s) override {
        label_ = s;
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
    /// Told after the icon changed, so the item can show an icon that now has an image.
    std::function<void()> iconChanged;
    std::optional<StatusAppearance> effectiveAppearance() const override {
        return paletteIsDark() ? StatusAppearance::darkAqua : StatusAppearance::aqua;
    }
    Observation observeAppearance(std::function<void()> changed) override {
        return bar_->observePalette(std::move(changed));
    }
    std::optional<ScreenRect> frameOnScreen() const override {
        QRect g = icon_->geometry();
        if (!g.isValid() || g.isEmpty()) return std::nullopt;
        return ScreenRect{double(g.x()), double(g.y()), double(g.width()), double(g.height())};
    }
    void popUpMenu(std::vector<StatusMenuEntry> entries) override {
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
        QRect g = icon_->geometry();
        QPoint at = g.isValid() && !g.isEmpty() ? g.bottomLeft() : QCursor::pos();
        menu->popup(at);
    }

private:
    void redraw() {
        if (!image_ || image_->image.isNull()) {
            icon_->setIcon(QIcon());
        } else {
            icon_->setIcon(QIcon(QPixmap::fromImage(recolouredTemplate(image_->image, templateColour()))));
        }
        if (iconChanged) iconChanged();
    }
    void updateToolTip() {
        const std::string& text = !value_.empty() ? value_ : !toolTip_.empty() ? toolTip_ : label_;
        icon_->setToolTip(QString::fromStdString(text));
    }

    QtStatusBar* bar_;
    QSystemTrayIcon* icon_;
    std::shared_ptr<const QtStatusImage> image_;
    std::string identifier_, label_, value_, toolTip_;
    std::function<void(StatusClick)> clickHandler_;
    Observation paletteObservation_;
};

class QtStatusItem final : public StatusItem {
public:
    QtStatusItem(QtStatusBar* bar, double length) : length_(length) {
        if (QSystemTrayIcon::isSystemTrayAvailable()) {
            icon_ = std::make_unique<QSystemTrayIcon>();
            button_ = std::make_unique<QtStatusButton>(bar, icon_.get());
            button_->iconChanged = [this] { applyVisibility(); };
        }
    }
    ~QtStatusItem() override {
        button_.reset();
        if (icon_) icon_->hide();
    }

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
    // The tray has no room for an empty icon: a visible item appears once it has been drawn.
    void applyVisibility() {
        if (!icon_) return;
        const bool show = visible_ && !icon_->icon().isNull();
        if (icon_->isVisible() != show) icon_->setVisible(show);
    }

    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QtStatusButton> button_;
    double length_;
    bool visible_ = false;
    std::string autosaveName_;
};

}  // namespace

QtStatusBar::QtStatusBar() {
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QtStatusBar::~QtStatusBar() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

std::unique_ptr<StatusItem> QtStatusBar::createItem(double length) {
    return std::make_unique<QtStatusItem>(this, length);
}

Observation QtStatusBar::observeAccessibilityDisplayOptions(std::function<void()> changed) {
    // High-contrast and colour-scheme switches reach Qt applications as palette changes.
    return observePalette(std::move(changed));
}

void QtStatusBar::terminateApplication() { QCoreApplication::quit(); }

Observation QtStatusBar::observePalette(std::function<void()> changed) {
    std::uint64_t id = nextObserver_++;
    paletteObservers_.emplace_back(id, std::move(changed));
    QPointer<QtStatusBar> self(this);
    return Observation([self, id] {
        if (!self) return;
        auto& list = self->paletteObservers_;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->first == id) {
                list.erase(it);
                break;
            }
        }
    });
}

bool QtStatusBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        // An observer may drop other observations (a button going away): look each one up anew.
        std::vector<std::uint64_t> ids;
        for (const auto& entry : paletteObservers_) ids.push_back(entry.first);
        for (std::uint64_t id : ids) {
            for (const auto& [current, fn] : paletteObservers_) {
                if (current != id) continue;
                auto call = fn;
                if (call) call();
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vexa
