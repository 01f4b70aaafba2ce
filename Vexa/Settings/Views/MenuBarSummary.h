#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include <QWidget>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/Platform/Locale.h"
#include "Vexa/Platform/Observation.h"
#include "Vexa/Preferences/VexaTheme.h"

class QLabel;

namespace vexa {

class ElidedLabel;
class MenuBarSettingsSession;
class MenuBarReadingTile;
class MenuBarWidthSection;

/// A width in whole points, "%lld pt"; the fraction is dropped, not rounded (47.9 is "47 pt").
std::string widthText(double points);

/// The length an item's widest row is clamped to: 56 points for a stacked item with two or more
/// parts, 72 otherwise. The product mark comes on top, so an item may be wider than this.
double referenceWidth(const MenuBarItemConfig& item);

/// How long the meter's bar is on a track `trackWidth` long: in proportion to the reference.
/// Not limited to the track (the mark makes an item wider than its reference).
double meterFill(double trackWidth, double width, double reference);

/// How far right the meter's 6-point knob sits: centred on the bar's end, never off the track.
double knobOffset(double trackWidth, double fill);

/// The point size of a summary tile's reading for an item of `partCount` parts: 58 for one,
/// 34 for two, 23 for three.
double tileFontSize(std::size_t partCount);

/// How far a tile's reading may shrink to fit before it is elided.
inline constexpr double tileMinimumScale = 0.52;

/// The width section of the summary column: the item's menu-bar width against its reference,
/// with a meter and its scale, and a note about who places the items in the bar.
class MenuBarWidthSection final : public QWidget {
    Q_OBJECT
public:
    explicit MenuBarWidthSection(QWidget* parent = nullptr);

    void setItem(const MenuBarItemConfig& item);
    void setFerrowAvailable(bool available);
    void setColors(const QColor& deep, const QColor& lightInk);

private:
    class Meter;

    QLabel* width_ = nullptr;
    Meter* meter_ = nullptr;
    QLabel* reference_ = nullptr;
    QWidget* ferrowDetected_ = nullptr;
    QLabel* ferrowNote_ = nullptr;
    QLabel* positionNote_ = nullptr;
    std::optional<bool> ferrowAvailable_;
};

/// The summary column of the Menu Bar page (292 points wide): the focused item (the draft while
/// one exists, else the selected item) with its name, a tile per reading and its width section;
/// "Add a metric" while there is no focused item or it has no parts. Built once; every change of
/// the session updates it in place.
class MenuBarSummary final : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 292;

    MenuBarSummary(MenuBarSettingsSession& session, VexaTheme theme, QWidget* parent = nullptr);
    ~MenuBarSummary() override;

    void setTheme(VexaTheme theme);

private:
    void sync();
    void applyColors();

    MenuBarSettingsSession& session_;
    VexaTheme theme_;
    Locale locale_;
    QWidget* content_ = nullptr;
    ElidedLabel* name_ = nullptr;
    std::array<MenuBarReadingTile*, 3> tiles_{};
    MenuBarWidthSection* widthSection_ = nullptr;
    QWidget* empty_ = nullptr;
    Observation observation_;
    Observation itemsObservation_;
};

}  // namespace vexa
