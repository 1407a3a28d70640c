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
    within(4 << 20, 10 << 20);  // the first item ends on 0: the window is kept painted, the bar stays
    progress.finish();
    progress.start(1);
    progress.finish();
    progress.start(2);
    for (int done = 1; done <= 3; ++done) within(done, 4);
    within(3, 4);  // no move, no new position
    progress.finish();
    EXPECT_EQ(ui.log(), (std::vector<std::string>{
                            "pending progress", "pending progress", "progress 0", "pending progress", "progress 25",
                            "pending progress", "progress 31", "pending progress", "progress 37", "pending progress",
                            "progress 43", "pending progress", "pending progress", "progress 50"}));
}

}  // namespace
}  // namespace rz
