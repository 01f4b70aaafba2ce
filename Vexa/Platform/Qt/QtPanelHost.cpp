#include "Vexa/Platform/Qt/QtPanelHost.h"

#include <algorithm>
#include <cmath>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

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

protected:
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
    }

    ~QtPanelWindow() override {
        if (!popup_) return;
        popup_->closed = nullptr;
        popup_->hide();
        // Later: this may run inside one of the popup's own event handlers (its close, a button).
        popup_->deleteLater();
    }

    bool show(const ScreenRect& anchor) override {
        const QRect anchorRect(int(std::floor(anchor.x)), int(std::floor(anchor.y)),
                               std::max(1, int(std::ceil(anchor.width))), std::max(1, int(std::ceil(anchor.height))));
        QScreen* screen = QGuiApplication::screenAt(anchorRect.center());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen) return false;
        popup_->adjustSize();
        popup_->move(QtPanelHost::placement(anchorRect, popup_->sizeHint(), screen->availableGeometry()));
        popup_->show();
        return popup_->isVisible();
    }

    bool isShown() const override { return popup_ && popup_->isVisible(); }

    void close() override {
        // Nothing of this object is touched after the widget closed: its callback may destroy it.
        if (popup_) popup_->close();
    }

private:
    QPointer<PopupWidget> popup_;
};

}  // namespace

std::unique_ptr<PanelWindow> QtPanelHost::createWindow(std::unique_ptr<PanelContent> content,
                                                       std::function<void(PanelWindow&)> didClose) {
    std::unique_ptr<QWidget> widget;
    if (auto* qt = dynamic_cast<QtPanelContent*>(content.get())) widget = qt->take();
    return std::make_unique<QtPanelWindow>(std::move(widget), std::move(didClose));
}

QPoint QtPanelHost::placement(const QRect& anchor, const QSize& size, const QRect& available) {
    int x = anchor.x() + anchor.width() / 2 - size.width() / 2;
    int y = anchor.bottom() + 1;
    if (y + size.height() > available.bottom() + 1 && anchor.top() - size.height() >= available.top())
        y = anchor.top() - size.height();
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return {x, y};
}

}  // namespace vexa
