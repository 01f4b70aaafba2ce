#include "Vexa/MetricsEngine/Samplers/ProcessDeltas.h"

#include <algorithm>
#include <numeric>

namespace vexa {

ProcessSnapshot ProcessDeltas::update(const std::vector<ProcessReading>& readings, double time, std::uint32_t numerator,
                                      std::uint32_t denominator, int count, std::int64_t skipped) {
    double elapsed = previousTime ? time - *previousTime : 0;

    std::vector<ProcessRow> rows;
    std::vector<ProcessRow> withShare;
    rows.reserve(readings.size());
    for (const ProcessReading& reading : readings) {
        ProcessRow row{reading.id, reading.name, std::nullopt, reading.memory};
        auto stored = previous.find(reading.id);
        if (stored != previous.end() && elapsed > 0 && denominator != 0 && reading.ticks >= stored->second) {
            std::uint64_t used = reading.ticks - stored->second;
            row.cpuPercent = static_cast<double>(used) * numerator / denominator / 1'000'000'000.0 / elapsed * 100.0;
            withShare.push_back(row);
        }
        rows.push_back(std::move(row));
    }

    previous.clear();
    for (const ProcessReading& reading : readings) previous[reading.id] = reading.ticks;
    previousTime = time;

    ProcessSnapshot snapshot;
    snapshot.cpu = top(std::move(withShare), count, true);
    snapshot.memory = top(std::move(rows), count, false);
    snapshot.skipped = skipped;
    return snapshot;
}

std::vector<ProcessRow> ProcessDeltas::top(std::vector<ProcessRow> rows, int count, bool cpu) {
    if (count <= 0) return {};
    auto key = [cpu](const ProcessRow& row) {
        return cpu ? row.cpuPercent.value_or(0) : static_cast<double>(row.memory);
    };
    // Ranking indices with the original position as the last tie-break makes the order total,
    // so a partial sort gives exactly the head of a stable sort without sorting every process.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::size_t kept = std::min(order.size(), static_cast<std::size_t>(count));
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                      [&](std::size_t a, std::size_t b) {
                          double keyA = key(rows[a]), keyB = key(rows[b]);
                          if (keyA != keyB) return keyA > keyB;
                          if (rows[a].id.pid != rows[b].id.pid) return rows[a].id.pid < rows[b].id.pid;
                          return a < b;
                      });
    std::vector<ProcessRow> result;
    result.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) result.push_back(std::move(rows[order[i]]));
    return result;
}

}  // namespace vexa
