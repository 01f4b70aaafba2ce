#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexa {

/// What a URL of the app's own "vexa" scheme asks for.
struct VexaRoute {
    enum class Kind {
        settings,  // vexa://settings: open the settings window
        panel,     // vexa://panel/<item>: open the item's detail panel
        show,      // vexa://show/<item>: show the item, on the user's behalf
        hide,      // vexa://hide/<item>: hide the item, on the user's behalf
    };

    Kind kind = Kind::settings;
    /// Empty for `settings`; otherwise an identifier that passes `MenuBarItemConfig::isItemID`
    /// (whether such an item exists is for the caller to find out).
    std::string itemID;

    bool operator==(const VexaRoute&) const = default;

    /// The route of exactly one of the four accepted forms, else none. The scheme's letter case
    /// does not matter, the host's does; a user, password, port, query or fragment (even an
    /// empty one), any path beyond one component, an optional trailing slash after it, and a
    /// component that does not decode to an item identifier all give none. URLs come from outside
    /// the app, so the splitting is done here rather than by a URL class that lower-cases hosts
    /// or resolves dot segments.
    static std::optional<VexaRoute> parse(std::string_view url);
};

}  // namespace vexa
