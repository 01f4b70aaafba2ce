/*
 * Checks the parts that settings pages are built from: the primary button, reading previews, small
 * controls, plain-text helpers, theme colours and the desktop wording. No test here needs a
 * session; each builds what it checks directly and reads its pixels, model or properties. The
 * preview tests take their expected models from StatusItemRenderer and their expected drawings
 * from StatusDrawing, so a preview is held to what the status item shows. The last test puts the
 * parts on one sheet per run, a band for each theme, for a picture.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "Tests/SettingsViews/SettingsViewsSupport.h"
#include "Tests/Support/ItemConfigs.h"
#include "Vexa/Platform/Qt/QtL10n.h"
#include "Vexa/Platform/Qt/QtStatusBar.h"
#include "Vexa/Settings/Views/ReadingPreview.h"
#include "Vexa/Settings/Views/SettingsColors.h"
#include "Vexa/Settings/Views/SettingsKit.h"
#include "Vexa/Settings/Views/SettingsMenuButton.h"
#include "Vexa/Settings/Views/SettingsPrimaryButtonStyle.h"
#include "Vexa/Settings/Views/SettingsSegmentedPicker.h"
#include "Vexa/Settings/Views/SettingsSwitch.h"
#include "Vexa/StatusItems/StatusDrawing.h"
#include "Vexa/StatusItems/StatusDrawingImage.h"
#include "Vexa/StatusItems/StatusItemRenderer.h"

using namespace vexa;
using namespace vexa::testing;

namespace {

// Given to the previews and to the renderer calls they are compared with; with two different
// locales, equal readings could be formatted differently and the models would not match.
const Locale english;

// A page-coloured host, as the settings window would hold a part.
std::unique_ptr<QWidget> host(VexaTheme theme) {
    // The caller owns the page, and through it the children that a test gives it with plain `new`.
    auto page = std::make_unique<QWidget>();
    applySettingsLook(*page, theme);
    return page;
}

// Rendered at scale 1, so a point in the widget's coordinates is also the pixel to read. Each call
// renders anew and so sees the widget's current state.
QColor pixelAt(QWidget& widget, QPoint at) { return render(widget, 1, false).pixelColor(at); }

}  // namespace

TEST(SettingsPrimaryButtonStyle, OpacityTable) {
    struct Case {
        bool enabled;
        bool pressed;
        double opacity;
    };
    // Both disabled rows expect 0.48: being pressed makes no difference to a disabled button.
    for (const Case& c :
         {Case{true, false, 1.0}, Case{true, true, 0.8}, Case{false, false, 0.48}, Case{false, true, 0.48}}) {
        EXPECT_DOUBLE_EQ(primaryOpacity(c.enabled, c.pressed), c.opacity) << c.enabled << c.pressed;
    }
}

TEST(SettingsPrimaryButtonStyle, FillsWithTheAccentAtItsOpacityAndKeepsTheButton) {
    auto page = host(VexaTheme::juniper);
    auto* button = new QPushButton(QStringLiteral("Add Item"), page.get());
    SettingsPrimaryButtonStyle::apply(*button);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    applySettingsLook(*page, VexaTheme::juniper);  // a later restyle of the page keeps it
    button->resize(button->sizeHint());

    EXPECT_GE(button->sizeHint().height(), SettingsPrimaryButtonStyle::minimumHeight);
    EXPECT_NEAR(button->sizeHint().width(),
                QFontMetrics(settingsFont(12, QFont::Medium)).horizontalAdvance("Add Item") + 28, 1);

    const SettingsColors colors = SettingsColors::of(VexaTheme::juniper);
    const QPoint fill(3, button->height() / 2);  // inside the rounded rectangle, clear of the text
    // The opacity is read back as alpha, not as a mix with the page colour: 0.8 gives an alpha of
    // 204 out of 255.
    auto blended = [&](double opacity) {
        // Over the transparent ground a render starts from.
        QColor expected = colors.accent;
        expected.setAlphaF(opacity);
        return expected;
    };
    // Premultiplied pixels lose precision as alpha falls. At 0.48 a channel is kept in about 122
    // steps, so it can come back about 1 off; 2 leaves room for that.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2 && std::abs(a.alpha() - b.alpha()) <= 2;
    };
    EXPECT_TRUE(near(pixelAt(*button, fill), blended(1.0)));
    // setDown() changes the look without emitting clicked(), so the count at the end comes from
    // the one click.
    button->setDown(true);
    EXPECT_TRUE(near(pixelAt(*button, fill), blended(0.8)));
    button->setEnabled(false);  // disabled wins over pressed
    EXPECT_TRUE(near(pixelAt(*button, fill), blended(0.48)));

    button->setDown(false);
    // A disabled button ignores the mouse, so it has to be enabled again before the click.
    button->setEnabled(true);
    click(*button);
    EXPECT_EQ(clicks, 1);
}

TEST(ReadingPreview, FreshInstallItemIsItsStatusItemsSize) {
    const auto combined = MenuBarItemConfig::combined(true);
    ReadingPreview preview(combined, MetricsFrame(), english);
    // The frame holds no readings, so the item has its full width even while it shows dashes.
    EXPECT_EQ(preview.size(), QSize(66, 24));
    const auto model = StatusItemRenderer::formatted(combined, MetricsFrame(), english).model;
    EXPECT_EQ(preview.model(), model);  // dashes, exactly as the menu bar shows them
    EXPECT_EQ(preview.accessibleName().toStdString(), model.spokenValue);

    // An inline item is as wide as its own status item, and follows a new frame.
    ReadingPreview network(testItem({MetricPart::networkBoth}, MenuBarDisplay::text, MenuBarLayout::inline_),
                           MetricsFrame(), english);
    network.setFrame(busyFrame());
    const auto wide = StatusItemRenderer::formatted(network.item(), busyFrame(), english).model;
    // A model's width can be fractional and is rounded up, because rounding down would cut off the
    // right edge: 71.2 would become 72.
    EXPECT_EQ(network.width(), static_cast<int>(std::ceil(wide.width)));
    EXPECT_EQ(network.model(), wide);
}

// The preview strip and the item list show one item with one frame: drawn once for both, yet
// each preview shows its own frame, at the pixels it is painted with.
TEST(ReadingPreview, SharesReadingsAndDrawingsButNeverAnotherFramesOrScales) {
    const auto item = MenuBarItemConfig::combined(true);
    ReadingPreview strip(item, busyFrame(), english);
    ReadingPreview row(item, busyFrame(), english);
    // Compares the pixels, so it shows that the drawings are equal, not that they are one and the
    // same; the cache keys in the next test show that.
    EXPECT_EQ(strip.image(), row.image());

    // A frame of the same moment that reads otherwise is formatted for itself.
    row.setFrame(busyFrame(0.9));
    EXPECT_NE(row.model(), strip.model());
    EXPECT_EQ(row.model(), StatusItemRenderer::formatted(item, busyFrame(0.9), english).model);
    // Back to the first readings after another frame was formatted: the first model has to return,
    // not the latest one.
    row.setFrame(busyFrame());
    EXPECT_EQ(row.model(), strip.model());

    // Only the row loses its readings; the strip keeps the busy frame, so the two must part
    // although they show the same item.
    row.setFrame(MetricsFrame());
    EXPECT_NE(strip.image(), row.image());
    // Each preview is compared with a direct drawing of its own model at its own pixel ratio, so a
    // drawing mixed up between the two would fail here.
    for (const ReadingPreview* preview : {&strip, &row}) {
        EXPECT_EQ(preview->image(),
                  StatusDrawing::image(preview->model(), StatusDrawing::shared(), preview->image().devicePixelRatio()));
    }

    // Painting tells the preview which scale it needs, so it is rendered at 2 before its image is
    // read. A drawing kept from another scale would fail both checks.
    render(row, 2, false);
    EXPECT_DOUBLE_EQ(row.image().devicePixelRatio(), 2);
    EXPECT_EQ(row.image(), StatusDrawing::image(row.model(), StatusDrawing::shared(), 2));
}

// The status item drew the reading at the screen's pixels already; its previews show that drawing.
TEST(ReadingPreview, ShowsTheStatusItemsOwnDrawing) {
    const auto item = MenuBarItemConfig::combined(true);
    const auto model = StatusItemRenderer::formatted(item, busyFrame(0.7), english).model;
    // The status item's drawing is made before the preview exists, so the preview can find it. The
    // cast gives null for another kind of image, and the test stops there.
    const auto drawn = std::dynamic_pointer_cast<const QtStatusImage>(statusDrawingImage(model));
    ASSERT_TRUE(drawn);
    ReadingPreview preview(item, busyFrame(0.7), english);
    // Drawings at different pixel ratios cannot be the same one, so a mismatch ends the test
    // before the keys are compared.
    ASSERT_DOUBLE_EQ(preview.image().devicePixelRatio(), drawn->image.devicePixelRatio());
    // A cache key stands for the image data itself, not for how it looks: a second, identical
    // drawing would have another key.
    EXPECT_EQ(preview.image().cacheKey(), drawn->image.cacheKey());
}

TEST(ReadingPreview, TintsTheDrawingWithTheTextColour) {
    ReadingPreview preview(MenuBarItemConfig::combined(true), busyFrame(), english);
    setForeground(preview, QColor(200, 30, 40));
    const QImage image = render(preview, 2, false);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Fainter pixels are too coarse to compare. From alpha 128 up, one stored step is
            // worth about 2 of 255, which fits the tolerance of 3.
            if (pixel.alpha() < 128) continue;
            ++inked;
            // Edges carry partial alpha, whose premultiplied channels round a little.
            const bool red = std::abs(pixel.red() - 200) <= 3 && std::abs(pixel.green() - 30) <= 3 &&
                             std::abs(pixel.blue() - 40) <= 3;
            ASSERT_TRUE(red) << x << "," << y << " " << pixel.name().toStdString();
        }
    // Keeps a blank picture from passing, since the loop would find no pixel to object to in it.
    EXPECT_GT(inked, 50);
}

TEST(SettingsControls, OnlyTheUserEmitsClicks) {
    SettingsSwitch toggle;
    // No layout gives these controls a size, so the test does.
    toggle.resize(toggle.sizeHint());
    SettingsSegmentedPicker picker({"1 s", "2 s", "5 s"});
    picker.resize(155, picker.sizeHint().height());
    std::vector<std::string> heard;
    QObject::connect(&toggle, &QAbstractButton::clicked,
                     [&](bool on) { heard.push_back(on ? "switch on" : "switch off"); });
    QObject::connect(&picker, &SettingsSegmentedPicker::idClicked,
                     [&](int index) { heard.push_back("segment " + std::to_string(index)); });

    // Changes made by code must stay silent, so that a page can load stored values into its
    // controls without taking them for the user's edits.
    toggle.setChecked(true);
    picker.setSelectedIndex(2);
    EXPECT_TRUE(heard.empty());

    click(toggle);
    click(*picker.segment(0));
    // The switch was turned on by code above, so the click turns it off; the picker goes from
    // segment 2 to 0. Both are heard once, in the order of the clicks.
    EXPECT_EQ(heard, (std::vector<std::string>{"switch off", "segment 0"}));
    EXPECT_EQ(picker.selectedIndex(), 0);
}

TEST(SettingsKit, NamesStayTextInLabelsAndTooltips) {
    // Tags, a bare ampersand and curly quotes: read as rich text, the tags would vanish and the
    // name turn partly bold.
    const QString name = QStringLiteral("<b>Disk</b> & \u201cCPU\u201d");
    std::unique_ptr<QLabel> label(plainLabel(name, settingsFont(12)));
    // QLabel's default format guesses from the text and would take this name for rich text.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), name);

    QTextDocument tip;
    // A tooltip has no plain-text setting and Qt guesses its format, so plainToolTip() returns
    // markup that reads back as the name. The document does that reading here.
    tip.setHtml(plainToolTip(name));
    EXPECT_EQ(tip.toPlainText(), name);
}

TEST(SettingsKit, PageColoursComeFromTheThemeNotTheDesktop) {
    for (VexaTheme theme : allVexaThemes) {
        auto page = host(theme);
        auto* label = plainLabel("x", settingsFont(12), SettingsRole::muted, page.get());
        const SettingsColors colors = SettingsColors::of(theme);
        EXPECT_EQ(page->palette().color(QPalette::Window), colors.paper);
        EXPECT_EQ(page->palette().color(QPalette::WindowText), colors.ink);
        // Looked up under the label's own foreground role, so the check covers both the role that
        // plainLabel() set and the colour behind it.
        EXPECT_EQ(label->palette().color(label->foregroundRole()), colors.muted);
        EXPECT_EQ(label->style()->name(), QStringLiteral("fusion"));
    }
}

TEST(QtL10n, MacPlacesReadAsTheDesktopsInEnglish) {
    struct Case {
        const char* key;
        const char* english;
    };
    // The last row holds no Mac wording and has to come back unchanged, which shows that other
    // texts pass through.
    for (const Case& c : {
             Case{"Press \u2303\u2325G to open the first menu bar item.",
                  "Press Ctrl+Alt+G to open the first menu bar item."},
             Case{"Open Login Items", "Open Startup Applications"},
             Case{"Approval is needed in Login Items.", "Approval is needed in Startup Applications."},
             Case{"Use the macOS language preference.", "Use your desktop\u2019s language preference."},
             Case{"Meridune keeps system readings on your Mac.", "Meridune keeps system readings on your computer."},
             Case{"Launch at login", "Launch at login"},
         }) {
        EXPECT_EQ(qtTranslate(c.key), c.english);
    }
}

TEST(SettingsKit, Sheet) {
    // Previews on the page and on the accent, the primary button's states and the small controls,
    // one band per theme.
    const std::vector<MenuBarItemConfig> items = {
        MenuBarItemConfig::combined(true),
        testItem({MetricPart::networkBoth}, MenuBarDisplay::text, MenuBarLayout::inline_),
        testItem({MetricPart::cpuTotal, MetricPart::gpuUsage}, MenuBarDisplay::iconText, MenuBarLayout::inline_),
        testItem({MetricPart::diskFree}, MenuBarDisplay::iconText, MenuBarLayout::inline_),
    };
    // The sheet owns the widgets made below once their layouts are attached, so they need no owner
    // of their own.
    QWidget sheet;
    auto* bands = new QVBoxLayout(&sheet);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);
    for (VexaTheme theme : allVexaThemes) {
        const SettingsColors colors = SettingsColors::of(theme);
        auto* band = new QWidget;
        auto* rows = new QVBoxLayout(band);
        rows->setContentsMargins(16, 12, 16, 12);
        rows->setSpacing(10);
        for (bool onAccent : {false, true}) {
            auto* strip = new QWidget;
            strip->setAutoFillBackground(true);
            auto* line = new QHBoxLayout(strip);
            line->setContentsMargins(8, 4, 8, 4);
            line->setSpacing(6);
            for (const auto& item : items) line->addWidget(new ReadingPreview(item, busyFrame(), english));
            // The first item once more without readings, so the sheet also shows the dashes beside
            // live values.
            line->addWidget(new ReadingPreview(items[0], MetricsFrame(), english));
            line->addStretch(1);
            rows->addWidget(strip);
            if (onAccent) {
                QPalette palette;
                palette.setColor(QPalette::Window, colors.accent);
                strip->setPalette(palette);
                setForeground(*strip, Qt::white);
            } else {
                // Set as a role, not a colour, so the strip takes the theme's inset when the look
                // is applied to the band.
                strip->setBackgroundRole(SettingsRole::inset);
            }
        }
        auto* controls = new QHBoxLayout;
        controls->setSpacing(12);
        // The three states of the opacity table side by side: 0 is normal at 1.0, 1 is pressed at
        // 0.8, 2 is disabled at 0.48.
        for (int state = 0; state < 3; ++state) {
            auto* button = new QPushButton(state == 0 ? "Add Item" : state == 1 ? "Done" : "Save Rule");
            SettingsPrimaryButtonStyle::apply(*button);
            button->setDown(state == 1);
            button->setEnabled(state != 2);
            controls->addWidget(button);
        }
        auto* on = new SettingsSwitch;
        on->setChecked(true);
        controls->addWidget(on);
        controls->addWidget(new SettingsSwitch);
        controls->addWidget(new SettingsSwitch(SettingsSwitch::Size::small));
        auto* picker = new SettingsSegmentedPicker({"Number", "Icon + Number"});
        picker->setSelectedIndex(1);
        controls->addWidget(picker);
        controls->addWidget(new SettingsMenuButton("Add Metric", "plus"));
        controls->addStretch(1);
        rows->addLayout(controls);
        bands->addWidget(band);
        // Applied once the band is filled, so it reaches the parts inside. The accent strip's
        // palette and the button style were set before and have to outlast it.
        applySettingsLook(*band, theme);
    }
    // The width is fixed, while the height follows the content and so grows with the number of
    // themes.
    sheet.resize(720, sheet.sizeHint().height());
    sheet.show();
    // Only the saving is checked; the look of the sheet is for a person to judge.
    EXPECT_TRUE(saveScreenshot(render(sheet), "previews-and-buttons.png"));
}
