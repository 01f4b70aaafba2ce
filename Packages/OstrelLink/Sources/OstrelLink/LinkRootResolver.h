#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "OstrelLink/LinkPaths.h"
#include "OstrelLink/LinkRoot.h"

namespace ostrellink {

/// Chooses the link tree's root once, when the link starts.
namespace LinkRootResolver {

/// The identifier of the application group that all apps of the suite share.
inline constexpr const char* suiteGroupID = "K7W2Q9D4XT.vaz.uvarudorerur.suite";
/// Set and not empty, it names the root and nothing else is consulted.
inline constexpr const char* overrideVariable = "OSTRELLINK_ROOT";

using ContainerLookup = std::function<std::optional<std::filesystem::path>(const std::string& groupID)>;

/// The override when it is set (a relative path is taken from the current folder; nothing on
/// disk is examined); else the group's container when one exists and a write test inside it
/// succeeds (the test file is removed again); else the fallback, which is neither examined nor
/// created. A container that the link's folder checks refuse (LinkFolder, which logs why) is
/// still the root, with the reason "container refused": the link then stays off, and never
/// uses another folder than its siblings. Never fails; logs the outcome once.
LinkRoot resolve(
    const std::string& groupID, const LinkEnvironment& environment, const std::filesystem::path& fallback,
    const ContainerLookup& container = [](const std::string& id) { return LinkPaths::appGroupRoot(id); });

}  // namespace LinkRootResolver

}  // namespace ostrellink
