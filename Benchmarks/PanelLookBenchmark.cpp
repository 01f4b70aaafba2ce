// The look at the panel's pixels that the status items take every few seconds, to follow a panel
// that changes its colour unannounced, against the floor any question to the X server pays: one
// round trip. Here each look waits for its answer; the program takes the answer at a later wake-up
// instead. Needs an X server (run it under xvfb-run); a panel of its own is drawn there.

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Benchmarks/Comparison.h"
#include "Tests/Support/PanelClient.h"
#include "Vexa/Platform/Qt/PanelInk.h"
#include "Vexa/Platform/Qt/X11Session.h"

using namespace vexa;

namespace {

void PanelInk_lookAtAnUnchangedPanel(benchmark::State& state) {
    testing::PanelClient panel;
    panel.dock(0, 0x2b2b2b);
    PanelInk ink;
    Observation looking = ink.keepLooking();
    for (auto _ : state) {
        if (ink.lookAtPanel(true)) state.SkipWithError("the panel looked changed");
    }
}
BENCHMARK(PanelInk_lookAtAnUnchangedPanel);

void X11_roundTrip(benchmark::State& state) {
    xcb_connection_t* c = x11Connection();
    for (auto _ : state) std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}
BENCHMARK(X11_roundTrip);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "PanelLookBenchmark needs an X server: run it under xvfb-run\n");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    return bench::runComparisons(
        argc, argv, {{"PanelInk_lookAtAnUnchangedPanel", "X11_roundTrip"}},
        {.heading = "panel look vs X round trip", .baseline = "round trip", .target = nullptr});
}
