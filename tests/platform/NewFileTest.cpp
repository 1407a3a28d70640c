// New files take their names only when they are whole: unnamed files where the file system has
// them, hidden temporary names where it has not. Each test runs both ways.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "TempTree.h"
#include "platform/FileSystem.h"

namespace rz {
namespace {

using testing::ReadTree;
using testing::TempTree;
namespace fs = std::filesystem;

// Every name below root, links and hidden files included.
std::set<std::string> Names(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root)) names.insert(e.path().lexically_relative(root).string());
    return names;
}

class NewFileTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { UseNamedTemporariesOnly(GetParam()); }
    void TearDown() override { UseNamedTemporariesOnly(false); }

    bool Write(NewFile& file, const std::string& bytes) {
        return file.write(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
    }

    TempTree t;
};

INSTANTIATE_TEST_SUITE_P(BothWays, NewFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "HiddenNames" : "Unnamed"; });

// The three ways a new file is made, over a folder that holds a file "a" with "alt": until commit()
// the name shows what was there, and a file dropped without commit() leaves nothing at all.
TEST_P(NewFileTest, TheNameShowsTheOldStateUntilCommitAndAfterADrop) {
    enum Way { NewInDestination, ReplacementInDestination, ContainerReplacement };
    for (const bool commit : {false, true}) {
        for (const Way way : {NewInDestination, ReplacementInDestination, ContainerReplacement}) {
            SCOPED_TRACE(std::to_string(way) + (commit ? ", committed" : ", dropped"));
            fs::remove_all(t.path("Ziel"));
            t.write("Ziel/a", "alt");
            const auto before = ReadTree(t.path("Ziel"));
            const std::string name = way == NewInDestination ? "neu" : "a";
            const auto destination = SystemFileSystem().openDestination(t.path("Ziel"));
            ASSERT_TRUE(destination);
            std::unique_ptr<NewFile> file = way == NewInDestination           ? destination->createNew(name)
                                            : way == ReplacementInDestination ? destination->create(name)
                                                                              : SystemFileSystem().createReplacement(
                                                                                    t.path("Ziel/" + name));
            ASSERT_TRUE(file);
            ASSERT_TRUE(Write(*file, "neu"));
            EXPECT_EQ(t.exists("Ziel/" + name) ? t.read("Ziel/" + name) : "(nichts)",
                      way == NewInDestination ? "(nichts)" : "alt");
            auto after = before;
            if (commit) {
                ASSERT_TRUE(file->commit());
                after[name] = "neu";
            }
            file.reset();
            EXPECT_EQ(ReadTree(t.path("Ziel")), after);
            // No hidden name is left either way.
            std::set<std::string> names;
            for (const auto& entry : after) names.insert(entry.first);
            EXPECT_EQ(Names(t.path("Ziel")), names);
        }
    }
}

TEST_P(NewFileTest, ANewFileNeverTakesTheNameOfWhatAppearedMeanwhile) {
    t.mkdir("Ziel");
    const auto destination = SystemFileSystem().openDestination(t.path("Ziel"));
    auto file = destination->createNew("x");
    ASSERT_TRUE(file);
    ASSERT_TRUE(Write(*file, "neu"));
    t.write("Ziel/x", "dazwischen");
    EXPECT_FALSE(file->commit());
    file.reset();
    EXPECT_EQ(t.read("Ziel/x"), "dazwischen");
    EXPECT_EQ(Names(t.path("Ziel")), std::set<std::string>{"x"});
}

// A folder the destination has just made holds only the files it gave out there; anything else is
// found by a lookup: a name given out before, a folder reached again after another was made, a
// folder that was there. A file another program puts into a made folder is never replaced.
TEST_P(NewFileTest, ExistingFilesAreFoundAlsoInFoldersTheDestinationMade) {
    t.write("Ziel/alt/da", "vorher");
    const auto destination = SystemFileSystem().openDestination(t.path("Ziel"));
    EXPECT_EQ(destination->probe("alt/da"), Destination::Found::Something);
    ASSERT_TRUE(destination->createFolders("neu"));
    EXPECT_EQ(destination->probe("neu/a"), Destination::Found::Nothing);
    auto file = destination->createNew("neu/a");
    ASSERT_TRUE(file && Write(*file, "eins") && file->commit());
    file.reset();
    EXPECT_EQ(destination->probe("neu/a"), Destination::Found::Something);

    t.write("Ziel/neu/fremd", "dazwischen");
    file = destination->createNew("neu/fremd");
    ASSERT_TRUE(file && Write(*file, "neu"));
    EXPECT_FALSE(file->commit());
    file.reset();
    EXPECT_EQ(t.read("Ziel/neu/fremd"), "dazwischen");

    ASSERT_TRUE(destination->createFolders("neu/unten"));
    EXPECT_EQ(destination->probe("neu/fremd"), Destination::Found::Something);
    EXPECT_EQ(destination->probe("neu/unten/b"), Destination::Found::Nothing);
    t.write("Ziel/neu/unten/c", "auch fremd");
    ASSERT_TRUE(destination->createFolders("weiter"));
    EXPECT_EQ(destination->probe("neu/unten/c"), Destination::Found::Something);
}

