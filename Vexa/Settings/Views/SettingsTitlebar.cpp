#include "Vexa/Settings/Views/SettingsTitlebar.h"

#include <QEvent>

#include "Vexa/Platform/Qt/QtSettingsWindow.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"

namespace vexa {

SettingsTitlebar::SettingsTitlebar(std::shared_ptr<MenuBarSettingsSession> session, QWidget* parent)
    : QWidget(parent), session_(std::move(session)) {
    setObjectName(SettingsObjectNames::titlebarAttachment);
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    attachToWindow();
}

SettingsTitlebar::~SettingsTitlebar() = default;

bool SettingsTitlebar::event(QEvent* event) {
    // A parent change moves it between windows directly; a show covers the root view being put
    // into its window, or the window being shown, after the fact.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) attachToWindow();
    return QWidget::event(event);
}

void SettingsTitlebar::attachToWindow() {
    QWidget* top = window();
    // Its own window is no window at all: it has been taken out of one, or was never put in one.
    if (top == this || !top->isVisible()) return;
    if (window_ && window_->widget() == top) {
        session_->attachWindow(window_);
        return;
    }
    // The session leaves the earlier window before its adapter goes, so it hears no closing there.
    auto adapter = std::make_shared<QtSettingsWindow>(top);
    session_->attachWindow(adapter);
    window_ = std::move(adapter);
}

}  // namespace vexa
