#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>

#include <optional>
#include <utility>

#include "Tests/Support/TestPaths.h"
#include "Vexa/Panels/Views/PanelText.h"

using namespace vexa;

namespace {

/// The first and last columns holding ink, in logical pixels; none for an empty image.
std::optional<std::pair<int, int>> inkColumns(PanelText& text) {
    // Without the window's background: only the text's own ink.
    QImage image(text.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    text.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    std::optional<std::pair<int, int>> columns;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 40) {
                if (!columns) columns.emplace(x, x);
                columns->second = x;
                break;
            }
    return columns;
}

constexpr const char* shortText = "Memory";
constexpr const char* longText = "Memory pressure is high";

// A line that fits is drawn at its full size where its alignment puts it; a new text is measured
// afresh, never placed with the width of the one before.
TEST(PanelText, PlacesTheLineByItsOwnWidth) {
    PanelText text(shortText, panelFont(13), Qt::black);
    text.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text.resize(240, text.sizeHint().height());
    auto before = inkColumns(text);
    ASSERT_TRUE(before);
    EXPECT_GE(before->second, 240 - 3);

    text.setText(longText);
    auto after = inkColumns(text);
    ASSERT_TRUE(after);
    EXPECT_GE(after->second, 240 - 3);  // still at the right edge, not pushed past it
    EXPECT_LT(after->first, before->first - 40);
    EXPECT_GE(text.sizeHint().width(), after->second - after->first);

    text.setText(shortText);
    EXPECT_EQ(inkColumns(text), before);
}

// Too long for its width: it shrinks as far as it may, and what still does not fit is elided;
// either way nothing is drawn beyond the width.
TEST(PanelText, ShrinksThenElidesWithinItsWidth) {
    struct Case {
        double minimumScale;
        int width;
        bool wholeLine;  // the ink spans about the width: shrunk, not cut short
    };
    for (const Case& c : {Case{0.5, 140, true}, Case{0.85, 100, false}, Case{1.0, 100, false}}) {
        SCOPED_TRACE(::testing::Message() << c.minimumScale << " in " << c.width);
        PanelText text(longText, panelFont(13), Qt::black, c.minimumScale);
        ASSERT_GT(text.sizeHint().width(), c.width);
        text.resize(c.width, text.sizeHint().height());
        auto ink = inkColumns(text);
        ASSERT_TRUE(ink);
        EXPECT_LT(ink->second, c.width);
        if (c.wholeLine) {
            EXPECT_GE(ink->second, c.width - 12);
        }
        EXPECT_EQ(text.text(), longText);  // what a person reads stays whole
    }
}

// A line fitted to one width is fitted again for another width, text or alignment, and drawn as
// a line made for those would be.
TEST(PanelText, FitsAgainWhenItsWidthTextOrAlignmentChange) {
    const auto drawn = [](PanelText& text) {
        QImage image(text.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        text.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const auto made = [&](const char* line, int width, Qt::Alignment alignment) {
        PanelText text(line, panelFont(13), Qt::black, 0.85);
        text.setAlignment(alignment);
        text.resize(width, text.sizeHint().height());
        return drawn(text);
    };
    constexpr const char* longer = "Memory pressure is very high";
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter, right = Qt::AlignRight | Qt::AlignVCenter;

    PanelText text(longText, panelFont(13), Qt::black, 0.85);
    text.resize(100, text.sizeHint().height());
    const QImage elided = drawn(text);
    EXPECT_EQ(elided, made(longText, 100, left));
    text.resize(140, text.sizeHint().height());
    const QImage shrunk = drawn(text);
    EXPECT_EQ(shrunk, made(longText, 140, left));
    EXPECT_NE(shrunk, elided.copy(0, 0, 140, elided.height()));
    text.setAlignment(right);
    const QImage aligned = drawn(text);
    EXPECT_EQ(aligned, made(longText, 140, right));
    EXPECT_NE(aligned, shrunk);
    text.setText(longer);
    EXPECT_EQ(drawn(text), made(longer, 140, right));

    for (const auto& [name, image] : {std::pair{"elided", elided}, {"shrunk", shrunk}, {"aligned", aligned}}) {
        image.save(QString::fromStdString(
            (vexa::testing::testOutputDir() / (std::string("panel-text-") + name + ".png")).string()));
    }
}

// A new text asks its row for a new layout only when the row uses the size that changed: a line
// that takes the width it is given (the process names) changes none.
TEST(PanelText, AsksForANewLayoutOnlyForASizeTheLayoutUses) {
    struct Requests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::LayoutRequest) ++count;
            return false;
        }
    };
    for (const auto policy : {QSizePolicy::Ignored, QSizePolicy::Preferred}) {
        SCOPED_TRACE(policy == QSizePolicy::Ignored ? "ignored" : "preferred");
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto* text = new PanelText(shortText, panelFont(13), Qt::black);
        text->setSizePolicy(policy, QSizePolicy::Fixed);
        layout->addWidget(text, 1);
        row.resize(240, 30);
        row.show();
        layout->activate();
        QCoreApplication::sendPostedEvents();
        Requests requests;
        row.installEventFilter(&requests);

        text->setText(longText);
        QCoreApplication::sendPostedEvents(&row, QEvent::LayoutRequest);
        EXPECT_EQ(requests.count, policy == QSizePolicy::Ignored ? 0 : 1);
        // A taller font is another height, which every layout uses.
        text->setRuns({{longText, panelFont(20), Qt::black}});
        QCoreApplication::sendPostedEvents(&row, QEvent::LayoutRequest);
        EXPECT_EQ(requests.count, policy == QSizePolicy::Ignored ? 1 : 2);
    }
}

}  // namespace
