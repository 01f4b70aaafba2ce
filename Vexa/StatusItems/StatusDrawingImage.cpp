#include "Vexa/StatusItems/StatusDrawingImage.h"

#include "Vexa/Platform/Qt/QtStatusBar.h"
#include "Vexa/StatusItems/StatusDrawing.h"

namespace vexa {

std::shared_ptr<const StatusImage> statusDrawingImage(const StatusRenderModel& model) {
    return std::make_shared<QtStatusImage>(StatusDrawing::image(model));
}

}  // namespace vexa
