/*
 * Builds a two-column page: a fixed-width identity column on the left and a scrolling column with
 * the update button and the privacy text on the right. Two free functions turn bundle and service
 * facts into text and a small state value without touching a widget. sync() carries the update
 * service's flags through aboutUpdateState() into the button and caption, once during construction
 * and again at each notification. Colour changes take a separate path: applySettingsLook() for the
 * page, then colorIdentity() for the left column.
 */
#include "Vexa/Settings/Views/AboutSettingsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Vexa/Platform/L10n.h"
#include "Vexa/Settings/Views/SettingsColors.h"
#include "Vexa/Settings/Views/SettingsKit.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"

namespace vexa {
namespace {

constexpr const char* emDash = "\u2014";

// An absent value and an empty string both become the dash, so a short version of "1.4" with an
// empty build reads "Version 1.4 (—)".
std::string orDash(const std::optional<std::string>& value) {
    return value && !value->empty() ? *value : std::string(emDash);
}

QLabel* title(const std::string& key) {
    auto* label = plainLabel(settingsText(key), settingsFont(19, QFont::DemiBold));
    label->setAccessibleDescription(QStringLiteral("heading"));
    return label;
}

}  // namespace

std::string versionLine(const BundleInfo& bundle) {
    return L10n::text("Version %@ (%@)", orDash(bundle.shortVersion), orDash(bundle.buildVersion));
}

// A configured service that cannot check at the moment and did not fail to start gives a disabled
// button and no caption.
AboutUpdateState aboutUpdateState(bool isConfigured, bool canCheck, bool startupFailed) {
    AboutUpdateState state;
    state.checkEnabled = isConfigured && canCheck;
    // Missing configuration wins over a failed start: with isConfigured false and startupFailed
    // true, the configuration text is chosen.
    if (!isConfigured)
        state.caption = L10n::text("Software updates are awaiting configuration.");
    else if (startupFailed)
        state.caption = L10n::text("Meridune couldn\u2019t start the update service.");
    return state;
}

AboutSettingsView::AboutSettingsView(VexaUpdateService& updates, const BundleInfo& bundle, VexaTheme theme,
                                     QWidget* parent)
    : QWidget(parent), updates_(updates), theme_(theme) {
    setObjectName(SettingsObjectNames::aboutPage);
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    identity_ = new QWidget;
    identity_->setObjectName(SettingsObjectNames::aboutIdentity);
    identity_->setFixedWidth(identityWidth);
    // A plain child widget does not paint its own background by default; the Window colour set in
    // colorIdentity() shows only because of this.
    identity_->setAutoFillBackground(true);
    auto* identity = new QVBoxLayout(identity_);
    identity->setContentsMargins(24, 0, 24, 0);
    identity->setSpacing(14);
    addBlank(*identity, 66);
    auto* name = plainLabel(settingsText("Meridune"), settingsFont(37, QFont::Bold));
    name->setObjectName(SettingsObjectNames::productName);
    name->setAccessibleDescription(QStringLiteral("heading"));
    identity->addWidget(name);
    version_ = plainLabel(QString::fromStdString(versionLine(bundle)), settingsFont(13));
    version_->setObjectName(SettingsObjectNames::versionLine);
    identity->addWidget(version_);
    addBlank(*identity, 35);
    tagline_ = plainLabel(settingsText("macOS menu bar monitor"), settingsFont(12));
    tagline_->setObjectName(SettingsObjectNames::tagline);
    tagline_->setWordWrap(true);
    identity->addWidget(tagline_);
    // The stretch takes the spare height, which keeps the name, version and tagline at the top.
    identity->addStretch(1);
    columns->addWidget(identity_);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the wrapping labels break their lines there;
    // the horizontal bar is off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(27, 27, 27, 27);
    sections->setSpacing(23);

    auto* updatesSection = new QVBoxLayout;
    updatesSection->setSpacing(12);
    updatesSection->addWidget(title("Software Updates"));
    check_ = standardButton(settingsText("Check for Updates\u2026"));
    check_->setObjectName(SettingsObjectNames::checkForUpdates);
    connect(check_, &QPushButton::clicked, this, [this] { updates_.checkForUpdates(); });
    updatesSection->addWidget(check_, 0, Qt::AlignLeft);
    // Starts empty; sync() supplies the text and decides whether the label is visible.
    caption_ = plainLabel({}, settingsCaptionFont(), SettingsRole::muted);
    caption_->setObjectName(SettingsObjectNames::updateCaption);
    caption_->setWordWrap(true);
    updatesSection->addWidget(caption_);
    sections->addLayout(updatesSection);

    sections->addWidget(settingsDivider());

    auto* privacy = new QVBoxLayout;
    privacy->setSpacing(8);
    privacy->addWidget(title("Privacy"));
    auto* promise =
        plainLabel(settingsText("Meridune keeps system readings on your Mac."), settingsFont(12), SettingsRole::muted);
    promise->setObjectName(SettingsObjectNames::privacyText);
    promise->setWordWrap(true);
    privacy->addWidget(promise);
    sections->addLayout(privacy);
    sections->addStretch(1);
    scroll->setWidget(content);
    columns->addWidget(scroll, 1);

    // Needs check_ and caption_ to exist, and gives them their first state without waiting for a
    // notification.
    sync();
    observation_ = updates_.observe([this] { sync(); });
    applySettingsLook(*this, theme_);
    colorIdentity();
}

void AboutSettingsView::setTheme(VexaTheme theme) {
    theme_ = theme;
    applySettingsLook(*this, theme_);
    colorIdentity();
}

// Changes just the Window role in a copy of the column's palette, so its other roles stay as they
// were. The version and tagline then get a lighter ink of their own instead of the column's white.
void AboutSettingsView::colorIdentity() {
    const SettingsColors colors = SettingsColors::of(theme_);
    QPalette palette = identity_->palette();
    palette.setColor(QPalette::Window, colors.accent);
    identity_->setPalette(palette);
    setForeground(*identity_, Qt::white);
    setForeground(*version_, colors.lightInk);
    setForeground(*tagline_, colors.lightInk);
}

// Reads all three flags afresh on each call, so it can run at any time after construction. A
// hidden caption takes no room in the layout.
void AboutSettingsView::sync() {
    const AboutUpdateState state =
        aboutUpdateState(updates_.isConfigured(), updates_.canCheck(), updates_.startupFailed());
    check_->setEnabled(state.checkEnabled);
    caption_->setText(state.caption ? QString::fromStdString(*state.caption) : QString());
    caption_->setVisible(state.caption.has_value());
}

}  // namespace vexa
