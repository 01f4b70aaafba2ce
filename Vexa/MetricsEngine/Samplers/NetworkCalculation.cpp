/*
 * Picks one interface out of the current counters and works out its rates from the counters of the
 * same name in the previous list. A first pass looks for the given primary name; only if that
 * finds nothing up does a second pass compare throughputs. Nothing is kept between calls, so the
 * caller supplies both lists and the time between them.
 */
#include "Vexa/MetricsEngine/Samplers/NetworkCalculation.h"

#include <cmath>

namespace vexa {

const InterfaceCounters* NetworkCalculation::find(const std::vector<InterfaceCounters>& list, const std::string& name) {
    for (const InterfaceCounters& counters : list) {
        // The pointer leads into `list`, so it holds only while that vector is neither changed nor
        // destroyed.
        if (counters.name == name) return &counters;
    }
    return nullptr;
}

NetworkSnapshot NetworkCalculation::snapshot(const std::vector<InterfaceCounters>& current,
                                             const std::optional<std::vector<InterfaceCounters>>& previous,
                                             const std::optional<std::string>& primary, double elapsed,
                                             Date timestamp) {
    // Zero, negative, infinite and NaN times all fail this test; `earlier` then finds nothing and
    // no rate is divided by them.
    const bool elapsedValid = elapsed > 0 && std::isfinite(elapsed);
    auto earlier = [&](const InterfaceCounters& counters) -> const InterfaceCounters* {
        return previous && elapsedValid ? find(*previous, counters.name) : nullptr;
    };

    const InterfaceCounters* chosen = nullptr;
    if (primary) {
        for (const InterfaceCounters& c : current) {
            if (c.isUp && c.name == *primary) {
                chosen = &c;
                break;
            }
        }
    }
    if (!chosen) {
        double chosenThroughput = 0;
        for (const InterfaceCounters& c : current) {
            if (!c.isUp) continue;
            const InterfaceCounters* before = earlier(c);
            std::optional<double> throughput;
            if (before) {
                throughput = (static_cast<double>(increase(c.bytesIn, before->bytesIn)) +
                              static_cast<double>(increase(c.bytesOut, before->bytesOut))) /
                             elapsed;
            }
            // The first interface that is up is taken even without a throughput, which counts as
            // 0. Later ones need a strictly higher value: with none, 500 and 500, the second wins
            // and the third does not replace it.
            if (!chosen) {
                chosen = &c;
                chosenThroughput = throughput.value_or(0);
            } else if (throughput && *throughput > chosenThroughput) {
                chosen = &c;
                chosenThroughput = *throughput;
            }
        }
    }

    NetworkSnapshot s;
    s.timestamp = timestamp;
    s.interfaces = current;
    if (!chosen) return s;
    s.primaryInterface = chosen->name;
    s.totalBytesIn = chosen->bytesIn;
    s.totalBytesOut = chosen->bytesOut;
    // A counter going from 1000 to 3000 in 2 seconds gives 1000 bytes per second.
    if (const InterfaceCounters* before = earlier(*chosen)) {
        s.bytesInPerSecond = static_cast<double>(increase(chosen->bytesIn, before->bytesIn)) / elapsed;
        s.bytesOutPerSecond = static_cast<double>(increase(chosen->bytesOut, before->bytesOut)) / elapsed;
    }
    return s;
}

}  // namespace vexa
