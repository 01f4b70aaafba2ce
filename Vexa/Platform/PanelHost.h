#pragma once

#include <functional>
#include <memory>

#include "Vexa/Platform/StatusBar.h"

namespace vexa {

/// What a panel window shows, made by the platform's view code; the host only passes it through.
class PanelContent {
public:
    virtual ~PanelContent() = default;
};

/// A borderless panel that hangs under an anchor and closes itself on a click elsewhere and on
/// Escape. Destroying it closes it without calling its close callback.
class PanelWindow {
public:
    virtual ~PanelWindow() = default;
    /// Shows the panel below `anchor` (desktop coordinates, see `Screens`), kept on the anchor's
    /// display. False when it could not be shown.
    virtual bool show(const ScreenRect& anchor) = 0;
    virtual bool isShown() const = 0;
    /// Closes the panel; the close callback runs during the call when the panel was shown.
    virtual void close() = 0;
};

class PanelHost {
public:
    virtual ~PanelHost() = default;
    /// A hidden window around `content`. `didClose` is called with the window each time it closes,
    /// whatever closed it; the callback may destroy the window.
    virtual std::unique_ptr<PanelWindow> createWindow(std::unique_ptr<PanelContent> content,
                                                      std::function<void(PanelWindow&)> didClose) = 0;
};

}  // namespace vexa
