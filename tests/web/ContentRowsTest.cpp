// The page's content list has the desktop program's rows: each folder once, with a trailing "\",
// before its first entry, picking what is below it; a folder the container keeps takes its row and
// gives it its time, an empty one has a row of its own; a folder has no size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "ScriptedUi.h"
#include "TempTree.h"
#include "operations/Operations.h"
#include "web/ContentRows.h"

namespace rz {
namespace {

using testing::ScriptedUi;
using testing::TempTree;

// The rows' shown names, a folder's marked by "(F)".
std::vector<std::string> Shown(const ContentRows& rows) {
    std::vector<std::string> shown;
    for (const ContentRows::Row& row : rows.rows()) shown.push_back(row.shown + (row.folder ? " (F)" : ""));
    return shown;
}

TEST(ContentRows, FoldersComeOnceBeforeTheirFirstEntryAndPickWhatIsBelowThem) {
    // The desktop list's own case: files at the top, below one and two folders, an empty folder, a
    // folder whose entries are not together.
    const struct {
        std::string name;
        bool folder;
    } entries[] = {{"a.txt", false},        {"Briefe\\2003\\b.doc", false}, {"Briefe\\c.doc", false},
                   {"Bilder\\urlaub.jpg", false}, {"leer", true},             {"Briefe\\d.doc", false},
                   {"Bilder\\alt", true}};
    ContentRows rows;
    std::int64_t length = 10;
    FileTime time = 1000;
    for (const auto& [name, folder] : entries) rows.add({name, length++, {1, 2, time++}, folder});
    EXPECT_EQ(Shown(rows), (std::vector<std::string>{"a.txt", "Briefe\\ (F)", "Briefe\\2003\\ (F)",
                                                     "Briefe\\2003\\b.doc", "Briefe\\c.doc", "Bilder\\ (F)",
                                                     "Bilder\\urlaub.jpg", "leer\\ (F)", "Briefe\\d.doc",
                                                     "Bilder\\alt\\ (F)"}));
    // row(s) picked -> the entries (positions in container order) they take out
    const struct {
        std::vector<std::size_t> rows;
        std::vector<std::size_t> entries;
    } picks[] = {
        {{0}, {0}},       {{1}, {1, 2, 5}}, {{2}, {1}}, {{1, 3}, {1, 2, 5}}, {{5}, {3, 6}},
        {{7}, {4}},       {{0, 2, 9}, {0, 1, 6}},      {{}, {}},           {{10, 99}, {}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& p : picks) EXPECT_EQ(rows.entries(p.rows), p.entries) << ::testing::PrintToString(p.rows);
    // A file keeps its size and time; a folder has no size, and a time only where the container
    // keeps it as an entry.
    const struct {
        std::size_t row;
        std::int64_t length;
        std::optional<FileTime> lastWrite;
    } columns[] = {{0, 10, 1000}, {1, 0, std::nullopt}, {3, 11, 1001}, {5, 0, std::nullopt},
                   {7, 0, 1004},  {8, 15, 1005},        {9, 0, 1006}};
    for (const auto& c : columns) {
        SCOPED_TRACE(rows.rows()[c.row].shown);
        EXPECT_EQ(rows.rows()[c.row].length, c.length);
        EXPECT_EQ(rows.rows()[c.row].lastWrite, c.lastWrite);
    }

    rows.clear();
    rows.add({"neu.txt", 3, {}, false});
    EXPECT_EQ(Shown(rows), std::vector<std::string>{"neu.txt"});
    EXPECT_EQ(rows.entries({0}), std::vector<std::size_t>{0});
}

// The page's list holds so many rows: an entry whose rows would go beyond is not taken, and nothing
// of it is added.
TEST(ContentRows, AnEntryWhoseRowsTheListCannotHoldIsNotTaken) {
    ContentRows rows(3);
    const struct {
        std::string name;
        bool folder;
        bool taken;
        std::size_t rows;
    } entries[] = {
        {"a.txt", false, true, 1},
        {"Briefe\\2003\\b.doc", false, false, 1},  // three rows more: its two folders and its own
        {"Briefe\\c.doc", false, true, 3},
        {"Briefe", true, true, 3},  // the folder's row is there already
        {"d.txt", false, false, 3},
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(rows.add({e.name, 0, {}, e.folder}), e.taken);
        EXPECT_EQ(rows.rows().size(), e.rows);
    }
    // What was not taken is no entry: the rows pick the entries that were.
    EXPECT_EQ(rows.entries({1}), (std::vector<std::size_t>{1, 2}));
}

TEST(ContentRows, AStrongContainersFoldersTakeTheRowsBeforeWhatTheyHoldAndAFolderRowTakesItOut) {
    TempTree t;
    t.write("Daten/a.txt", "a");
    t.write("Daten/Briefe/an Oma.txt", "Liebe Oma");
    t.mkdir("Daten/Briefe/Entw\xC3\xBCrfe");
    t.write("Daten/Unter/tief/gross.bin", "gross");
    ScriptedUi lock;
    lock.answerBox(kResultYes).answerSave(t.path("Daten.kryx")).answerNewPassword("pw");
    std::vector<std::string> dateien;
    ASSERT_EQ(Verschlsseln1Click(lock, SystemFileSystem(), t.path("Daten"), dateien).status, OperationStatus::Done);

    ScriptedUi list;
    list.answerPassword("pw").answerFolder(t.path("aus"));
    ContentRows rows;
    list.useNames([&](const ContentActions& actions) {
        for (const ListedEntry& entry : list.names()) rows.add(entry);
        // The folder Briefe, picked alone, takes out what it holds.
        const std::vector<std::string> shown = Shown(rows);
        const auto briefe = std::find(shown.begin(), shown.end(), "Briefe\\ (F)");
        ASSERT_NE(briefe, shown.end());
        ASSERT_EQ(actions.extract(rows.entries({static_cast<std::size_t>(briefe - shown.begin())})).status,
                  OperationStatus::Done);
    });
    ASSERT_EQ(Inhaltanschauen(list, SystemFileSystem(), t.path("Daten.kryx")).status, OperationStatus::Done);

    // Every folder is an entry of the container, written after what it holds; each shows before it.
    std::vector<std::string> folders;
    for (const ListedEntry& entry : list.names())
        if (entry.folder) folders.push_back(entry.name);
    EXPECT_EQ(folders.size(), 4u);
    const std::vector<std::string> shown = Shown(rows);
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const auto row = std::find(shown.begin(), shown.end(), folder + "\\ (F)");
        ASSERT_NE(row, shown.end());
        for (auto below = shown.begin(); below != shown.end(); ++below) {
            if (!below->starts_with(folder + "\\") || below == row) continue;
            EXPECT_GT(below, row) << *below;
        }
        EXPECT_TRUE(rows.rows()[static_cast<std::size_t>(row - shown.begin())].lastWrite.has_value());
    }
    EXPECT_EQ(shown.size(), list.names().size());
    EXPECT_EQ(testing::ReadTree(t.path("aus")), (std::map<std::string, std::string>{{"Briefe/an Oma.txt", "Liebe Oma"}}));
    EXPECT_TRUE(std::filesystem::is_directory(t.path("aus/Briefe/Entw\xC3\xBCrfe")));
}

TEST(ContentRows, AnEmptyFolderOfAVersion2ContainerHasItsRowBesideTheFoldersItKeepsNot) {
    // The sample of version 2 keeps the empty folder Leer, but not Notizen, which holds a file.
    ScriptedUi list;
    list.answerPassword("Schl\xC3\xBCssel 2");
    ASSERT_EQ(Inhaltanschauen(list, SystemFileSystem(), std::string(RZ_SAMPLES_DIR) + "/version2.kryx").status,
              OperationStatus::Done);
    ContentRows rows;
    for (const ListedEntry& entry : list.names()) rows.add(entry);
    EXPECT_EQ(Shown(rows), (std::vector<std::string>{"Notizen\\ (F)", "Notizen\\Einkauf.txt", "\xC3\x9C" "bersicht.md",
                                                     "Daten.bin", "Leer\\ (F)"}));
    ASSERT_EQ(rows.rows().size(), 5u);
    EXPECT_EQ(rows.rows()[0].lastWrite, std::nullopt);
    EXPECT_EQ(rows.rows()[4].lastWrite, FileTime{132223104000000000});  // 2020-01-01 00:00:00 UTC
    EXPECT_EQ(rows.rows()[4].length, 0);
    EXPECT_EQ(rows.entries({0}), std::vector<std::size_t>{0});
    EXPECT_EQ(rows.entries({4}), std::vector<std::size_t>{3});
}

}  // namespace
}  // namespace rz
