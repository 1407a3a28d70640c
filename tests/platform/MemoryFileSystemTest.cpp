// The file system in memory answers as the real one: each scenario runs on both backends, over the
// same small tree, and expects the same. The fuzz targets run on the one in memory; where these
// scenarios part, a fuzzing finding would not be one on a disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BackendTree.h"
#include "platform/MemoryFileSystem.h"

namespace rz {
namespace {

using testing::Backend;
using testing::BackendTree;
using Kind = BackendTree::Kind;
using Found = Destination::Found;

std::optional<std::string> ReadAll(File& file) {
    std::string bytes;
    char buffer[7];  // small, so that reads end within the file too
    for (;;) {
        const std::int64_t n = file.read(buffer, sizeof buffer);
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

bool WriteAll(File& file, const std::string& bytes) {
    return file.write(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
}

// The tree every scenario starts from:
//   a.txt "A", .versteckt "v", Ordner/b.txt "B", Ordner/Unter/ (empty),
//   zuDatei -> a.txt, zuOrdner -> Ordner, insLeere -> fehlt, Schleife -> Schleife
class BothBackends : public ::testing::TestWithParam<Backend> {
protected:
    BothBackends() : tree(BackendTree::Make(GetParam())) {
        tree->write("a.txt", "A");
        tree->write(".versteckt", "v");
        tree->write("Ordner/b.txt", "B");
        tree->mkdir("Ordner/Unter");
        tree->link("zuDatei", "a.txt");
        tree->link("zuOrdner", "Ordner");
        tree->link("insLeere", "fehlt");
        tree->link("Schleife", "Schleife");
    }

    FileSystem& fs() { return tree->fs(); }
    std::string path(const std::string& relative) { return tree->path(relative); }

    // What the tree holds, links and empty folders included, to see that nothing else changed.
    std::set<std::string> Everything(const std::string& folder = "") {
        std::set<std::string> all;
        for (const auto& name : tree->names(folder)) {
            const std::string below = folder.empty() ? name : folder + "/" + name;
            const Kind kind = tree->kind(below);
            all.insert(below + (kind == Kind::Folder ? "/" : kind == Kind::Link ? " -> " + *tree->linkTarget(below) : ""));
            if (kind == Kind::Folder)
                for (const auto& inner : Everything(below)) all.insert(inner);
        }
        return all;
    }

    std::unique_ptr<BackendTree> tree;
};

INSTANTIATE_TEST_SUITE_P(Backends, BothBackends, ::testing::Values(Backend::Posix, Backend::Memory),
                         [](const auto& info) { return testing::BackendName(info.param); });

const std::string kLongName(256, 'n');
const std::string kLongestName(255, 'n');

TEST_P(BothBackends, OnlyRegularFilesOpenForReadingLinksFollowed) {
    const std::optional<std::string> none;
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"a.txt", "A"},           {"Ordner/b.txt", "B"},      {"zuDatei", "A"},
        {"zuOrdner/b.txt", "B"},  {"zuOrdner/../a.txt", "A"}, {"Ordner/./b.txt", "B"},
        {"Ordner", none},         {"zuOrdner", none},         {"insLeere", none},
        {"Schleife", none},       {"fehlt", none},            {"a.txt/", none},
        {"a.txt/x", none},        {kLongName, none},          {"Ordner/" + kLongName + "/b.txt", none},
    };
    for (const auto& [relative, expected] : cases) {
        SCOPED_TRACE(relative);
        const auto file = fs().openRead(path(relative));
        ASSERT_EQ(file != nullptr, expected.has_value());
        if (file) {
            EXPECT_EQ(ReadAll(*file), expected);
        }
    }
    EXPECT_FALSE(fs().openRead(""));
}

TEST_P(BothBackends, FoldersAreEnteredListedAndToldFromFiles) {
    const std::pair<std::string, int> entering[] = {
        {"", 0},           {"Ordner", 0},          {"zuOrdner", 0},         {"Ordner/Unter", 0},
        {"a.txt", ENOTDIR}, {"zuDatei", ENOTDIR},   {"fehlt", ENOENT},       {"insLeere", ENOENT},
        {"Schleife", ELOOP}, {"a.txt/x", ENOTDIR}, {kLongName, ENAMETOOLONG},
    };
    for (const auto& [relative, error] : entering) {
        SCOPED_TRACE(relative);
        std::unique_ptr<Folder> folder;
        EXPECT_EQ(fs().enterFolder(path(relative), folder), error);
        EXPECT_EQ(folder != nullptr, error == 0);
        EXPECT_EQ(fs().isFolder(path(relative)), error == 0);
    }
    std::unique_ptr<Folder> none;
    EXPECT_EQ(fs().enterFolder("", none), ENOENT);
    EXPECT_FALSE(fs().isFolder(""));

    // Links count as files in a listing, and a folder below is never entered through one.
    const auto list = [](Folder& folder) {
        std::set<std::pair<std::string, bool>> entries;
        FolderEntry entry;
        EXPECT_TRUE(folder.startListing());
        while (folder.next(entry)) entries.insert({entry.name, entry.kind == FolderEntry::Kind::Folder});
        EXPECT_FALSE(folder.broken());
        return entries;
    };
    std::unique_ptr<Folder> top;
    ASSERT_EQ(fs().enterFolder(path(""), top), 0);
    EXPECT_EQ(list(*top), (std::set<std::pair<std::string, bool>>{{"a.txt", false},
                                                                  {".versteckt", false},
                                                                  {"Ordner", true},
                                                                  {"zuDatei", false},
                                                                  {"zuOrdner", false},
                                                                  {"insLeere", false},
                                                                  {"Schleife", false}}));
    const std::pair<std::string, int> below[] = {
        {"Ordner", 0}, {"zuOrdner", ENOTDIR}, {"a.txt", ENOTDIR}, {"insLeere", ENOTDIR}, {"fehlt", ENOENT},
    };
    for (const auto& [name, error] : below) {
        SCOPED_TRACE(name);
        std::unique_ptr<Folder> inner;
        EXPECT_EQ(top->enter(name, inner), error);
        if (inner) {
            EXPECT_EQ(list(*inner), (std::set<std::pair<std::string, bool>>{{"b.txt", false}, {"Unter", true}}));
        }
    }
}

TEST_P(BothBackends, CreateFoldersMakesWhatIsMissingAndFollowsLinks) {
    const struct {
        std::string relative;
        bool folder;
        std::vector<std::string> made;
    } cases[] = {
        {"Neu/Tief/Tiefer", true, {"Neu/", "Neu/Tief/", "Neu/Tief/Tiefer/"}},
        {"Ordner", true, {}},
        {"Ordner/Unter/", true, {}},
        {"zuOrdner/Neu", true, {"Ordner/Neu/"}},
        {"a.txt", false, {}},
        {"a.txt/x", false, {}},
        {"insLeere/x", false, {}},
        {"Neu//Doppelt", true, {"Neu/", "Neu/Doppelt/"}},
        {kLongName, false, {}},
    };
    const std::set<std::string> before = Everything();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(fs().createFolders(path(c.relative)), c.folder);
        std::set<std::string> expected = before;
        expected.insert(c.made.begin(), c.made.end());
        EXPECT_EQ(Everything(), expected);
        tree->remove("Neu");
        tree->remove("Ordner/Neu");
    }
    EXPECT_FALSE(fs().createFolders(""));
}

// What stands where a file does not open is told alike, a link not taken for what it leads to: a
// link to a folder, one that leads nowhere or round in a circle, a folder. Where nothing is, there is
// nothing to tell.
TEST_P(BothBackends, WhatDoesNotOpenIsToldAsWhatItIs) {
    using What = Unopened::What;
    const struct {
        const char* relative;
        What what;
        bool link;
    } cases[] = {
        {"zuOrdner", What::Folder, true}, {"insLeere", What::Nowhere, true}, {"Schleife", What::Nowhere, true},
        {"Ordner", What::Folder, false},  {"zuDatei", What::File, true},     {"a.txt", What::File, false},
        {"fehlt", What::Unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        const Unopened why = fs().whyNotOpened(path(c.relative));
        EXPECT_EQ(why.what, c.what);
        EXPECT_EQ(why.link, c.link);
        EXPECT_FALSE(why.denied);
    }
}

// A destination looks names up, and makes folders, one component at a time and never through a
// link: what a link leads to is out of its reach.
TEST_P(BothBackends, ADestinationProbesWithoutFollowingLinks) {
    const auto destination = fs().openDestination(path(""));
    ASSERT_TRUE(destination);
    const std::string tooLong = [] {
        std::string p;
        while (p.size() < 4096) p += std::string(200, 'p') + "/";
        return p + "x";
    }();
    const std::pair<std::string, Found> cases[] = {
        {"a.txt", Found::Something},        {"Ordner", Found::Nothing},        {"fehlt", Found::Nothing},
        {"zuDatei", Found::Something},      {"zuOrdner", Found::Something},    {"insLeere", Found::Something},
        {"Schleife", Found::Something},     {"Ordner/b.txt", Found::Something}, {"Ordner/Unter/x", Found::Nothing},
        {"zuOrdner/b.txt", Found::Unknown}, {"a.txt/x", Found::Unknown},        {"fehlt/x", Found::Unknown},
        {"insLeere/x", Found::Unknown},     {"Ordner/", Found::Unknown},        {kLongName, Found::Unknown},
        {kLongestName, Found::Nothing},     {kLongName + "/x", Found::Unknown}, {tooLong, Found::Unknown},
    };
    for (const auto& [relative, found] : cases) {
        SCOPED_TRACE(relative.substr(0, 40));
        EXPECT_EQ(destination->probe(relative), found);
    }

    const std::set<std::string> before = Everything();
    for (const std::string& relative : std::vector<std::string>{"zuOrdner/x", "a.txt/x", "insLeere/x", "Schleife/x", kLongName + "/x"}) {
        SCOPED_TRACE(relative);
        EXPECT_FALSE(destination->createFolders(relative));
        EXPECT_EQ(Everything(), before);
    }
    EXPECT_TRUE(destination->createFolders("Ordner/Unter/Neu/Tief"));
    EXPECT_EQ(tree->kind("Ordner/Unter/Neu/Tief"), Kind::Folder);
    EXPECT_TRUE(fs().openDestination(path("zuOrdner")));
    EXPECT_FALSE(fs().openDestination(path("a.txt")));
    EXPECT_FALSE(fs().openDestination(path("insLeere")));
}

// A path longer than the system takes whole is made below a destination, and opened below a folder,
// a folder at a time; on the way down neither follows a link or a "..". A shorter path is opened
// whole, as openRead() opens it.
TEST_P(BothBackends, APathTooLongToNameWholeIsMadeAndOpenedAFolderAtATime) {
    std::string chain;
    while (chain.size() < 4200) chain += std::string(200, 'p') + "/";
    const auto destination = fs().openDestination(path("Ordner"));
    ASSERT_TRUE(destination);
    ASSERT_TRUE(destination->createFolders(chain + "x"));
    EXPECT_EQ(destination->probe(chain + "tief.txt"), Found::Nothing);
    auto file = destination->createNew(chain + "tief.txt");
    ASSERT_TRUE(file);
    ASSERT_TRUE(WriteAll(*file, "T"));
    ASSERT_TRUE(file->commit());
    file.reset();
    EXPECT_EQ(destination->probe(chain + "tief.txt"), Found::Made);

    const std::optional<std::string> none;
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Ordner/" + chain + "tief.txt", "T"},   {"zuOrdner/" + chain + "tief.txt", none},
        {"Ordner/" + chain + "x/../tief.txt", none}, {"Ordner/" + chain + "fehlt", none},
        {"Ordner/" + chain + "x", none},         {"a.txt", "A"},
        {"zuDatei", "A"},                        {"zuOrdner/b.txt", "B"},
    };
    for (const auto& [relative, expected] : cases) {
        SCOPED_TRACE(relative.substr(0, 20) + "..." + relative.substr(relative.size() - std::min<std::size_t>(relative.size(), 20)));
        const auto opened = fs().openReadBelow(path(""), relative);
        ASSERT_EQ(opened != nullptr, expected.has_value());
        if (opened) {
            EXPECT_EQ(ReadAll(*opened), expected);
        }
    }
}

// A new file has no name until commit(): it then takes one that is free, and never one that was
// taken meanwhile, whatever took it.
TEST_P(BothBackends, ANewFileTakesOnlyAFreeName) {
    const auto destination = fs().openDestination(path(""));
    ASSERT_TRUE(destination);
    const std::set<std::string> before = Everything();
    const std::string taken[] = {"a.txt", "Ordner", "zuDatei", "zuOrdner", "insLeere", "Schleife"};
    for (const auto& name : taken) {
        SCOPED_TRACE(name);
        auto file = destination->createNew(name);
        ASSERT_TRUE(file);
        FileInfo replaced;
        EXPECT_FALSE(file->replaced(replaced));
        ASSERT_TRUE(WriteAll(*file, "neu"));
        EXPECT_FALSE(file->commit());
        file.reset();
        EXPECT_EQ(Everything(), before);
    }

    auto file = destination->createNew("Ordner/neu.txt");
    ASSERT_TRUE(file);
    ASSERT_TRUE(WriteAll(*file, "neu"));
    EXPECT_EQ(tree->kind("Ordner/neu.txt"), Kind::Missing);
    ASSERT_TRUE(file->commit());
    EXPECT_TRUE(file->commit());  // once placed, it stays so
    EXPECT_EQ(tree->read("Ordner/neu.txt"), "neu");
    file->close();

    // A name the system cannot hold: the file is made, but cannot take it.
    file = destination->createNew(kLongName);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->commit());

