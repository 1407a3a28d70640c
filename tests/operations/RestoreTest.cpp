// What an unlock gives back besides the bytes: modes within the user's umask, folders that were there
// left as they were, and names that a file system which ignores letter case takes for one.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FaultyFileSystem.h"
#include "ScriptedUi.h"
#include "Support.h"
#include "core/strong/StrongContainerV2.h"
#include "operations/Operations.h"
#include "operations/Texts.h"
#include "platform/MemoryFileSystem.h"

namespace rz {
namespace {

using testing::Call;
using testing::FaultyFileSystem;
using testing::RawEntry;
using testing::ScriptedUi;

const std::string kPassword = "Kennwort";
const std::string kContainer = "/c.kryx";
const std::string kDestination = "/Ziel";

// One entry of a strong container made for a test: a file with bytes, or an empty folder.
struct Item {
    std::string name;  // as the file system spells it, "/" between components
    std::optional<std::string> bytes;  // none for a folder
    std::uint32_t mode = 0644;
};

// Writes a strong container of items, in their order, at kContainer, with the cheapest key
// derivation: what is tested here is what comes out of it.
void WriteStrong(MemoryFileSystem& fs, const std::vector<Item>& items) {
    auto container = fs.createReplacement(kContainer);
    ASSERT_TRUE(container);
    StrongV2WriterOptions options;
    options.keyDerivation = {kStrongOpsMin, kStrongMemMin};
    StrongContainerV2Writer writer(fs, *container, options);
    ASSERT_TRUE(writer.WriteContainerHeader(kPassword));
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        if (item.bytes) {
            const std::string path = "/src/" + item.name;
            ASSERT_TRUE(fs.createFolders(path.substr(0, path.find_last_of('/'))));
            ASSERT_TRUE(fs.writeFile(path, *item.bytes));
            ASSERT_TRUE(fs.setMode("/src/" + item.name, item.mode));
            ASSERT_EQ(writer.WriteEntry("/src", item.name), EntryOutcome::EntryWritten);
        } else {
            FileInfo folder;
            folder.mode = item.mode;
            folder.times = {0, 120'000'000'000'000'000, 121'000'000'000'000'000};
            ASSERT_EQ(writer.WriteFolder("/src", item.name, folder), EntryOutcome::EntryWritten);
        }
    }
    ASSERT_TRUE(writer.Finish());
    ASSERT_TRUE(container->commit());
}

// The mode of the file or folder at path.
std::optional<std::uint32_t> ModeOf(FileSystem& fs, const std::string& path) {
    FileInfo info;
    if (const auto file = fs.openRead(path); file && file->info(info)) return info.mode;
    std::unique_ptr<Folder> folder;
    if (fs.enterFolder(path, folder) == 0 && folder->info(info)) return info.mode;
    return std::nullopt;
}

OperationStatus Unlock(ScriptedUi& ui, FileSystem& fs, const std::string& container = kContainer,
                       const std::vector<std::string>& names = {}) {
    ui.answerFolder(kDestination).answerPassword(kPassword);
    return Entschlsseln(ui, fs, container, names).status;
}

// As tar does for an ordinary user: the stored bits less the umask, never set-user-ID, set-group-ID
// or sticky, and a folder that had the sticky bit (which let others write into it only under its
// protection) no longer lets them write at all.
TEST(Restore, ModesComeBackLessTheUmaskAndASharedFolderWithoutItsStickyBitIsNotShared) {
    const std::vector<Item> items = {
        {"f666", "a", 0666},           {"f4755", "b", 04755}, {"f777", "c", 0777},
        {"d1777", std::nullopt, 01777}, {"d777", std::nullopt, 0777}, {"d700", std::nullopt, 0700},
    };
    const std::map<std::uint32_t, std::vector<std::uint32_t>> expected = {
        {022, {0644, 0755, 0755, 0755, 0755, 0700}},
        {077, {0600, 0700, 0700, 0700, 0700, 0700}},
        {0, {0666, 0755, 0777, 0755, 0777, 0700}},
    };
    for (const auto& [umask, modes] : expected) {
        SCOPED_TRACE("umask " + std::to_string(umask));
        MemoryFileSystem fs;
        WriteStrong(fs, items);
        fs.setCreationMask(umask);
        ScriptedUi ui;
        EXPECT_EQ(Unlock(ui, fs), OperationStatus::Done);
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(ModeOf(fs, kDestination + "/" + items[i].name), modes[i]) << items[i].name;
    }
}

// A folder the user has keeps its mode and times, whether the container holds it as an empty folder
// or the user chose it by name; only a folder the unlock makes gets the stored ones.
TEST(Restore, AFolderThatWasThereKeepsItsModeAndTimes) {
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "chosen by name" : "whole container");
        MemoryFileSystem fs;
        WriteStrong(fs, {{"da", std::nullopt, 0777}, {"neu", std::nullopt, 0750}});
        ASSERT_TRUE(fs.createFolders(kDestination + "/da"));
        ASSERT_TRUE(fs.writeFile(kDestination + "/da/meins.txt", "meins"));
        ASSERT_TRUE(fs.setMode(kDestination + "/da", 0700));
        std::unique_ptr<Folder> folder;
        ASSERT_EQ(fs.enterFolder(kDestination + "/da", folder), 0);
        FileInfo before;
        ASSERT_TRUE(folder->info(before));

