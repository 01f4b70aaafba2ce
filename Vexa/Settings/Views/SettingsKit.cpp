/*
 * Builds the small parts the settings pages share and gives a page its look. Widgets made here
 * mostly take colours by palette role, so the palette that `applySettingsLook` sets on the page
 * reaches them by inheritance; `setForeground` and `symbolIcon` fix a colour instead and need
 * another call when it changes.
 */
#include "Vexa/Settings/Views/SettingsKit.h"

#include <algorithm>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleFactory>
#include <QTextDocument>
#include <QWidget>

#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Qt/DesignFont.h"
#include "Vexa/Platform/Qt/Symbols.h"
#include "Vexa/Settings/Views/SettingsColors.h"

namespace vexa {
namespace {

// One Fusion style per page, owned by the page, so no widget of the page outlives its style.
QStyle* fusionOf(QWidget& page) {
    static const QString name = QStringLiteral("vexa.settingsStyle");
    // Direct children only, so a page nested in another gets its own style rather than sharing
    // one. A later call for the same page finds the first style again.
    if (auto* style = page.findChild<QStyle*>(name, Qt::FindDirectChildrenOnly)) return style;
    QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"));
    style->setObjectName(name);
    style->setParent(&page);
    return style;
}

// A spacer that counts as an element of its layout, so the layout spaces it like one.
class Blank final : public QSpacerItem {
public:
    using QSpacerItem::QSpacerItem;
    // QSpacerItem answers true here, and box layouts leave out the spacing next to empty items.
    bool isEmpty() const override { return false; }
};

}  // namespace

void addBlank(QBoxLayout& layout, int points) {
    const bool across = layout.direction() == QBoxLayout::LeftToRight || layout.direction() == QBoxLayout::RightToLeft;
    layout.addItem(across ? new Blank(points, 0, QSizePolicy::Fixed, QSizePolicy::Minimum)
                          : new Blank(0, points, QSizePolicy::Minimum, QSizePolicy::Fixed));
}

void addFlexibleSpace(QBoxLayout& layout, int minimum) {
    const bool across = layout.direction() == QBoxLayout::LeftToRight || layout.direction() == QBoxLayout::RightToLeft;
    // MinimumExpanding: it grows, but never below its minimum.
    layout.addItem(across ? new Blank(minimum, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum)
                          : new Blank(0, minimum, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
    // Addresses the item just added, so it must follow `addItem`. Stretch 1 lets the space take
    // spare room ahead of neighbours with stretch 0.
    layout.setStretch(layout.count() - 1, 1);
}

QFont settingsFont(double points, QFont::Weight weight, bool fixedDigits) {
    return designFont(points, weight, fixedDigits);
}

QFont settingsCaptionFont() { return settingsFont(10); }

void applySettingsLook(QWidget& page, VexaTheme theme) {
    QStyle* fusion = fusionOf(page);
    QStyle* desktop = QApplication::style();
    auto restyle = [&](QWidget& widget) {
        // Only widgets on the desktop's style change: a style of their own stays.
        if (widget.style() == desktop) widget.setStyle(fusion);
    };
    restyle(page);
    // Setting a style on a widget does not pass it to its children, so each is visited. Children
    // added later keep the desktop's style until this runs again.
    for (auto* child : page.findChildren<QWidget*>()) restyle(*child);
    page.setPalette(SettingsColors::of(theme).palette());
    page.setAutoFillBackground(true);
}

QString settingsText(const std::string& key) { return QString::fromStdString(L10n::text(key)); }

QLabel* plainLabel(const QString& text, const QFont& font, QPalette::ColorRole role, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Set before the text, because a label guesses the format by default: "<b>x</b>" would show a
    // bold x.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setForegroundRole(role);
    return label;
}

void setForeground(QWidget& widget, const QColor& color) {
    // Starts from the widget's current palette so its other roles survive. The three roles set
    // here then win over the page's palette, even after a theme change.
    QPalette palette = widget.palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::Text, color);
        palette.setColor(group, QPalette::ButtonText, color);
    }
    widget.setPalette(palette);
}

// Tooltips guess at markup too. Escaping turns "<" into "&lt;", and normal white space lets long
// text wrap.
QString plainToolTip(const QString& text) { return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal); }

QPushButton* standardButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFont(settingsFont(13));
    // Measured after the font is set, and only once: a natural 60 by 22 gives a minimum of 76 by
    // 26. A longer title set later does not raise this minimum.
    const QSize natural = button->sizeHint();
    button->setMinimumSize(natural.width() + 16, std::max(natural.height(), 26));
    return button;
}

bool showsFocusRing(const QWidget& widget) {
    const QWidget* window = widget.window();
    return widget.hasFocus() && window && window->testAttribute(Qt::WA_KeyboardFocusChange);
}

QFrame* settingsDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setBackgroundRole(SettingsRole::border);
    line->setAutoFillBackground(true);
    return line;
}

QIcon symbolIcon(std::string_view name, const QColor& color, int points) {
    // At 11 points this is 22 by 22 pixels. With the ratio set to 2 before painting, the painter
    // below works in points.
    QPixmap pixmap(2 * points, 2 * points);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the icon.
        QPainter painter(&pixmap);
        painter.setPen(color);
        Symbols::draw(painter, name, QRectF(0, 0, points, points));
    }
    return QIcon(pixmap);
}

SettingsSymbol::SettingsSymbol(std::string name, int size, int inset, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), inset_(inset) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsSymbol::setSymbol(std::string name) {
    if (name == name_) return;
    name_ = std::move(name);
    update();
}

void SettingsSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // A size of 20 with inset 3 leaves a 14-point square for the symbol.
    Symbols::draw(painter, name_, QRectF(rect()).adjusted(inset_, inset_, -inset_, -inset_));
}

}  // namespace vexa
