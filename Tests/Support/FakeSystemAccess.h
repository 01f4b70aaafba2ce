/*
 * Answers system reads from two maps that a test fills beforehand. Control values are kept as raw
 * bytes, so one map serves values of different types, and a reader gets them back through an
 * untyped buffer. A name or entry that was not set reports failure.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Vexa/Platform/SystemAccess.h"

namespace vexa::testing {

/// Kernel controls and registry entries that a test sets; everything else fails to read.
class FakeSystemAccess final : public SystemAccess {
public:
    template <typename T>
    void setControl(const std::string& name, T value) {
        std::vector<std::uint8_t> bytes(sizeof(T));
        // Copies the object's memory, so T must be trivially copyable.
        std::memcpy(bytes.data(), &value, sizeof(T));
        controls_[name] = std::move(bytes);
    }
    void setProperties(RegistryEntry entry, RegistryProperties properties) { entries_[entry] = std::move(properties); }

    std::optional<RegistryProperties> properties(RegistryEntry entry) const override {
        auto found = entries_.find(entry);
        if (found == entries_.end()) return std::nullopt;
        return found->second;
    }

protected:
    bool readControl(std::string_view name, void* destination, std::size_t size) const override {
        auto found = controls_.find(std::string(name));
        if (found == controls_.end()) return false;
        // Copies no more than both sides hold: a 4-byte value read into 8 bytes fills the first 4
        // and leaves the rest untouched.
        std::memcpy(destination, found->second.data(), std::min(size, found->second.size()));
        return true;
    }

private:
    std::map<std::string, std::vector<std::uint8_t>> controls_;
    std::map<RegistryEntry, RegistryProperties> entries_;
};

}  // namespace vexa::testing
