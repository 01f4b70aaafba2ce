#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "Vexa/Platform/BundleInfo.h"
#include "Vexa/Platform/Observation.h"
#include "Vexa/Preferences/VexaTheme.h"
#include "Vexa/Updates/VexaUpdateService.h"

class QLabel;
class QPushButton;

namespace vexa {

/// "Version %@ (%@)" with the short version and the build, each "—" when the build left it out.
std::string versionLine(const BundleInfo& bundle);

/// What the Software Updates section shows for the service's state.
struct AboutUpdateState {
    bool checkEnabled = false;
    /// The caption key's text, or none.
    std::optional<std::string> caption;

    bool operator==(const AboutUpdateState&) const = default;
};

/// The button is enabled only when the service is configured and can check; the caption says
/// why checking cannot work: not configured first, then a failed start.
AboutUpdateState aboutUpdateState(bool isConfigured, bool canCheck, bool startupFailed);

/// The About page: the product's name, version and tagline on the accent colour at the left; the
/// manual check for updates and the privacy promise at the right. It follows the update service
/// and keeps no state of its own.
class AboutSettingsView final : public QWidget {
    Q_OBJECT
public:
    /// The width of the identity column (that of the Menu Bar page's summary column).
    static constexpr int identityWidth = 292;

    AboutSettingsView(VexaUpdateService& updates, const BundleInfo& bundle, VexaTheme theme, QWidget* parent = nullptr);

    VexaTheme theme() const { return theme_; }
    void setTheme(VexaTheme theme);

private:
    void sync();
    void colorIdentity();

    VexaUpdateService& updates_;
    VexaTheme theme_;
    Observation observation_;
    QWidget* identity_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* tagline_ = nullptr;
    QPushButton* check_ = nullptr;
    QLabel* caption_ = nullptr;
};

}  // namespace vexa
