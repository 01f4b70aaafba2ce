#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vexa/Platform/ObserverList.h"
#include "Vexa/Platform/Qt/TrayMode.h"
#include "Vexa/Platform/StatusBar.h"

namespace vexa {

class PanelInk;

/// A template image: black ink on transparent, recoloured by the tray for the panel it sits on.
/// It carries the readings it shows as text too, for hosts that show text or only a square, and
/// can draw itself again at any pixel height, so no host gets a scaled copy.
class QtStatusImage final : public StatusImage {
public:
    using Draw = std::function<QImage(int pixelHeight)>;
    explicit QtStatusImage(QImage image, std::vector<std::string> readings = {}, Draw draw = {})
        : image(std::move(image)), readings(std::move(readings)), draw(std::move(draw)) {}
    QImage image;
    std::vector<std::string> readings;
    Draw draw;
};

/// The template image in the given colour, keeping its alpha.
QImage recolouredTemplate(const QImage& templateImage, const QColor& colour);

/// Status items in the desktop's panel: StatusNotifierItems on the session bus where a watcher
/// exists, otherwise XEmbed icon windows in the X11 tray (see `TrayMode`). Without either the
/// items have no button, and the controller keeps them without drawing them.
class QtStatusBar final : public QObject, public StatusBar {
    Q_OBJECT
public:
    /// Picks the mode from the environment variable or the panel that is running.
    QtStatusBar();
    /// A given mode; none gives items without buttons.
    explicit QtStatusBar(std::optional<TrayMode> mode);
    ~QtStatusBar() override;

    /// `MERIDUNE_TRAY_MODE` when it names a mode; otherwise the mode for the program that owns the
    /// StatusNotifierWatcher; otherwise XEmbed on X11; otherwise none.
    static std::optional<TrayMode> detectMode();
    std::optional<TrayMode> mode() const { return mode_; }

    std::unique_ptr<StatusItem> createItem(double length) override;
    Observation observeAccessibilityDisplayOptions(std::function<void()> changed) override;
    void terminateApplication() override;

    /// Subscribes to palette changes (high-contrast and colour-scheme switches).
    Observation observePalette(std::function<void()> changed);

    /// Which ink the items need on the panel; made when the first item is.
    PanelInk& panelInk();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<TrayMode> mode_;
    ObserverList paletteObservers_;
    std::unique_ptr<PanelInk> panelInk_;
};

}  // namespace vexa
