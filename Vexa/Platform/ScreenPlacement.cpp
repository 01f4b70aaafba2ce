/*
 * Converts device pixels to desktop coordinates and chooses where a panel opens beside its anchor.
 * Both are plain arithmetic on the arguments, and the chosen origin is finally clamped to the
 * usable area.
 */
#include "Vexa/Platform/ScreenPlacement.h"

#include <algorithm>

namespace vexa::ScreenPlacement {
namespace {

// Keeps a span of `length` starting at `start` inside low…high; a span longer than the range
// starts at `low`.
double keptInside(double start, double length, double low, double high) {
    return std::max(low, std::min(start, high - length));
}

}  // namespace

ScreenRect fromDevicePixels(const ScreenRect& device, const ScreenRect& frame, double ratio) {
    // Written negated so that NaN also falls back to 1.
    if (!(ratio > 0)) ratio = 1;
    // Offsets shrink around the frame's origin, which itself stays put: with frame.x 1920 and
    // ratio 2, 2120 becomes 2020.
    return {frame.x + (device.x - frame.x) / ratio, frame.y + (device.y - frame.y) / ratio, device.width / ratio,
            device.height / ratio};
}

ScreenPoint panelOrigin(const ScreenRect& anchor, double width, double height, const ScreenGeometry& screen) {
    ScreenRect area = screen.availableGeometry;
    if (area.width <= 0 || area.height <= 0) area = screen.frame;
    const double left = area.x, top = area.y, right = area.x + area.width, bottom = area.y + area.height;
    const double centreX = anchor.x + anchor.width / 2, centreY = anchor.y + anchor.height / 2;
    const double anchorBottom = anchor.y + anchor.height, anchorRight = anchor.x + anchor.width;

    double x = centreX - width / 2;
    double y = anchorBottom;
    // An anchor centred outside the usable area opens the panel inward from that side; top and
    // bottom win over left and right.
    if (centreY < top) {
        y = std::max(anchorBottom, top);
    } else if (centreY >= bottom) {
        y = std::min(anchor.y, bottom) - height;
    } else if (centreX < left) {
        x = std::max(anchorRight, left);
        y = anchor.y;
    } else if (centreX >= right) {
        x = std::min(anchor.x, right) - width;
        y = anchor.y;
    } else if (anchorBottom + height > bottom && anchor.y - height >= top) {
        // Flips above only if it fits there; otherwise the clamp below shifts it.
        y = anchor.y - height;
    }
    return {keptInside(x, width, left, right), keptInside(y, height, top, bottom)};
}

}  // namespace vexa::ScreenPlacement