    // What appears at the name while the file is written wins.
    for (const auto& appears : {Kind::File, Kind::Folder, Kind::Link}) {
        SCOPED_TRACE(static_cast<int>(appears));
        tree->remove("x");
        file = destination->createNew("x");
        ASSERT_TRUE(file && WriteAll(*file, "neu"));
        if (appears == Kind::File) tree->write("x", "dazwischen");
        else if (appears == Kind::Folder) tree->mkdir("x");
        else tree->link("x", "a.txt");
        EXPECT_FALSE(file->commit());
        file.reset();
        EXPECT_EQ(tree->kind("x"), appears);
        EXPECT_EQ(tree->read("a.txt"), "A");
    }
    // Nor does a file dropped before commit() leave anything.
    tree->remove("x");
    file = destination->createNew("x");
    ASSERT_TRUE(file && WriteAll(*file, "neu"));
    file.reset();
    EXPECT_EQ(tree->kind("x"), Kind::Missing);
}

// A replacement takes the place of a regular file only, and that file is never written to: one
// opened before keeps its bytes, and the replacement tells which file it replaces.
TEST_P(BothBackends, AReplacementLeavesTheOldFileAsItWasUntilCommit) {
    const auto destination = fs().openDestination(path(""));
    ASSERT_TRUE(destination);
    for (const std::string& refused : std::vector<std::string>{"zuDatei", "Ordner", "zuOrdner", "insLeere", "Schleife", "zuOrdner/b.txt",
                                       "a.txt/x", kLongName}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(destination->create(refused));
    }

    enum Way { InDestination, Container, ContainerThroughLink };
    for (const Way way : {InDestination, Container, ContainerThroughLink}) {
        SCOPED_TRACE(way);
        tree->write("a.txt", "A");
        const auto old = fs().openRead(path("a.txt"));
        ASSERT_TRUE(old);
        FileInfo oldInfo;
        ASSERT_TRUE(old->info(oldInfo));
        auto file = way == InDestination ? destination->create("a.txt")
                                         : fs().createReplacement(path(way == Container ? "a.txt" : "zuDatei"));
        ASSERT_TRUE(file);
        FileInfo replaced;
        ASSERT_TRUE(file->replaced(replaced));
        EXPECT_TRUE(replaced.sameFileAs(oldInfo));
        ASSERT_TRUE(WriteAll(*file, "neu"));
        EXPECT_EQ(tree->read("a.txt"), "A");
        ASSERT_TRUE(file->commit());
        EXPECT_EQ(tree->read("a.txt"), "neu");
        EXPECT_EQ(tree->kind("a.txt"), Kind::File);
        EXPECT_EQ(tree->linkTarget("zuDatei"), "a.txt");
        EXPECT_EQ(ReadAll(*old), "A");
        FileInfo now;
        ASSERT_TRUE(fs().openRead(path("a.txt"))->info(now));
        EXPECT_FALSE(now.sameFileAs(oldInfo));
    }

    // Where nothing is, a replacement is a new file that replaces nothing.
    for (const bool container : {false, true}) {
        SCOPED_TRACE(container ? "container" : "destination");
        tree->remove("neu.kry");
        auto file = container ? fs().createReplacement(path("neu.kry")) : destination->create("neu.kry");
        ASSERT_TRUE(file);
        FileInfo replaced;
        EXPECT_FALSE(file->replaced(replaced));
        ASSERT_TRUE(WriteAll(*file, "K"));
        EXPECT_EQ(tree->kind("neu.kry"), Kind::Missing);
        ASSERT_TRUE(file->commit());
        EXPECT_EQ(tree->read("neu.kry"), "K");
    }

    // A folder that appears at the name before commit() stays.
    auto file = destination->create("spaeter");
    ASSERT_TRUE(file && WriteAll(*file, "neu"));
    tree->mkdir("spaeter");
    EXPECT_FALSE(file->commit());
    EXPECT_EQ(tree->kind("spaeter"), Kind::Folder);

    const std::set<std::string> before = Everything();
    for (const std::string& refused : std::vector<std::string>{"Ordner", "zuOrdner", "insLeere", "Schleife", "fehlt/x.kry", "a.txt/x",
                                       "Ordner/", "", kLongName}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(fs().createReplacement(refused.empty() ? "" : path(refused)));
    }
    EXPECT_EQ(Everything(), before);
}

TEST_P(BothBackends, OpenFilesReadWriteAndTellTheirStatus) {
    auto file = fs().createReplacement(path(".neu"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(WriteAll(*file, "Hallo Welt"));
    EXPECT_EQ(file->position(), 10);
    EXPECT_EQ(file->length(), 10);
    ASSERT_TRUE(file->seek(6));
    ASSERT_TRUE(WriteAll(*file, "Mond!"));
    ASSERT_TRUE(file->seek(0));
    EXPECT_EQ(ReadAll(*file), "Hallo Mond!");
    EXPECT_FALSE(file->seek(-1));
    ASSERT_TRUE(file->truncate(5));
    EXPECT_EQ(file->length(), 5);
    // Written past its end, a file reads as zeros up to there.
    ASSERT_TRUE(file->seek(7));
    ASSERT_TRUE(WriteAll(*file, "x"));
    ASSERT_TRUE(file->seek(0));
    EXPECT_EQ(ReadAll(*file), std::string("Hallo\0\0x", 8));
    FileInfo info;
    ASSERT_TRUE(file->info(info));
    EXPECT_EQ(info.length, 8);
    EXPECT_TRUE(info.regular);
    EXPECT_EQ(info.attributes, kAttrArchive | kAttrHidden);
    ASSERT_TRUE(file->commit());

    // Opened for reading, a file refuses changes to its bytes, but takes new times. The creation
    // time stays: Linux cannot set it.
    const auto reading = fs().openRead(path("a.txt"));
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->write("x", 1), -1);
    EXPECT_FALSE(reading->truncate(0));
    FileInfo before, again, after;
    ASSERT_TRUE(reading->info(before));
    EXPECT_EQ(before.attributes, kAttrArchive);
    EXPECT_EQ(before.length, 1);
    ASSERT_TRUE(reading->info(again));
    EXPECT_TRUE(again.unchangedSince(before));
    const FileTimes times{132'000'000'000'000'000, 126'000'000'000'000'007, 129'000'000'000'000'300};
    ASSERT_TRUE(reading->setTimes(times));
    ASSERT_TRUE(reading->info(after));
    EXPECT_EQ(after.times.lastAccess, times.lastAccess);
    EXPECT_EQ(after.times.lastWrite, times.lastWrite);
    EXPECT_EQ(after.times.creation, before.times.creation);
    EXPECT_TRUE(after.sameFileAs(before));
    EXPECT_FALSE(after.unchangedSince(before));
    FileInfo hidden;
    ASSERT_TRUE(fs().openRead(path(".versteckt"))->info(hidden));
    EXPECT_EQ(hidden.attributes, kAttrArchive | kAttrHidden);

    // A write through another handle shows in the status of one opened before.
    auto writer = fs().createReplacement(path("b.txt"));
    ASSERT_TRUE(writer && WriteAll(*writer, "1") && writer->commit());
    const auto watching = fs().openRead(path("b.txt"));
    FileInfo first, second;
    ASSERT_TRUE(watching->info(first));
    ASSERT_TRUE(WriteAll(*writer, "23"));
    ASSERT_TRUE(watching->info(second));
    EXPECT_EQ(second.length, 3);
    EXPECT_FALSE(second.unchangedSince(first));
    EXPECT_EQ(ReadAll(*watching), "123");
}

// What the real backend cannot promise: the same calls give the same times, numbers and listings.
TEST(MemoryFileSystem, RunsRepeatExactly) {
    const auto run = [] {
        MemoryFileSystem fs;
        EXPECT_TRUE(fs.createFolders("/a/b"));
        for (const char* name : {"/a/z", "/a/m", "/a/b/c", "/a/A"}) {
            auto file = fs.createReplacement(name);
            EXPECT_TRUE(file && WriteAll(*file, name) && file->commit());
        }
        std::vector<std::string> seen;
        std::unique_ptr<Folder> folder;
        EXPECT_EQ(fs.enterFolder("/a", folder), 0);
        EXPECT_TRUE(folder->startListing());
        for (FolderEntry entry; folder->next(entry);) {
            seen.push_back(entry.name);
            if (entry.kind == FolderEntry::Kind::Folder) continue;
            FileInfo info;
            EXPECT_TRUE(fs.openRead("/a/" + entry.name)->info(info));
            seen.push_back(std::to_string(info.inode) + " " + std::to_string(info.times.lastWrite) + " " +
                           std::to_string(info.change));
        }
        seen.push_back(std::to_string(fs.now()));
        return seen;
    };
    const auto first = run();
    EXPECT_EQ(first[0], "A");
    EXPECT_EQ(first[2], "b");
    EXPECT_EQ(first[3], "m");
    EXPECT_EQ(run(), first);
}

// An unlock writes files on a second thread while it probes and makes the next ones on its own.
TEST(MemoryFileSystem, CallsFromTwoThreadsKeepEveryFile) {
    MemoryFileSystem fs;
    ASSERT_TRUE(fs.createFolders("/ziel"));
    const auto destination = fs.openDestination("/ziel");
    ASSERT_TRUE(destination);
    std::vector<std::unique_ptr<NewFile>> files;
    for (int i = 0; i < 200; ++i) {
        auto file = destination->createNew("f" + std::to_string(i));
        ASSERT_TRUE(file);
        files.push_back(std::move(file));
    }
    std::thread finisher([&] {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string bytes(i, 'x');
            EXPECT_TRUE(WriteAll(*files[i], bytes) && files[i]->commit());
            files[i]->close();
        }
    });
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(destination->createFolders("d" + std::to_string(i)));
        EXPECT_NE(destination->probe("f" + std::to_string(i)), Found::Unknown);
    }
    finisher.join();
    for (int i = 0; i < 200; ++i) EXPECT_EQ(fs.fileBytes("/ziel/f" + std::to_string(i)), std::string(i, 'x'));
    EXPECT_EQ(fs.names("/ziel")->size(), 400u);
}

}  // namespace
}  // namespace rz