// A replaced file is never written to: a second link to it, outside the folder, keeps the old
// content, while the new file takes its permissions.
TEST_P(NewFileTest, ReplacingLeavesOtherLinksToTheOldFileAlone) {
    for (const bool container : {false, true}) {
        SCOPED_TRACE(container ? "container" : "destination");
        fs::remove_all(t.path("Ziel"));
        fs::remove_all(t.path("draussen"));
        t.write("Ziel/a", "alt");
        t.mkdir("draussen");
        ASSERT_EQ(::link(t.path("Ziel/a").c_str(), t.path("draussen/a").c_str()), 0);
        ASSERT_EQ(::chmod(t.path("Ziel/a").c_str(), 0640), 0);
        const auto destination = SystemFileSystem().openDestination(t.path("Ziel"));
        auto file = container ? SystemFileSystem().createReplacement(t.path("Ziel/a")) : destination->create("a");
        ASSERT_TRUE(file);
        FileInfo replaced, old;
        ASSERT_TRUE(file->replaced(replaced));
        ASSERT_TRUE(SystemFileSystem().openRead(t.path("draussen/a"))->info(old));
        EXPECT_TRUE(replaced.sameFileAs(old));
        ASSERT_TRUE(Write(*file, "neu"));
        ASSERT_TRUE(file->commit());
        EXPECT_EQ(t.read("Ziel/a"), "neu");
        EXPECT_EQ(t.read("draussen/a"), "alt");
        EXPECT_EQ(fs::status(t.path("Ziel/a")).permissions(), fs::perms(0640));
    }
}

// Permission bits as a container that keeps them gives them: set-user-ID, set-group-ID and sticky
// never; and an empty folder made with its times and bits, never through a link in its place.
TEST_P(NewFileTest, ModesAndFoldersTakeOnlyThePermissionBits) {
    t.write("Ziel/alt", "alt");
    ASSERT_EQ(::chmod(t.path("Ziel/alt").c_str(), 0600), 0);
    const auto destination = SystemFileSystem().openDestination(t.path("Ziel"));
    ASSERT_TRUE(destination);
    for (const auto& [name, mode, expected] : {std::tuple{"neu", 04755u, 0755u}, std::tuple{"alt", 02640u, 0640u},
                                               std::tuple{"lesbar", 01444u, 0444u}}) {
        SCOPED_TRACE(name);
        auto file = std::string(name) == "alt" ? destination->create(name) : destination->createNew(name);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->setMode(mode));
        ASSERT_TRUE(Write(*file, "neu"));
        ASSERT_TRUE(file->commit());
        EXPECT_EQ(fs::status(t.path("Ziel/") + name).permissions(), fs::perms(expected));
    }

    const FileTimes times{0, 130'000'000'000'000'000, 131'000'000'000'000'000};
    ASSERT_TRUE(destination->finishFolder("leer/tief", times, 04750));
    EXPECT_EQ(fs::status(t.path("Ziel/leer/tief")).permissions(), fs::perms(0750));
    struct stat st;
    ASSERT_EQ(::stat(t.path("Ziel/leer/tief").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 131'000'000'000'000'000 / 10'000'000 - 11'644'473'600);
    fs::create_directory_symlink(t.path(), t.path("Ziel/verweis"));
    EXPECT_FALSE(destination->finishFolder("verweis", times, 0711));
    t.write("Ziel/datei", "d");
    EXPECT_FALSE(destination->finishFolder("datei", times, 0700));
    EXPECT_NE(fs::status(t.path()).permissions(), fs::perms(0711));
}

