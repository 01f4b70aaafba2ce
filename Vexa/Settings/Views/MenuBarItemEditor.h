#pragma once

#include <array>
#include <functional>
#include <vector>

#include <QWidget>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/Platform/Locale.h"
#include "Vexa/Platform/Observation.h"
#include "Vexa/Preferences/VexaTheme.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class QVBoxLayout;

namespace vexa {

class MenuBarSettingsSession;
class SettingsMenuButton;
class SettingsSegmentedPicker;
class SettingsSwitch;

/// The most metrics an item shows.
inline constexpr std::size_t maximumItemMetrics = 3;

/// What "Add Metric" offers: the primary part of each domain the item does not hold yet, in the
/// primary order.
std::vector<MetricPart> addableParts(const std::vector<MetricPart>& metrics);

/// The parts of one domain, in declaration order: the choices of a metric row's menu.
std::vector<MetricPart> partsOfDomain(MetricID domain);

/// The metrics with the first part equal to `current` replaced by `chosen` in its place;
/// unchanged when no part equals `current`.
std::vector<MetricPart> replacingPart(std::vector<MetricPart> metrics, MetricPart current, MetricPart chosen);

/// The metrics without any part equal to `part`, the others in their order.
std::vector<MetricPart> removingPart(std::vector<MetricPart> metrics, MetricPart part);

/// The form that edits the session's draft in place: every control writes into the draft at once
/// (so every preview follows), nothing reaches the store until "Add Item" / "Done" saves it.
/// Made for one draft: its page builds it when an edit begins and retires it when the draft goes
/// or another item's edit replaces it. Frames and edits update the form in place, so typing, an
/// open menu and the focus survive them.
class MenuBarItemEditor final : public QWidget {
    Q_OBJECT
public:
    MenuBarItemEditor(MenuBarSettingsSession& session, VexaTheme theme, QWidget* parent = nullptr);
    ~MenuBarItemEditor() override;

    void setTheme(VexaTheme theme);

    /// Stops following the session and goes once the event that ended the edit is over (it may
    /// be this form's own "Cancel" or "Done").
    void retire();

    /// The identifier of the draft the form was built for.
    const std::string& draftID() const { return draftID_; }

private:
    class MetricRow;
    class LayoutChoice;

    void build();
    void sync();
    void applyColors();
    void edit(const std::function<void(MenuBarItemConfig&)>& change);
    void fillAddMenu();

    MenuBarSettingsSession& session_;
    VexaTheme theme_;
    Locale locale_;
    std::string draftID_;

    QLabel* title_ = nullptr;
    SettingsSwitch* show_ = nullptr;
    QLineEdit* name_ = nullptr;
    SettingsSegmentedPicker* display_ = nullptr;
    QVBoxLayout* metricRows_ = nullptr;
    std::vector<MetricRow*> rows_;
    SettingsMenuButton* addMetric_ = nullptr;
    QLabel* full_ = nullptr;
    QWidget* layoutSection_ = nullptr;
    std::array<LayoutChoice*, 2> layouts_{};
    QPushButton* cancel_ = nullptr;
    QPushButton* primary_ = nullptr;
    std::vector<QLabel*> fieldTitles_;
    Observation observation_;
    Observation itemsObservation_;
};

}  // namespace vexa
