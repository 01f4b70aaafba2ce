// Drawing one status item's image (layout and paint), tracked against its previous result and
// against the floor any drawing pays: allocating and clearing an image of the same size.

#include <benchmark/benchmark.h>

#include <string>

#include <QGuiApplication>
#include <QImage>

#include "Benchmarks/Comparison.h"

#include "Vexa/StatusItems/StatusDrawing.h"
#include "Vexa/StatusItems/StatusItemRenderer.h"

using namespace vexa;

namespace {

// Builds the same sample reading on each call, so results stay comparable between runs. Only cpu,
// memory and network are emplaced here.
MetricsFrame frame() {
    MetricsFrame frame{Date{}};
    frame.cpu.emplace().totalUsage = 0.4237;
    frame.memory.emplace().used = 8'100'000'000;
    auto& network = frame.network.emplace();
    network.bytesInPerSecond = 1'234'000;
    network.bytesOutPerSecond = 56'000;
    return frame;
}

StatusRenderModel combinedModel() {
    return StatusItemRenderer::formatted(MenuBarItemConfig::combined(true), frame(), Locale{}).model;
}

// An item holding just the network metric as text, formatted from the same sample as the combined
// one.
StatusRenderModel networkModel() {
    MenuBarItemConfig item{.id = "mbi-network",
                           .name = "",
                           .metrics = {MetricPart::networkBoth},
                           .display = MenuBarDisplay::text,
                           .layout = MenuBarLayout::inline_,
                           .visible = true};
    return StatusItemRenderer::formatted(item, frame(), Locale{}).model;
}

// The model is formatted before the loop, so the timing covers turning a ready model into an
// image, not formatting the values.
void StatusDrawing_combinedItem(benchmark::State& state) {
    const StatusRenderModel model = combinedModel();
    StatusDrawing::shared();  // fonts and artwork are made once per process, not per image
    for (auto _ : state) benchmark::DoNotOptimize(StatusDrawing::image(model));
}
BENCHMARK(StatusDrawing_combinedItem);

void StatusDrawing_networkItem(benchmark::State& state) {
    const StatusRenderModel model = networkModel();
    StatusDrawing::shared();
    for (auto _ : state) benchmark::DoNotOptimize(StatusDrawing::image(model));
}
BENCHMARK(StatusDrawing_networkItem);

// The floor: 132 by 48 pixels at 4 bytes each, 25,344 bytes to allocate and clear per iteration.
void BlankImage_combinedSize(benchmark::State& state) {
    for (auto _ : state) {
        QImage image(132, 48, QImage::Format_ARGB32_Premultiplied);
        // Changes only the logical size, to 66 by 24; the pixel count stays the same.
        image.setDevicePixelRatio(2);
        // A newly constructed QImage holds uninitialised pixels, so clearing is part of the floor.
        image.fill(Qt::transparent);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BlankImage_combinedSize);

}  // namespace

int main(int argc, char** argv) {
    // Must precede QGuiApplication, which picks its platform plugin while being constructed. A
    // non-empty value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Each pair names a drawing benchmark and its floor, spelled as registered above. The network
    // item is also measured against the combined-size blank.
    return bench::runComparisons(argc, argv,
                                 {{"StatusDrawing_combinedItem", "BlankImage_combinedSize"},
                                  {"StatusDrawing_networkItem", "BlankImage_combinedSize"}},
                                 {.heading = "image vs blank image", .baseline = "blank", .target = nullptr});
}
