#pragma once

#include <QFont>
#include <QString>
#include <vector>

namespace vexa {

/// How well a font's figures read at menu-bar size, measured on what it draws.
struct DigitLegibility {
    /// Every figure 0–9 has the same advance, so readings do not jitter from one refresh to the next.
    bool tabular = false;
    /// The zero's counter is empty (no dot, slash or inner stroke), so "100%" cannot read as "188%".
    bool plainZero = false;
    /// The least difference between two figures drawn at the judged heights: the coverage that
    /// differs, averaged over the figure's box. The most confusable pair at the worse height decides.
    double leastDifference = 0;
    /// Advance of a figure over its height at the smaller height: lower fits more figures in a slot.
    double widthRatio = 0;
    bool usable() const { return tabular && plainZero; }
};

/// The figure heights the readings are judged at, in pixels at 1×: a stacked row and a square.
inline constexpr int judgedDigitHeights[] = {7, 9};

DigitLegibility measureDigitLegibility(const QFont& font);

/// Fonts that Debian ships, in the order the legibility check ranked them (see the tray tests);
/// the first installed one whose figures pass the check draws the readings.
const std::vector<QString>& digitFontCandidates();

/// The font the readings' figures are drawn in: the best installed candidate, else the system's
/// general font, in the given weight.
QFont digitFont(QFont::Weight weight);

}  // namespace vexa
