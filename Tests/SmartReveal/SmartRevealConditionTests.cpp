/*
 * Drives SmartRevealRule through tables of rows that check which settings isValid accepts and how
 * matches judges one MetricsFrame. The builders in the unnamed namespace give a rule that is valid
 * to begin with and frames that hold a single snapshot, so a row spells out only the values it is
 * about. Each loop goes on after a failed row and prints that row's label. The last test ties the
 * reason text to the rule's own threshold.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "Vexa/SmartReveal/SmartRevealRule.h"

using namespace vexa;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// Hold 10, recovery 30 and the prefixed lower-case target all lie inside the accepted ranges, so
// when a row changes one setting, a false from isValid can only come from that change.
SmartRevealRule rule(SmartRevealTrigger trigger, double threshold) {
    return SmartRevealRule{.id = UUID::random(),
                           .targetID = "mbi-item",
                           .trigger = trigger,
                           .threshold = threshold,
                           .hold = 10,
                           .recovery = 30,
                           .enabled = true};
}

// The snapshot is created even when the pressure is nullopt. That keeps "pressure unknown" apart
// from "no memory snapshot", which the table writes as a bare MetricsFrame().
MetricsFrame memory(std::optional<MemoryPressure> pressure) {
    MetricsFrame frame;
    frame.memory.emplace().pressure = pressure;
    return frame;
}

// Usage is a fraction while the rule's threshold is a percentage: 0.81 counts as 81 and passes a
// threshold of 80, and 0.8 does not.
MetricsFrame cpu(double usage) {
    MetricsFrame frame;
    frame.cpu.emplace().totalUsage = usage;
    return frame;
}

// Rates are in bytes per second and the threshold in millions of them, so 1'000'001 is over a
// threshold of 1. A nullopt stands for a direction that has no rate yet.
MetricsFrame network(std::optional<double> in, std::optional<double> out) {
    MetricsFrame frame;
    auto& snapshot = frame.network.emplace();
    snapshot.bytesInPerSecond = in;
    snapshot.bytesOutPerSecond = out;
    return frame;
}

// The list keeps the order given, which the rows rely on to show that "/" is chosen even when it
// comes second.
MetricsFrame disk(std::vector<VolumeSnapshot> volumes) {
    MetricsFrame frame;
    frame.disk.emplace().volumes = std::move(volumes);
    return frame;
}

// The arguments may contradict each other on purpose: battery(false, 5, false) has a charge but no
// battery, and shows that the charge then doesn't count.
MetricsFrame battery(bool present, std::optional<double> percent, bool pluggedIn) {
    MetricsFrame frame;
    auto& snapshot = frame.battery.emplace();
    snapshot.present = present;
    snapshot.percent = percent;
    snapshot.isPluggedIn = pluggedIn;
    return frame;
}

// The space is in bytes and the disk threshold in units of 1'000'000'000 bytes, so a threshold of
// 50 means 50'000'000'000, which needs the 64-bit type.
VolumeSnapshot volume(const char* mountPath, std::int64_t available) {
    VolumeSnapshot snapshot;
    snapshot.mountPath = mountPath;
    snapshot.availableForImportantUsage = available;
    return snapshot;
}

}  // namespace

TEST(SmartRevealRule, Validity) {
    struct Case {
        const char* what;
        // Edits the base rule in place. std::function lets rows hold lambdas of different types in
        // one array.
        std::function<void(SmartRevealRule&)> change;
        bool valid;
    };
    // Trigger and value are set together because the accepted range depends on the trigger: 0.5 is
    // fine for networkRate but not for batteryLevel. The inner lambda must capture by copy, since
    // it runs in the loop below, long after these parameters are gone.
    const auto threshold = [](SmartRevealTrigger trigger, double value) {
        return [=](SmartRevealRule& r) {
            r.trigger = trigger;
            r.threshold = value;
        };
    };
    using T = SmartRevealTrigger;
    // Most rows come in pairs on either side of a bound, such as 100 and 100.01 for cpuLoad, so
    // that a moved limit or a swapped < and <= shows up. Memory pressure takes just 1 and 2,
    // nothing between. The NaN rows matter because an ordered comparison with NaN is false, so a
    // test of the form "below minimum or above maximum" would accept it. The lowest 64-bit hold
    // has no positive counterpart and would overflow if negated.
    const Case cases[] = {
        {"as made", [](SmartRevealRule&) {}, true},
        {"network 0.1", threshold(T::networkRate, 0.1), true},
        {"network 10000", threshold(T::networkRate, 10000), true},
        {"network 0.09", threshold(T::networkRate, 0.09), false},
        {"network 10000.5", threshold(T::networkRate, 10000.5), false},
        {"disk 0.1", threshold(T::diskFree, 0.1), true},
        {"disk 10000", threshold(T::diskFree, 10000), true},
        {"disk 0.09", threshold(T::diskFree, 0.09), false},
        {"memory 1", threshold(T::memoryPressure, 1), true},
        {"memory 2", threshold(T::memoryPressure, 2), true},
        {"memory 1.5", threshold(T::memoryPressure, 1.5), false},
        {"memory 3", threshold(T::memoryPressure, 3), false},
        {"cpu 0", threshold(T::cpuLoad, 0), false},
        {"cpu 1", threshold(T::cpuLoad, 1), true},
        {"cpu 100", threshold(T::cpuLoad, 100), true},
        {"cpu 100.01", threshold(T::cpuLoad, 100.01), false},
        {"battery level 0.5", threshold(T::batteryLevel, 0.5), false},
        {"on battery 1", threshold(T::onBattery, 1), true},
        {"on battery 2", threshold(T::onBattery, 2), false},
        {"NaN on battery", threshold(T::onBattery, nan), false},
        {"NaN cpu", threshold(T::cpuLoad, nan), false},
        {"NaN memory", threshold(T::memoryPressure, nan), false},
        {"infinite network", threshold(T::networkRate, infinity), false},
        {"hold 300", [](SmartRevealRule& r) { r.hold = 300; }, true},
        {"hold 301", [](SmartRevealRule& r) { r.hold = 301; }, false},
        {"hold -1", [](SmartRevealRule& r) { r.hold = -1; }, false},
        {"hold lowest", [](SmartRevealRule& r) { r.hold = std::numeric_limits<std::int64_t>::min(); }, false},
        {"recovery 0", [](SmartRevealRule& r) { r.recovery = 0; }, true},
        {"recovery 600", [](SmartRevealRule& r) { r.recovery = 600; }, true},
        {"recovery 601", [](SmartRevealRule& r) { r.recovery = 601; }, false},
        {"recovery -1", [](SmartRevealRule& r) { r.recovery = -1; }, false},
        {"target mbi- alone", [](SmartRevealRule& r) { r.targetID = "mbi-"; }, false},
        {"target upper case", [](SmartRevealRule& r) { r.targetID = "mbi-CPU"; }, false},
        {"target 64 after prefix", [](SmartRevealRule& r) { r.targetID = "mbi-" + std::string(64, 'a'); }, true},
        {"target 65 after prefix", [](SmartRevealRule& r) { r.targetID = "mbi-" + std::string(65, 'a'); }, false},
        {"target without prefix", [](SmartRevealRule& r) { r.targetID = "cpu"; }, false},
        {"disabled, notifying, from a preset",
         [](SmartRevealRule& r) {
             // None of these three settings bears on validity. Slot 7 lies past the end of the
             // batteryLife list, which has one entry, and the rule still counts as valid.
             r.enabled = false;
             r.notify = true;
             r.presetSlot = SmartRevealPresetSlot{SmartRevealPreset::batteryLife, 7};
         },
         true},
    };
    for (const Case& c : cases) {
        // A new rule for each row keeps one row's change from leaking into the next.
        SmartRevealRule r = rule(SmartRevealTrigger::cpuLoad, 80);
        c.change(r);
        EXPECT_EQ(r.isValid(), c.valid) << c.what;
    }
}

TEST(SmartRevealRule, MatchesTrueFalseOrNone) {
    using T = SmartRevealTrigger;
    // Means that the frame can't answer the question, which is not the same as false: during
    // evaluation a false lets an active rule recover, while no answer keeps it active.
    const std::optional<bool> none = std::nullopt;
    struct Case {
        const char* what;
        T trigger;
        double threshold;
        MetricsFrame frame;
        std::optional<bool> expected;
    };
    // Memory pressure matches at or above its threshold, whereas the other measured values must be
    // strictly past theirs. Unusable rates are dropped before judging: (infinity, 5) leaves 5 and
    // gives false, while (-5'000'000, nullopt) leaves nothing and gives no answer. For the disk,
    // "/" comes first, then the data volume, and other mounts don't count. Without a battery the
    // charge has no answer, but onBattery is a plain false.
    const Case cases[] = {
        {"warning, threshold 1", T::memoryPressure, 1, memory(MemoryPressure::warning), true},
        {"critical, threshold 1", T::memoryPressure, 1, memory(MemoryPressure::critical), true},
        {"warning, threshold 2", T::memoryPressure, 2, memory(MemoryPressure::warning), false},
        {"critical, threshold 2", T::memoryPressure, 2, memory(MemoryPressure::critical), true},
        {"normal", T::memoryPressure, 1, memory(MemoryPressure::normal), false},
        {"pressure unknown", T::memoryPressure, 1, memory(std::nullopt), none},
        {"no memory snapshot", T::memoryPressure, 1, MetricsFrame(), none},

        {"cpu exactly at the limit", T::cpuLoad, 80, cpu(0.8), false},
        {"cpu above", T::cpuLoad, 80, cpu(0.81), true},
        {"cpu infinite", T::cpuLoad, 80, cpu(infinity), none},
        {"cpu NaN", T::cpuLoad, 80, cpu(nan), none},
        {"no cpu snapshot", T::cpuLoad, 80, MetricsFrame(), none},

        {"download above, no upload", T::networkRate, 1, network(1'000'001, std::nullopt), true},
        {"download at the limit", T::networkRate, 1, network(1'000'000, std::nullopt), false},
        {"upload above, download zero", T::networkRate, 1, network(0, 2'000'000), true},
        {"both zero", T::networkRate, 1, network(0, 0), false},
        {"unusable download, usable upload", T::networkRate, 1, network(infinity, 5), false},
        {"negative download ignored", T::networkRate, 1, network(-5'000'000, std::nullopt), none},
        {"NaN upload ignored", T::networkRate, 1, network(2'000'000, nan), true},
        {"no rates yet", T::networkRate, 1, network(std::nullopt, std::nullopt), none},
        {"no network snapshot", T::networkRate, 1, MetricsFrame(), none},

        {"free exactly at the limit", T::diskFree, 50, disk({volume("/", 50'000'000'000)}), false},
        {"one byte less", T::diskFree, 50, disk({volume("/", 49'999'999'999)}), true},
        {"data volume when no root", T::diskFree, 50,
         disk({volume("/mnt", 1), volume("/System/Volumes/Data", 10'000'000'000)}), true},
        {"root before data volume", T::diskFree, 50,
         disk({volume("/System/Volumes/Data", 1), volume("/", 60'000'000'000)}), false},
        {"no startup volume", T::diskFree, 50, disk({volume("/home", 1)}), none},
        {"no disk snapshot", T::diskFree, 50, MetricsFrame(), none},

        {"charge below", T::batteryLevel, 20, battery(true, 19.5, false), true},
        {"charge at the limit", T::batteryLevel, 20, battery(true, 20, false), false},
        {"charge unknown", T::batteryLevel, 20, battery(true, std::nullopt, false), none},
        {"no battery present", T::batteryLevel, 20, battery(false, 5, false), none},
        {"no battery snapshot", T::batteryLevel, 20, MetricsFrame(), none},

        {"unplugged", T::onBattery, 1, battery(true, 50, false), true},
        {"plugged in", T::onBattery, 1, battery(true, 50, true), false},
        {"machine without battery", T::onBattery, 1, battery(false, std::nullopt, false), false},
        {"no battery snapshot (on battery)", T::onBattery, 1, MetricsFrame(), none},
    };
    // Compares the optionals themselves. Testing the result as a condition would only ask whether
    // it holds a value, and would take a held false for a match.
    for (const Case& c : cases) EXPECT_EQ(rule(c.trigger, c.threshold).matches(c.frame), c.expected) << c.what;
}

// reason() is given no frame, so its text can depend on the rule alone: threshold 1 says "Warning"
// even though the frame that matched was critical.
TEST(SmartRevealRule, MemoryReasonFollowsTheThresholdNotTheFrame) {
    const auto warningRule = rule(SmartRevealTrigger::memoryPressure, 1);
    ASSERT_EQ(warningRule.matches(memory(MemoryPressure::critical)), true);
    EXPECT_EQ(warningRule.reason(), "Memory pressure reached Warning.");
}
