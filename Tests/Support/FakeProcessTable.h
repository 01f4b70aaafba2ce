#pragma once

#include <map>

#include "Vexa/Platform/ProcessTable.h"

namespace vexa::testing {

/// A process table the test writes; counts the listings.
class FakeProcessTable final : public ProcessTable {
public:
    struct Process {
        /// None: the process is gone by the time its usage is read.
        std::optional<ProcessUsage> usage = ProcessUsage{};
        std::string shortName;
        std::string path;
    };

    /// 10^9 ÷ 100: ticks of 10 ms.
    ProcessTimebase base{1'000'000'000u, 100u};
    std::map<std::int32_t, Process> processes;
    /// Listed in this order when set; else the keys of `processes`.
    std::optional<std::vector<std::int32_t>> order;
    bool listingFails = false;
    int listings = 0;
    int releases = 0;

    /// A process with this name, start time, CPU ticks and footprint.
    void set(std::int32_t pid, std::string name, std::uint64_t ticks, std::uint64_t footprint = 0,
             std::uint64_t start = 1) {
        Process& process = processes[pid];
        process.usage = ProcessUsage{start, ticks, 0, footprint};
        process.shortName = std::move(name);
    }

    ProcessTimebase timebase() override { return base; }
    std::optional<std::vector<std::int32_t>> listAllPids() override {
        ++listings;
        if (listingFails) return std::nullopt;
        if (order) return order;
        std::vector<std::int32_t> pids;
        for (const auto& entry : processes) pids.push_back(entry.first);
        return pids;
    }
    std::optional<ProcessUsage> usage(std::int32_t pid) override {
        auto found = processes.find(pid);
        return found == processes.end() ? std::nullopt : found->second.usage;
    }
    std::string shortName(std::int32_t pid) override {
        auto found = processes.find(pid);
        return found == processes.end() ? std::string() : found->second.shortName;
    }
    std::string path(std::int32_t pid) override {
        auto found = processes.find(pid);
        return found == processes.end() ? std::string() : found->second.path;
    }
    void released() override { ++releases; }
};

}  // namespace vexa::testing
