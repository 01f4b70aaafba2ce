/*
 * Puts the summary beside either the item list or an editor, as the session's draft decides. Each
 * session change runs sync, which compares the draft with the editor on show and swaps them only
 * when they no longer match. The list is hidden during an edit, not destroyed, so it is there
 * again when the draft ends.
 */
#include "Vexa/Settings/Views/MenuBarSettingsPage.h"

#include <QHBoxLayout>

#include "Vexa/Settings/MenuBarSettingsSession.h"
#include "Vexa/Settings/Views/MenuBarItemEditor.h"
#include "Vexa/Settings/Views/MenuBarItemList.h"
#include "Vexa/Settings/Views/MenuBarSummary.h"
#include "Vexa/Settings/Views/SettingsKit.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"

namespace vexa {

MenuBarSettingsPage::MenuBarSettingsPage(MenuBarSettingsSession& session, VexaTheme theme, QWidget* parent)
    : QWidget(parent), session_(session), theme_(theme) {
    setObjectName(SettingsObjectNames::menuBarPage);
    columns_ = new QHBoxLayout(this);
    columns_->setContentsMargins(0, 0, 0, 0);
    columns_->setSpacing(0);
    summary_ = new MenuBarSummary(session_, theme_);
    columns_->addWidget(summary_);
    list_ = new MenuBarItemList(session_, theme_);
    connect(list_, &MenuBarItemList::removeRequested, this, &MenuBarSettingsPage::removeRequested);
    columns_->addWidget(list_, 1);
    applySettingsLook(*this, theme_);
    sync();
    observation_ = session_.observe([this] { sync(); });
}

MenuBarSettingsPage::~MenuBarSettingsPage() = default;

void MenuBarSettingsPage::setTheme(VexaTheme theme) {
    theme_ = theme;
    applySettingsLook(*this, theme_);
    summary_->setTheme(theme_);
    list_->setTheme(theme_);
    if (editor_) editor_->setTheme(theme_);
}

void MenuBarSettingsPage::sync() {
    const auto& draft = session_.draft();
    // A draft of another item also ends this editor; the next step then builds the new one in the
    // same pass.
    if (editor_ && (!draft || draft->id != editor_->draftID())) {
        columns_->removeWidget(editor_);
        editor_->retire();
        editor_ = nullptr;
    }
    if (draft && !editor_) {
        editor_ = new MenuBarItemEditor(session_, theme_, this);
        columns_->addWidget(editor_, 1);
        editor_->show();
    }
    const bool listShown = !draft.has_value();
    // The two are equal just when the list is in the wrong state. isHidden tells the list's own
    // setting, even while the page itself is not on screen.
    if (list_->isHidden() == listShown) list_->setVisible(listShown);
}

}  // namespace vexa
