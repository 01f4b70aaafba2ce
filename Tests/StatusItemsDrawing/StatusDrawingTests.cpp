#include <gtest/gtest.h>

#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <thread>

#include "Tests/Support/TestPaths.h"
#include "Vexa/StatusItems/StatusDrawing.h"
#include "Vexa/StatusItems/StatusItemRenderer.h"

using namespace vexa;
using Segment = StatusRenderModel::Segment;

namespace {

// Pixels with any coverage inside a rectangle given in points.
int inkIn(const QImage& image, const QRectF& points) {
    const QRect pixels =
        QRect(QPoint(static_cast<int>(points.left() * 2), static_cast<int>(points.top() * 2)),
              QPoint(static_cast<int>(points.right() * 2) - 1, static_cast<int>(points.bottom() * 2) - 1))
            .intersected(image.rect());
    int ink = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) ink += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return ink;
}

int ink(const QImage& image) { return inkIn(image, QRectF(0, 0, image.width() / 2.0, image.height() / 2.0)); }

// Leftmost and rightmost columns (in pixels) that carry ink, or (-1, -1).
std::pair<int, int> inkColumns(const QImage& image) {
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

bool onlyBlack(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > 0 && (qRed(pixel) | qGreen(pixel) | qBlue(pixel)) != 0) return false;
        }
    }
    return true;
}

bool save(const QImage& image, const std::string& name) {
    auto path = vexa::testing::testOutputDir() / name;
    return image.save(QString::fromStdString(path.string()));
}

StatusRenderModel combined() { return {66, {{{"42%", "cpu", 35}}, {{"8.1G", "memorychip", 39}}}, true, ""}; }

}  // namespace

TEST(StatusDrawing, ImageIsTwiceTheModelSizeTransparentAndBlack) {
    QImage image = StatusDrawing::image(combined());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(132, 48));
    EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2);
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(66, 24));
    EXPECT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(131, 47)), 0);
    EXPECT_GT(ink(image), 0);
    EXPECT_TRUE(onlyBlack(image)) << "a template is drawn in black only";

    // A fractional width loses its fraction in pixels.
    StatusRenderModel odd{35.7, {{{"1", std::nullopt, 35}}}, false, ""};
    EXPECT_EQ(StatusDrawing::image(odd).size(), QSize(71, 48));
    // Nothing sensible can be drawn for these; no image rather than an undefined size.
    for (double width : {0.0, -5.0, std::nan(""), 1e12}) {
        StatusRenderModel bad{width, {}, false, ""};
        EXPECT_TRUE(StatusDrawing::image(bad).isNull()) << width;
    }
}

// One item with one reading is shown by its status item and by the settings window's previews:
// drawn once at a ratio, and a drawing still in use outlives any number drawn once and dropped.
TEST(StatusDrawing, RecentDrawingsAreSharedByModelAndRatio) {
    const StatusRenderModel model = combined();
    const QImage first = StatusDrawing::recent(model, 1);
    EXPECT_EQ(first, StatusDrawing::image(model, StatusDrawing::shared(), 1));
    EXPECT_EQ(StatusDrawing::recent(model, 1).cacheKey(), first.cacheKey());

    const QImage large = StatusDrawing::recent(model, 2);
    EXPECT_NE(large.cacheKey(), first.cacheKey());
    EXPECT_EQ(large, StatusDrawing::image(model));
    StatusRenderModel other = model;
    other.rows[0][0].text = "43%";
    const QImage otherFirst = StatusDrawing::recent(other, 1);
    EXPECT_NE(otherFirst.cacheKey(), first.cacheKey());
    EXPECT_NE(otherFirst, first);

    for (int i = 0; i < 64; ++i) {
        StatusRenderModel passing = model;
        passing.rows[0][0].text = std::to_string(i) + "%";
        StatusDrawing::recent(passing, 1);
        if (i % 4 == 0) {
            EXPECT_EQ(StatusDrawing::recent(model, 1).cacheKey(), first.cacheKey()) << i;
        }
    }
    const QImage otherAgain = StatusDrawing::recent(other, 1);
    EXPECT_NE(otherAgain.cacheKey(), otherFirst.cacheKey()) << "unused drawings are not kept";
    EXPECT_EQ(otherAgain, otherFirst);
}

