// URLs of the app's own scheme, handed over by any program: a route is one of the four forms, its
// item identifier always passes the identifier rule, and the route's plain URL gives it back.

#include "Fuzz/FuzzSupport.h"
#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/StatusItems/VexaRoute.h"

using namespace vexa;

namespace {

std::string_view host(VexaRoute::Kind kind) {
    switch (kind) {
        case VexaRoute::Kind::settings: return "settings";
        case VexaRoute::Kind::panel: return "panel";
        case VexaRoute::Kind::show: return "show";
        case VexaRoute::Kind::hide: return "hide";
    }
    fuzz::fail("a route is one of the four kinds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto route = VexaRoute::parse(fuzz::text(data, size));
    if (!route) return 0;
    std::string plain = "vexa://" + std::string(host(route->kind));
    if (route->kind == VexaRoute::Kind::settings) {
        fuzz::check(route->itemID.empty(), "the settings route names no item");
    } else {
        fuzz::check(MenuBarItemConfig::isItemID(route->itemID), "a route's item identifier passes the rule");
        plain += "/" + route->itemID;
    }
    fuzz::check(VexaRoute::parse(plain) == route, "a route's plain URL gives the same route");
    return 0;
}
