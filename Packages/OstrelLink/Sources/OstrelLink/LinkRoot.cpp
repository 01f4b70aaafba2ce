/*
 * Converts a root kind to its raw text and back. Reading compares against what writing gives, so
 * each spelling stands only in the switch, while a new kind must also join the list in fromRaw.
 */
#include "OstrelLink/LinkRoot.h"

namespace ostrellink {

std::string_view toRaw(LinkRoot::Kind kind) {
    switch (kind) {
        case LinkRoot::Kind::appGroup: return "appGroup";
        case LinkRoot::Kind::fallback: return "fallback";
        case LinkRoot::Kind::override: return "override";
    }
    return "fallback";
}

std::optional<LinkRoot::Kind> fromRaw(std::string_view raw) {
    for (const auto kind : {LinkRoot::Kind::appGroup, LinkRoot::Kind::fallback, LinkRoot::Kind::override}) {
        if (toRaw(kind) == raw) return kind;
    }
    return std::nullopt;
}

}  // namespace ostrellink
