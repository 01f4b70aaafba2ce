/*
 * Checks the about page in two layers: plain functions that turn version fields and update flags
 * into text and button state, and the view itself on top of an update service with fake updaters.
 * What the updater reports travels through the service and a manual poster to the view, so tests
 * drain the poster before they look at the button again. The last two tests show the page in every
 * theme, one to measure the spacing and one to save pictures.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include <optional>
#include <string>

#include "Tests/SettingsViews/SettingsViewsSupport.h"
#include "Tests/Support/FakeUpdater.h"
#include "Tests/Support/ManualQueue.h"
#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Qt/QtL10n.h"
#include "Vexa/Settings/Views/AboutSettingsView.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"

using namespace vexa;
using namespace vexa::testing;
namespace names = vexa::SettingsObjectNames;

namespace {

const char* awaiting = "Software updates are awaiting configuration.";
const char* couldNotStart = "Meridune couldn\u2019t start the update service.";

// A feed and a key the service accepts: https with a host, 32 bytes in base64.
BundleInfo configuredBundle() {
    return BundleInfo{.shortVersion = "1.4.2",
                      .buildVersion = "318",
                      .updateFeedURL = "https://updates.example.org/feed.json",
                      .updatePublicKey = "BwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwc="};
}

// A build without an update feed.
BundleInfo versions(std::optional<std::string> version, std::optional<std::string> build) {
    // The feed and key fields keep their defaults, and that is what makes the service count as
    // unconfigured.
    BundleInfo bundle;
    bundle.shortVersion = std::move(version);
    bundle.buildVersion = std::move(build);
    return bundle;
}

// The order of the members matters: the service is built from the bundle, the updaters and the
// poster, so they come before it. The view is declared last and so is destroyed first, while the
// service it was built on still exists.
struct Page {
    explicit Page(BundleInfo bundle) : bundle(std::move(bundle)) {}
    BundleInfo bundle;
    FakeUpdaters updaters;
    ManualMainPoster poster;
    VexaUpdateService service{bundle, updaters.factory(), poster};
    std::optional<AboutSettingsView> view;

    // Builds the view on demand, so a test can first bring the service into some state. A second
    // call destroys the earlier view and leaves references to it dangling. The fixed size keeps
    // the geometry repeatable.
    AboutSettingsView& make(VexaTheme theme = VexaTheme::cobalt) {
        view.emplace(service, bundle, theme);
        view->resize(744, 493);
        return *view;
    }
};

}  // namespace

TEST(AboutSettingsView, VersionLineDashesWhatTheBuildLeftOut) {
    struct Case {
        std::optional<std::string> version;
        std::optional<std::string> build;
        std::string line;
    };
    // Each half is dashed by itself: a missing version still shows its build, and with both
    // missing the line keeps its shape.
    for (const Case& c :
         {Case{"1.4.2", "318", "Version 1.4.2 (318)"}, Case{std::nullopt, "318", "Version \u2014 (318)"},
          Case{"1.4.2", "", "Version 1.4.2 (\u2014)"}, Case{std::nullopt, std::nullopt, "Version \u2014 (\u2014)"}}) {
        EXPECT_EQ(versionLine(versions(c.version, c.build)), c.line);
    }
}

TEST(AboutSettingsView, ButtonAndCaptionTable) {
    struct Case {
        bool configured;
        bool startupFailed;
        bool canCheck;
        AboutUpdateState state;
    };
    // All eight combinations. Without a configuration the other flags do not count. With one,
    // canCheck alone decides the button and startupFailed alone the caption, so the failure can
    // stand beside an enabled button.
    const Case cases[] = {
        {false, false, false, {false, awaiting}},    {false, false, true, {false, awaiting}},
        {false, true, false, {false, awaiting}},     {false, true, true, {false, awaiting}},
        {true, false, false, {false, std::nullopt}}, {true, false, true, {true, std::nullopt}},
        {true, true, false, {false, couldNotStart}}, {true, true, true, {true, couldNotStart}},
    };
    for (const Case& c : cases) {
        // The function takes canCheck before startupFailed, the reverse of their order in Case.
        // All three are bools, so a swap would still compile.
        EXPECT_EQ(aboutUpdateState(c.configured, c.canCheck, c.startupFailed), c.state)
            << c.configured << c.startupFailed << c.canCheck;
    }
}

TEST(AboutSettingsView, AnUnconfiguredServiceDisablesTheCheck) {
    Page page(versions("1.4.2", "318"));
    auto& view = page.make();
    EXPECT_FALSE(part<QPushButton>(view, names::checkForUpdates).isEnabled());
    EXPECT_EQ(labelText(view, names::updateCaption), awaiting);
    EXPECT_EQ(labelText(view, names::versionLine), "Version 1.4.2 (318)");
    EXPECT_EQ(labelText(view, names::tagline), "macOS menu bar monitor");
}

TEST(AboutSettingsView, AFailedStartIsToldAndTheButtonTriesAgain) {
    Page page(configuredBundle());
    auto& view = page.make();
    auto& check = part<QPushButton>(view, names::checkForUpdates);
    EXPECT_TRUE(check.isEnabled());  // configured, never used: enabled, no caption
    EXPECT_FALSE(shown(view, names::updateCaption));

    // The button has to stay enabled after the failure, since pressing it again is the way to
    // retry.
    page.updaters.startSucceeds = false;
    click(check);
    EXPECT_TRUE(check.isEnabled());
    EXPECT_TRUE(shown(view, names::updateCaption));
    EXPECT_EQ(labelText(view, names::updateCaption), couldNotStart);

    page.updaters.startSucceeds = true;
    click(check);
    page.poster.drain();
    // Both clicks tried to start, but only the second got as far as a check: 2 starts, 1 check.
    EXPECT_EQ(page.updaters.starts, 2);
    EXPECT_EQ(page.updaters.checks, 1);
    EXPECT_FALSE(shown(view, names::updateCaption));

    // While the updater is busy it cannot check, and the button says so.
    page.updaters.setCanCheck(false);
    // Runs what was posted, after which the button follows the updater without a click.
    page.poster.drain();
    EXPECT_FALSE(check.isEnabled());
    page.updaters.setCanCheck(true);
    page.poster.drain();
    EXPECT_TRUE(check.isEnabled());
}

// The identity column keeps its 14-point spacing next to its blanks too: the name 66 + 14 below
// the top, the tagline 14 + 35 + 14 below the version line; in every theme.
TEST(AboutSettingsView, IdentityColumnSpacesItsBlanksLikeItsTexts) {
    for (VexaTheme theme : allVexaThemes) {
        Page page(configuredBundle());
        auto& view = page.make(theme);
        view.show();
        settleLayout(view);
        // geometry() is relative to the parent widget, so these positions are measured inside the
        // parent and not on the screen.
        const QRect name = part(view, names::productName).geometry();
        const QRect version = part(view, names::versionLine).geometry();
        const QRect tagline = part(view, names::tagline).geometry();
        EXPECT_EQ(part(view, names::aboutIdentity).width(), 292);
        EXPECT_EQ(name.top(), 66 + 14) << toRaw(theme);
        // QRect::bottom() is top + height - 1, so bottom() + 1 is the first row below the label.
        // The gap above the tagline is 14 + 35 + 14 = 63.
        EXPECT_EQ(version.top(), name.bottom() + 1 + 14) << toRaw(theme);
        EXPECT_EQ(tagline.top(), version.bottom() + 1 + 14 + 35 + 14) << toRaw(theme);
        for (const QRect& text : {name, version, tagline}) EXPECT_EQ(text.left(), 24) << toRaw(theme);
    }
}

TEST(AboutSettingsView, Screenshots) {
    installQtTranslator();
    for (VexaTheme theme : allVexaThemes) {
        // The pictures cover three states: cobalt without a feed, juniper after a failed start,
        // and any other theme configured and not yet used.
        Page page(theme == VexaTheme::cobalt ? BundleInfo{} : configuredBundle());
        if (theme == VexaTheme::juniper) {
            page.updaters.startSucceeds = false;
            // The start fails before the view exists, so the view has to take its first state from
            // the service and not wait for a change.
            page.service.checkForUpdates();
        }
        auto& view = page.make(theme);
        view.show();
        settleLayout(view);
        EXPECT_TRUE(saveScreenshot(render(view), "about-" + std::string(toRaw(theme)) + ".png"));
    }
    // The translator is shared by the whole process. Left in place, it would reword the texts that
    // other tests compare literally.
    L10n::setTranslator(nullptr);
}
