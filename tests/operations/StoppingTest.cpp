// A lock or unlock the user stops while it runs (the progress window's "Abbrechen"): a stopped lock
// leaves nothing, a stopped unlock the files that came out whole and no part of the others, and each
// says what it did.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>

#include "FaultyFileSystem.h"
#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "operations/Operations.h"
#include "platform/Threads.h"

namespace rz {
namespace {

using testing::Call;
using testing::FaultyFileSystem;
using testing::PatternBytes;
using testing::ScriptedUi;
using testing::TempTree;

const std::string kPassword = "Halt";

// Six small files around a large one, whose data takes 64 reads and four of the unlock's parts.
void WriteFiles(TempTree& t) {
    for (int i = 0; i < 6; ++i) t.write("Daten/f" + std::to_string(i) + ".txt", PatternBytes(1000 + i, i));
    t.write("Daten/gross.bin", PatternBytes(4 << 20, 9));
}

std::set<std::string> Names(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

struct StopPoint {
    const char* what;
    Call call;         // the stop is asked for once this call has been made ...
    const char* path;  // ... on a path that holds this
    int nth;           // ... this many times
};

TEST(Stopping, AStoppedLockLeavesTheFileOfItsNameAsItWasAndNothingBesideIt) {
    const testing::CheapKeyDerivation cheap;
    const StopPoint points[] = {
        {"while the folder is scanned", Call::Next, "Daten", 1},
        {"between files", Call::OpenRead, "f3.txt", 1},
        {"within the large file", Call::Read, "gross.bin", 2},
    };
    for (const char* name : {"Daten.kry", "Daten.kryx"}) {
        for (const StopPoint& point : points) {
            SCOPED_TRACE(std::string(name) + ", " + point.what);
            TempTree t;
            WriteFiles(t);
            t.write(name, "alt");
            FaultyFileSystem fs;
            std::atomic<int> seen{0};
            int largeReads = 0;
            std::atomic<int> opened{0};
            fs.observe([&](Call call, const std::string& path) {
                if (call == point.call && path.find(point.path) != std::string::npos) ++seen;
                if (call == Call::Read && path.find("gross.bin") != std::string::npos) ++largeReads;
                if (call == Call::OpenRead) ++opened;
            });
            ScriptedUi ui;
            ui.answerBox(kResultYes).answerSave(t.path(name)).answerNewPassword(kPassword);
            ui.stopWhen([&] { return seen.load() >= point.nth; });
            std::vector<std::string> dateien;

            EXPECT_EQ(Verschlsseln1Click(ui, fs, t.path("Daten"), dateien).status, OperationStatus::Stopped);

            EXPECT_EQ(ui.shown().back(), "box Abgebrochen 64 Das Einschließen wurde abgebrochen. Der Rerorezu \"" +
                                             t.path(name) + "\" wurde nicht erstellt.");
            // What failed before the stop concerns no container: no error list.
            for (const auto& line : ui.shown()) EXPECT_NE(line, "errors show");
            EXPECT_FALSE(ui.progressVisible());
            EXPECT_EQ(t.read(name), "alt");
            EXPECT_EQ(Names(t.root()), (std::set<std::string>{"Daten", name}));
            // The large file is not read to its end once the stop is asked for within it. A process
            // without threads reads each file as the system gives it, and stops after it.
            if (std::string(point.path) == "gross.bin" && ThreadsAvailable()) {
                EXPECT_EQ(largeReads, point.nth);
            }
            // Stopped while the folder is scanned, the lock reads no file of it.
            if (point.call == Call::Next) {
                EXPECT_EQ(opened.load(), 0);
            }
        }
    }
}

TEST(Stopping, AStoppedUnlockKeepsTheFilesThatCameOutWholeAndNoPartOfTheRest) {
    const testing::CheapKeyDerivation cheap;
    // Each entry's file is made before its data is decoded: the third small one and the large one.
    const StopPoint points[] = {
        {"between files", Call::DestCreateNew, "f2.txt", 1},
        {"within the large file", Call::DestCreateNew, "gross.bin", 1},
    };
    for (const char* name : {"Daten.kry", "Daten.kryx"}) {
        TempTree t;
        WriteFiles(t);
        ASSERT_TRUE(testing::LockFolder(SystemFileSystem(), t.path("Daten"), t.path(name), kPassword));
        const auto order = testing::WalkInListingOrder(t.path("Daten"));
        for (const StopPoint& point : points) {
            SCOPED_TRACE(std::string(name) + ", " + point.what);
            const std::string ziel = t.path(std::string("Ziel-") + name + "-" + point.what);
            FaultyFileSystem fs;
            std::atomic<int> seen{0};
            fs.observe([&](Call call, const std::string& path) {
                if (call == point.call && path.find(point.path) != std::string::npos) ++seen;
            });
            ScriptedUi ui;
            ui.answerFolder(ziel).answerPassword(kPassword);
            ui.stopWhen([&] { return seen.load() >= point.nth; });

            EXPECT_EQ(Entschlsseln(ui, fs, t.path(name)).status, OperationStatus::Stopped);

            // The files before the stop, whole; the one it came in only where it was made whole
            // before the stop was asked (between files); none after it.
            const auto at = std::find_if(order.begin(), order.end(), [&](const std::string& file) {
                return file.find(point.path) != std::string::npos;
            });
            ASSERT_NE(at, order.end());
            const bool within = std::string(point.path) == "gross.bin";
            std::map<std::string, std::string> expected;
            for (auto file = order.begin(); file != at + (within ? 0 : 1); ++file)
                expected[*file] = t.read("Daten/" + *file);
            EXPECT_EQ(testing::ReadTree(ziel), expected);
            EXPECT_EQ(Names(ziel).size(), expected.size()) << "something beside the files";
            const std::string made = expected.size() == 1 ? "Eine Datei wurde"
                                                          : std::to_string(expected.size()) + " Dateien wurden";
            EXPECT_EQ(ui.shown().back(), "box Abgebrochen 64 Das Entschlüsseln wurde abgebrochen. " + made +
                                             " vollständig nach \"" + ziel + "\" geholt, die übrigen nicht.");
            EXPECT_TRUE(ui.errors().empty());
            EXPECT_FALSE(ui.progressVisible());
        }
    }
}

}  // namespace
}  // namespace rz
