#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Vexa/Platform/PanelHost.h"

namespace vexa::testing {

/// Panel windows that show where asked (unless told not to) and can be dismissed as a click
/// elsewhere or Escape would. The host keeps a record of every window it made, also after the
/// window is gone.
class FakePanelHost final : public PanelHost {
public:
    struct Record {
        std::unique_ptr<PanelContent> content;
        std::optional<ScreenRect> anchor;  // where it was last shown
        bool shown = false;
        bool destroyed = false;
        int shows = 0;
        std::function<void()> dismiss;  // closes the window from outside, while it lives
    };

    bool showsWindows = true;
    std::vector<std::shared_ptr<Record>> windows;

    std::shared_ptr<Record> last() const { return windows.empty() ? nullptr : windows.back(); }

    std::unique_ptr<PanelWindow> createWindow(std::unique_ptr<PanelContent> content,
                                              std::function<void(PanelWindow&)> didClose) override {
        auto record = std::make_shared<Record>();
        record->content = std::move(content);
        windows.push_back(record);
        return std::make_unique<Window>(record, std::move(didClose), showsWindows);
    }

private:
    class Window final : public PanelWindow {
    public:
        Window(std::shared_ptr<Record> record, std::function<void(PanelWindow&)> didClose, bool shows)
            : record_(std::move(record)), didClose_(std::move(didClose)), shows_(shows) {
            record_->dismiss = [this] { close(); };
        }
        ~Window() override {
            record_->shown = false;
            record_->destroyed = true;
            record_->dismiss = nullptr;
        }
        bool show(const ScreenRect& anchor) override {
            ++record_->shows;
            record_->anchor = anchor;
            record_->shown = shows_;
            return shows_;
        }
        bool isShown() const override { return record_->shown; }
        void close() override {
            if (!record_->shown) return;
            record_->shown = false;
            // The callback may destroy this window.
            auto callback = didClose_;
            if (callback) callback(*this);
        }

    private:
        std::shared_ptr<Record> record_;
        std::function<void(PanelWindow&)> didClose_;
        bool shows_;
    };
};

}  // namespace vexa::testing
