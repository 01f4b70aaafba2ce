#include "Vexa/MetricsEngine/Samplers/ProcessSampler.h"

#include "Vexa/MetricsEngine/Samplers/DisplayText.h"

namespace vexa {

ProcessSampler::ProcessSampler(std::unique_ptr<ProcessTable> table, const Clock& clock)
    : table_(std::move(table)), clock_(clock), timebase_(table_->timebase()) {}

std::string_view ProcessSampler::lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return path;
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string ProcessSampler::displayName(std::int32_t pid) {
    // Names are whatever a process chose to call itself: made safe before anyone shows them.
    std::string name = DisplayText::sanitize(table_->shortName(pid));
    if (name.empty()) name = DisplayText::sanitize(lastPathComponent(table_->path(pid)));
    if (name.empty()) name = std::to_string(pid);
    return name;
}

ProcessSnapshot ProcessSampler::sample() {
    double now = clock_.uptime();
    if (lastSnapshot_ && now - lastSnapshot_->time < readingInterval) return lastSnapshot_->value;

    std::int64_t skipped = 0;
    readings_.clear();
    if (auto pids = table_->listAllPids()) {
        readings_.reserve(pids->size());
        for (std::int32_t pid : *pids) {
            if (pid <= 0) continue;
            auto usage = table_->usage(pid);
            if (!usage) {
                ++skipped;
                continue;
            }
            readings_.push_back(
                {{pid, usage->startTime}, displayName(pid), usage->userTime + usage->systemTime, usage->footprint});
        }
    }

    ProcessSnapshot snapshot =
        deltas_.update(readings_, now, timebase_.numerator, timebase_.denominator, listLength, skipped);
    lastSnapshot_ = Cached{now, snapshot};

    // The readings' room is kept for the next reading while the list stays about as long; after
    // a burst of processes has gone, what was grown for it is given back.
    const std::size_t count = readings_.size();
    readings_.clear();
    if (readings_.capacity() > shrinkSlack && readings_.capacity() > 2 * count) {
        readings_.shrink_to_fit();
        deltas_.previous.rehash(0);
        table_->released();
    }
    return snapshot;
}

}  // namespace vexa
