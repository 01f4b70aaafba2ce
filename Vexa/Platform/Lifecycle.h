#pragma once

#include <functional>
#include <string>

#include "Vexa/Platform/Observation.h"

namespace vexa {

/// Why sampling stops for a while. The names are the ones kept in the delegate's set of pauses.
namespace PauseReason {
inline constexpr const char* system = "system";    // the machine goes to sleep
inline constexpr const char* screens = "screens";  // the displays blank
inline constexpr const char* session = "session";  // the user's session is switched out
}  // namespace PauseReason

/// The comings and goings of the machine that sampling follows. Everything is reported on the
/// main thread. A source the desktop does not have simply never reports: nothing here fails.
class Lifecycle {
public:
    using PauseHandler = std::function<void(const std::string& reason)>;

    virtual ~Lifecycle() = default;
    /// `begin` when a pause reason starts, `end` when it is over. Sources report what they see,
    /// so a begin may repeat and an end may come without a begin.
    virtual Observation observePauses(PauseHandler begin, PauseHandler end) = 0;
    /// Called after a volume was mounted or unmounted.
    virtual Observation observeVolumes(std::function<void()> changed) = 0;
};

}  // namespace vexa
