// The progress bar through the items of an operation: the positions between items, and the moves
// within a large item that keep the window painted.
#include <gtest/gtest.h>

#include "ScriptedUi.h"
#include "operations/Progress.h"

namespace rz {
namespace {

TEST(ItemProgress, WithinAnItemTheBarMovesTowardsItsEndAndBetweenItemsKeepsItsPositions) {
    testing::ScriptedUi ui;
    const CountScale scale(4);
    ItemProgress progress(ui, scale);
    const DataProgress within = progress.within();
    progress.start(0);
    within(4 << 20, 10 << 20);  // the first item has its share too: 40 % of it is 10
    progress.finish();
    progress.start(1);
    progress.finish();
    progress.start(2);
    for (int done = 1; done <= 3; ++done) within(done, 4);
    within(3, 4);  // no move, no new position
    progress.finish();
    progress.start(3);
    progress.finish();
    EXPECT_EQ(ui.log(), (std::vector<std::string>{
                            "pending progress", "progress 10", "pending progress", "progress 25", "pending progress",
                            "progress 50", "pending progress", "progress 56", "pending progress", "progress 62",
                            "pending progress", "progress 68", "pending progress", "pending progress", "progress 75",
                            "pending progress", "progress 100"}));
}

TEST(ItemProgress, ASingleLargeItemFillsTheWholeBar) {
    testing::ScriptedUi ui;
    const CountScale scale(1);
    ItemProgress progress(ui, scale);
    const DataProgress within = progress.within();
    progress.start(0);
    for (int quarter = 1; quarter <= 3; ++quarter) within(quarter * (100 << 20), 400 << 20);
    progress.finish();
    EXPECT_EQ(ui.log(), (std::vector<std::string>{"pending progress", "progress 25", "pending progress", "progress 50",
                                                  "pending progress", "progress 75", "pending progress",
                                                  "progress 100"}));
}

}  // namespace
}  // namespace rz
