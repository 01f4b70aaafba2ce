#pragma once

#include <map>
#include <string>

#include "Vexa/StatusItems/StatusRenderModel.h"

namespace vexa {

/// The last model drawn for each item, so an unchanged reading costs one comparison instead of
/// an image.
struct StatusRenderCache {
    std::map<std::string, StatusRenderModel> models;

    /// True (and remembers `model`) unless the item's last drawn model equals it.
    bool needsRender(const std::string& itemID, const StatusRenderModel& model);
    void invalidate(const std::string& itemID);
};

}  // namespace vexa
