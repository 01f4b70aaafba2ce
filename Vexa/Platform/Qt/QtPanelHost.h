#pragma once

#include <memory>

#include <QRect>
#include <QWidget>

#include "Vexa/Platform/PanelHost.h"

namespace vexa {

/// A panel's content as a widget.
class QtPanelContent final : public PanelContent {
public:
    explicit QtPanelContent(std::unique_ptr<QWidget> widget) : widget_(std::move(widget)) {}
    QWidget* widget() const { return widget_.get(); }
    std::unique_ptr<QWidget> take() { return std::move(widget_); }

private:
    std::unique_ptr<QWidget> widget_;
};

/// Panels as frameless `Qt::Popup` widgets: Qt closes a popup on a click outside it, and the
/// widget closes on Escape. The window takes the size its content asks for and is placed beside
/// its anchor inside the usable area of the anchor's display, again whenever that size changes.
class QtPanelHost final : public PanelHost {
public:
    /// `content` must be a `QtPanelContent`.
    std::unique_ptr<PanelWindow> createWindow(std::unique_ptr<PanelContent> content,
                                              std::function<void(PanelWindow&)> didClose) override;
};

}  // namespace vexa
