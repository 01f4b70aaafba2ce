/*
 * Drives the general settings page from both sides: clicks must reach the preferences, and changes
 * made to the preferences elsewhere must show in the controls. The preferences rest on fake
 * defaults and a fake login item service, while a fake workspace says which startup tools the
 * desktop has. The login switch shows the status of the service, so a refused change turns it back
 * off, whereas the shortcut switch keeps the user's choice and marks the failure beside it. Tests
 * that install the translator remove it at their end, since it is shared by the process.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>

#include <optional>
#include <string>

#include "Tests/SettingsViews/SettingsViewsSupport.h"
#include "Tests/Support/FakeDefaults.h"
#include "Tests/Support/FakeLoginItemService.h"
#include "Tests/Support/FakeWorkspace.h"
#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Qt/QtL10n.h"
#include "Vexa/Settings/Views/GeneralSettingsView.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"
#include "Vexa/Settings/Views/SettingsSegmentedPicker.h"

using namespace vexa;
using namespace vexa::testing;
namespace names = vexa::SettingsObjectNames;

namespace {

const char* couldNotChange = "Meridune couldn\u2019t change its login item.";
const char* needsApproval = "Approval is needed in Login Items.";

// Finds a theme's card by its object name, the common prefix followed by the raw theme name. The
// joined string is kept in a local so that the C string passed to part() outlives the lookup.
QAbstractButton& card(QWidget& page, VexaTheme theme) {
    const std::string name = std::string(names::themeCardPrefix) + std::string(toRaw(theme));
    return part<QAbstractButton>(page, name.c_str());
}

// Declared in order of use: the preferences are built from defaults and login, and the view from
// preferences and workspace. Destruction runs the other way, so the view goes before what it
// refers to.
struct Page {
    FakeDefaults defaults;
    FakeLoginItemService login;
    FakeWorkspace workspace;
    GeneralPreferences preferences{&defaults, login};
    std::optional<GeneralSettingsView> view;

    // The view is made on demand, so tools, login status and preferences can be prepared first.
    // The theme passed here is separate from the one in the preferences, which is why the
    // screenshots set both.
    GeneralSettingsView& make(VexaTheme theme = VexaTheme::cobalt) {
        view.emplace(preferences, workspace, theme);
        view->resize(744, 493);
        return *view;
    }
};

}  // namespace

TEST(GeneralSettingsView, LoginCaptionPutsApprovalFirst) {
    struct Case {
        bool approval;
        bool failed;
        std::optional<std::string> caption;
    };
    // With both flags set the approval text wins, so the failure text appears only while no
    // approval is pending.
    for (const Case& c : {Case{false, false, std::nullopt}, Case{false, true, couldNotChange},
                          Case{true, false, needsApproval}, Case{true, true, needsApproval}}) {
        EXPECT_EQ(loginCaption(c.approval, c.failed), c.caption) << c.approval << c.failed;
    }
}

TEST(GeneralSettingsView, IntervalSegmentsReadInSeconds) {
    EXPECT_EQ(intervalLabel(SamplingInterval::one), "1 s");
    EXPECT_EQ(intervalLabel(SamplingInterval::two), "2 s");
    EXPECT_EQ(intervalLabel(SamplingInterval::five), "5 s");

    Page page;
    auto& view = page.make();
    auto& picker = part<SettingsSegmentedPicker>(view, names::intervalPicker);
    EXPECT_EQ(picker.labels(), (QStringList{"1 s", "2 s", "5 s"}));
    // Index 1 is two seconds, the interval of preferences nobody has changed.
    EXPECT_EQ(picker.selectedIndex(), 1);

    // First from the view to the preferences, then the other way: segment 2 stores five seconds,
    // and setting one second moves the picker to index 0 without a click.
    click(*picker.segment(2));
    EXPECT_EQ(page.preferences.interval(), SamplingInterval::five);
    page.preferences.setInterval(SamplingInterval::one);  // from elsewhere
    EXPECT_EQ(picker.selectedIndex(), 0);
}

TEST(GeneralSettingsView, SelectedCardFollowsTheThemeWhereverItIsSet) {
    Page page;
    auto& view = page.make();
    // Looks at every card and not just the expected one, so a card left checked after a change is
    // noticed. With no card checked the result is nullopt.
    auto selected = [&] {
        std::optional<VexaTheme> found;
        for (VexaTheme theme : allVexaThemes)
            if (card(view, theme).isChecked()) {
                EXPECT_FALSE(found) << "two selected cards";
                found = theme;
            }
        return found;
    };
    EXPECT_EQ(selected(), VexaTheme::cobalt);

    page.preferences.setTheme(VexaTheme::juniper);  // from elsewhere
    EXPECT_EQ(selected(), VexaTheme::juniper);

    click(card(view, VexaTheme::graphite));
    EXPECT_EQ(page.preferences.theme(), VexaTheme::graphite);
    // The raw theme name is what gets stored, so it is part of the saved format and cannot be
    // renamed freely.
    EXPECT_EQ(page.defaults.value(std::string(GeneralPreferences::themeKey)), Defaults::Value(std::string("graphite")));

    // A plain checkable button would uncheck itself on a second click and leave no card selected.
    click(card(view, VexaTheme::graphite));  // the chosen one again stays chosen
    EXPECT_EQ(selected(), VexaTheme::graphite);
}

TEST(GeneralSettingsView, AFailedLoginChangeLeavesTheSwitchOffUnderTheFailureCaption) {
    Page page;
    // The button that opens the login items is shown only when a known startup tool is installed,
    // and this test expects to see it.
    page.workspace.installed["xfce-session-settings"] = "/usr/share/applications/xfce-session-settings.desktop";
    page.login.setFailsRegister(true);
    auto& view = page.make();
    auto& toggle = part<QAbstractButton>(view, names::loginSwitch);
    EXPECT_FALSE(shown(view, names::loginCaptionLine));

    click(toggle);
    EXPECT_EQ(page.login.requests(), std::vector<std::string>{"register"});
    // The click itself checks the switch. After the refusal the page must set it back, and it does
    // so without sending an unregister request.
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_TRUE(shown(view, names::loginCaptionLine));
    EXPECT_EQ(labelText(view, names::loginCaption), couldNotChange);
    EXPECT_TRUE(shown(view, names::openLoginItems));

    // A later success clears the caption; a registration awaiting approval counts as on.
    page.login.setFailsRegister(false);
    page.login.setStatusAfterRegister(LoginItemStatus::requiresApproval);
    // The switch is off after the failure, so this click is another attempt to register and not a
    // request to unregister.
    click(toggle);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(labelText(view, names::loginCaption), needsApproval);
}

TEST(GeneralSettingsView, LoginStatusIsReadOnShowAndWhenTheAppTurnsActive) {
    Page page;
    auto& view = page.make();
    auto& toggle = part<QAbstractButton>(view, names::loginSwitch);
    EXPECT_EQ(page.login.statusReads(), 0);  // built, not yet shown

    page.login.setStatus(LoginItemStatus::requiresApproval);
    // Showing the page triggers the read, so the status set after the view was built appears
    // without a call on the preferences.
    view.show();
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(labelText(view, names::loginCaption), needsApproval);

    // Approved in the desktop's settings meanwhile: coming back removes the caption.
    page.login.setStatus(LoginItemStatus::enabled);
    // Emitting the signal by hand stands for coming back from another program, with no real change
    // of window needed.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_FALSE(shown(view, names::loginCaptionLine));

    // Not while the page is hidden.
    view.hide();
    // Counted after hide(), so that reads made while the page was visible do not matter.
    const int reads = page.login.statusReads();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(page.login.statusReads(), reads);
}

TEST(GeneralSettingsView, OpenLoginItemsStartsTheDesktopsStartupTool) {
    {
        Page page;
        // Two tools are installed, and the one expected is neither first in the alphabet nor the
        // first one added here.
        page.workspace.installed["lxqt-config-session"] = "/usr/share/applications/lxqt-config-session.desktop";
        page.workspace.installed["mate-session-properties"] = "/usr/share/applications/mate-session-properties.desktop";
        // Raises the failure flag directly, which brings up the caption line and its button
        // without a registration attempt.
        page.preferences.setLoginChangeFailed(true);
        auto& view = page.make();
        EXPECT_EQ(view.startupTool(), "mate-session-properties");  // the list's order decides
        click(part<QPushButton>(view, names::openLoginItems));
        EXPECT_EQ(page.workspace.opened,
                  (std::vector<vexa::testing::FakeWorkspace::Opened>{{"", "mate-session-properties"}}))
            << "launched with nothing to open";
    }
    {
        Page page;  // a desktop without such a tool: no button that does nothing
        page.preferences.setLoginChangeFailed(true);
        auto& view = page.make();
        EXPECT_TRUE(shown(view, names::loginCaptionLine));
        EXPECT_FALSE(shown(view, names::openLoginItems));
    }
}

TEST(GeneralSettingsView, ShortcutSwitchShowsTheSettingAndItsFailure) {
    Page page;
    // Returning false reports that the shortcut could not be set up. It has to be in place before
    // the click that asks for it.
    page.preferences.onShortcutChange = [](bool) { return false; };
    auto& view = page.make();
    auto& toggle = part<QAbstractButton>(view, names::shortcutSwitch);
    EXPECT_FALSE(shown(view, names::shortcutUnavailable));

    click(toggle);
    EXPECT_TRUE(page.preferences.shortcutEnabled());
    EXPECT_TRUE(toggle.isChecked());  // stays on, marked unavailable
    EXPECT_TRUE(shown(view, names::shortcutUnavailable));

    click(toggle);
    EXPECT_FALSE(toggle.isChecked());
    // The handler would still return false, yet the mark goes away: a shortcut that is switched
    // off shows no failure.
    EXPECT_FALSE(shown(view, names::shortcutUnavailable));
}

TEST(GeneralSettingsView, MacNamesAreKeptInTheKeysAndWordedForTheDesktop) {
    Page page;
    // Without a translator the keys themselves are shown, Mac key symbols included.
    auto& keyed = page.make();
    EXPECT_EQ(labelText(keyed, names::shortcutDetail), "Press \u2303\u2325G to open the first menu bar item.");
    EXPECT_EQ(labelText(keyed, names::languageDetail), "Use the macOS language preference.");

    installQtTranslator();
    // A second page, made once the translator is in place, so that its texts are worded through
    // it.
    Page desktop;
    desktop.workspace.installed["gnome-session-properties"] =
        "/usr/share/applications/gnome-session-properties.desktop";
    auto& worded = desktop.make();
    EXPECT_EQ(labelText(worded, names::shortcutDetail), "Press Ctrl+Alt+G to open the first menu bar item.");
    EXPECT_EQ(part<QPushButton>(worded, names::openLoginItems).text().toStdString(), "Open Startup Applications");
    L10n::setTranslator(nullptr);
}

TEST(GeneralSettingsView, Screenshots) {
    installQtTranslator();
    for (VexaTheme theme : allVexaThemes) {
        Page page;
        page.workspace.installed["gnome-session-properties"] =
            "/usr/share/applications/gnome-session-properties.desktop";
        page.preferences.setTheme(theme);
        // Registration would fail in every theme, but only graphite attempts it below, so just one
        // picture carries the caption.
        page.login.setFailsRegister(true);
        // Set before the shortcut is enabled, so that the change succeeds and the pictures show no
        // unavailable mark.
        page.preferences.onShortcutChange = [](bool) { return true; };
        page.preferences.setShortcutEnabled(true);
        auto& view = page.make(theme);
        view.show();
        if (theme == VexaTheme::graphite) page.preferences.setOpensAtLogin(true);  // one with the caption
        // Has to follow the login change, because the caption it brings up takes room in the
        // layout.
        settleLayout(view);
        EXPECT_TRUE(saveScreenshot(render(view), "general-" + std::string(toRaw(theme)) + ".png"));
    }
    L10n::setTranslator(nullptr);
}
