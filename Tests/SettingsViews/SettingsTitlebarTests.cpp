/*
 * Checks which window the settings session follows as a titlebar attachment is shown, hidden,
 * moved and orphaned. One attachment goes through the steps in order, and after each step the
 * session's window and its count of demand calls are compared with the values kept from the step
 * before.
 */
#include "Vexa/Settings/Views/SettingsTitlebar.h"

#include <gtest/gtest.h>

#include <memory>

#include <QWidget>

#include "Tests/Support/SettingsSessionHarness.h"
#include "Vexa/Platform/Qt/QtSettingsWindow.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"

namespace vexa::testing {
namespace {

// Yields null both when the session has no window and when its window is of another type, so a
// wrong state fails the comparison instead of crashing.
QWidget* attachedWidget(const MenuBarSettingsSession& session) {
    auto window = std::dynamic_pointer_cast<QtSettingsWindow>(session.window());
    return window ? window->widget() : nullptr;
}

TEST(SettingsTitlebar, AttachesOncePerWindowAnewForAnotherAndNeverWhenRemoved) {
    SessionHarness h;
    h.start({sessionItem("mbi-cpu", {MetricPart::cpuTotal})});

    QWidget first;
    first.resize(744, 584);
    auto* root = new QWidget(&first);
    auto* attachment = new SettingsTitlebar(h.session, root);
    EXPECT_EQ(attachment->objectName(), SettingsObjectNames::titlebarAttachment);
    EXPECT_EQ(attachment->size(), QSize(0, 0));
    EXPECT_FALSE(h.session->window()) << "a window that was never shown is not followed";

    first.show();
    const auto attached = h.session->window();
    EXPECT_EQ(attachedWidget(*h.session), &first);
    EXPECT_TRUE(h.session->isPreviewActive());
    EXPECT_EQ(h.demandCalls, 1);
    EXPECT_EQ(first.windowTitle(), QString()) << "the window keeps what it was given";

    // Shown again, or moved within the same window: still the same attachment.
    first.hide();
    first.show();
    auto* inner = new QWidget(root);
    attachment->setParent(inner);
    EXPECT_EQ(h.session->window(), attached);

    QWidget second;
    second.show();
    attachment->setParent(&second);
    EXPECT_NE(h.session->window(), attached);
    EXPECT_EQ(attachedWidget(*h.session), &second);

    // Taken out of its window it does nothing: the session keeps following the last window.
    const auto last = h.session->window();
    const int calls = h.demandCalls;
    // With no parent left, no widget will delete the attachment, which is why the test deletes it
    // by hand below.
    attachment->setParent(nullptr);
    EXPECT_EQ(h.session->window(), last);
    EXPECT_EQ(h.demandCalls, calls);
    delete attachment;
}

}  // namespace
}  // namespace vexa::testing
