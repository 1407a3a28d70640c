// Unlock of strong containers whose index says of an entry what its record does not, or whose walk
// would run past where the trailer puts the index: made by hand and sealed under the right key, so
// that only the reader's checks can find them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ScriptedUi.h"
#include "StrongSealV2.h"
#include "TempTree.h"
#include "operations/Operations.h"
#include "operations/Texts.h"

namespace rz {
namespace {

using testing::AppendLe;
using testing::ScriptedUi;
using testing::TempTree;
using testing::V2Stream;

const std::string kPassword = "Sesam, öffne dich";

// a.txt, then b.txt (the entry each case is about), an empty folder and c.txt.
V2Stream Entries(const std::string& b = "zwei") {
    return testing::BuildV2Stream({{"a.txt", "eins"}, {"b.txt", b}, {"Ordner", "", true}, {"c.txt", "drei"}});
}

std::string Le(std::uint64_t value, int size) {
    std::string field;
    AppendLe(field, value, size);
    return field;
}

// The stream with b.txt's index record holding bytes from its field at `at` on.
std::string IndexOfBSays(std::size_t at, const std::string& bytes) {
    V2Stream s = Entries();
    s.index.replace(52 + 5 + at, bytes.size(), bytes);
    return s.Plain();
}

// The stream as written, but with a trailer that puts the index at indexOffset: what lies from
// there on does not read as an index, so the walk from the start is taken.
std::string IndexAt(std::uint64_t indexOffset) {
    const V2Stream s = Entries();
    const std::string front = s.entries + s.index;
    return front + std::string(testing::V2Padding(front.size()), '\0') +
           testing::V2Trailer(indexOffset, front.size() - indexOffset, 1);
}

enum class Way { Whole, Chosen, Kept };

TEST(UnlockStrongIndex, AnEntryUnlikeItsRecordOrPastTheIndexIsDamagedHoweverItIsTaken) {
    // b.txt's record as a folder's, its mark still behind it: the index says file.
    V2Stream folderRecord = Entries("");
    folderRecord.entries[folderRecord.offsets[1] + 2 + 5] = 1;
    const std::uint64_t b = Entries().offsets[1];
    {
        // The stream as written comes out whole: only what each case changes is damage.
        TempTree t;
        t.write("Daten.kryx", testing::SealV2(kPassword, Entries().Plain()).bytes());
        ScriptedUi ui;
        ui.answerFolder(t.path("Ziel")).answerPassword(kPassword);
        ASSERT_EQ(Entschlsseln(ui, SystemFileSystem(), t.path("Daten.kryx")).status, OperationStatus::Done);
        ASSERT_EQ(testing::ReadTree(t.path("Ziel")),
                  (std::map<std::string, std::string>{{"a.txt", "eins"}, {"b.txt", "zwei"}, {"c.txt", "drei"}}));
        ASSERT_TRUE(std::filesystem::is_directory(t.path("Ziel/Ordner")));
    }

    struct Case {
        const char* what;
        std::string plain;
        bool walk;   // the index is lost: the walk ends at b.txt, and c.txt is not reached
        bool shown;  // b.txt is handed out at all: chosen, it is found
        bool askedWhenKept;
        bool lineWhenKept;
        bool folder = false;  // b.txt is handed out as a folder, and its line names it so
    } cases[] = {
        {"index: folder, record: file", IndexOfBSays(8, Le(1, 1) + Le(0, 1) + Le(0, 8)), false, true, false, true, true},
        {"index: withdrawn, record: whole", IndexOfBSays(9, Le(1, 1)), false, true, false, true},
        {"index: file, record: folder", folderRecord.Plain(), false, true, true, true},
        {"a record across the trailer's index offset", IndexAt(b + 10), true, false, false, false},
        // A walk has no index to hold a kept file against; its data is read past, and found damaged.
        {"data across the trailer's index offset", IndexAt(b + 2 + 5 + 41 + 4 + 2), true, true, true, false},
    };

    for (const auto& c : cases) {
        for (const Way way : {Way::Whole, Way::Chosen, Way::Kept}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(way == Way::Whole ? "whole" : way == Way::Chosen ? "chosen by name" : "kept");
            TempTree t;
            const std::string container = t.path("Daten.kryx"), destination = t.path("Ziel");
            t.write("Daten.kryx", testing::SealV2(kPassword, c.plain).bytes());
            if (way == Way::Kept) t.write("Ziel/b.txt", "alt");

            ScriptedUi ui;
            ui.answerFolder(destination).answerPassword(kPassword);
            if (way == Way::Kept && c.askedWhenKept) ui.answerOverwrite(kResultNo);
            const std::vector<std::string> names = way == Way::Chosen ? std::vector<std::string>{"b.txt"}
                                                                      : std::vector<std::string>{};
            EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), container, names).status, OperationStatus::Damaged);

            std::vector<std::string> lines;
            if (!c.shown && way == Way::Chosen) lines.push_back(texts::LineNotInContainer("b.txt"));
            if (c.shown && (way != Way::Kept || c.lineWhenKept))
                lines.push_back(texts::LineNotDecrypted(destination + "/b.txt", c.folder));
            lines.push_back(texts::LineDamaged(container));
            EXPECT_EQ(ui.errors(), lines);

            // Nothing comes of b.txt, and a file there keeps its content.
            if (way == Way::Kept) {
                EXPECT_EQ(t.read("Ziel/b.txt"), "alt");
            } else {
                EXPECT_FALSE(std::filesystem::exists(destination + "/b.txt"));
            }
            const bool all = way != Way::Chosen;
            EXPECT_EQ(t.read("Ziel/a.txt"), all ? "eins" : "");
            EXPECT_EQ(std::filesystem::exists(destination + "/a.txt"), all);
            EXPECT_EQ(std::filesystem::exists(destination + "/c.txt"), all && !c.walk);
            EXPECT_EQ(std::filesystem::is_directory(destination + "/Ordner"), all && !c.walk);
        }
    }
}

}  // namespace
}  // namespace rz