// Shaped lines are kept from one drawing to the next: a drawing in other fonts never takes a line
// shaped for the first ones, and each drawing is the one a thread that kept nothing makes.
TEST(StatusDrawing, KeptLinesFollowTheirFonts) {
    const StatusRenderModel model = combined();
    StatusDrawing::Resources wide = StatusDrawing::shared();
    wide.stackedFont.setPixelSize(wide.stackedFont.pixelSize() > 0 ? wide.stackedFont.pixelSize() + 40 : 200);
    wide.inlineFont.setPixelSize(wide.inlineFont.pixelSize() > 0 ? wide.inlineFont.pixelSize() + 40 : 200);
    wide.inlineFont.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    const QImage usual = StatusDrawing::image(model, StatusDrawing::shared(), 2);
    const QImage widened = StatusDrawing::image(model, wide, 2);
    EXPECT_NE(usual, widened);
    EXPECT_EQ(StatusDrawing::image(model, StatusDrawing::shared(), 2), usual);
    QImage coldUsual, coldWidened;
    std::thread([&] {
        coldWidened = StatusDrawing::image(model, wide, 2);
        coldUsual = StatusDrawing::image(model, StatusDrawing::shared(), 2);
    }).join();
    EXPECT_EQ(coldWidened, widened);
    EXPECT_EQ(coldUsual, usual);
}

TEST(StatusDrawing, TheMarkIsDrawnAtTheLeftAndItsRoomKeptWithoutArtwork) {
    const auto& shared = StatusDrawing::shared();
    ASSERT_FALSE(shared.meriduneMark.isNull()) << "the mark ships with the drawing";
    EXPECT_EQ(shared.meriduneMark.size(), QSize(32, 32));

    StatusRenderModel markOnly{66, {}, true, ""};
    QImage withMark = StatusDrawing::image(markOnly);
    EXPECT_GT(inkIn(withMark, QRectF(3, 4, 16, 16)), 0);
    EXPECT_EQ(ink(withMark), inkIn(withMark, QRectF(3, 4, 16, 16))) << "only the mark";
    markOnly.showsMeriduneMark = false;
    EXPECT_EQ(ink(StatusDrawing::image(markOnly)), 0) << "a model without rows is blank";

    StatusDrawing::Resources missing = shared;
    missing.meriduneMark = QImage();
    StatusRenderModel inlined{64, {{{"88%", std::nullopt, 35}}}, true, ""};
    QImage image = StatusDrawing::image(inlined, missing);
    EXPECT_EQ(inkIn(image, QRectF(0, 0, 19, 24)), 0);
    auto [first, last] = inkColumns(image);
    EXPECT_GE(first, 19 * 2);
    EXPECT_LE(last, (64 - 3) * 2);
}

TEST(StatusDrawing, SymbolsComeFromTheGlyphsThenTheSymbolSet) {
    // A stacked row whose text stays at the right leaves the icon corner (5, 1.3) to the icon.
    auto iconInk = [](const std::string& symbol) {
        StatusRenderModel model{56, {{{"1", symbol, 35}}, {{"2", std::nullopt, 35}}}, false, ""};
        return inkIn(StatusDrawing::image(model), QRectF(5, 1.3, 10, 10));
    };
    for (const char* symbol : {"cpu", "memorychip", "internaldrive", "wifi", "battery.75percent", "gpu"}) {
        EXPECT_GT(iconInk(symbol), 0) << symbol;
    }
    EXPECT_EQ(iconInk("no.such.symbol"), 0);

    // The text is drawn as usual next to a missing icon.
    StatusRenderModel unknown{48, {{{"42%", "no.such.symbol", 35}}}, false, ""};
    EXPECT_GT(ink(StatusDrawing::image(unknown)), 0);
}

