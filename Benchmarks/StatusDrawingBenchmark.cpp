// Drawing one status item's image (layout and paint), tracked against its previous result and
// against the floor any drawing pays: allocating and clearing an image of the same size.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <QGuiApplication>
#include <QImage>

#include "Vexa/StatusItems/StatusDrawing.h"
#include "Vexa/StatusItems/StatusItemRenderer.h"

using namespace vexa;

namespace {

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

StatusRenderModel networkModel() {
    MenuBarItemConfig item{.id = "mbi-network",
                           .name = "",
                           .metrics = {MetricPart::networkBoth},
                           .display = MenuBarDisplay::text,
                           .layout = MenuBarLayout::inline_,
                           .visible = true};
    return StatusItemRenderer::formatted(item, frame(), Locale{}).model;
}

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

void BlankImage_combinedSize(benchmark::State& state) {
    for (auto _ : state) {
        QImage image(132, 48, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BlankImage_combinedSize);

class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto blank = reporter.times.find("BlankImage_combinedSize");
    if (blank != reporter.times.end() && blank->second > 0) {
        std::printf("\n%-28s %12s %8s\n", "image vs blank image", "image", "ratio");
        for (const char* name : {"StatusDrawing_combinedItem", "StatusDrawing_networkItem"}) {
            auto found = reporter.times.find(name);
            if (found == reporter.times.end()) continue;
            std::printf("%-28s %9.2f us %7.1fx\n", name, found->second / 1000.0, found->second / blank->second);
        }
    }
    return 0;
}
