#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Vexa/Platform/Workspace.h"

namespace vexa {

/// The desktop's own activity monitor, which the panel's footer opens.
namespace SystemMonitor {

/// Desktop identifiers of the system monitors that desktops ship, the first installed winning.
std::span<const std::string_view> identifiers();

/// The identifier of the first installed monitor, or none.
std::optional<std::string> find(const Workspace& workspace);

/// Starts the monitor with this identifier (or brings it forward when it is running). False when
/// it is not installed or did not start.
bool open(Workspace& workspace, std::string_view identifier);

}  // namespace SystemMonitor

}  // namespace vexa
