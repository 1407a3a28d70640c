/*
 * Tests ScanFolder, which walks a chosen folder through a file system interface and appends each
 * entry that is not a folder to a list, as a relative path in depth-first listing order. When
 * given a vector it also collects empty folders with their mode and times. It shows a notice at
 * the start, hides it at the end, and lets one pending message through after each folder it
 * finishes. FaultyFileSystem makes chosen calls fail with an errno. A folder that cannot be
 * entered ends the scan with an error text, while one that cannot be listed is named and the walk
 * goes on. ScriptedUi records each UI call as a log line that the tests compare.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "FaultyFileSystem.h"
#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "operations/Operations.h"
#include "operations/Texts.h"

namespace rz {
namespace {

using testing::Call;
using testing::FaultyFileSystem;
using testing::ScriptedUi;
using testing::TempTree;
using testing::WalkInListingOrder;

// a.txt, a hidden file, files two levels down, empty folders, a link to a folder and a FIFO.
void FillTree(const TempTree& t) {
    // Six folders in all (the root, Briefe, Briefe/2003, Leer, NurOrdner and NurOrdner/Unter),
    // which is why the listing test counts six pending messages.
    t.write("a.txt", "a");
    t.write(".versteckt", "h");
    t.write("Briefe/b.txt", "b");
    t.write("Briefe/2003/brief1.doc", "1");
    t.write("Briefe/2003/brief2.doc", "2");
    t.mkdir("Leer");
    t.mkdir("NurOrdner/Unter");
    t.write("z.bin", "z");
    // Verweis points at Briefe, so a walk that followed it would list Briefe's files a second
    // time; the scan lists it once, as a file.
    std::filesystem::create_directory_symlink(t.path("Briefe"), t.path("Verweis"));
    // ASSERT only returns from FillTree, so the calling test carries on even if the FIFO could not
    // be made.
    ASSERT_EQ(::mkfifo(t.path("Rohr").c_str(), 0600), 0);
}

// Counts the log lines that equal line exactly, not those that merely start with it.
long Count(const std::vector<std::string>& log, const std::string& line) {
    return std::count(log.begin(), log.end(), line);
}

// Folders that hold nothing, at any depth, are named with their status where asked; a folder that
// holds only folders is not empty, nor is the locked folder itself, nor a link to a folder.
TEST(FolderScan, NamesTheEmptyFoldersWithTheirStatus) {
    TempTree t;
    FillTree(t);
    t.mkdir("Briefe/2004");
    ASSERT_EQ(::chmod(t.path("Leer").c_str(), 0750), 0);
    // The second value is the last write time, which the check on leer->info.times.lastWrite below
    // expects to find again.
    testing::SetTimes(t.path("Leer"), 130'000'000'000'000'000, 131'000'000'000'000'000);
    ScriptedUi ui;
    std::vector<std::string> dateien;
    std::vector<ScannedFolder> empty;

    // Passing &empty is what asks for the empty folders; without it only dateien is filled.
    EXPECT_EQ(ScanFolder(ui, SystemFileSystem(), t.path(), dateien, &empty).status, OperationStatus::Done);

    std::vector<std::string> names;
    for (const auto& folder : empty) names.push_back(folder.name);
    std::sort(names.begin(), names.end());
    // NurOrdner holds only Unter and so is left out; the root and the link Verweis are never named
    // here either.
    EXPECT_EQ(names, (std::vector<std::string>{"Briefe/2004", "Leer", "NurOrdner/Unter"}));
    const auto leer = std::find_if(empty.begin(), empty.end(), [](const ScannedFolder& f) { return f.name == "Leer"; });
    ASSERT_NE(leer, empty.end());
    EXPECT_EQ(leer->info.mode, 0750u);
    EXPECT_EQ(leer->info.times.lastWrite, 131'000'000'000'000'000u);
    // Collecting empty folders leaves the file list the same as a plain scan's.
    EXPECT_EQ(dateien, WalkInListingOrder(t.root()));
}

TEST(FolderScan, ListsEveryFileDepthFirstInListingOrderWithoutTouchingTheCurrentDirectory) {
    TempTree t;
    FillTree(t);
    const auto cwd = std::filesystem::current_path();
    ScriptedUi ui;
    std::vector<std::string> dateien;

    const auto result = ScanFolder(ui, SystemFileSystem(), t.path(), dateien);

    EXPECT_EQ(result.status, OperationStatus::Done);
    EXPECT_EQ(dateien, WalkInListingOrder(t.root()));
    // Folders leave no trace; links to folders, FIFOs and hidden files count as files.
    std::vector<std::string> sorted = dateien;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{".versteckt", "Briefe/2003/brief1.doc", "Briefe/2003/brief2.doc",
                                                "Briefe/b.txt", "Rohr", "Verweis", "a.txt", "z.bin"}));
    // One pending message after each of the six folders, all under the notice.
    const auto& log = ui.log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "notice show");
    EXPECT_EQ(log.back(), "notice hide");
    EXPECT_EQ(Count(log, "pending scan"), 6);
    // Eight lines: notice show, six pending messages and notice hide, so the scan makes no other
    // UI call.
    EXPECT_EQ(log.size(), 8u);
    EXPECT_EQ(std::filesystem::current_path(), cwd);
}

TEST(FolderScan, AppendsToTheListItIsGiven) {
    TempTree t;
    t.write("x", "");
    ScriptedUi ui;
    std::vector<std::string> dateien{"schon da"};
    // The list is not cleared first, so a caller can gather several scans into one list.
    ScanFolder(ui, SystemFileSystem(), t.path(), dateien);
    EXPECT_EQ(dateien, (std::vector<std::string>{"schon da", "x"}));
}

TEST(FolderScan, AFolderThatCannotBeEnteredEndsTheScanWithItsErrorText) {
    struct Case {
        int error;
        const char* text;
    };
    for (const Case c : {Case{EACCES, "File access denied"}, Case{EPERM, "File access denied"},
                         Case{ENOENT, "File not found"}, Case{ENOTDIR, "Invalid filename"},
                         Case{EMFILE, "Too many open files"}, Case{ENOSPC, "I/O error 28"}}) {
        SCOPED_TRACE(c.text);
        TempTree t;
        t.write("Briefe/2003/brief1.doc", "1");
        t.write("Briefe/b.txt", "b");
        FaultyFileSystem fs;
        fs.add({.call = Call::Enter, .path = "/2003", .error = c.error});
        ScriptedUi ui;
        std::vector<std::string> dateien;

        const auto result = ScanFolder(ui, fs, t.path(), dateien);

        EXPECT_EQ(result.status, OperationStatus::Failed);
        EXPECT_EQ(result.escapedError, c.text);
        // The notice is hidden on the failure path as well, as the last log line.
        EXPECT_FALSE(ui.noticeVisible());
        EXPECT_EQ(ui.log().back(), "notice hide");
        // Nothing below the folder, and no file after it, was listed.
        for (const auto& name : dateien) EXPECT_EQ(name.find("2003"), std::string::npos) << name;
    }
}

TEST(FolderScan, AChosenFolderThatDoesNotExistFailsBeforeAnyMessageIsLetThrough) {
    TempTree t;
    ScriptedUi ui;
    std::vector<std::string> dateien;
    const auto result = ScanFolder(ui, SystemFileSystem(), t.path("fehlt"), dateien);
    EXPECT_EQ(result.status, OperationStatus::Failed);
    EXPECT_EQ(result.escapedError, "File not found");
    // The root itself fails, so no folder finishes and no pending message gets through between
    // show and hide.
    EXPECT_EQ(ui.log(), (std::vector<std::string>{"notice show", "notice hide"}));
    EXPECT_TRUE(dateien.empty());
}

// A folder whose files were never seen is named under its own name, so that the lock reports it
// instead of calling the container complete.
TEST(FolderScan, AFolderThatCanBeEnteredButNotListedIsNamedAndTheWalkGoesOn) {
    TempTree t;
    FillTree(t);
    FaultyFileSystem fs;
    // The listing of Briefe fails on its first start, so neither its files nor Briefe/2003 are
    // ever reached.
    fs.add({.call = Call::StartListing, .nth = 0, .path = "/Briefe"});
    ScriptedUi ui;
    std::vector<std::string> dateien;

    const auto result = ScanFolder(ui, fs, t.path(), dateien);

    EXPECT_EQ(result.status, OperationStatus::Done);
    // The expected list is the real walk with Briefe's whole subtree replaced by the single name
    // Briefe, at the place where its first file would have come.
    auto expected = WalkInListingOrder(t.root());
    const auto first = std::find_if(expected.begin(), expected.end(),
                                    [](const std::string& n) { return n.rfind("Briefe/", 0) == 0; });
    ASSERT_NE(first, expected.end());
    expected.insert(first, "Briefe");
    std::erase_if(expected, [](const std::string& n) { return n.rfind("Briefe/", 0) == 0; });
    EXPECT_EQ(dateien, expected);
    // Six folders less Briefe, which was never listed, and Briefe/2003, which was never reached,
    // leave four.
    EXPECT_EQ(Count(ui.log(), "pending scan"), 4);  // the unlisted folder is not a finished one
}

TEST(FolderScan, AListingThatBreaksOffNamesItsFolder) {
    TempTree t;
    t.write("a.txt", "a");
    t.write("Briefe/b.txt", "b");
    t.write("Briefe/c.txt", "c");
    FaultyFileSystem fs;
    fs.add({.call = Call::Next, .nth = 2, .path = "/Briefe"});
    ScriptedUi ui;
    std::vector<std::string> dateien;

    ScanFolder(ui, fs, t.path(), dateien);

    // One of b.txt and c.txt was seen before the listing broke; the folder itself follows.
    ASSERT_EQ(dateien.size(), 3u);
    EXPECT_EQ(std::count(dateien.begin(), dateien.end(), "a.txt"), 1);
    EXPECT_EQ(std::count(dateien.begin(), dateien.end(), "Briefe"), 1);
}

TEST(FolderScan, ALockWithAnUnlistedFolderReportsItInsteadOfSuccess) {
    TempTree t;
    t.write("Daten/a.txt", "a");
    t.write("Daten/Briefe/b.txt", "b");
    FaultyFileSystem fs;
    fs.add({.call = Call::StartListing, .nth = 0, .path = "/Briefe"});
    ScriptedUi ui;
    // The answers go to the confirmation box, the save dialog and the new password, in that order.
    ui.answerBox(kResultYes);
    ui.answerSave(t.path("Daten.kry"));
    ui.answerNewPassword("pw");
    std::vector<std::string> dateien;

    const auto result = Verschlsseln1Click(ui, fs, t.path("Daten"), dateien);

    EXPECT_EQ(result.status, OperationStatus::DoneWithErrors);
    EXPECT_EQ(Count(ui.log(), "error " + texts::LineFolderNotRead(t.path("Daten/Briefe"))), 1);
    // A lock with an unlisted folder ends in DoneWithErrors and never shows the success box.
    EXPECT_TRUE(std::none_of(ui.log().begin(), ui.log().end(),
                             [](const std::string& line) { return line.rfind("box Erfolgsmeldung", 0) == 0; }));
}

TEST(FolderScan, WalksFarDeeperThanTheOld255LevelBound) {
    TempTree t;
    std::string relative;
    // Three hundred levels of "d/" make a relative path of 600 characters before the file name.
    for (int level = 0; level < 300; ++level) relative += "d/";
    t.write(relative + "tief.txt", "x");
    ScriptedUi ui;
    std::vector<std::string> dateien;
    const auto result = ScanFolder(ui, SystemFileSystem(), t.path(), dateien);
    EXPECT_EQ(result.status, OperationStatus::Done);
    EXPECT_EQ(dateien, (std::vector<std::string>{relative + "tief.txt"}));
}

}  // namespace
}  // namespace rz