// Whether bytes are UTF-8 with no character cut short or overlong, as a UTF-16 file system needs.
bool WholeUtf8(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// Names up to the longest a folder holds are replaced both ways, and while a new file is under way
// the only other name in the folder (its hidden one, where it has one) is within the limit and cut
// between characters.
TEST_P(NewFileTest, NamesUpToTheLimitAreReplacedAndTheirHiddenNamesAreWholeCharacters) {
    std::vector<std::string> names;
    for (std::size_t length = 238; length <= 255; ++length) names.push_back(std::string(length, 'a'));
    std::string umlauts = "x";
    for (int i = 0; i < 120; ++i) umlauts += "\xC3\xA4";  // "ä"
    names.push_back(umlauts + ".txt");
    names.push_back(umlauts + "\xE2\x82\xAC\xE2\x82\xAC.t");  // "€€.t": 255 bytes
    for (const std::string& name : names) {
        for (const bool container : {false, true}) {
            SCOPED_TRACE(std::to_string(name.size()) + " bytes, " + (container ? "container" : "destination"));
            fs::remove_all(t.path("Ziel"));
            t.write("Ziel/" + name, "alt");
            const auto destination = SystemFileSystem().openDestination(t.path("Ziel"));
            ASSERT_TRUE(destination);
            auto file = container ? SystemFileSystem().createReplacement(t.path("Ziel/" + name)) : destination->create(name);
            ASSERT_TRUE(file);
            ASSERT_TRUE(Write(*file, "neu"));
            for (const auto& entry : fs::directory_iterator(t.path("Ziel"))) {
                const std::string there = entry.path().filename();
                EXPECT_LE(there.size(), 255u);
                EXPECT_TRUE(WholeUtf8(there)) << there;
            }
            ASSERT_TRUE(file->commit());
            file.reset();
            EXPECT_EQ(t.read("Ziel/" + name), "neu");
            EXPECT_EQ(Names(t.path("Ziel")), std::set<std::string>{name});
        }
    }
}

// A container that replaces no file is its owner's alone from the moment it is made, whatever the
// umask; one that replaces a file takes that file's permissions instead.
TEST_P(NewFileTest, ANewContainerIsReadableByItsOwnerOnly) {
    const mode_t umask = ::umask(0);
    t.mkdir("Ziel");
    auto file = SystemFileSystem().createReplacement(t.path("Ziel/neu.kry"));
    ::umask(umask);
    ASSERT_TRUE(file);
    ASSERT_TRUE(Write(*file, "neu"));
    for (const auto& entry : fs::directory_iterator(t.path("Ziel")))
        EXPECT_EQ(entry.status().permissions(), fs::perms(0600)) << entry.path();
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(fs::status(t.path("Ziel/neu.kry")).permissions(), fs::perms(0600));
}

TEST_P(NewFileTest, AContainerReplacesTheFileALinkAtItsNameLeadsTo) {
    t.write("echt.kry", "alt");
    fs::create_symlink("echt.kry", t.path("link.kry"));
    auto file = SystemFileSystem().createReplacement(t.path("link.kry"));
    ASSERT_TRUE(file);
    ASSERT_TRUE(Write(*file, "neu"));
    ASSERT_TRUE(file->commit());
    EXPECT_TRUE(fs::is_symlink(t.path("link.kry")));
    EXPECT_EQ(t.read("echt.kry"), "neu");
    EXPECT_EQ(Names(t.path()), (std::set<std::string>{"echt.kry", "link.kry"}));
    // A folder, or anything else that is not a regular file, is not replaced.
    t.mkdir("ordner.kry");
    EXPECT_FALSE(SystemFileSystem().createReplacement(t.path("ordner.kry")));
    const auto destination = SystemFileSystem().openDestination(t.path());
    EXPECT_FALSE(destination->create("ordner.kry"));
    EXPECT_FALSE(destination->create("link.kry"));
}

// Stopped by a signal while files are being written, a program that asked for it leaves no hidden
// name behind, however many files are under way; an unnamed file needs no help.
TEST_P(NewFileTest, ASignalLeavesNothingOfAFileBeingWritten) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove_all(t.path("Ziel"));
        t.write("Ziel/a", "alt");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            RemoveTemporariesOnSignals();
            // Many files under way at once, more than any fixed list of names would hold.
            const auto destination = SystemFileSystem().openDestination(t.path("Ziel"));
            std::vector<std::unique_ptr<NewFile>> files;
            bool written = destination != nullptr;
            for (int i = 0; written && i < 40; ++i) {
                files.push_back(destination->createNew("neu" + std::to_string(i)));
                written = files.back() && Write(*files.back(), "neu");
            }
            auto file = SystemFileSystem().createReplacement(t.path("Ziel/a"));
            written = written && file && Write(*file, std::string(100000, 'n'));
            const char byte = written ? 'w' : 'f';
            [[maybe_unused]] const auto n = ::write(ready[1], &byte, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        pollfd wait{ready[0], POLLIN, 0};
        char byte = 0;
        const bool came = ::poll(&wait, 1, 5000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::kill(pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(came) << "the child did not report that it had written its file within 5 s";
        EXPECT_EQ(byte, 'w');
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        EXPECT_EQ(Names(t.path("Ziel")), std::set<std::string>{"a"});
        EXPECT_EQ(t.read("Ziel/a"), "alt");
    }
}

}  // namespace
}  // namespace rz
