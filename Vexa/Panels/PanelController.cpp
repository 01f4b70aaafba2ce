#include "Vexa/Panels/PanelController.h"

#include <utility>

#include "Vexa/Panels/PanelPlacement.h"

namespace vexa {

PanelController::PanelController(std::shared_ptr<const MetricHistory> history, const Clock& clock, PanelHost& host,
                                 const Screens& screens, ContentFactory makeContent)
    : model_(std::move(history), clock), host_(host), screens_(screens), makeContent_(std::move(makeContent)) {}

PanelController::~PanelController() {
    lifetime_.end();
    // Destroying the window closes it without its callback; the model dies with the controller.
    window_.reset();
}

bool PanelController::open(const MenuBarItemConfig& item, StatusButton* anchor, bool toggle) {
    const bool shown = window_ && window_->isShown();
    if (shown && itemID_ == item.id) {
        if (toggle) close();
        return true;
    }
    if (item.metrics.empty()) return false;
    if (shown && !toggle) {
        // The panel stays where it hangs and shows the other item once the model publishes.
        itemID_ = item.id;
        model_.open(item.metrics);
        return true;
    }

    close();
    auto rect = anchorRect(anchor, toggle);
    if (!rect) return false;
    itemID_ = item.id;
    model_.open(item.metrics);

    const double maximumHeight = PanelPlacement::maximumHeight(PanelPlacement::screenFor(*rect, screens_));
    auto settings = lifetime_.guard([this] {
        close();
        if (onSettings) onSettings();
    });
    auto content = makeContent_(model_, maximumHeight, theme ? theme() : VexaTheme::cobalt, settings);
    window_ =
        host_.createWindow(std::move(content), lifetime_.guard([this](PanelWindow& window) { didClose(window); }));
    if (window_ && window_->show(*rect) && window_->isShown()) return true;
    close();
    return false;
}

void PanelController::close() {
    // Taken out first, so the window's own close callback (during `close` below) finds it gone
    // and the window is destroyed only after its `close` returned.
    auto window = std::move(window_);
    if (window) window->close();
    finishClose();
}

void PanelController::didClose(PanelWindow& window) {
    // Only the window shown now: a window that was already replaced may still report its closing.
    if (&window != window_.get()) return;
    finishClose();
}

void PanelController::finishClose() {
    if (model_.visible()) model_.close();
    window_.reset();
    itemID_.reset();
    fallbackAnchor_.reset();
}

std::optional<ScreenRect> PanelController::anchorRect(StatusButton* button, bool fromClick) {
    if (button) {
        auto frame = button->frameOnScreen();
        if (frame && frame->width > 0 && frame->height > 0) return frame;
    }
    fallbackAnchor_ = PanelPlacement::fallbackAnchor(screens_, fromClick);
    return fallbackAnchor_;
}

}  // namespace vexa