// The glyphs are stroked once per scale and position and copied after that; the copy lands where
// stroking the outline in place would have put it, at every scale and wherever the text moves it.
TEST(StatusDrawing, KeptGlyphsLandWhereTheStrokedOutlineWould) {
    const auto& resources = StatusDrawing::shared();
    const StatusDrawingLayout::Measure measure = [&](const std::string& text, StatusDrawingLayout::TextStyle style) {
        return StatusDrawing::measure(text, style, resources);
    };
    std::vector<StatusRenderModel> models;
    for (const char* text : {"1%", "42%", "100%"}) {
        models.push_back({48, {{{text, "cpu", 35}}}, false, ""});                                // inline
        models.push_back({56, {{{text, "cpu", 35}}, {{"8.1G", "memorychip", 39}}}, false, ""});  // stacked
    }
    for (double scale : {1.0, 1.25, 1.5, 2.0, 2.25}) {
        for (int pass = 0; pass < 2; ++pass) {  // stroked into the cache, then copied from it
            for (const auto& model : models) {
                SCOPED_TRACE(::testing::Message() << "scale " << scale << ", " << model.rows[0][0].text);
                const QImage drawn = StatusDrawing::image(model, resources, scale);
                ASSERT_FALSE(drawn.isNull());
                for (const auto& icon : StatusDrawingLayout::plan(model, measure).icons) {
                    QImage stroked(drawn.size(), QImage::Format_ARGB32_Premultiplied);
                    stroked.setDevicePixelRatio(scale);
                    stroked.fill(Qt::transparent);
                    {
                        QPainter painter(&stroked);
                        painter.setRenderHint(QPainter::Antialiasing);
                        painter.translate(icon.topLeft.x, icon.topLeft.y);
                        painter.setPen(
                            QPen(Qt::black, StatusDrawing::glyphLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                        painter.drawPath(resources.glyphs.at(icon.symbol));
                    }
                    const QRect box =
                        QRectF((icon.topLeft.x - 1) * scale, (icon.topLeft.y - 1) * scale, 12 * scale, 12 * scale)
                            .toAlignedRect()
                            .intersected(drawn.rect());
                    int most = 0, total = 0, inked = 0;
                    for (int y = box.top(); y <= box.bottom(); ++y) {
                        for (int x = box.left(); x <= box.right(); ++x) {
                            const int difference = std::abs(qAlpha(drawn.pixel(x, y)) - qAlpha(stroked.pixel(x, y)));
                            most = std::max(most, difference);
                            total += difference;
                            inked += qAlpha(stroked.pixel(x, y)) > 0 ? 1 : 0;
                        }
                    }
                    ASSERT_GT(inked, 0) << icon.symbol;
                    // An eighth of a pixel moves an edge's coverage by about 32 at most.
                    EXPECT_LE(most, 48) << icon.symbol;
                    EXPECT_LE(total, inked * 8) << icon.symbol;
                }
            }
        }
    }
}

TEST(StatusDrawing, TextTooWideForItsSlotIsDrawnSmallerNotCut) {
    const std::string longText = "↓999.9M ↑999.9M ↓999.9M";
    StatusRenderModel narrow{48, {{{longText, std::nullopt, 35}}}, false, ""};
    QImage image = StatusDrawing::image(narrow);
    auto [first, last] = inkColumns(image);
    ASSERT_GE(first, 0);
    // Room is 48 − 3 − 3 − 1 = 41 points, centred in the 42-point slot.
    EXPECT_GE(first, 3 * 2);
    EXPECT_LE(last, (48 - 3) * 2);
    EXPECT_GT(last - first, 30 * 2) << "the whole line, smaller, spans its room";

    const auto nominal =
        StatusDrawing::measure(longText, StatusDrawingLayout::TextStyle::inlined, StatusDrawing::shared());
    EXPECT_GT(nominal.width, 41);
    EXPECT_GT(nominal.ascent, 0);
    EXPECT_GT(nominal.descent, 0);
}

TEST(StatusDrawing, LinesAreMeasuredByTheirAdvanceNotTheirInk) {
    // Room, centring and right alignment all count advances; a last glyph whose ink overhangs its
    // advance (K, f in common faces) must not widen the line.
    const auto& shared = StatusDrawing::shared();
    const double unit = StatusDrawing::textUnitsPerPoint;
    for (auto style : {StatusDrawingLayout::TextStyle::stacked, StatusDrawingLayout::TextStyle::inlined}) {
        const QFontMetricsF metrics(style == StatusDrawingLayout::TextStyle::stacked ? shared.stackedFont
                                                                                     : shared.inlineFont);
        for (const char* text : {"OK", "f", "8.1G", "↓1.2M ↑56K", "1.2K "}) {
            const double advance = metrics.horizontalAdvance(QString::fromUtf8(text)) / unit;
            EXPECT_NEAR(StatusDrawing::measure(text, style, shared).width, advance, 1e-6) << text;
        }
    }
}

TEST(StatusDrawing, FontsFallBackToTheSystemFaces) {
    const auto& shared = StatusDrawing::shared();
    const double unit = StatusDrawing::textUnitsPerPoint;
    EXPECT_NEAR(shared.stackedFont.pixelSize() / unit, 9.2, 0.5 / unit);
    EXPECT_NEAR(shared.inlineFont.pixelSize() / unit, 10.5, 0.5 / unit);
    EXPECT_GE(shared.stackedFont.weight(), QFont::DemiBold);
    EXPECT_EQ(shared.inlineFont.weight(), QFont::Medium);
    // The stacked rows line digits up under each other.
    auto digits = StatusDrawing::measure("0000", StatusDrawingLayout::TextStyle::stacked, shared);
    auto others = StatusDrawing::measure("1111", StatusDrawingLayout::TextStyle::stacked, shared);
    EXPECT_DOUBLE_EQ(digits.width, others.width);
}

TEST(StatusDrawing, FreshInstallItemsFromAFixedFrame) {
    MetricsFrame frame{Date{}};
    frame.cpu.emplace().totalUsage = 0.4237;
    frame.memory.emplace().used = 8'100'000'000;
    auto& network = frame.network.emplace();
    network.bytesInPerSecond = 1'234'000;
    network.bytesOutPerSecond = 56'000;

    auto combined = MenuBarItemConfig::combined(true);
    MenuBarItemConfig networkItem{.id = "mbi-network",
                                  .name = "",
                                  .metrics = {MetricPart::networkBoth},
                                  .display = MenuBarDisplay::text,
                                  .layout = MenuBarLayout::inline_,
                                  .visible = true};

    const struct {
        MenuBarItemConfig item;
        const char* file;
        QSize size;
    } cases[] = {
        {combined, "status-item-fresh-combined.png", QSize(132, 48)},
        {networkItem, "status-item-fresh-network.png", QSize(144, 48)},
    };
    for (const auto& c : cases) {
        const auto model = StatusItemRenderer::formatted(c.item, frame, Locale{}).model;
        QImage image = StatusDrawing::image(model);
        EXPECT_EQ(image.size(), c.size) << c.file;
        EXPECT_GT(ink(image), 200) << c.file;
        EXPECT_TRUE(onlyBlack(image)) << c.file;
        EXPECT_TRUE(save(image, c.file)) << c.file;
    }
}

TEST(StatusDrawing, MoreShapesForAPerson) {
    // Not checked beyond having ink: saved so that a person can judge icons and shrunk text.
    const StatusRenderModel models[] = {
        {48, {{{"42%", "cpu", 35}}}, false, ""},
        {56, {{{"↓12K", "wifi", 51}, {"87%", std::nullopt, 35}}, {{"—", "gpu", 35}}}, false, ""},
        {72, {{{"250G", "internaldrive", 39}, {"87%", "battery.75percent", 35}}}, false, ""},
        // Disk and GPU inline with icons: the icon only on the first part, as the readings make it.
        {72, {{{"250G", "internaldrive", 39}, {"42%", std::nullopt, 35}}}, false, ""},
    };
    int index = 0;
    for (const auto& model : models) {
        QImage image = StatusDrawing::image(model);
        EXPECT_GT(ink(image), 0);
        EXPECT_TRUE(save(image, "status-item-shapes-" + std::to_string(index++) + ".png"));
    }
}
