#pragma once

#include <vector>

#include "Vexa/Platform/Screens.h"

namespace vexa {

/// Where things go around a tray item: the point a host's click stands for, and the side of an
/// icon its tooltip takes. Desktop coordinates (logical pixels) unless told otherwise.
namespace TrayPlacement {

/// A display: its frame in desktop coordinates and how many of the X server's pixels make one of
/// those. Its frame in the server's pixels keeps the origin and multiplies the size.
struct Display {
    ScreenRect frame;
    double ratio = 1;
};

/// The point that stands for an item a host says was clicked. `host` is the point the host passed,
/// in the X server's pixels; `pointer` is the pointer now. Some hosts pass the click's place, some
/// the item's corner, some a point inside their own applet (mate-panel: 75,25 or 0,75) or 0,0. The
/// pointer has just clicked the item, so a point of this click lies on a display and within an
/// item's reach of the pointer: such a point is taken (it may be the item's own corner); any other
/// gives the pointer.
ScreenPoint hostClickPoint(ScreenPoint host, ScreenPoint pointer, const std::vector<Display>& displays);

/// The top-left corner of a tooltip of `width` × `height` for an icon in a panel along one edge of
/// `screen`: on the side of the icon away from that edge (above an icon in a bottom panel, below
/// one in a top panel, beside one in a side panel), never over the icon, centred on `pointer`
/// along the panel and kept on the screen. The panel's edge is the screen edge nearest the icon.
ScreenPoint toolTipOrigin(const ScreenRect& icon, double width, double height, ScreenPoint pointer,
                          const ScreenRect& screen);

}  // namespace TrayPlacement

}  // namespace vexa
