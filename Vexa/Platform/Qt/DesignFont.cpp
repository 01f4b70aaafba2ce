#include "Vexa/Platform/Qt/DesignFont.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace vexa {

QFont designFont(double points, QFont::Weight weight, bool fixedDigits) {
    QFont font = QFontDatabase::systemFont(fixedDigits ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double logicalDPI = screen ? screen->logicalDotsPerInchY() : 96;
    // Qt's pixel sizes are whole numbers; point sizes keep the fraction.
    font.setPointSizeF(points * 72 / logicalDPI);
    font.setWeight(weight);
    return font;
}

}  // namespace vexa
