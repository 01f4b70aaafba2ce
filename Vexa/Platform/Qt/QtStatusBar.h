#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "Vexa/Platform/StatusBar.h"

class QSystemTrayIcon;

namespace vexa {

/// A template image: black ink on transparent, recoloured by the tray for the panel's text colour.
class QtStatusImage final : public StatusImage {
public:
    explicit QtStatusImage(QImage image) : image(std::move(image)) {}
    QImage image;
};

/// The template image in the given colour, keeping its alpha.
QImage recolouredTemplate(const QImage& templateImage, const QColor& colour);

/// Whether the application palette is dark (light text on a dark window).
bool paletteIsDark();

/// Status items as tray icons, one QSystemTrayIcon per item. Without a system tray the items
/// have no button, and the controller keeps them without drawing them.
class QtStatusBar final : public QObject, public StatusBar {
    Q_OBJECT
public:
    QtStatusBar();
    ~QtStatusBar() override;

    std::unique_ptr<StatusItem> createItem(double length) override;
    Observation observeAccessibilityDisplayOptions(std::function<void()> changed) override;
    void terminateApplication() override;

    /// Subscribes to palette changes (light/dark switches); used by buttons and the bar.
    Observation observePalette(std::function<void()> changed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::uint64_t nextObserver_ = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> paletteObservers_;
};

}  // namespace vexa
