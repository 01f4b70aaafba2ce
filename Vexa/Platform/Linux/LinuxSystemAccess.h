#pragma once

#include "Vexa/Platform/SystemAccess.h"

namespace vexa {

/// Named kernel controls and registry entries as far as Linux has a source for them. The
/// per-level processor counts have none, so reading them fails.
class LinuxSystemAccess final : public SystemAccess {
public:
    std::optional<RegistryProperties> properties(RegistryEntry entry) const override;

protected:
    bool readControl(std::string_view name, void* destination, std::size_t size) const override;
};

}  // namespace vexa
