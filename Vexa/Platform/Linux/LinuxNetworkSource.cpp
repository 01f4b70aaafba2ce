/*
 * Reports interface byte counters with their up and loopback flags, names the interface of the
 * default route, and passes on route changes when polled. The counter table and the flags files
 * are held between calls, while the route tables are read by path at each lookup. Calls reuse the
 * same buffers, path string and file list without locking, so they must not overlap.
 */
#include "Vexa/Platform/Linux/LinuxNetworkSource.h"

#include <net/if.h>
#include <net/route.h>

#include <algorithm>
#include <limits>

namespace vexa {

using namespace kernel_text;

namespace {

// Works for addresses of either width. An empty field is not zero, so a missing address never
// passes for a default route.
bool allZero(std::string_view hex) {
    for (char c : hex) {
        if (c != '0') return false;
    }
    return !hex.empty();
}

}  // namespace

// The prefix length is taken from flagsPath_, so the class must declare flagsPath_ before
// flagsPrefixLength_.
LinuxNetworkSource::LinuxNetworkSource(const RootFolder& root)
    : dev_(root.path("/proc/net/dev")),
      routePath_(root.path("/proc/net/route")),
      ipv6RoutePath_(root.path("/proc/net/ipv6_route")),
      flagsPath_(root.path("/sys/class/net/")),
      flagsPrefixLength_(flagsPath_.size()) {}

bool LinuxNetworkSource::watchChanges(std::function<void()> onChange) {
    auto watch = std::make_unique<NetlinkRouteWatch>();
    // Nothing is stored until the new watch is known to be open, so a failed call leaves an
    // earlier watch and callback in place.
    if (!watch->isOpen()) return false;
    watch_ = std::move(watch);
    onChange_ = std::move(onChange);
    return true;
}

void LinuxNetworkSource::pollChanges() {
    // The callback runs inside this call, at most once per poll however many changes were waiting.
    if (watch_ && watch_->drain() && onChange_) onChange_();
}

std::optional<std::string> LinuxNetworkSource::primaryInterface() {
    // An IPv4 default route wins whatever its metric; IPv6 is consulted only when there is none.
    if (auto name = defaultRouteIPv4()) return name;
    return defaultRouteIPv6();
}

std::optional<std::string> LinuxNetworkSource::defaultRouteIPv4() {
    auto text = buffer_.read(routePath_);
    if (!text) return std::nullopt;
    std::string_view rest = *text, line;
    nextLine(rest, line);  // header
    std::optional<std::string> best;
    std::uint64_t bestMetric = std::numeric_limits<std::uint64_t>::max();
    while (nextLine(rest, line)) {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        std::string_view fields[8];
        if (!nextFields(line, fields)) continue;
        // Flags are hexadecimal in this table, but the metric is decimal.
        auto flags = parseNumber<std::uint64_t>(fields[3], 16);
        auto metric = parseNumber<std::uint64_t>(fields[6]);
        if (!flags || !metric || !(*flags & RTF_UP) || !allZero(fields[1]) || !allZero(fields[7])) continue;
        // The lowest metric wins and the earlier line wins a tie: with 600, 100, 100 the second
        // route is kept.
        if (!best || *metric < bestMetric) {
            best = std::string(fields[0]);
            bestMetric = *metric;
        }
    }
    return best;
}

std::optional<std::string> LinuxNetworkSource::defaultRouteIPv6() {
    auto text = buffer_.read(ipv6RoutePath_);
    if (!text) return std::nullopt;
    std::string_view rest = *text, line;
    std::optional<std::string> best;
    std::uint64_t bestMetric = std::numeric_limits<std::uint64_t>::max();
    while (nextLine(rest, line)) {
        // destination, prefix length, source, prefix length, next hop, metric, refcount, use, flags, device
        std::string_view fields[10];
        if (!nextFields(line, fields)) continue;
        auto prefix = parseNumber<std::uint64_t>(fields[1], 16);
        // Here the metric is hexadecimal too: 00000400 means 1024.
        auto metric = parseNumber<std::uint64_t>(fields[5], 16);
        auto flags = parseNumber<std::uint64_t>(fields[8], 16);
        if (!prefix || !metric || !flags || *prefix != 0 || !allZero(fields[0])) continue;
        // Unreachable and prohibit defaults sit on lo without RTF_UP, or carry RTF_REJECT.
        if (!(*flags & RTF_UP) || (*flags & RTF_REJECT)) continue;
        if (!best || *metric < bestMetric) {
            best = std::string(fields[9]);
            bestMetric = *metric;
        }
    }
    return best;
}

// Must be called with index 0, 1, 2 and so on within one pass: slots before index already hold
// this pass's files, and slot index is filled even when the read then fails.
bool LinuxNetworkSource::readFlags(InterfaceReading& reading, std::size_t index) {
    // Cutting back to the folder removes the previous interface's name and reuses the string's
    // storage.
    flagsPath_.resize(flagsPrefixLength_);
    flagsPath_ += reading.name;
    flagsPath_ += "/flags";
    // The same interfaces come back tick after tick: their files are found in place and stay open.
    auto found = std::find_if(flagsFiles_.begin() + static_cast<std::ptrdiff_t>(index), flagsFiles_.end(),
                              [&](const KeptKernelFile& file) { return file.path() == flagsPath_; });
    if (found == flagsFiles_.end()) {
        found =
            flagsFiles_.insert(flagsFiles_.begin() + static_cast<std::ptrdiff_t>(index), KeptKernelFile(flagsPath_));
    }
    std::swap(*found, flagsFiles_[index]);
    auto text = flagsFiles_[index].read(flagsBuffer_, KernelFileKind::generatedWhole);
    if (!text) return false;
    std::string_view value = trim(*text);
    // A value of 0x1003 is parsed as 1003 in base 16, which has IFF_UP (1) set and IFF_LOOPBACK
    // (8) clear.
    if (value.substr(0, 2) == "0x") value.remove_prefix(2);
    auto flags = parseNumber<std::uint64_t>(value, 16);
    if (!flags) return false;
    reading.isUp = (*flags & IFF_UP) != 0;
    reading.isLoopback = (*flags & IFF_LOOPBACK) != 0;
    return true;
}

bool LinuxNetworkSource::readInterfaces(const std::optional<std::string>& only, std::vector<InterfaceReading>& out) {
    auto text = dev_.read(buffer_, KernelFileKind::shortLines);
    // On failure out keeps what the caller passed in.
    if (!text) return false;

    std::size_t used = 0;
    // Two header lines, then "  name: rx_bytes rx_packets ... (8 receive fields) tx_bytes ...";
    // names never hold ':'.
    auto scan = [&](bool namedOnly) {
        std::string_view rest = *text, line;
        nextLine(rest, line);
        nextLine(rest, line);
        while (nextLine(rest, line)) {
            std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            std::string_view name = trim(line.substr(0, colon));
            if (name.empty() || (namedOnly && name != *only)) continue;
            std::string_view numbers = line.substr(colon + 1), field;
            std::optional<std::uint64_t> bytesIn, bytesOut;
            // Field 0 is the received bytes; field 8, right after the eight receive fields, is the
            // sent bytes.
            for (int i = 0; i <= 8 && nextField(numbers, field); ++i) {
                if (i == 0) bytesIn = parseNumber<std::uint64_t>(field);
                if (i == 8) bytesOut = parseNumber<std::uint64_t>(field);
            }
            if (!bytesIn || !bytesOut) continue;
            // Old elements are overwritten in place, so their name strings keep their storage.
            // Their stale flags are replaced by readFlags(), or the element is dropped.
            if (used == out.size()) out.emplace_back();
            InterfaceReading& reading = out[used++];
            reading.name.assign(name);
            reading.bytesIn = *bytesIn;
            reading.bytesOut = *bytesOut;
            if (namedOnly) return;
        }
    };
    // The named interface alone when the system knows it, as a routing request by index would.
    if (only) scan(true);
    // If the named interface is not found, all of them are returned, so a caller that passes a
    // name may still get several.
    if (used == 0) scan(false);

    // Flags only for the interfaces we return; one that vanished since the counters were read
    // is left out.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < used; ++i) {
        if (!readFlags(out[i], i)) continue;
        // Dropped readings move behind the kept ones and the order survives: if the second of
        // three fails, the third moves to position 1 and kept ends at 2.
        if (kept != i) std::swap(out[kept], out[i]);
        ++kept;
    }
    // Interfaces no longer read give their files back.
    flagsFiles_.erase(flagsFiles_.begin() + static_cast<std::ptrdiff_t>(used), flagsFiles_.end());
    out.resize(kept);
    return true;
}

}  // namespace vexa
