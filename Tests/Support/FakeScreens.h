#pragma once

#include <optional>
#include <vector>

#include "Vexa/Platform/Screens.h"

namespace vexa::testing {

/// Scripted displays and mouse position, in desktop coordinates (y down).
class FakeScreens final : public Screens {
public:
    std::vector<ScreenGeometry> all;
    std::optional<ScreenGeometry> main;
    ScreenPoint mouse;

    /// One 1440 × 900 display whose top 28 are the desktop's bar.
    static FakeScreens single() {
        FakeScreens screens;
        screens.all = {{{0, 0, 1440, 900}, {0, 28, 1440, 872}}};
        screens.main = screens.all.front();
        return screens;
    }

    std::vector<ScreenGeometry> screens() const override { return all; }
    std::optional<ScreenGeometry> mainScreen() const override { return main; }
    ScreenPoint mouseLocation() const override { return mouse; }
};

}  // namespace vexa::testing
