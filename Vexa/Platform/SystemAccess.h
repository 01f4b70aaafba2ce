#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace vexa {

/// A handle of a hardware-registry entry. Whoever obtained it keeps ownership.
using RegistryEntry = std::uint32_t;

/// One property of a registry entry: a number, a Boolean, a string or raw bytes.
using RegistryValue = std::variant<std::int64_t, double, bool, std::string, std::vector<std::uint8_t>>;
using RegistryProperties = std::map<std::string, RegistryValue>;

/// Typed reads of named kernel controls and of registry entries' properties, shared by the
/// samplers that need them.
class SystemAccess {
public:
    virtual ~SystemAccess() = default;

    /// Reads the named control into a copy of `initial`, offering exactly the size of T; none when
    /// the control does not exist or cannot be read.
    template <typename T>
    std::optional<T> value(std::string_view name, T initial) const {
        static_assert(std::is_trivially_copyable_v<T>, "controls are read as plain bytes");
        if (!readControl(name, &initial, sizeof(T))) return std::nullopt;
        return initial;
    }

    /// The entry's properties, or none when they cannot be read.
    virtual std::optional<RegistryProperties> properties(RegistryEntry entry) const = 0;

protected:
    /// Fills at most `size` bytes at `destination` from the named control; false on failure.
    virtual bool readControl(std::string_view name, void* destination, std::size_t size) const = 0;
};

}  // namespace vexa
