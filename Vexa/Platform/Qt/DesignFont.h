#pragma once

#include <QFont>

namespace vexa {

/// The system font at a size in design points, which the panel and the settings window share:
/// one point is one logical pixel, fractions (11.5) kept. Qt 6.4 cannot ask for tabular digits,
/// so text whose digits must line up uses the fixed-pitch family.
QFont designFont(double points, QFont::Weight weight = QFont::Normal, bool fixedDigits = false);

}  // namespace vexa
