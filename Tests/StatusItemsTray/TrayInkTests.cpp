// The ink choice, the square reading and the figures' font, without a panel.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QtEndian>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "Tests/Support/TestPaths.h"
#include "Vexa/Platform/Qt/DigitFont.h"
#include "Vexa/Platform/Qt/TrayImages.h"
#include "Vexa/Platform/Qt/TrayInk.h"

using namespace vexa;

TEST(TrayInk, TheInkWithMoreContrastAgainstThePanelWins) {
    struct Case {
        QColor background;
        TrayInk ink;
    };
    const std::vector<Case> cases{
        {QColor(0xdd, 0xdd, 0xdd), TrayInk::dark},   // trayer's grey
        {QColor(0x20, 0x20, 0x20), TrayInk::light},  // a dark tint
        {QColor(0xf6, 0xf5, 0xf4), TrayInk::dark},   // a light GTK theme
        {QColor(0x30, 0x30, 0x30), TrayInk::light},  // a dark GTK theme
        {QColor(0x00, 0x00, 0x00), TrayInk::light},  // tint2's default
        {QColor(0x66, 0x66, 0x66), TrayInk::light},  // mid grey: white has the edge
        {QColor(0x80, 0x80, 0x80), TrayInk::dark},   // and a shade lighter, black
        {QColor(0x00, 0x5f, 0xb8), TrayInk::light},  // a saturated blue panel
        {QColor(0xff, 0xd7, 0x00), TrayInk::dark},   // a yellow one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trayInkAgainst(c.background), c.ink) << c.background.name().toStdString();
        // The chosen ink is the better one by the measure it is chosen by.
        const TrayInk other = c.ink == TrayInk::dark ? TrayInk::light : TrayInk::dark;
        EXPECT_GE(contrastRatio(trayInkColour(c.ink), c.background), contrastRatio(trayInkColour(other), c.background));
    }
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    // A tray's text colour says the same: light text, a dark panel, light ink.
    EXPECT_EQ(trayInkLike(QColor(0xee, 0xee, 0xee)), TrayInk::light);
    EXPECT_EQ(trayInkLike(QColor(0x10, 0x10, 0x10)), TrayInk::dark);
    EXPECT_EQ(trayInkAppearance(TrayInk::light), StatusAppearance::darkAqua);
    EXPECT_EQ(trayInkAppearance(TrayInk::dark), StatusAppearance::aqua);
}

TEST(TrayInk, WithoutPixelsTheColourSchemeThenTheThemeNameDecideAndLightPanelsAreTheDefault) {
    struct Case {
        std::optional<std::uint32_t> scheme;
        const char* theme;
        TrayInk ink;
    };
    const std::vector<Case> cases{
        {1u, "Adwaita", TrayInk::light},       // prefers dark, whatever the theme says
        {2u, "Adwaita-dark", TrayInk::dark},   // prefers light
        {0u, "Adwaita-dark", TrayInk::light},  // no preference: the theme's name
        {std::nullopt, "Yaru-Dark", TrayInk::light},
        {std::nullopt, "Adwaita:dark", TrayInk::light},
        {std::nullopt, "Arc", TrayInk::dark},
        {std::nullopt, "", TrayInk::dark},
        {7u, "", TrayInk::dark},  // a value from the future says nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trayInkForScheme(c.scheme, c.theme), c.ink) << (c.scheme ? int(*c.scheme) : -1) << " " << c.theme;
    }
    EXPECT_EQ(trayInkFromName("light"), TrayInk::light);
    EXPECT_EQ(trayInkFromName("dark"), TrayInk::dark);
    EXPECT_EQ(trayInkFromName("Dark"), std::nullopt);
    EXPECT_EQ(trayInkFromName(""), std::nullopt);
}

TEST(TrayInk, ThePanelsColourIsItsCommonestNotItsAverage) {
    // A dark panel with white text and a bright icon on it: the text and icon do not lighten it.
    QImage panel(200, 24, QImage::Format_RGB32);
    panel.fill(QColor(0x22, 0x22, 0x22));
    for (int x = 10; x < 60; ++x) {
        for (int y = 4; y < 20; ++y) panel.setPixelColor(x, y, Qt::white);
    }
    const auto colour = dominantColour(panel);
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ(colour->name(), QStringLiteral("#222222"));
    // Leaving out our own icon, even when it covers most of what is read.
    EXPECT_EQ(dominantColour(panel, QRect(0, 0, 150, 24))->name(), QStringLiteral("#222222"));
    EXPECT_FALSE(dominantColour(panel, panel.rect()).has_value());
    EXPECT_FALSE(dominantColour(QImage()).has_value());
}

