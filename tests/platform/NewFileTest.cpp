// New files take their names only when they are whole: unnamed files where the file system has
// them, hidden temporary names where it has not. Each test runs both ways.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "BackendTree.h"
#include "TempTree.h"
#include "platform/FileSystem.h"
#include "platform/MemoryFileSystem.h"

namespace rz {
namespace {

using testing::Backend;
using testing::BackendName;
using testing::BackendTree;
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
// found by a lookup: a name given out before (found as one this destination made, whatever stands
// there now), a folder reached again after another was made, a folder that was there. A file
// another program puts into a made folder is never replaced.
TEST_P(NewFileTest, ExistingFilesAreFoundAlsoInFoldersTheDestinationMade) {
    t.write("Ziel/alt/da", "vorher");
    const auto destination = SystemFileSystem().openDestination(t.path("Ziel"));
    EXPECT_EQ(destination->probe("alt/da"), Destination::Found::Something);
    ASSERT_TRUE(destination->createFolders("neu"));
    EXPECT_EQ(destination->probe("neu/a"), Destination::Found::Nothing);
    auto file = destination->createNew("neu/a");
    ASSERT_TRUE(file && Write(*file, "eins") && file->commit());
    file.reset();
    EXPECT_EQ(destination->probe("neu/a"), Destination::Found::Made);

    t.write("Ziel/neu/fremd", "dazwischen");
    file = destination->createNew("neu/fremd");
    ASSERT_TRUE(file && Write(*file, "neu"));
    EXPECT_FALSE(file->commit());
    file.reset();
    EXPECT_EQ(t.read("Ziel/neu/fremd"), "dazwischen");

    ASSERT_TRUE(destination->createFolders("neu/unten"));
    EXPECT_EQ(destination->probe("neu/fremd"), Destination::Found::Made);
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

    using Done = Destination::FolderDone;
    const FileTimes times{0, 130'000'000'000'000'000, 131'000'000'000'000'000};
    ASSERT_EQ(destination->finishFolder("leer/tief", times, 04750), Done::Made);
    EXPECT_EQ(fs::status(t.path("Ziel/leer/tief")).permissions(), fs::perms(0750));
    struct stat st;
    ASSERT_EQ(::stat(t.path("Ziel/leer/tief").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 131'000'000'000'000'000 / 10'000'000 - 11'644'473'600);
    // Made by this destination before, it is still its own to finish.
    ASSERT_TRUE(destination->createFolders("gemacht/unten"));
    EXPECT_EQ(destination->finishFolder("gemacht", times, 0700), Done::Made);
    EXPECT_EQ(fs::status(t.path("Ziel/gemacht")).permissions(), fs::perms(0700));
    fs::create_directory_symlink(t.path(), t.path("Ziel/verweis"));
    EXPECT_EQ(destination->finishFolder("verweis", times, 0711), Done::NotMade);
    t.write("Ziel/datei", "d");
    EXPECT_EQ(destination->finishFolder("datei", times, 0700), Done::NotMade);
    EXPECT_NE(fs::status(t.path()).permissions(), fs::perms(0711));
}

// A folder that was there before is the user's: its mode and times stay, whatever a container says.
TEST_P(NewFileTest, AFolderThatWasThereKeepsItsModeAndTimes) {
    t.write("Ziel/da/datei", "x");
    ASSERT_EQ(::chmod(t.path("Ziel/da").c_str(), 0700), 0);
    struct stat before;
    ASSERT_EQ(::stat(t.path("Ziel/da").c_str(), &before), 0);
    const auto destination = SystemFileSystem().openDestination(t.path("Ziel"));
    ASSERT_TRUE(destination);
    EXPECT_EQ(destination->finishFolder("da", {0, 1, 1}, 0777), Destination::FolderDone::Kept);
    struct stat after;
    ASSERT_EQ(::stat(t.path("Ziel/da").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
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

namespace rz {
namespace {

// Until its commit a file being written is its owner's alone, also under a hidden name and whatever
// the umask; then it gets its mode: the umask's for a new file, the replaced file's for one that
// takes another's place, the one given for either.
TEST_P(NewFileTest, AFileBeingWrittenIsItsOwnersAloneUntilItGetsItsModeLast) {
    const mode_t umask = ::umask(0);
    struct Case {
        const char* name;
        bool old;
        std::optional<std::uint32_t> given;
        unsigned expected;
    } cases[] = {{"neu", false, std::nullopt, 0666}, {"alt", true, std::nullopt, 0640}, {"gegeben", false, 0751, 0751}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(t.path("Ziel"));
        t.mkdir("Ziel");
        if (c.old) {
            t.write(std::string("Ziel/") + c.name, "alt");
            ASSERT_EQ(::chmod(t.path(std::string("Ziel/") + c.name).c_str(), 0640), 0);
        }
        const auto destination = SystemFileSystem().openDestination(t.path("Ziel"));
        auto file = c.old ? destination->create(c.name) : destination->createNew(c.name);
        ASSERT_TRUE(file);
        ASSERT_TRUE(Write(*file, "neu"));
        for (const auto& entry : fs::directory_iterator(t.path("Ziel"))) {
            if (entry.path().filename() != c.name) {
                EXPECT_EQ(entry.status().permissions(), fs::perms(0600)) << entry.path();
            }
        }
        if (c.given) {
            ASSERT_TRUE(file->setMode(*c.given));
        }
        ASSERT_TRUE(file->commit());
        EXPECT_EQ(fs::status(t.path(std::string("Ziel/") + c.name)).permissions(), fs::perms(c.expected));
    }
    ::umask(umask);
}

// What another program does to the name between the making of a new file and its commit, and
// whether the commit may take the name then: a new file replaces only the file that was there when
// it was made, and takes a free name only while it is free.
struct Meanwhile {
    const char* what;
    bool oldFile;  // "alt" has the name when the new file is made
    enum Act { Nothing, WriteFile, MakeFolder, ReplaceFile, Remove, Rewrite } act;
    bool committed;
    const char* left;  // at the name afterwards; "" for a folder
};

const Meanwhile kMeanwhile[] = {
    {"frei, bleibt frei", false, Meanwhile::Nothing, true, "neu"},
    {"frei, eine Datei kommt", false, Meanwhile::WriteFile, false, "fremd"},
    {"frei, ein Ordner kommt", false, Meanwhile::MakeFolder, false, ""},
    {"alt, bleibt", true, Meanwhile::Nothing, true, "neu"},
    {"alt, in sich neu geschrieben", true, Meanwhile::Rewrite, true, "neu"},
    {"alt, eine andere Datei an seiner Stelle", true, Meanwhile::ReplaceFile, false, "fremd"},
    {"alt, gelöscht", true, Meanwhile::Remove, true, "neu"},
    {"alt, gelöscht, dann ein Ordner", true, Meanwhile::MakeFolder, false, ""},
};

// On the real file system both ways (unnamed files and hidden names), and in memory.
TEST_P(NewFileTest, ACommitReplacesOnlyTheFileThatWasThereWhenTheFileWasMade) {
    for (const Backend backend : {Backend::Posix, Backend::Memory}) {
        for (const Meanwhile& m : kMeanwhile) {
            for (const bool container : {false, true}) {
                SCOPED_TRACE(std::string(BackendName(backend)) + ", " + m.what + (container ? ", container" : ", destination"));
                const auto tree = BackendTree::Make(backend);
                tree->mkdir("Ziel");
                if (m.oldFile) tree->write("Ziel/a", "alt");
                const auto destination = tree->fs().openDestination(tree->path("Ziel"));
                ASSERT_TRUE(destination);
                auto file = container ? tree->fs().createReplacement(tree->path("Ziel/a")) : destination->create("a");
                ASSERT_TRUE(file);
                ASSERT_TRUE(Write(*file, "neu"));
                switch (m.act) {
                    case Meanwhile::Nothing: break;
                    case Meanwhile::WriteFile: tree->write("Ziel/a", "fremd"); break;
                    case Meanwhile::Rewrite: tree->write("Ziel/a", "anders"); break;
                    // A file of its own, which may not look like the old one even where it could get
                    // the old one's number.
                    case Meanwhile::ReplaceFile:
                        tree->remove("Ziel/a");
                        tree->write("Ziel/a", "fremd");
                        break;
                    case Meanwhile::Remove: tree->remove("Ziel/a"); break;
                    case Meanwhile::MakeFolder:
                        tree->remove("Ziel/a");
                        tree->mkdir("Ziel/a");
                        break;
                }
                EXPECT_EQ(file->commit(), m.committed);
                file.reset();
                if (*m.left) {
                    EXPECT_EQ(tree->read("Ziel/a"), m.left);
                } else {
                    EXPECT_EQ(tree->kind("Ziel/a"), BackendTree::Kind::Folder);
                }
                EXPECT_EQ(tree->names("Ziel"), std::set<std::string>{"a"});
            }
        }
    }
}

// Whatever the caller let through, a path that is absolute or has a "." or ".." component leads
// nowhere: nothing is made, found or finished, neither outside the destination nor in it.
TEST(DestinationTest, NoPathLeadsOutOfTheDestination) {
    for (const Backend backend : {Backend::Posix, Backend::Memory}) {
        SCOPED_TRACE(BackendName(backend));
        const auto tree = BackendTree::Make(backend);
        tree->mkdir("oben/Ziel");
        const auto destination = tree->fs().openDestination(tree->path("oben/Ziel"));
        ASSERT_TRUE(destination);
        for (const std::string path : {"..", "../x", "a/../../x", "a/..", "a/../x", "/x", "./x", "a/./b", "x/.", "."}) {
            SCOPED_TRACE(path);
            EXPECT_FALSE(destination->createFolders(path));
            EXPECT_EQ(destination->finishFolder(path, {}, 0777), Destination::FolderDone::NotMade);
            EXPECT_FALSE(destination->createNew(path));
            EXPECT_FALSE(destination->create(path));
            EXPECT_EQ(destination->probe(path), Destination::Found::Unknown);
        }
        EXPECT_EQ(tree->names(), std::set<std::string>{"oben"});
        EXPECT_EQ(tree->names("oben"), std::set<std::string>{"Ziel"});
        EXPECT_EQ(tree->names("oben/Ziel"), std::set<std::string>{});
    }
}

// How the child pid ended, waited for at most 10 seconds; one that has not ended by then is killed
// and the test fails, naming what it waited for.
int EndOfChild(pid_t pid, const char* waitedFor) {
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        ::usleep(10'000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "the child did not end within 10 s: " << waitedFor;
    return status;
}

// The signals that remove hidden names find every one of them, also one that comes at the moment
// the name is made: it is held back until the name is known.
TEST_P(NewFileTest, ASignalAtTheMomentAHiddenNameIsMadeStillRemovesIt) {
    t.write("Ziel/a", "alt");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        RemoveTemporariesOnSignals();
        SetNewFileSeam(NewFileMoment::HiddenNameMade, [] { ::raise(SIGTERM); });
        const auto destination = SystemFileSystem().openDestination(t.path("Ziel"));
        // A new file gets its hidden name when it is made; an unnamed one when it is to replace another.
        auto file = destination ? destination->create("a") : nullptr;
        if (file && Write(*file, "neu")) file->commit();
        ::_exit(3);
    }
    const int status = EndOfChild(pid, "the signal raised while a hidden name was made");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(Names(t.path("Ziel")), std::set<std::string>{"a"});
    EXPECT_EQ(t.read("Ziel/a"), "alt");
}

// While a StopsHeld lives, a stop request waits; it takes effect when the hold ends.
TEST(StopsHeldTest, AStopRequestWaitsForTheEndOfTheHold) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(out[0]);
            RemoveTemporariesOnSignals();
            {
                std::optional<StopsHeld> hold;
                if (held) hold.emplace();
                ::raise(SIGINT);
                [[maybe_unused]] const auto n = ::write(out[1], "x", 1);
            }
            ::_exit(3);
        }
        ::close(out[1]);
        const int status = EndOfChild(pid, "the signal raised while stops were held");
        char byte = 0;
        const bool wrote = ::read(out[0], &byte, 1) == 1;
        ::close(out[0]);
        EXPECT_EQ(wrote, held);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    }
}

}  // namespace
}  // namespace rz
