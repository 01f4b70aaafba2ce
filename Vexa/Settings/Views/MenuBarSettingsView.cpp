#include "Vexa/Settings/Views/MenuBarSettingsView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "Vexa/Settings/Views/AboutSettingsView.h"
#include "Vexa/Settings/Views/GeneralSettingsView.h"
#include "Vexa/Settings/Views/MenuBarItemEditor.h"
#include "Vexa/Settings/Views/MenuBarPreviewStrip.h"
#include "Vexa/Settings/Views/MenuBarSettingsPage.h"
#include "Vexa/Settings/Views/SettingsColors.h"
#include "Vexa/Settings/Views/SettingsKit.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"
#include "Vexa/Settings/Views/SettingsTitlebar.h"
#include "Vexa/Settings/Views/SmartRevealSettingsView.h"

namespace vexa {

namespace names = SettingsObjectNames;

/// One page tab of the header: its title, 12 points, semibold while its page is shown, with a
/// one-point underline as wide as the title; white when selected, `lightInk` otherwise. Drawn
/// without button chrome; the session, not a click, decides which tab is selected.
class SettingsTab final : public QAbstractButton {
public:
    static constexpr int underlineGap = 5;

    SettingsTab(const QString& title, QWidget* parent) : QAbstractButton(parent) {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        applyFont();
    }

    void setSelected(bool selected) {
        if (selected == isChecked()) return;
        setChecked(selected);
        applyFont();
        updateGeometry();
        update();
    }

    void setLightInk(const QColor& color) {
        lightInk_ = color;
        update();
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()), metrics.height() + underlineGap + 1};
    }

protected:
    // The session selects the tab: a click only asks for its page.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QColor ink = isChecked() ? QColor(Qt::white) : lightInk_;
        const QFontMetrics metrics(font());
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRect(0, 0, width(), metrics.height()), Qt::AlignCenter, text());
        if (isChecked()) {
            const int textWidth = metrics.horizontalAdvance(text());
            painter.fillRect(QRect((width() - textWidth) / 2, metrics.height() + underlineGap, textWidth, 1),
                             Qt::white);
        }
        if (showsFocusRing(*this)) {
            QColor ring(Qt::white);
            ring.setAlphaF(0.5);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(ring, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
    }

private:
    void applyFont() { setFont(settingsFont(12, isChecked() ? QFont::DemiBold : QFont::Normal)); }

    QColor lightInk_ = Qt::white;
};

namespace {

/// A one-point rule of the header: white at 28 % over the accent colour.
class HeaderRule final : public QWidget {
public:
    explicit HeaderRule(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor light(Qt::white);
        light.setAlphaF(0.28);
        painter.fillRect(rect(), light);
    }
};

const char* pageName(MenuBarSettingsSession::Page page) {
    switch (page) {
        case MenuBarSettingsSession::Page::menuBar: return "menuBar";
        case MenuBarSettingsSession::Page::smartReveal: return "smartReveal";
        case MenuBarSettingsSession::Page::general: return "general";
        case MenuBarSettingsSession::Page::about: return "about";
    }
    return "";
}

constexpr MenuBarSettingsSession::Page pages[] = {
    MenuBarSettingsSession::Page::menuBar,
    MenuBarSettingsSession::Page::smartReveal,
    MenuBarSettingsSession::Page::general,
    MenuBarSettingsSession::Page::about,
};

const char* tabTitle(MenuBarSettingsSession::Page page) {
    switch (page) {
        case MenuBarSettingsSession::Page::menuBar: return "Menu Bar";
        case MenuBarSettingsSession::Page::smartReveal: return "Smart Reveal";
        case MenuBarSettingsSession::Page::general: return "General";
        case MenuBarSettingsSession::Page::about: return "About";
    }
    return "";
}

/// Takes a widget out of its layout and lets it go once the events under way are done: it may be
/// the sender of the very signal that made it leave.
void retire(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    if (auto* parent = widget->parentWidget(); parent && parent->layout()) parent->layout()->removeWidget(widget);
    widget->deleteLater();
}

}  // namespace

