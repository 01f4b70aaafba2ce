/*
 * Remembers what was last drawn under each item ID; `invalidate` forgets one entry, so that item's
 * next `needsRender` answers true.
 */
#include "Vexa/StatusItems/StatusRenderCache.h"

namespace vexa {

bool StatusRenderCache::needsRender(const std::string& itemID, const StatusRenderModel& model) {
    auto found = models.find(itemID);
    if (found != models.end() && found->second == model) return false;
    models.insert_or_assign(itemID, model);
    return true;
}

void StatusRenderCache::invalidate(const std::string& itemID) { models.erase(itemID); }

}  // namespace vexa
