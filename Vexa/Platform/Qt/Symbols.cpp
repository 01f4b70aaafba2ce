/*
 * Keeps a set of small symbols as vector paths in a 10 by 10 box with y pointing down, finds them
 * by name and paints them at any size. Each builder function returns one path in box units, and
 * table() builds them all on first use and keeps them. Symbols::path() hands out the stored path,
 * while Symbols::draw() maps the box onto a rectangle and strokes or fills the path as the
 * symbol's flag says. A new symbol needs a builder and an entry in the table.
 */
#include "Vexa/Platform/Qt/Symbols.h"

#include <map>
#include <string>

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QTransform>

namespace vexa {
namespace {

constexpr double box = 10;
// In box units, so it grows with the symbol: drawn 20 pixels wide, a stroke is 1.8 pixels thick.
// Several builders count on this width to close up small shapes.
constexpr double strokeWidth = 0.9;

// The moveTo starts a new subpath, so the line is not joined to whatever was added before it.
void line(QPainterPath& path, QPointF from, QPointF to) {
    path.moveTo(from);
    path.lineTo(to);
}

// An arc of a circle, in degrees counter-clockwise from three o'clock as QPainterPath counts.
void arc(QPainterPath& path, QPointF centre, double radius, double start, double sweep) {
    QRectF bounds(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Moves to the start of the arc first; arcTo alone would draw a line there from the current
    // position.
    path.arcMoveTo(bounds, start);
    path.arcTo(bounds, start, sweep);
}

QPainterPath processor() {
    QPainterPath p;
    p.addRect(2.5, 2.5, 5, 5);
    p.addRect(4, 4, 2, 2);
    // Each pass adds one pin on all four sides, from the body's edge out to 1 or 9, which makes
    // eight pins.
    for (double at : {4.0, 6.0}) {
        line(p, {at, 1}, {at, 2.5});
        line(p, {at, 7.5}, {at, 9});
        line(p, {1, at}, {2.5, at});
        line(p, {7.5, at}, {9, at});
    }
    return p;
}

QPainterPath memoryModule() {
    QPainterPath p;
    p.addRect(0.8, 2.9, 8.4, 3.7);
    for (double x : {3.0, 5.0, 7.0}) line(p, {x, 3.8}, {x, 5.6});
    for (double x : {2.0, 4.0, 6.0, 8.0}) line(p, {x, 6.6}, {x, 7.8});
    return p;
}

QPainterPath drive() {
    QPainterPath p;
    p.moveTo(2.1, 2.5);
    p.lineTo(7.9, 2.5);
    p.lineTo(9.2, 5.6);
    p.lineTo(9.2, 7.6);
    p.lineTo(0.8, 7.6);
    p.lineTo(0.8, 5.6);
    p.lineTo(2.1, 2.5);  // an open outline back to its start, so the corner gets round caps
    line(p, {0.8, 5.7}, {9.2, 5.7});
    line(p, {7.2, 6.7}, {7.5, 6.7});
    return p;
}

QPainterPath wireless() {
    QPainterPath p;
    const QPointF centre(5, 8.4);
    // From 45 to 135 degrees, so each arc is centred on straight up. The largest reaches y = 8.4 -
    // 6.2 = 2.2.
    for (double radius : {2.2, 4.2, 6.2}) arc(p, centre, radius, 45, 90);
    // The radius is half the stroke width, so the stroke reaches the centre and the ring appears
    // as a solid dot.
    p.addEllipse(centre, 0.45, 0.45);
    return p;
}

QPainterPath batteryThreeQuarters() {
    QPainterPath p;
    p.addRoundedRect(QRectF(0.6, 2.8, 8.0, 4.4), 1.1, 1.1);
    line(p, {9.5, 4.3}, {9.5, 5.7});
    // Three quarters of the inside, filled with a stroked block.
    p.addRect(2.0, 4.2, 3.5, 1.6);
    // Closes the block. The strokes on its top and bottom edges cover 3.75 to 4.65 and 5.35 to
    // 6.25, and this one covers 4.55 to 5.45. With a stroke thinner than 0.8, gaps would show
    // between them.
    line(p, {2.0, 5.0}, {5.5, 5.0});
    return p;
}

QPainterPath graphicsCard() {
    QPainterPath p;
    line(p, {0.6, 1.8}, {0.6, 8.6});
    p.addRoundedRect(QRectF(1.8, 2.6, 7.6, 5.0), 0.6, 0.6);
    p.addEllipse(QPointF(4.6, 5.1), 1.55, 1.55);
    line(p, {7.4, 4.0}, {7.4, 6.2});
    line(p, {3.2, 8.6}, {7.8, 8.6});
    return p;
}

QPainterPath dial() {
    QPainterPath p;
    const QPointF centre(5, 6);
    // Runs counter-clockwise from 30 degrees below the right horizontal to 30 degrees below the
    // left one, leaving the bottom 120 degrees open.
    arc(p, centre, 4.3, -30, 240);
    line(p, centre, {3.1, 3.4});
    p.addEllipse(centre, 0.6, 0.6);
    for (QPointF dot : {QPointF(2.2, 6.4), QPointF(5, 3.1), QPointF(7.8, 6.4)}) p.addEllipse(dot, 0.3, 0.3);
    return p;
}

QPainterPath warningTriangle() {
    QPainterPath p;
    p.moveTo(5, 1.2);
    p.lineTo(9.3, 8.8);
    p.lineTo(0.7, 8.8);
    // Closing the subpath gives the apex a proper join rather than two line ends.
    p.closeSubpath();
    line(p, {5, 4.0}, {5, 6.2});
    p.addEllipse(QPointF(5, 7.45), 0.2, 0.2);
    return p;
}

// A bell with a badge dot at its upper right, for notices such as a Smart Reveal.
QPainterPath bellWithBadge() {
    QPainterPath p;
    p.moveTo(1.4, 7.6);
    p.lineTo(8.2, 7.6);
    p.cubicTo(7.3, 6.7, 7.2, 5.8, 7.2, 4.8);
    p.cubicTo(7.2, 3.2, 6.2, 2.1, 4.8, 2.1);
    p.cubicTo(3.4, 2.1, 2.4, 3.2, 2.4, 4.8);
    p.cubicTo(2.4, 5.8, 2.3, 6.7, 1.4, 7.6);
    p.closeSubpath();
    line(p, {4.8, 1.1}, {4.8, 2.1});
    // The clapper starts a subpath of its own below the closed bell.
    p.moveTo(3.8, 8.6);
    p.quadTo(4.8, 9.6, 5.8, 8.6);
    p.addEllipse(QPointF(8.3, 2.0), 1.1, 1.1);
    return p;
}

QPainterPath chevronDown() {
    QPainterPath p;
    p.moveTo(1.5, 3.5);
    p.lineTo(5, 7);
    p.lineTo(8.5, 3.5);
    return p;
}

QPainterPath plus() {
    QPainterPath p;
    line(p, {5, 1.2}, {5, 8.8});
    line(p, {1.2, 5}, {8.8, 5});
    return p;
}

// Two squares stacked one behind the other: the front one whole, of the back one only what shows.
QPainterPath squareStack() {
    QPainterPath p;
    p.addRoundedRect(QRectF(1.2, 3.6, 5.2, 5.2), 1, 1);
    // The back square would span 3.6 to 8.8 across and 1.2 to 6.4 down. Its outline starts on the
    // front square's top edge and ends on its right edge at (6.4, 6.4), so the hidden corner is
    // never drawn.
    p.moveTo(3.6, 3.6);
    p.lineTo(3.6, 2.2);
    p.quadTo(3.6, 1.2, 4.6, 1.2);
    p.lineTo(7.8, 1.2);
    p.quadTo(8.8, 1.2, 8.8, 2.2);
    p.lineTo(8.8, 5.4);
    p.quadTo(8.8, 6.4, 7.8, 6.4);
    p.lineTo(6.4, 6.4);
    return p;
}

QPainterPath minus() {
    QPainterPath p;
    line(p, {1.2, 5}, {8.8, 5});
    return p;
}

// Three bars: the grip of a row that can be dragged.
QPainterPath threeLines() {
    QPainterPath p;
    for (double y : {2.5, 5.0, 7.5}) line(p, {1, y}, {9, y});
    return p;
}

// Two interlocking chain links, tilted.
QPainterPath chainLink() {
    QPainterPath p;
    // The corner radius is half the height, which makes the ends semicircles. The two links
    // overlap from x = 4 to x = 6.
    p.addRoundedRect(QRectF(0.6, 3.6, 5.4, 2.8), 1.4, 1.4);
    p.addRoundedRect(QRectF(4.0, 3.6, 5.4, 2.8), 1.4, 1.4);
    QTransform tilt;
    // The calls apply to points in reverse order: the box centre moves to the origin, the path
    // turns, and the centre moves back. With y pointing down, -45 degrees raises the right end.
    tilt.translate(5, 5);
    tilt.rotate(-45);
    tilt.translate(-5, -5);
    return tilt.map(p);
}

// Three horizontal sliders with their knobs at different places.
QPainterPath sliders() {
    QPainterPath p;
    const double knobs[] = {6.5, 3.0, 5.5};
    for (int i = 0; i < 3; ++i) {
        const double y = 2 + 3 * i;
        line(p, {0.8, y}, {9.2, y});
        p.addEllipse(QPointF(knobs[i], y), 1.1, 1.1);
    }
    return p;
}

// A filled disc with the check mark cut out of it.
QPainterPath checkmarkDisc() {
    QPainterPath disc;
    disc.addEllipse(QPointF(5, 5), 5, 5);
    QPainterPath check;
    check.moveTo(2.9, 5.2);
    check.lineTo(4.3, 6.7);
    check.lineTo(7.2, 3.4);
    // The stroker turns the check's centre line into an area 1.3 wide. Only an area can be
    // subtracted from the disc, and the hole lets the background show through.
    QPainterPathStroker stroker;
    stroker.setWidth(1.3);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return disc.subtracted(stroker.createStroke(check));
}

struct Symbol {
    QPainterPath path;
    // Filled symbols are areas (names ending in ".fill"); the others are outlines to stroke.
    bool filled = false;
};

// The transparent comparator std::less<> lets find() take a string_view without building a
// std::string.
const std::map<std::string, Symbol, std::less<>>& table() {
    static const std::map<std::string, Symbol, std::less<>> symbols = {
        {"cpu", {processor()}},
        {"memorychip", {memoryModule()}},
        {"internaldrive", {drive()}},
        {"wifi", {wireless()}},
        {"battery.75percent", {batteryThreeQuarters()}},
        {"gpu", {graphicsCard()}},
        {"gauge", {dial()}},
        {"exclamationmark.triangle", {warningTriangle()}},
        {"bell.badge", {bellWithBadge()}},
        {"chevron.down", {chevronDown()}},
        {"plus", {plus()}},
        {"square.stack", {squareStack()}},
        {"checkmark.circle.fill", {checkmarkDisc(), true}},
        {"minus", {minus()}},
        {"line.3.horizontal", {threeLines()}},
        {"link", {chainLink()}},
        {"slider.horizontal.3", {sliders()}},
    };
    return symbols;
}

}  // namespace

// The result does not say whether the path is meant to be stroked or filled; draw() takes that
// from the table.
std::optional<QPainterPath> Symbols::path(std::string_view name) {
    const auto& symbols = table();
    auto found = symbols.find(name);
    if (found == symbols.end()) return std::nullopt;
    return found->second.path;
}

bool Symbols::draw(QPainter& painter, std::string_view name, const QRectF& rect) {
    const auto& symbols = table();
    auto found = symbols.find(name);
    if (found == symbols.end()) return false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // Each axis scales by itself, so a rectangle that is not square stretches the symbol and its
    // strokes.
    painter.scale(rect.width() / box, rect.height() / box);
    if (found->second.filled) {
        // The brush must take the pen's colour before the pen is switched off on the next line.
        painter.setBrush(painter.pen().color());
        painter.setPen(Qt::NoPen);
    } else {
        painter.setPen(QPen(painter.pen().color(), strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A brush left set by the caller would otherwise fill the outlines.
        painter.setBrush(Qt::NoBrush);
    }
    painter.drawPath(found->second.path);
    painter.restore();
    return true;
}

}  // namespace vexa