        ScriptedUi ui;
        EXPECT_EQ(Unlock(ui, fs, kContainer, chosen ? std::vector<std::string>{"da", "neu"} : std::vector<std::string>{}),
                  OperationStatus::Done);
        FileInfo after;
        ASSERT_TRUE(folder->info(after));
        EXPECT_EQ(after.mode, 0700u);
        EXPECT_EQ(after.times, before.times);
        EXPECT_EQ(fs.fileBytes(kDestination + "/da/meins.txt"), "meins");
        EXPECT_EQ(ModeOf(fs, kDestination + "/neu"), 0750u);
    }
}

// A file system that keeps no modes still gets every file, and the user is told once that the modes
// are missing: whether it refuses them (FAT through FUSE) or says it took them and keeps its own
// (exFAT through FUSE, where every file is 0777).
TEST(Restore, WhereTheFileSystemTakesNoModesEveryFileIsKeptAndThatIsSaidOnce) {
    const std::pair<const char*, testing::Fault> faults[] = {
        {"refused", {.call = Call::SetMode, .nth = 0, .path = ""}},
        {"taken, another kept", {.call = Call::SetMode, .nth = 0, .path = "", .keptMode = 0777}},
    };
    for (const auto& [what, fault] : faults) {
        SCOPED_TRACE(what);
        MemoryFileSystem memory;
        WriteStrong(memory, {{"a.txt", "A", 0600}, {"b/c.txt", "C", 0755}, {"d.txt", "D", 0644}});
        FaultyFileSystem fs(memory);
        fs.add(fault);
        ScriptedUi ui;
        EXPECT_EQ(Unlock(ui, fs), OperationStatus::DoneWithErrors);
        EXPECT_EQ(ui.errors(), std::vector<std::string>{texts::LineModesNotSet(kDestination)});
        EXPECT_EQ(memory.fileBytes(kDestination + "/a.txt"), "A");
        EXPECT_EQ(memory.fileBytes(kDestination + "/b/c.txt"), "C");
        EXPECT_EQ(memory.fileBytes(kDestination + "/d.txt"), "D");
    }
}

// On a file system that takes "A.txt" and "a.txt" for one name, the second never silently replaces
// the first, nor is silently left out, whatever the overwrite answer: it gets its line. A file that
// was there before under another spelling is asked about as any file there is. Where letter case
// counts, every entry comes out.
TEST(Restore, NamesThatDifferOnlyInCaseNeverReplaceEachOtherWhereTheFileSystemFoldsThem) {
    const std::vector<RawEntry> entries = {
        {"A.txt", "gross"}, {"a.txt", "klein"}, {"Ordner\\B", "1"}, {"ordner\\b", "2"}, {"b.txt", "neu"}};
    const std::string twin1 = texts::LineCaseTwin(kDestination + "/a.txt");
    const std::string twin2 = texts::LineCaseTwin(kDestination + "/ordner/b");
    for (const bool folds : {true, false}) {
        for (const int answer : {kResultNone, kResultAll}) {
            SCOPED_TRACE(std::string(folds ? "folds case" : "keeps case") + ", answer " + std::to_string(answer));
            MemoryFileSystem fs;
            fs.foldCase(folds);
            ASSERT_TRUE(fs.writeFile("/c.kry", testing::MakeContainer(kPassword, entries)));
            ASSERT_TRUE(fs.createFolders(kDestination));
            ASSERT_TRUE(fs.writeFile(kDestination + "/B.TXT", "alt"));
            ScriptedUi ui;
            if (folds) ui.answerOverwrite(answer);
            EXPECT_EQ(Unlock(ui, fs, "/c.kry"), folds ? OperationStatus::DoneWithErrors : OperationStatus::Done);
            const std::vector<std::string> lines = folds ? std::vector<std::string>{twin1, twin2} : std::vector<std::string>{};
            EXPECT_EQ(ui.errors(), lines);
            EXPECT_EQ(fs.fileBytes(kDestination + "/A.txt"), "gross");
            EXPECT_EQ(fs.fileBytes(kDestination + "/Ordner/B"), "1");
            if (folds) {
                // Only the file that was there before was asked about.
                std::vector<std::string> questions;
                for (const auto& line : ui.log())
                    if (line.rfind("overwrite ", 0) == 0) questions.push_back(line);
                EXPECT_EQ(questions.size(), 1u);
                EXPECT_EQ(fs.fileBytes(kDestination + "/b.txt"), answer == kResultAll ? "neu" : "alt");
            } else {
                EXPECT_EQ(fs.fileBytes(kDestination + "/a.txt"), "klein");
                EXPECT_EQ(fs.fileBytes(kDestination + "/ordner/b"), "2");
                EXPECT_EQ(fs.fileBytes(kDestination + "/b.txt"), "neu");
            }
        }
    }
}

// A file and a folder of one name: the earlier entry takes the name and the later one gets its line,
// which names a folder as a folder, the same on every run, however far the writing of files lags
// behind the walk.
TEST(Restore, OfAFileAndAFolderOfOneNameTheEarlierEntryWins) {
    MemoryFileSystem fs;
    WriteStrong(fs, {{"x", "datei"}, {"x", std::nullopt, 0755}, {"y", std::nullopt, 0755}, {"y", "auch"}});
    ScriptedUi ui;
    EXPECT_EQ(Unlock(ui, fs), OperationStatus::DoneWithErrors);
    EXPECT_EQ(ui.errors(), (std::vector<std::string>{texts::LineNotCreated(kDestination + "/x", true),
                                                     texts::LineNotCreated(kDestination + "/y")}));
    EXPECT_EQ(fs.fileBytes(kDestination + "/x"), "datei");
    EXPECT_EQ(fs.kind(kDestination + "/y"), MemoryFileSystem::Kind::Folder);
}

}  // namespace
}  // namespace rz
