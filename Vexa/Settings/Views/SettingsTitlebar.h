#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "Vexa/Settings/MenuBarSettingsSession.h"

namespace vexa {

class QtSettingsWindow;

/// An invisible, zero-size child of the settings window's root view that hands the window it
/// lands in to the session, which then follows the window's focus, minimising and closing to run
/// the live preview. Each time it arrives in a top-level window it attaches the session to it (the
/// same window again changes nothing); moved out of a window it does nothing: detaching is the
/// session's own business. The window keeps its title and its window manager's title bar.
class SettingsTitlebar final : public QWidget {
public:
    SettingsTitlebar(std::shared_ptr<MenuBarSettingsSession> session, QWidget* parent = nullptr);
    ~SettingsTitlebar() override;

    MenuBarSettingsSession& session() const { return *session_; }

protected:
    bool event(QEvent* event) override;

private:
    void attachToWindow();

    std::shared_ptr<MenuBarSettingsSession> session_;
    /// The window last handed over, and the session's view of it.
    std::shared_ptr<QtSettingsWindow> window_;
};

}  // namespace vexa
