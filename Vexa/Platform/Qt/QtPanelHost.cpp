#include "Vexa/Platform/Qt/QtPanelHost.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "Vexa/Platform/Qt/QtScreens.h"
#include "Vexa/Platform/ScreenPlacement.h"

namespace vexa {
namespace {

class PopupWidget final : public QWidget {
public:
    PopupWidget() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window follows its content's size as the content is rebuilt.
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

    std::function<void()> closed;
    /// Told when the content asked for another size, so the window can be placed again.
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (auto callback = resized) callback();
    }

    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        // A copy: the callback may destroy the window that holds the original.
        if (auto callback = closed) callback();
    }
};

class QtPanelWindow final : public PanelWindow {
public:
    QtPanelWindow(std::unique_ptr<QWidget> content, std::function<void(PanelWindow&)> didClose)
        : popup_(new PopupWidget) {
        if (content) popup_->layout()->addWidget(content.release());
        popup_->closed = [this, didClose = std::move(didClose)] {
            if (didClose) didClose(*this);
        };
        // A panel that grows or shrinks while shown stays beside its anchor and inside the screen.
        popup_->resized = [this] {
            if (anchor_ && popup_->isVisible()) place();
        };
    }

    ~QtPanelWindow() override {
        if (!popup_) return;
        popup_->closed = nullptr;
        popup_->resized = nullptr;
        popup_->hide();
        // Later: this may run inside one of the popup's own event handlers (its close, a button).
        popup_->deleteLater();
    }

    bool show(const ScreenRect& anchor) override {
        anchor_ = anchor;
        popup_->adjustSize();
        if (!place()) return false;
        popup_->show();
        return popup_->isVisible();
    }

    bool isShown() const override { return popup_ && popup_->isVisible(); }

    void close() override {
        // Nothing of this object is touched after the widget closed: its callback may destroy it.
        if (popup_) popup_->close();
    }

private:
    // Moves the window beside the anchor, inside the usable area of the display that holds it.
    bool place() {
        const QPoint centre(int(std::floor(anchor_->x + anchor_->width / 2)),
                            int(std::floor(anchor_->y + anchor_->height / 2)));
        QScreen* screen = QGuiApplication::screenAt(centre);
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return false;
        const QSize size = popup_->isVisible() ? popup_->size() : popup_->sizeHint();
        const ScreenPoint origin =
            ScreenPlacement::panelOrigin(*anchor_, size.width(), size.height(), QtScreens::geometry(*screen));
        popup_->move(int(std::lround(origin.x)), int(std::lround(origin.y)));
        return true;
    }

    QPointer<PopupWidget> popup_;
    std::optional<ScreenRect> anchor_;
};

}  // namespace

std::unique_ptr<PanelWindow> QtPanelHost::createWindow(std::unique_ptr<PanelContent> content,
                                                       std::function<void(PanelWindow&)> didClose) {
    std::unique_ptr<QWidget> widget;
    if (auto* qt = dynamic_cast<QtPanelContent*>(content.get())) widget = qt->take();
    return std::make_unique<QtPanelWindow>(std::move(widget), std::move(didClose));
}

}  // namespace vexa
