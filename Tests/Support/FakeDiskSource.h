#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Vexa/Platform/DiskSource.h"

namespace vexa::testing {

/// A scripted disk source: `drivers` are what discovery finds, `counters` what reads return
/// (a driver without an entry fails to read), `volumes` what the volume list holds.
class FakeDiskSource final : public DiskSource {
public:
    std::vector<std::string> drivers;
    std::map<std::string, DiskByteCounters> counters;
    std::vector<VolumeReading> volumes;

    int discoveries = 0;
    int volumeReads = 0;

    std::vector<std::string> discoverDrivers() override {
        ++discoveries;
        return drivers;
    }
    void readCounters(const std::vector<std::string>& keys,
                      std::vector<std::optional<DiskByteCounters>>& out) override {
        out.clear();
        for (const auto& key : keys) {
            auto found = counters.find(key);
            out.push_back(found == counters.end() ? std::nullopt : std::optional(found->second));
        }
    }
    std::vector<VolumeReading> readVolumes() override {
        ++volumeReads;
        return volumes;
    }
};

}  // namespace vexa::testing
