/*
 * Checks the panel model's life from hidden to open and back, and the scale for its trend graph.
 * Frames go in through update and come out as the shown frame, with a revision that tells whether
 * one was accepted; open and close set the parts, the demand for metrics and the throttle. The
 * trend points come from a history shared with the test, cut to the minute that ends at the shown
 * frame. Frame times are given as seconds after a fixed start, so results don't depend on the real
 * time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Tests/Support/FakeClock.h"
#include "Vexa/MetricsEngine/SamplingPolicy.h"
#include "Vexa/Panels/PanelModel.h"
#include "Vexa/Panels/PanelTrendScale.h"

using namespace vexa;
using vexa::testing::FakeClock;

namespace {

// Whole and half seconds added to a number this large are exact in a double, so expected times can
// be compared with ==. A value such as 2.9 would be rounded, and it appears only among frames that
// are held back.
constexpr double start = 1'700'000'000.0;

// The CPU snapshot also marks a real frame: the model's empty frame has none, so tests look at
// frame().cpu to tell the two apart.
MetricsFrame frameAt(double secondsAfterStart) {
    MetricsFrame frame(dateFromSecondsSince1970(start + secondsAfterStart));
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = secondsAfterStart / 100;
    return frame;
}

double shownAt(const PanelModel& model) { return secondsSince1970(model.frame().timestamp) - start; }

// gtest builds a new fixture for each test, but the rows of a table inside one test share the same
// model. Clock and history stand above the model because its constructor takes them.
struct PanelModelTest : ::testing::Test {
    FakeClock clock{dateFromSecondsSince1970(start)};
    std::shared_ptr<MetricHistory> history = std::make_shared<MetricHistory>();
    PanelModel model{history, clock};

    // The frame times the model published, in seconds after `start`.
    std::vector<double> publish(const std::vector<double>& times) {
        std::vector<double> published;
        for (double t : times) {
            // Compares revisions instead of timestamps, so a frame shown again with the same time
            // would still count as published.
            const auto before = model.revision();
            model.update(frameAt(t));
            if (model.revision() != before) published.push_back(shownAt(model));
        }
        return published;
    }
};

}  // namespace

// A new model already has a frame, stamped with the clock's time, so readers need no null check
// before the first update. Having it does not count as a revision.
TEST_F(PanelModelTest, StartsHiddenWithTheEmptyFrameOfItsClock) {
    EXPECT_FALSE(model.visible());
    EXPECT_TRUE(model.metrics().empty());
    EXPECT_EQ(model.frame().timestamp, clock.now());
    EXPECT_FALSE(model.frame().cpu);
    EXPECT_EQ(model.revision(), 0);
    EXPECT_TRUE(model.demand().empty());
}

TEST_F(PanelModelTest, IgnoresFramesWhileHidden) {
    model.update(frameAt(5));
    EXPECT_EQ(model.revision(), 0);
    EXPECT_FALSE(model.frame().cpu);

    // Nor does an ignored frame count against the throttle once the panel opens.
    model.open({MetricPart::cpuTotal, MetricPart::memoryUsed});
    // The frames at 5 and 6 are one second apart, so 6 would be held back if the ignored one had
    // started the 3 s wait.
    EXPECT_EQ(publish({6}), std::vector<double>{6});
}

// The wait is measured between frame stamps, not by the clock, which stays still here. In the
// third row 10 is shown and 11 is too early; 4 lies before 10 and passes; 5 is one second after 4,
// and 7 is three seconds after it.
TEST_F(PanelModelTest, ThrottlesMultiPartPanelsByFrameTime) {
    struct Case {
        std::vector<MetricPart> parts;
        std::vector<double> frames;
        std::vector<double> published;
    };
    const std::vector<Case> cases = {
        // At most one frame per 3 s; exactly 3 s apart passes.
        {{MetricPart::cpuTotal, MetricPart::memoryUsed}, {0, 1, 2, 3, 4, 5, 6}, {0, 3, 6}},
        {{MetricPart::cpuTotal, MetricPart::memoryUsed, MetricPart::networkBoth}, {0, 2.9, 2.999, 3.0, 5.5}, {0, 3}},
        // A frame stamped before the last shown one passes (the clock was set back), and restarts the count.
        {{MetricPart::cpuTotal, MetricPart::memoryUsed}, {10, 11, 4, 5, 7}, {10, 4, 7}},
        // A single part follows every frame.
        {{MetricPart::cpuTotal}, {0, 1, 2, 3}, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        // Opens again without closing in between, and the first frame of each row is still
        // expected to be shown.
        model.open(c.parts);
        EXPECT_EQ(publish(c.frames), c.published) << c.parts.size() << " parts";
    }
}

TEST_F(PanelModelTest, CloseThenOpenPublishesTheNextFrameAtOnce) {
    model.open({MetricPart::cpuTotal, MetricPart::memoryUsed});
    EXPECT_EQ(publish({0}), std::vector<double>{0});
    model.close();
    EXPECT_FALSE(model.visible());
    EXPECT_FALSE(model.frame().cpu) << "closing shows the empty frame again";
    model.open({MetricPart::cpuTotal, MetricPart::memoryUsed});
    // 0.5 comes half a second after the last shown frame yet passes, because closing and opening
    // ended the old wait. It starts a new one, which holds back 1.
    EXPECT_EQ(publish({0.5, 1}), std::vector<double>{0.5});
    // Two accepted frames, 0 and 0.5. Opening and closing publish the empty frame without raising
    // the revision.
    EXPECT_EQ(model.revision(), 2);
}

// Fixes the order in which observers hear of changes: open tells metrics, visible, frame; close
// tells visible, frame and then the reason if one was set. Observers that read several properties
// together depend on this order.
TEST_F(PanelModelTest, PublishesEveryAssignmentInOrder) {
    std::vector<std::string> told;
    auto watch = [&](PanelModel::Property property, const char* name) {
        return model.observe(property, [&told, name] { told.push_back(name); });
    };
    auto a = watch(PanelModel::Property::visible, "visible");
    auto b = watch(PanelModel::Property::metrics, "metrics");
    auto c = watch(PanelModel::Property::frame, "frame");
    auto d = watch(PanelModel::Property::revealReason, "reason");
    int demandChanges = 0;
    model.onDemandChange = [&] { ++demandChanges; };

    model.open({MetricPart::cpuTotal});
    model.open({MetricPart::cpuTotal});  // the same values are published again
    model.update(frameAt(0));
    model.setRevealReason("CPU above 80%");
    model.setRevealReason("CPU above 80%");  // an equal reason is not assigned
    model.close();
    model.close();  // an absent reason is not assigned again
    EXPECT_EQ(told, (std::vector<std::string>{"metrics", "visible", "frame", "metrics", "visible", "frame", "frame",
                                              "reason", "visible", "frame", "reason", "visible", "frame"}));
    // Matches the two opens and two closes, repeated ones included; a new frame or reason leaves
    // the demand as it was.
    EXPECT_EQ(demandChanges, 4);
}

TEST_F(PanelModelTest, OpenKeepsTheRevealReasonAndCloseClearsIt) {
    // Set while the panel is still hidden, so the reason has to survive the open that follows.
    model.setRevealReason("Battery below 20%");
    model.open({MetricPart::batteryPercent});
    EXPECT_EQ(model.revealReason(), "Battery below 20%");
    model.close();
    EXPECT_EQ(model.revealReason(), std::nullopt);
    EXPECT_EQ(model.metrics(), std::vector<MetricPart>{MetricPart::batteryPercent}) << "close keeps the parts";
}

// Parts are mapped to their domains, and a CPU or memory part adds processes. Each open replaces
// the demand of the row before, so the disk row must no longer ask for CPU.
TEST_F(PanelModelTest, DemandsTheShownDomainsAndProcessesForCPUAndMemory) {
    struct Case {
        std::vector<MetricPart> parts;
        MetricIDSet requested;
    };
    const std::vector<Case> cases = {
        {{MetricPart::cpuTotal, MetricPart::networkDown}, {MetricID::cpu, MetricID::network, MetricID::processes}},
        {{MetricPart::diskFree}, {MetricID::disk}},
        {{MetricPart::memoryPressure}, {MetricID::memory, MetricID::processes}},
        {{MetricPart::networkBoth, MetricPart::batteryPercent, MetricPart::gpuUsage},
         {MetricID::network, MetricID::battery, MetricID::gpu}},
    };
    for (const auto& c : cases) {
        model.open(c.parts);
        EXPECT_EQ(model.demand(), SamplingPolicy::demand(c.requested));
        // The line above runs both sides through the same policy, so this one checks processes
        // directly against the row.
        EXPECT_TRUE(model.demand().contains(MetricID::processes) == c.requested.contains(MetricID::processes));
    }
    model.close();
    EXPECT_TRUE(model.demand().empty());
}

TEST_F(PanelModelTest, TrendWindowEndsAtTheShownFrame) {
    // Frames every 10 s from 0 to 100 s into the history.
    for (int t = 0; t <= 100; t += 10) {
        MetricsFrame frame = frameAt(t);
        frame.network = NetworkSnapshot{};
        frame.network->bytesInPerSecond = t * 1000.0;
        frame.network->bytesOutPerSecond = 7;
        // Recorded straight into the shared history while the model is hidden: the trend does not
        // depend on which frames the panel has shown.
        history->record(frame);
    }
    auto times = [](const std::vector<HistoryPoint>& points) {
        std::vector<double> out;
        for (const auto& p : points) out.push_back(p.time - start);
        return out;
    };

    // Right after opening the empty frame carries the clock's time, so the last minute is there.
    clock.setNow(dateFromSecondsSince1970(start + 100));
    model.open({MetricPart::cpuTotal, MetricPart::networkBoth});
    EXPECT_EQ(times(model.points(MetricPart::cpuTotal)), (std::vector<double>{50, 60, 70, 80, 90, 100}));

    // A shown frame at 70 s: the window is (10, 70], its start left out and its end kept.
    model.update(frameAt(70));
    // The history also holds 80, 90 and 100, but points later than the shown frame are left out.
    EXPECT_EQ(times(model.points(MetricPart::cpuTotal)), (std::vector<double>{20, 30, 40, 50, 60, 70}));
    EXPECT_EQ(model.points(MetricPart::networkBoth), model.points(MetricPart::networkDown));
    // The last point is the one at 70 s, recorded as 70 * 1000 bytes in; the bytes out were 7 in
    // each frame.
    EXPECT_EQ(model.points(MetricPart::networkDown).back().value, 70000.0f);
    EXPECT_EQ(model.points(MetricPart::networkUp).back().value, 7.0f);
    // No battery value was ever recorded, so the result is empty instead of a row of zeros.
    EXPECT_TRUE(model.points(MetricPart::batteryPercent).empty());
}

// The padding on each side is a tenth of the range or the given minimum, whichever is larger. For
// 10 to 30 the range is 20 and the padding 2, giving 8 to 32. Equal values have no range, so 2e6
// with a minimum of 1e6 gives 1e6 to 3e6.
TEST(PanelTrendScale, PadsTheDataRange) {
    auto points = [](std::vector<float> values) {
        std::vector<HistoryPoint> out;
        // The index serves as the time, since the scale depends on the values alone.
        for (float v : values) out.push_back({static_cast<double>(out.size()), v});
        return out;
    };
    struct Case {
        std::vector<float> values;
        double minimumPadding;
        PanelTrendScale expected;
    };
    const std::vector<Case> cases = {
        {{10, 30}, 0.01, {8, 32, 20}},     {{30, 10, 20}, 1, {8, 32, 20}},
        {{0.5f}, 0.01, {0.49, 0.51, 0.5}}, {{2e6f, 2e6f, 2e6f}, 1e6, {1e6, 3e6, 2e6}},
        {{1}, 0.25, {0.75, 1.25, 1}},
    };
    for (const auto& c : cases) {
        auto scale = PanelTrendScale::make(points(c.values), c.minimumPadding);
        // Stops the test before the optional is dereferenced below.
        ASSERT_TRUE(scale);
        EXPECT_DOUBLE_EQ(scale->lower, c.expected.lower);
        EXPECT_DOUBLE_EQ(scale->upper, c.expected.upper);
        EXPECT_DOUBLE_EQ(scale->reference, c.expected.reference);
    }
    // Without points there is no range to show, so the result is empty even though a minimum
    // padding is given.
    EXPECT_EQ(PanelTrendScale::make({}, 1), std::nullopt);
}
