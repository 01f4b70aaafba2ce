#include "Vexa/StatusItems/StatusDrawingImage.h"

#include <algorithm>

#include <QGuiApplication>

#include "Vexa/Platform/Qt/QtStatusBar.h"
#include "Vexa/StatusItems/StatusDrawing.h"

namespace vexa {

std::shared_ptr<const StatusImage> statusDrawingImage(const StatusRenderModel& model) {
    // The readings travel with the image for panels that show text or only a square.
    std::vector<std::string> readings;
    for (const auto& row : model.rows) {
        for (const auto& segment : row) readings.push_back(segment.text);
    }
    // Panels have the item drawn again at their own height; the image that comes with it is what
    // they fall back on. It is drawn at the screens' pixels, where the settings window's previews
    // of the item find it.
    const double ratio = std::clamp(qGuiApp ? qGuiApp->devicePixelRatio() : 1.0, 1.0, 16.0);
    return std::make_shared<QtStatusImage>(
        StatusDrawing::recent(model, ratio), std::move(readings),
        [model](int pixelHeight) { return StatusDrawing::image(model, pixelHeight); });
}

}  // namespace vexa