TEST(TrayInk, XSettingsAndTrayColoursAreRead) {
    // Little-endian XSETTINGS with an integer, then the theme name, then a colour.
    QByteArray settings;
    auto u8 = [&](int v) { settings.append(char(v)); };
    auto u16 = [&](int v) { u8(v & 0xff), u8(v >> 8); };
    auto u32 = [&](quint32 v) { u16(int(v & 0xffff)), u16(int(v >> 16)); };
    auto name = [&](const QByteArray& n) {
        u16(n.size());
        settings.append(n);
        while (settings.size() % 4) u8(0);
        u32(0);  // serial
    };
    u8(0), u8(0), u8(0), u8(0);
    u32(1);  // serial
    u32(3);  // settings
    u8(0), u8(0), name("Net/DoubleClickTime"), u32(400);
    u8(1), u8(0), name("Net/ThemeName"), u32(12), settings.append("Adwaita-dark"), void();
    u8(2), u8(0), name("Gtk/Colour"), u32(0), u32(0);
    EXPECT_EQ(xsettingsThemeName(settings), std::optional<std::string>("Adwaita-dark"));
    // Cut short anywhere: nothing, and nothing read past the end.
    for (int size = 0; size < settings.size(); size += 5) {
        const auto cut = xsettingsThemeName(settings.left(size));
        EXPECT_TRUE(!cut || *cut == "Adwaita-dark") << size;
    }

    const std::uint32_t colours[12] = {0xeeee, 0xeeee, 0xecec, 0xffff, 0, 0, 0xffff, 0xffff, 0, 0, 0xffff, 0};
    EXPECT_EQ(trayColoursForeground(colours, 12)->name(), QStringLiteral("#eeeeec"));
    EXPECT_FALSE(trayColoursForeground(colours, 2).has_value());
}

TEST(TraySquare, ANetworkItemShowsItsLargerRateAndOtherItemsTheirFirstReading) {
    struct Case {
        std::vector<std::string> readings;
        std::string shown;
    };
    const std::vector<Case> cases{
        {{"↓1.2M ↑56K"}, "↓1.2M"},
        {{"↓56K ↑1.2M"}, "↑1.2M"},
        {{"↓999K ↑1.0M"}, "↑1.0M"},
        {{"↓0 ↑0"}, "↓0"},
        {{"↓— ↑3K"}, "↑3K"},
        {{"↓1,5G", "↑900M"}, "↓1,5G"},  // a decimal comma, rates in two readings
        {{"42%", "8.1G"}, "42%"},
        {{"OK"}, "OK"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(squareReading(c.readings), c.shown) << c.shown;
    }
}

namespace {

/// The height of the topmost run of inked rows: the figures' height when they are drawn on top.
int topInkHeight(const QImage& image) {
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < image.width() && !inked; ++x) inked = qAlpha(image.pixel(x, y)) > 100;
        if (inked && first < 0) first = y;
        if (inked) last = y;
        if (!inked && first >= 0) break;
    }
    return first < 0 ? 0 : last - first + 1;
}

}  // namespace

TEST(TraySquare, FiguresStayAtLeastNinePixelsHighInATwentyTwoPixelSquareWithNothingCut) {
    for (const std::string reading : {"42%", "100%", "8.1G", "↓1.2M", "↑999K", "OK", "—"}) {
        const QImage square = squareReadingImage(reading, 22, Qt::black);
        ASSERT_EQ(square.size(), QSize(22, 22));
        if (reading != "OK" && reading != "—") {
            EXPECT_GE(topInkHeight(square), 9) << reading;
        }
        // Nothing touches the square's edges: all of the reading is inside.
        for (int i = 0; i < 22; ++i) {
            EXPECT_LT(qAlpha(square.pixel(0, i)), 100) << reading;
            EXPECT_LT(qAlpha(square.pixel(21, i)), 100) << reading;
            EXPECT_LT(qAlpha(square.pixel(i, 0)), 100) << reading;
            EXPECT_LT(qAlpha(square.pixel(i, 21)), 100) << reading;
        }
        const std::string file = "tray-square-" + std::to_string(std::hash<std::string>{}(reading) % 1000) + ".png";
        square.scaled(88, 88).save(QString::fromStdString((vexa::testing::testOutputDir() / file).string()));
    }
}

TEST(DigitFont, TheReadingsFontHasTabularFiguresAndAPlainZero) {
    // Every candidate that is installed here, measured as the choice was made; the figures go to
    // the log.
    for (const QString& family : digitFontCandidates()) {
        if (!QFontDatabase::families().contains(family)) continue;
        QFont font(family);
        font.setWeight(QFont::Bold);
        const DigitLegibility measured = measureDigitLegibility(font);
        std::printf("%s: tabular %d, plain zero %d, least difference %.4f, width %.3f\n", qPrintable(family),
                    measured.tabular, measured.plainZero, measured.leastDifference, measured.widthRatio);
    }
    const QFont chosen = digitFont(QFont::Bold);
    const DigitLegibility legibility = measureDigitLegibility(chosen);
    EXPECT_TRUE(legibility.tabular) << chosen.family().toStdString();
    EXPECT_TRUE(legibility.plainZero) << chosen.family().toStdString();
    EXPECT_EQ(chosen.family(), digitFontCandidates().front()) << "scripts/deps installs the first candidate";

    // The check tells the faults it is there for: a monospaced face with a marked zero, and a
    // face with proportional figures, where installed.
    for (const char* marked : {"DejaVu Sans Mono", "Hack"}) {
        if (!QFontDatabase::families().contains(marked)) continue;
        EXPECT_FALSE(measureDigitLegibility(QFont(marked)).plainZero) << marked;
    }
    for (const char* proportional : {"Cantarell", "Inter"}) {
        if (!QFontDatabase::families().contains(proportional)) continue;
        EXPECT_FALSE(measureDigitLegibility(QFont(proportional)).tabular) << proportional;
    }
}
