#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "Tests/SettingsViews/SettingsViewsSupport.h"
#include "Tests/Support/SettingsSessionHarness.h"
#include "Vexa/MenuBarItems/MenuBarItemStore.h"
#include "Vexa/Settings/MenuBarSettingsSession.h"
#include "Vexa/Settings/Views/ElidedLabel.h"
#include "Vexa/Settings/Views/MenuBarItemEditor.h"
#include "Vexa/Settings/Views/MenuBarItemList.h"
#include "Vexa/Settings/Views/MenuBarPreviewStrip.h"
#include "Vexa/Settings/Views/MenuBarSettingsPage.h"
#include "Vexa/Settings/Views/MenuBarSummary.h"
#include "Vexa/Settings/Views/SettingsColors.h"
#include "Vexa/Settings/Views/SettingsKit.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"

namespace vexa::testing {

/// The session harness, started at once over `items` (none: a fresh install's), with the window
/// that the page tests put on screen.
struct PageHarness : SessionHarness {
    explicit PageHarness(std::optional<std::vector<MenuBarItemConfig>> items = std::nullopt) {
        if (items) {
            start(*items);
        } else {
            startFresh();
        }
    }

    /// Puts the settings window on screen, so the preview runs (and looks for Ferrow).
    void showWindow() {
        if (window) return;
        window = attachVisibleWindow();
    }

    /// Hands the session a frame as the delegate does, the window on screen.
    void frame(const MetricsFrame& frame) {
        showWindow();
        session->update(frame);
    }

    std::shared_ptr<FakeSettingsWindow> window;
};

/// A stand-in for the settings window around the Menu Bar page: the preview strip on the header's
/// accent ground (24 points in from each side), the page below, 744 wide.
struct PageWindow {
    static constexpr int width = 744;
    static constexpr int pageHeight = 454;

    PageWindow(MenuBarSettingsSession& session, VexaTheme theme, std::optional<Date> clock = std::nullopt) {
        root = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(root.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header = new QWidget;
        auto* headerRow = new QVBoxLayout(header);
        headerRow->setContentsMargins(24, 0, 24, 0);
        strip = new MenuBarPreviewStrip(session, clock, theme);
        headerRow->addWidget(strip);
        QPalette accent = header->palette();
        accent.setColor(QPalette::Window, SettingsColors::of(theme).accent);
        header->setPalette(accent);
        header->setAutoFillBackground(true);
        column->addWidget(header);
        page = new MenuBarSettingsPage(session, theme);
        page->setFixedHeight(pageHeight);
        column->addWidget(page);
        root->setFixedWidth(width);
        root->resize(width, MenuBarPreviewStrip::stripHeight + pageHeight);
    }

    /// Lets the page retire what it retired (deleteLater) and lay itself out again.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QImage image() {
        root->adjustSize();
        root->ensurePolished();
        settleLayout(*root);
        return render(*root);
    }

    std::unique_ptr<QWidget> root;
    QWidget* header = nullptr;
    MenuBarPreviewStrip* strip = nullptr;
    MenuBarSettingsPage* page = nullptr;
};

/// The entries' titles of a menu that fills itself as it opens.
inline std::vector<std::string> menuEntries(QMenu& menu) {
    emit menu.aboutToShow();
    std::vector<std::string> titles;
    for (auto* action : menu.actions())
        if (!action->isSeparator()) titles.push_back(action->text().toStdString());
    return titles;
}

/// Chooses an entry of a menu that fills itself as it opens, as the user would.
inline bool choose(QMenu& menu, const std::string& title) {
    emit menu.aboutToShow();
    for (auto* action : menu.actions()) {
        if (action->text().toStdString() == title) {
            action->trigger();
            return true;
        }
    }
    return false;
}

/// The whole text of a label that elides what does not fit.
inline std::string fullText(QWidget& root, const char* name) {
    return part<ElidedLabel>(root, name).fullText().toStdString();
}

inline std::vector<std::string> itemIDs(const MenuBarItemStore& store) {
    std::vector<std::string> ids;
    for (const auto& item : store.items()) ids.push_back(item.id);
    return ids;
}

}  // namespace vexa::testing
