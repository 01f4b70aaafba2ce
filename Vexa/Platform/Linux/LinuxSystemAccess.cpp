#include "Vexa/Platform/Linux/LinuxSystemAccess.h"

namespace vexa {

// Controls and registry entries get their Linux sources here as the samplers that read them
// need them; until then a read fails, which every caller already handles.
bool LinuxSystemAccess::readControl(std::string_view /*name*/, void* /*destination*/, std::size_t /*size*/) const {
    return false;
}

std::optional<RegistryProperties> LinuxSystemAccess::properties(RegistryEntry /*entry*/) const { return std::nullopt; }

}  // namespace vexa
