#pragma once

#include <memory>

#include "Vexa/Platform/StatusBar.h"
#include "Vexa/StatusItems/StatusRenderModel.h"

namespace vexa {

/// The drawn image of a render model as the tray backend takes it: the status item controller's
/// image maker in the application.
std::shared_ptr<const StatusImage> statusDrawingImage(const StatusRenderModel& model);

}  // namespace vexa
