#pragma once

#include "Vexa/Platform/Screens.h"

namespace vexa {

/// The application's screens (`QScreen::geometry` and `availableGeometry`) and `QCursor::pos`.
class QtScreens final : public Screens {
public:
    std::vector<ScreenGeometry> screens() const override;
    std::optional<ScreenGeometry> mainScreen() const override;
    ScreenPoint mouseLocation() const override;
};

}  // namespace vexa
