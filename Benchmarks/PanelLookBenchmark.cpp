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
#include "Vexa/Platform/Qt/PanelInk.h"
#include "Vexa/Platform/Qt/X11Session.h"

using namespace vexa;

namespace {

/// A dock window across the top of the screen, from a connection of its own, as a panel is.
class Panel {
public:
    Panel() : c_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t colour = 0x2b2b2b;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, screen->width_in_pixels, 28, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &colour);
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
        xcb_map_window(c_, w);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~Panel() { xcb_disconnect(c_); }

private:
    xcb_atom_t atom(const char* name) {
        auto* reply =
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_NONE);
        std::free(reply);
        return a;
    }
    xcb_connection_t* c_;
};

void PanelInk_lookAtAnUnchangedPanel(benchmark::State& state) {
    Panel panel;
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
