#include <gtest/gtest.h>

#include "Vexa/StatusItems/StatusRenderCache.h"

using namespace vexa;

namespace {

StatusRenderModel model() {
    return {66, {{{"42%", "cpu", 35}}, {{"8.1G", "memorychip", 39}}}, true, "CPU, Total usage: 42%"};
}

}  // namespace

TEST(StatusRenderCache, RendersOnlyWhatChanged) {
    StatusRenderCache cache;
    EXPECT_TRUE(cache.needsRender("mbi-a", model()));
    EXPECT_FALSE(cache.needsRender("mbi-a", model()));
    EXPECT_TRUE(cache.needsRender("mbi-b", model())) << "each item has its own entry";

    cache.invalidate("mbi-a");
    EXPECT_TRUE(cache.needsRender("mbi-a", model()));
    cache.invalidate("mbi-unknown");
    EXPECT_EQ(cache.models.size(), 2u);

    // Every field takes part in the comparison, and the new model replaces the old one.
    auto width = model();
    width.width = 67;
    auto text = model();
    text.rows[1][0].text = "8.2G";
    auto symbol = model();
    symbol.rows[0][0].symbol.reset();
    auto preferred = model();
    preferred.rows[0][0].preferredWidth = 36;
    auto mark = model();
    mark.showsMeriduneMark = false;
    auto spoken = model();
    spoken.spokenValue = "CPU, Total usage: 43%";
    auto rows = model();
    rows.rows.pop_back();
    for (const auto& changed : {width, text, symbol, preferred, mark, spoken, rows}) {
        EXPECT_TRUE(cache.needsRender("mbi-a", changed));
        EXPECT_FALSE(cache.needsRender("mbi-a", changed));
        EXPECT_EQ(cache.models.at("mbi-a"), changed);
        EXPECT_TRUE(cache.needsRender("mbi-a", model()));
    }
}
