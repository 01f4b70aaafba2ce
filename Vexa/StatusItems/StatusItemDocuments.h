#pragma once

#include <functional>
#include <vector>

#include "OstrelLink/Documents.h"
#include "OstrelLink/Identifiers.h"
#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Platform/Clock.h"
#include "Vexa/Platform/Locale.h"

namespace vexa {

/// What the link publishes about the status items: the list of items with their visibility, and
/// each item's reading of a frame. Kept apart from the controller so that the link can build the
/// documents from the items and a frame alone.
class StatusItemDocuments {
public:
    /// Who shows an item, as the controller decides it.
    struct Visibility {
        bool visible = false;
        ostrellink::VisibilityOwner owner = ostrellink::VisibilityOwner::user;
    };
    using VisibilityOf = std::function<Visibility(const MenuBarItemConfig&)>;

    /// The published list of items, in the given order.
    static ostrellink::VexaItemsDocument registry(const std::vector<MenuBarItemConfig>& items, Date updatedAt,
                                                  const VisibilityOf& visibility);
    /// Every item's reading of the frame, shown or hidden.
    static ostrellink::VexaLiveDocument liveDocument(const std::vector<MenuBarItemConfig>& items,
                                                     const MetricsFrame& frame, const Locale& locale);
};

}  // namespace vexa
