#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "Tests/Support/TestPaths.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Platform/Clock.h"

namespace vexa::testing {

/// A frame with CPU (42 % unless told otherwise), memory (8.7 of 16 GB) and network readings.
inline MetricsFrame busyFrame(double cpu = 0.42) {
    MetricsFrame frame(dateFromSecondsSince1970(1'700'000'000));
    frame.cpu = CPUSnapshot{};
    frame.cpu->totalUsage = cpu;
    frame.memory = MemorySnapshot{};
    frame.memory->total = 16'000'000'000;
    frame.memory->used = 8'700'000'000;
    frame.network = NetworkSnapshot{};
    frame.network->bytesInPerSecond = 1'250'000;
    frame.network->bytesOutPerSecond = 56'000;
    return frame;
}

template <typename T = QWidget>
T& part(QWidget& root, const char* name) {
    auto* found = root.findChild<T*>(QString::fromUtf8(name));
    if (!found) throw std::runtime_error(std::string("no part named ") + name);
    return *found;
}

inline std::string labelText(QWidget& root, const char* name) { return part<QLabel>(root, name).text().toStdString(); }

/// Whether a part would be seen when its page is shown (its own flag, not its window's).
inline bool shown(QWidget& root, const char* name) { return !part(root, name).isHidden(); }

/// A click as the user makes it, at the middle of the widget.
inline void click(QWidget& widget) { QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center()); }

/// Runs the event loop until the widget's layout has settled: a pass that moves, resizes, shows or
/// hides nothing below it. A scroll area learns its content's height only after a few rounds of
/// layout requests, so a screenshot taken earlier shows a scroll bar with nothing to scroll.
inline void settleLayout(QWidget& root) {
    const auto shape = [&root] {
        std::vector<std::pair<QRect, bool>> all;
        for (auto* widget : root.findChildren<QWidget*>()) all.emplace_back(widget->geometry(), widget->isVisible());
        all.emplace_back(root.geometry(), root.isVisible());
        return all;
    };
    auto before = shape();
    for (int pass = 0; pass < 20; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        auto after = shape();
        if (after == before) return;
        before = std::move(after);
    }
}

/// Renders a widget at twice the resolution, as a person's screen would show it; without its
/// background, only what the widget itself draws, on transparent ground.
inline QImage render(QWidget& widget, double scale = 2, bool background = true) {
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    const auto flags = background ? QWidget::DrawWindowBackground | QWidget::DrawChildren : QWidget::DrawChildren;
    widget.render(&image, {}, {}, flags);
    return image;
}

/// Saves an image under the test output's "settings" folder.
inline bool saveScreenshot(const QImage& image, const std::string& name) {
    const auto folder = testOutputDir() / "settings";
    std::filesystem::create_directories(folder);
    return image.save(QString::fromStdString((folder / name).string()));
}

}  // namespace vexa::testing
