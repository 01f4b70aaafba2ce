#include "Vexa/Platform/Qt/TrayPlacement.h"

#include <algorithm>
#include <cmath>

#include "Vexa/Platform/ScreenPlacement.h"

namespace vexa::TrayPlacement {
namespace {

// How far from the pointer a point of the same click may lie: along a panel an item's width (a
// wide reading, or the host's corner of it), across it about half a panel row.
constexpr double reachAlong = 160;
constexpr double reachAcross = 24;
// Room between an icon and its tooltip.
constexpr double toolTipGap = 4;

bool holds(const ScreenRect& r, ScreenPoint p) {
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

double keptInside(double start, double length, double low, double high) {
    return std::max(low, std::min(start, high - length));
}

}  // namespace

ScreenPoint hostClickPoint(ScreenPoint host, ScreenPoint pointer, const std::vector<Display>& displays) {
    for (const Display& display : displays) {
        const double ratio = display.ratio > 0 ? display.ratio : 1;
        const ScreenRect device{display.frame.x, display.frame.y, display.frame.width * ratio,
                                display.frame.height * ratio};
        if (!holds(device, host)) continue;
        const ScreenRect at = ScreenPlacement::fromDevicePixels({host.x, host.y, 0, 0}, display.frame, ratio);
        const bool near = std::abs(at.x - pointer.x) <= reachAlong && std::abs(at.y - pointer.y) <= reachAcross;
        return near ? ScreenPoint{at.x, at.y} : pointer;
    }
    return pointer;
}

ScreenPoint toolTipOrigin(const ScreenRect& icon, double width, double height, ScreenPoint pointer,
                          const ScreenRect& screen) {
    const double left = screen.x, top = screen.y, right = screen.x + screen.width, bottom = screen.y + screen.height;
    const double cx = icon.x + icon.width / 2, cy = icon.y + icon.height / 2;
    const double toTop = cy - top, toBottom = bottom - cy, toLeft = cx - left, toRight = right - cx;
    const double nearest = std::min({toTop, toBottom, toLeft, toRight});
    ScreenPoint at;
    if (nearest == toTop || nearest == toBottom) {
        at.x = keptInside(pointer.x - width / 2, width, left, right);
        at.y = nearest == toTop ? icon.y + icon.height + toolTipGap : icon.y - toolTipGap - height;
    } else {
        at.y = keptInside(pointer.y - height / 2, height, top, bottom);
        at.x = nearest == toLeft ? icon.x + icon.width + toolTipGap : icon.x - toolTipGap - width;
    }
    return at;
}

}  // namespace vexa::TrayPlacement