MenuBarSettingsView::MenuBarSettingsView(std::shared_ptr<MenuBarSettingsSession> session, Workspace& workspace,
                                         const BundleInfo& bundle, std::optional<Date> clock, QWidget* parent)
    : QWidget(parent),
      sessionOwner_(std::move(session)),
      session_(*sessionOwner_),
      workspace_(workspace),
      bundle_(bundle),
      clock_(clock),
      theme_(session_.general().theme()) {
    setObjectName(names::settingsView);
    setFixedSize(contentWidth, contentHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = makeHeader();
    column->addWidget(header_);
    auto* area = new QWidget(this);
    area->setObjectName(names::pageArea);
    pageLayout_ = new QVBoxLayout(area);
    pageLayout_->setContentsMargins(0, 0, 0, 0);
    pageLayout_->setSpacing(0);
    column->addWidget(area, 1);

    // Hands the window this view lands in to the session, which then runs the live preview while
    // that window has the keyboard.
    new SettingsTitlebar(sessionOwner_, this);

    // Escape closes the item editor on any page. A menu or dialog that is open takes the key first:
    // it is the active window then, and this shortcut belongs to the settings window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { session_.setDraft(std::nullopt); });

    sessionObservation_ = session_.observe([this] { sync(); });
    preferencesObservation_ = session_.general().observe([this] {
        if (session_.general().theme() != theme_) applyTheme();
    });
    sync();
    applyTheme();
}

MenuBarSettingsView::~MenuBarSettingsView() {
    // Nothing the session or the preferences tell from here on may reach a half-destroyed view.
    sessionObservation_ = {};
    preferencesObservation_ = {};
}

QWidget* MenuBarSettingsView::makeHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(names::header);
    header->setAutoFillBackground(true);
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* rows = new QVBoxLayout(header);
    rows->setContentsMargins(24, 0, 24, 0);
    rows->setSpacing(0);

    auto* titleRow = new QWidget(header);
    titleRow->setObjectName(names::titleRow);
    titleRow->setFixedHeight(titleRowHeight);
    auto* title = new QHBoxLayout(titleRow);
    // The window manager keeps its own title bar with the window's buttons, so no room is left
    // for them here: "Settings" starts at the header's inset, in line with the tabs.
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(0);
    auto* settings = plainLabel(settingsText("Settings"), settingsFont(13, QFont::Bold));
    settings->setAccessibleDescription(QStringLiteral("heading"));
    title->addWidget(settings);
    title->addStretch(1);
    productName_ = plainLabel(settingsText("Meridune"), settingsFont(12));
    title->addWidget(productName_);
    rows->addWidget(titleRow);

    rows->addWidget(new HeaderRule(header));

    auto* tabRow = new QWidget(header);
    tabRow->setObjectName(names::tabRow);
    tabRow->setFixedHeight(tabRowHeight);
    auto* tabs = new QHBoxLayout(tabRow);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(tabSpacing);
    for (int i = 0; i < 4; ++i) {
        const Page page = pages[i];
        auto* tab = new SettingsTab(settingsText(tabTitle(page)), tabRow);
        tab->setObjectName(QString(names::tabPrefix) + pageName(page));
        connect(tab, &QAbstractButton::clicked, this, [this, page] { session_.setPage(page); });
        tabs->addWidget(tab, 0, Qt::AlignVCenter);
        tabs_[i] = tab;
    }
    tabs->addStretch(1);
    rows->addWidget(tabRow);

    rows->addWidget(new HeaderRule(header));

    stripHolder_ = new QWidget(header);
    stripHolder_->setObjectName(names::stripArea);
    stripHolder_->setFixedHeight(stripHeight);
    auto* strip = new QVBoxLayout(stripHolder_);
    strip->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(stripHolder_);
    return header;
}

