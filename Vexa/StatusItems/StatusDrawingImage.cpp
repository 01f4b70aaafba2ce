#include "Vexa/StatusItems/StatusDrawingImage.h"

#include "Vexa/Platform/Qt/QtStatusBar.h"
#include "Vexa/StatusItems/StatusDrawing.h"

namespace vexa {

std::shared_ptr<const StatusImage> statusDrawingImage(const StatusRenderModel& model) {
    // The readings travel with the image for panels that show text or only a square.
    std::vector<std::string> readings;
    for (const auto& row : model.rows) {
        for (const auto& segment : row) readings.push_back(segment.text);
    }
    return std::make_shared<QtStatusImage>(StatusDrawing::image(model), std::move(readings), [model](int pixelHeight) {
        return StatusDrawing::image(model, pixelHeight);
    });
}

}  // namespace vexa
