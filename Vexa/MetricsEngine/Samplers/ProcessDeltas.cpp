#include "Vexa/MetricsEngine/Samplers/ProcessDeltas.h"

#include <algorithm>
#include <numeric>

namespace vexa {

namespace {

/// The positions of the first `count` of `size` entries, highest `key` first; equal keys go lower
/// `pid` first, then by position. That order is total, so a partial sort gives exactly the head of
/// a stable sort without sorting every entry.
template <typename Key, typename Pid>
std::vector<std::size_t> head(std::size_t size, int count, Key key, Pid pid) {
    if (count <= 0) return {};
    std::vector<std::size_t> order(size);
    std::iota(order.begin(), order.end(), std::size_t{0});
    const std::size_t kept = std::min(order.size(), static_cast<std::size_t>(count));
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                      [&](std::size_t a, std::size_t b) {
                          const double keyA = key(a), keyB = key(b);
                          if (keyA != keyB) return keyA > keyB;
                          if (pid(a) != pid(b)) return pid(a) < pid(b);
                          return a < b;
                      });
    order.resize(kept);
    return order;
}

}  // namespace

ProcessSnapshot ProcessDeltas::update(const std::vector<ProcessReading>& readings, double time, std::uint32_t numerator,
                                      std::uint32_t denominator, int count, std::int64_t skipped) {
    double elapsed = previousTime ? time - *previousTime : 0;

    // Shares first; rows are made only for the few processes that make a list, so the names of
    // all the others are never copied.
    std::vector<std::optional<double>> shares(readings.size());
    std::vector<std::size_t> withShare;
    withShare.reserve(readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const ProcessReading& reading = readings[i];
        auto stored = previous.find(reading.id);
        if (stored != previous.end() && elapsed > 0 && denominator != 0 && reading.ticks >= stored->second) {
            std::uint64_t used = reading.ticks - stored->second;
            shares[i] = static_cast<double>(used) * numerator / denominator / 1'000'000'000.0 / elapsed * 100.0;
            withShare.push_back(i);
        }
    }
    auto row = [&](std::size_t i) {
        return ProcessRow{readings[i].id, readings[i].name, shares[i], readings[i].memory};
    };
    auto pidOf = [&](std::size_t i) { return readings[i].id.pid; };

    ProcessSnapshot snapshot;
    for (std::size_t at : head(
             withShare.size(), count, [&](std::size_t a) { return *shares[withShare[a]]; },
             [&](std::size_t a) { return pidOf(withShare[a]); }))
        snapshot.cpu.push_back(row(withShare[at]));
    for (std::size_t i : head(
             readings.size(), count, [&](std::size_t a) { return static_cast<double>(readings[a].memory); }, pidOf))
        snapshot.memory.push_back(row(i));
    snapshot.skipped = skipped;

    // This reading becomes the previous one. The entries of processes still there move across
    // rather than being freed and made again; those of processes that are gone go with `last`.
    auto last = std::move(previous);
    previous.clear();
    previous.reserve(readings.size());
    for (const ProcessReading& reading : readings) {
        if (auto entry = last.extract(reading.id)) {
            entry.mapped() = reading.ticks;
            if (auto placed = previous.insert(std::move(entry)); !placed.inserted)
                placed.position->second = reading.ticks;
        } else {
            previous.insert_or_assign(reading.id, reading.ticks);
        }
    }
    previousTime = time;
    return snapshot;
}

std::vector<ProcessRow> ProcessDeltas::top(std::vector<ProcessRow> rows, int count, bool cpu) {
    auto key = [&](std::size_t i) {
        return cpu ? rows[i].cpuPercent.value_or(0) : static_cast<double>(rows[i].memory);
    };
    std::vector<ProcessRow> result;
    for (std::size_t i : head(rows.size(), count, key, [&](std::size_t i) { return rows[i].id.pid; }))
        result.push_back(std::move(rows[i]));
    return result;
}

}  // namespace vexa
