/*
 * Wraps the settings view in a fixed-size Qt window that is built hidden and shown through
 * `bringForward`. Qt's parent ownership ties the layout, view and shortcut to `window_`, so they
 * are destroyed with it.
 */
#include "Vexa/App/AppSettingsWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

#include "Vexa/Platform/L10n.h"
#include "Vexa/Settings/Views/MenuBarSettingsView.h"

namespace vexa {

AppSettingsWindow::AppSettingsWindow(std::shared_ptr<MenuBarSettingsSession> session, Workspace& workspace,
                                     const BundleInfo& bundle, std::function<void()> showSettings)
    : window_(std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                     Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)) {
    window_->setObjectName(QStringLiteral("settingsWindow"));
    window_->setWindowTitle(QString::fromStdString(L10n::text("Meridune Settings")));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new MenuBarSettingsView(std::move(session), workspace, bundle));
    window_->setFixedSize(MenuBarSettingsView::contentWidth, MenuBarSettingsView::contentHeight);

    auto* settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), window_.get());
    settings->setContext(Qt::WindowShortcut);
    // Naming the window as context object ends the connection when the window is destroyed.
    QObject::connect(settings, &QShortcut::activated, window_.get(), [showSettings = std::move(showSettings)] {
        if (showSettings) showSettings();
    });
}

AppSettingsWindow::~AppSettingsWindow() = default;

void AppSettingsWindow::bringForward() {
    // Clears only the minimised bit and keeps the other state flags.
    if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    if (!placed_) {
        // Centred once, by its frame where the window manager already gave it one; later it opens
        // where the user left it.
        if (QScreen* screen = window_->screen()) {
            // On an available area of 1920 × 1080 at the origin, whose centre is (959, 539), a
            // frame of 744 × 614 gets its top left corner at (588, 233).
            QRect frame = window_->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            window_->move(frame.topLeft());
        }
        placed_ = true;
    }
    window_->raise();
    window_->activateWindow();
}

}  // namespace vexa