void MenuBarSettingsView::sync() {
    // Every preview frame lands here: only a change of page or of the draft rebuilds anything.
    const Page page = session_.page();
    for (int i = 0; i < 4; ++i) tabs_[i]->setSelected(pages[i] == page);
    stripHolder_->setVisible(page == Page::menuBar);
    if (shownPage_ != page) showPage(page);
}

void MenuBarSettingsView::showPage(Page page) {
    retire(page_);
    retire(strip_);
    page_ = nullptr;
    strip_ = nullptr;
    shownPage_ = page;

    QWidget* content = nullptr;
    switch (page) {
        case Page::menuBar: {
            auto* menuBar = new MenuBarSettingsPage(session_, theme_);
            connect(menuBar, &MenuBarSettingsPage::removeRequested, this, &MenuBarSettingsView::confirmRemoval);
            content = menuBar;
            strip_ = new MenuBarPreviewStrip(session_, clock_, theme_);
            stripHolder_->layout()->addWidget(strip_);
            break;
        }
        // A new page per visit: it starts with no rule under edit.
        case Page::smartReveal: content = new SmartRevealSettingsView(session_, theme_); break;
        case Page::general: content = new GeneralSettingsView(session_.general(), workspace_, theme_); break;
        case Page::about: content = new AboutSettingsView(session_.updates(), bundle_, theme_); break;
    }
    pageLayout_->addWidget(content);
    page_ = content;
}

void MenuBarSettingsView::applyTheme() {
    theme_ = session_.general().theme();
    applySettingsLook(*this, theme_);
    const SettingsColors colors = SettingsColors::of(theme_);
    QPalette palette = header_->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Window, colors.accent);
    header_->setPalette(palette);
    setForeground(*header_, Qt::white);
    setForeground(*productName_, colors.lightInk);
    for (auto* tab : tabs_) tab->setLightInk(colors.lightInk);
    if (auto* menuBar = qobject_cast<MenuBarSettingsPage*>(page_.data())) menuBar->setTheme(theme_);
    if (auto* smartReveal = qobject_cast<SmartRevealSettingsView*>(page_.data())) smartReveal->setTheme(theme_);
    if (auto* general = qobject_cast<GeneralSettingsView*>(page_.data())) general->setTheme(theme_);
    if (auto* about = qobject_cast<AboutSettingsView*>(page_.data())) about->setTheme(theme_);
    if (strip_) strip_->setTheme(theme_);
    if (confirmation_) applySettingsLook(*confirmation_, theme_);
}

bool MenuBarSettingsView::showsDeleteConfirmation() const { return !confirmation_.isNull(); }

void MenuBarSettingsView::confirmRemoval() {
    if (confirmation_) return;
    const auto selected = session_.selected();
    if (!selected) return;
    // The item the user asked about: should another item become selected meanwhile (a tray "Edit
    // This Item…" while the question is open), "Remove Item" must not remove that one instead.
    const std::string id = selected->id;

    auto* box = new QMessageBox(this);
    box->setObjectName(names::removeConfirmation);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(settingsText("Remove menu bar item?"));
    box->setText(settingsText("Remove menu bar item?"));
    box->setInformativeText(settingsText("You can add its metrics again later."));
    box->setTextFormat(Qt::PlainText);
    QPushButton* remove = box->addButton(settingsText("Remove Item"), QMessageBox::DestructiveRole);
    remove->setObjectName(names::removeItem);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setObjectName(names::cancelRemoval);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    applySettingsLook(*box, theme_);
    connect(box, &QMessageBox::buttonClicked, this, [this, id, remove](QAbstractButton* button) {
        if (button != remove) return;
        const auto now = session_.selected();
        if (now && now->id == id) session_.removeSelected();
    });
    connect(box, &QDialog::finished, this, [this, box] {
        if (confirmation_ == box) confirmation_ = nullptr;
        box->deleteLater();
    });
    confirmation_ = box;
    box->open();
}

}  // namespace vexa
