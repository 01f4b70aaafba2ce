/*
 * Builds the two documents the link publishes from a list of items, walking it in the given order
 * and keeping no state here. The registry describes each item and asks a callback for its
 * visibility and owner. The live document runs the items through StatusItemRenderer::formatted and
 * flattens the resulting rows into plain text, with the samples beside it.
 */
#include "Vexa/StatusItems/StatusItemDocuments.h"

#include <string>
#include <utility>

#include "Vexa/StatusItems/StatusItemController.h"
#include "Vexa/StatusItems/StatusItemRenderer.h"

namespace vexa {

ostrellink::VexaItemsDocument StatusItemDocuments::registry(const std::vector<MenuBarItemConfig>& items, Date updatedAt,
                                                            const VisibilityOf& visibility) {
    ostrellink::VexaItemsDocument document;
    document.schema = 1;
    document.updatedAt = updatedAt;
    for (const auto& config : items) {
        // Asked once per item, so the flag and the owner in an entry come from the same answer.
        const Visibility shown = visibility(config);
        ostrellink::VexaItem item;
        item.id = config.id;
        item.title = config.displayName();
        item.symbol = config.symbol();
        item.autosaveName = StatusItemController::autosaveName(config.id);
        item.axIdentifier = StatusItemController::accessibilityIdentifier(config.id);
        item.enabled = true;
        item.visible = shown.visible;
        item.visibilityOwner = shown.owner;
        std::vector<ostrellink::VexaMetricPart> parts;
        for (MetricPart part : config.metrics) {
            // The renderer stamps its samples with this same pair, so a live sample can be matched
            // to its part here.
            parts.push_back({std::string(toRaw(metricID(part))), std::string(wirePart(part))});
        }
        item.metrics = std::move(parts);
        item.display = config.display == MenuBarDisplay::iconText ? "iconText" : "text";
        // A stacked item with a single part has one row and goes out as "inline". The test must
        // stay in step with isEffectivelyStacked in the layout code.
        item.layout = config.metrics.size() >= 2 && config.layout == MenuBarLayout::stacked ? "stacked" : "inline";
        document.items.push_back(std::move(item));
    }
    return document;
}

ostrellink::VexaLiveDocument StatusItemDocuments::liveDocument(const std::vector<MenuBarItemConfig>& items,
                                                               const MetricsFrame& frame, const Locale& locale) {
    ostrellink::VexaLiveDocument document;
    document.schema = 1;
    // The time is the frame's own, not the moment the document is built.
    document.ts = secondsSince1970(frame.timestamp);
    for (const auto& config : items) {
        StatusItemRenderer::Formatted formatted = StatusItemRenderer::formatted(config, frame, locale);
        ostrellink::LiveValue value;
        // Stacked parts A, B and C read as "A B", a line break, then "C".
        for (std::size_t r = 0; r < formatted.model.rows.size(); ++r) {
            if (r > 0) value.text += "\n";
            const auto& row = formatted.model.rows[r];
            for (std::size_t s = 0; s < row.size(); ++s) {
                if (s > 0) value.text += " ";
                value.text += row[s].text;
            }
        }
        value.metrics = std::move(formatted.samples);
        document.values[config.id] = std::move(value);
    }
    return document;
}

}  // namespace vexa
