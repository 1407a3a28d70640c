#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>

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
using testing::PatternBytes;
using testing::ReadContainer;
using testing::ScriptedUi;
using testing::Stored;
using testing::TempTree;
using testing::WalkInListingOrder;

const std::string kPassword = "Geheimnis";
const std::string kSuccess =
    "box Erfolgsmeldung 64 Die Dateien wurden erfolgreich im Rerorezu weggeschlossen. Die Original-Dateien "
    "müssen Sie noch löschen, damit die Dateien nur noch in der kry-Datei vorhanden sind!";
const std::string kNotCreated = "box Fehler 16 Es ist ein Fehler aufgetreten beim Erstellen des Rerorezues!";

std::string Confirmation(const std::string& folder) {
    return "box Sicherheitsabfrage 68 Wollen Sie das Verzeichnis \"" + folder +
           "\" und alle Unterverzeichnisse in einen Rerorezu einschließen?";
}

// Four files of 0, 5000, 4096 and 10000 bytes in two folders, with known times.
struct Source {
    TempTree tree;
    TempTree out;  // where containers go, outside the locked folder
    std::string folder = tree.path("Daten");
    std::string container = out.path("Daten.kry");
    Source() {
        tree.write("Daten/a.txt", "");
        tree.write("Daten/Briefe/b.txt", PatternBytes(5000, 1));
        tree.write("Daten/Briefe/c.doc", PatternBytes(4096, 2));
        tree.write("Daten/z.bin", PatternBytes(10000, 3));
        for (const auto& name : WalkInListingOrder(folder))
            testing::SetTimes(folder + "/" + name, 130'000'000'000'000'000 + name.size(), 131'000'000'000'000'000);
    }
    std::string Bytes() const { return testing::ReadFile(container); }
};

void ScriptLock(ScriptedUi& ui, const std::string& container) {
    ui.answerBox(kResultYes).answerSave(container).answerNewPassword(kPassword);
}

TEST(Lock, ASmallTreeGoesIntoTheContainerInScanOrderWithProgressAndTheSuccessBox) {
    Source s;
    ScriptedUi ui;
    ScriptLock(ui, s.container);
    std::vector<std::string> dateien;

    // Handed over with a trailing separator, which the confirmation and the default name drop.
    const auto result = Verschlsseln1Click(ui, SystemFileSystem(), s.folder + "/", dateien);

    EXPECT_EQ(result.status, OperationStatus::Done);
    EXPECT_TRUE(dateien.empty());
    EXPECT_EQ(ui.log(), (std::vector<std::string>{
                            Confirmation(s.folder), "save " + s.folder + ".kry", "newpassword", "notice show",
                            "pending scan", "pending scan", "notice hide", "errors clear", "progress show",
                            "progress 0", "pending progress", "progress 25", "pending progress", "progress 50",
                            "pending progress", "progress 75", "pending progress", "progress 100", "progress 100",
                            "progress hide", kSuccess}));

    const auto order = WalkInListingOrder(s.folder);
    const auto content = ReadContainer(s.Bytes(), kPassword);
    ASSERT_TRUE(content.ok);
    ASSERT_EQ(content.headers.size(), 4u);
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(content.headers[i].name, Stored(order)[i]);
        EXPECT_EQ(content.data[i], s.tree.read("Daten/" + order[i]));
        const auto times = testing::TimesOf(s.folder + "/" + order[i]);
        EXPECT_EQ(content.headers[i].times.lastWrite, times.lastWrite);
    }
    // The sources stay where they are.
    EXPECT_EQ(s.tree.read("Daten/Briefe/b.txt"), PatternBytes(5000, 1));
}

TEST(Lock, AFolderWithoutFilesGivesAnEmptyContainerAndTheSuccessBox) {
    TempTree t;
    t.mkdir("Leer/Unter/Tiefer");
    ScriptedUi ui;
    ScriptLock(ui, t.path("leer.kry"));
    std::vector<std::string> dateien;

    EXPECT_EQ(Verschlsseln1Click(ui, SystemFileSystem(), t.path("Leer"), dateien).status, OperationStatus::Done);

    const auto shown = ui.shown();
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 5, shown.end()),
              (std::vector<std::string>{"errors clear", "progress show", "progress 0", "progress 100", "progress hide",
                                        kSuccess}));
    const std::string bytes = t.read("leer.kry");
    EXPECT_EQ(bytes.size(), 12 + 4 * kPassword.size());
    const auto content = ReadContainer(bytes, kPassword);
    EXPECT_TRUE(content.ok);
    EXPECT_TRUE(content.headers.empty());

    // A strong container's success box names its kind of file.
    ScriptedUi strong;
    ScriptLock(strong, t.path("leer.kryx"));
    EXPECT_EQ(Verschlsseln1Click(strong, SystemFileSystem(), t.path("Leer"), dateien).status, OperationStatus::Done);
    EXPECT_EQ(strong.shown().back(),
              "box Erfolgsmeldung 64 Die Dateien wurden erfolgreich im Rerorezu weggeschlossen. Die Original-Dateien "
              "müssen Sie noch löschen, damit die Dateien nur noch in der kryx-Datei vorhanden sind!");
}

TEST(Lock, CancellingAnyOfTheThreePromptsCreatesNothing) {
    struct Case {
        const char* what;
        int confirm;
        bool save;
        std::size_t questions;
    };
    for (const Case c : {Case{"no to the confirmation", kResultNo, false, 1},
                         Case{"close box of the confirmation", kResultCancel, false, 1},
                         Case{"save dialog cancelled", kResultYes, false, 2},
                         Case{"password dialog cancelled", kResultYes, true, 3}}) {
        SCOPED_TRACE(c.what);
        Source s;
        ScriptedUi ui;
        ui.answerBox(c.confirm);
        if (c.confirm == kResultYes) ui.answerSave(c.save ? std::optional(s.container) : std::nullopt);
        if (c.save) ui.answerNewPassword(std::nullopt);
        std::vector<std::string> dateien{"vom letzten Mal"};
        const auto before = testing::ReadTree(s.tree.root());

        EXPECT_EQ(Verschlsseln1Click(ui, SystemFileSystem(), s.folder, dateien).status, OperationStatus::Cancelled);

        EXPECT_EQ(ui.log().size(), c.questions);
        EXPECT_EQ(dateien, std::vector<std::string>{"vom letzten Mal"});
        EXPECT_FALSE(std::filesystem::exists(s.container));
        EXPECT_EQ(testing::ReadTree(s.tree.root()), before);
    }
}

TEST(Lock, AnEmptyPasswordFromTheDialogLocksNothing) {
    Source s;
    ScriptedUi ui;
    ui.answerBox(kResultYes).answerSave(s.container).answerNewPassword("");
    std::vector<std::string> dateien;
    EXPECT_EQ(Verschlsseln1Click(ui, SystemFileSystem(), s.folder, dateien).status, OperationStatus::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(s.container));
}

TEST(Lock, AFileThatFailsGetsItsLineAndTheOthersAreStored) {
    struct Case {
        const char* what;
        testing::Fault fault;
        std::string file;  // the file that fails
        const char* verb;
    };
    const Case cases[] = {
        {"not opened", {.call = Call::OpenRead, .path = "b.txt"}, "Briefe/b.txt", "geöffnet"},
        {"read fails", {.call = Call::Read, .path = "z.bin"}, "z.bin", "verschlüsselt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Source s;
        const auto order = WalkInListingOrder(s.folder);
        const std::string failed = c.file;
        const std::string line = "Datei (" + s.folder + "/" + failed + ") konnte nicht " + c.verb + " werden.";
        FaultyFileSystem fs;
        fs.add(c.fault);
        ScriptedUi ui;
        ScriptLock(ui, s.container);
        std::vector<std::string> dateien;

        EXPECT_EQ(Verschlsseln1Click(ui, fs, s.folder, dateien).status, OperationStatus::DoneWithErrors);

        // The list ends with what became of the rest: the container is there all the same.
        const std::string madeAnyway = "Der Rerorezu (" + s.container + ") wurde trotzdem erstellt: Er enthält die 3 "
                                       "übrigen Dateien, ohne die hier genannten.";
        EXPECT_EQ(ui.errors(), (std::vector<std::string>{line, madeAnyway}));
        const auto shown = ui.shown();
        ASSERT_GE(shown.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(shown.end() - 4, shown.end()),
                  (std::vector<std::string>{"progress 100", "progress hide", "error " + madeAnyway, "errors show"}));

        const auto content = ReadContainer(s.Bytes(), kPassword);
        ASSERT_TRUE(content.ok);
        std::vector<std::string> expected = order;
        std::erase(expected, failed);
        ASSERT_EQ(content.headers.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(content.headers[i].name, Stored(expected)[i]);
            EXPECT_EQ(content.data[i], s.tree.read("Daten/" + expected[i]));
        }
    }
}

// What the scan finds and the lock cannot read is named as what it is, one line each, with the
// reason it is left out: a link to a folder is not followed, nor one that leads nowhere; a pipe, a
// socket, a device and a link to a pipe are not read; a file or a folder may not be read; a folder's
// listing broke off. A file that cannot be opened for another reason keeps its plain line. Both
// formats; what can be read is stored.
TEST(Lock, WhatCannotBeReadIsNamedAsWhatItIsWithItsReason) {
    const testing::CheapKeyDerivation cheap;
    for (const char* name : {"Daten.kry", "Daten.kryx"}) {
        SCOPED_TRACE(name);
        Source s;
        const std::string f = s.folder + "/";
        std::filesystem::create_directory_symlink(f + "Briefe", f + "Verweis");
        std::filesystem::create_symlink(f + "fehlt", f + "insLeere");
        ASSERT_EQ(::mkfifo((f + "Rohr").c_str(), 0600), 0);
        std::filesystem::create_symlink(f + "Rohr", f + "zumRohr");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(f.size() + 6, sizeof address.sun_path);
        std::strcpy(address.sun_path, (f + "Buchse").c_str());
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(socket);
        // Only a user with the right to may make a device (root, as the tests run in CI).
        const bool device = ::mknod((f + "Geraet").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
        s.tree.write("Daten/geheim.txt", "g");
        s.tree.write("Daten/Gesperrt/x.txt", "x");
        s.tree.write("Daten/Abgebrochen/y.txt", "y");
        FaultyFileSystem fs;
        fs.denyReading("geheim.txt");
        fs.denyReading("Gesperrt");
        fs.add({.call = Call::Next, .path = "/Abgebrochen"});
        fs.add({.call = Call::OpenRead, .path = "Daten/a.txt"});
        ScriptedUi ui;
        ScriptLock(ui, s.out.path(name));
        std::vector<std::string> dateien;

        EXPECT_EQ(Verschlsseln1Click(ui, fs, s.folder, dateien).status, OperationStatus::DoneWithErrors);

        std::multiset<std::string> lines = {
            texts::LineLinkToFolder(f + "Verweis"),
            texts::LineLinkToNothing(f + "insLeere"),
            texts::LineLinkToSpecial(f + "zumRohr"),
            texts::LineNotRegular(texts::kPipe, f + "Rohr"),
            texts::LineNotRegular(texts::kSocket, f + "Buchse"),
            texts::LineMayNotBeRead(f + "geheim.txt", false),
            texts::LineMayNotBeRead(f + "Gesperrt", true),
            texts::LineFolderNotRead(f + "Abgebrochen"),
            texts::LineNotOpened(f + "a.txt"),
        };
        if (device) lines.insert(texts::LineNotRegular(texts::kDevice, f + "Geraet"));
        lines.insert(texts::LineMadeAnyway(s.out.path(name), 3));
        EXPECT_EQ(std::multiset<std::string>(ui.errors().begin(), ui.errors().end()), lines);
        ScriptedUi list;
        list.answerPassword(kPassword);
        EXPECT_EQ(Inhaltanschauen(list, SystemFileSystem(), s.out.path(name)).status, OperationStatus::Done);
        std::set<std::string> files;
        for (const auto& entry : list.names())
            if (!entry.folder) files.insert(entry.name);
        EXPECT_EQ(files, (std::set<std::string>{"Briefe\\b.txt", "Briefe\\c.doc", "z.bin"}));
    }
}

// A file written to while it is locked is not stored in either format: what was read of it may mix
// old and new blocks that never existed together. It gets its line like a file that cannot be read;
// the other files are stored. The write keeps the length, so only the file's times tell of it.
TEST(Lock, AFileThatChangesWhileItIsReadIsNotStored) {
    struct Case {
        const char* container;
        const char* file;
        int read;  // the read of the file before which it is written to
    };
    const Case cases[] = {
        {"Daten.kry", "z.bin", 1},      // read whole, ahead of its turn
        {"Daten.kry", "gross.bin", 2},  // read in parts, written to between two of them
        {"Daten.kryx", "z.bin", 1},
        {"Daten.kryx", "gross.bin", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.container) + " " + c.file);
        Source s;
        s.tree.write("Daten/gross.bin", PatternBytes(3 * 1024 * 1024 + 7, 9));
        testing::SetTimes(s.folder + "/gross.bin", 130'000'000'000'000'000, 131'000'000'000'000'000);
        const std::string changed = s.folder + "/" + c.file;
        const std::string container = s.out.path(c.container);
        FaultyFileSystem fs;
        int reads = 0;
        bool written = false;
        fs.observe([&](Call call, const std::string& path) {
            if (call != Call::Read || path != changed || ++reads != c.read) return;
            const int fd = ::open(changed.c_str(), O_WRONLY);
            written = fd >= 0 && ::pwrite(fd, "neu", 3, 0) == 3;
            if (fd >= 0) ::close(fd);
        });
        ScriptedUi ui;
        ScriptLock(ui, container);
        std::vector<std::string> dateien;

        EXPECT_EQ(Verschlsseln1Click(ui, fs, s.folder, dateien).status, OperationStatus::DoneWithErrors);

        ASSERT_TRUE(written);
        EXPECT_EQ(ui.errors(), (std::vector<std::string>{"Datei (" + changed + ") konnte nicht verschlüsselt werden.",
                                                         texts::LineMadeAnyway(container, 4)}));
        ScriptedUi list;
        list.answerPassword(kPassword);
        EXPECT_EQ(Inhaltanschauen(list, SystemFileSystem(), container).status, OperationStatus::Done);
        std::set<std::string> names;
        for (const auto& entry : list.names()) names.insert(entry.name);
        std::set<std::string> expected;
        for (const auto& name : Stored(WalkInListingOrder(s.folder))) expected.insert(name);
        expected.erase(c.file);
        // A strong container keeps every folder as an entry.
        if (std::string_view(c.container).ends_with(".kryx")) expected.insert("Briefe");
        EXPECT_EQ(names, expected);
    }
}

// The files are opened, and the small ones read, on a second thread a few files ahead, yet the user
// sees every file in scan order as one thread would show it: the bar before it, then its line. The
// tree mixes files that cannot be opened or read, a name that cannot be stored (passed over before
// it is opened), and files too large to be read ahead, one of whose reads fails.
TEST(Lock, LinesAndTheBarFollowTheFilesInOrderWhileTheyAreReadAhead) {
    TempTree t;
    const std::string folder = t.path("Daten");
    const std::string container = t.path("Daten.kry");
    char name[32];
    for (int i = 0; i < 40; ++i) {
        std::snprintf(name, sizeof name, "Daten/d%d/f%02d", i % 3, i);
        t.write(name, PatternBytes(100 + 37 * i, i));
    }
    t.write("Daten/d1/back\\slash.txt", "nicht speicherbar");
    t.write("Daten/mittel.bin", PatternBytes((1 << 20) + 3, 40));
    t.write("Daten/d2/gross.bin", PatternBytes((1 << 20) + 5, 41));
    FaultyFileSystem fs;
    fs.add({.call = Call::OpenRead, .path = "f07"});
    fs.add({.call = Call::Read, .path = "f13"});
    fs.add({.call = Call::Read, .nth = 2, .path = "gross.bin"});
    fs.add({.call = Call::Read, .nth = 0, .path = "f21", .shortTransfer = true});
    // Each file is opened once, ahead of its turn, and handed over as opened (with a thread to read
    // ahead on, the one whose name cannot be stored too: the lock passes it over only there).
    std::map<std::string, int> opened;
    fs.observe([&](Call call, const std::string& path) {
        if (call == Call::OpenRead) ++opened[path];
    });
    ScriptedUi ui;
    ScriptLock(ui, container);
    std::vector<std::string> dateien;

    EXPECT_EQ(Verschlsseln1Click(ui, fs, folder, dateien).status, OperationStatus::DoneWithErrors);
    EXPECT_GE(opened.size(), 42u);
    for (const auto& [path, times] : opened) EXPECT_EQ(times, 1) << path;

    const auto order = WalkInListingOrder(folder);
    ASSERT_EQ(order.size(), 43u);
    const auto line = [&](const std::string& file, const char* verb) {
        return "error Datei (" + folder + "/" + file + ") konnte nicht " + verb + " werden.";
    };
    std::vector<std::string> log = {"progress show", "progress 0"};
    std::vector<std::string> stored;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::string& file = order[k];
        if (file.find("slash") != std::string::npos)
            log.push_back("error " + texts::LineNameNotStorable(folder + "/" + file));
        else if (file.find("f07") != std::string::npos)
            log.push_back(line(file, "geöffnet"));
        else if (file.find("f13") != std::string::npos || file.find("gross") != std::string::npos)
            log.push_back(line(file, "verschlüsselt"));
        else
            stored.push_back(file);
        log.push_back("pending progress");
        log.push_back("progress " + std::to_string((k + 1) * 100 / order.size()));
    }
    log.insert(log.end(), {"progress 100", "progress hide",
                           "error " + texts::LineMadeAnyway(container, static_cast<std::int64_t>(stored.size())),
                           "errors show"});
    const auto& all = ui.log();
    const auto first = std::find(all.begin(), all.end(), "progress show");
    EXPECT_EQ(std::vector<std::string>(first, all.end()), log);

    // What is stored is whole, the file read in halves too.
    const auto content = ReadContainer(testing::ReadFile(container), kPassword);
    ASSERT_TRUE(content.ok);
    ASSERT_EQ(content.headers.size(), stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(content.headers[i].name, Stored(stored)[i]);
        EXPECT_TRUE(content.data[i] == t.read("Daten/" + stored[i])) << stored[i];
    }
}

// A lock that stores nothing of the files it was to store makes no container: the file of that name
// stays as it was, the error list says so after the files' lines, and the run ends as one whose
// container was not created. A folder without files, or whose only file is the container itself,
// still gives an empty container.
TEST(Lock, ALockThatStoresNoneOfItsFilesLeavesNoContainer) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // below Daten/
        const char* container;           // relative to the tree: beside the locked folder or inside it
        std::vector<testing::Fault> faults;
        std::int64_t sparse;  // a length the first file is given with ftruncate; 0: its few bytes
        OperationStatus status;
        std::vector<std::string> (*lines)(const std::string& folder, const std::string& container);
    };
    const auto notOpened = [](const std::string& folder, const std::string& name) {
        return texts::LineNotOpened(folder + "/" + name);
    };
    const Case cases[] = {
        {"the only file over the entry limit", {"gross.bin"}, "aus/Daten.kry", {}, kMaxEntryLength + 1,
         OperationStatus::Refused,
         [](const std::string& f, const std::string& c) {
             return std::vector<std::string>{texts::LineNotEncrypted(f + "/gross.bin"), texts::kLineKryEntryLimit,
                                             texts::LineNothingStored(c)};
         }},
        {"the only file of a strong container not opened", {"a.txt"}, "aus/Daten.kryx",
         {{.call = Call::OpenRead, .path = "a.txt"}}, 0, OperationStatus::Refused,
         [](const std::string& f, const std::string& c) {
             return std::vector<std::string>{texts::LineNotOpened(f + "/a.txt"), texts::LineNothingStored(c)};
         }},
        {"no file opened", {"a.txt", "b/c.txt"}, "aus/Daten.kry", {{.call = Call::OpenRead, .nth = 0, .path = "Daten/"}},
         0, OperationStatus::Refused, nullptr},
        {"the only file read in part, strong", {"a.txt"}, "aus/Daten.kryx",
         {{.call = Call::Read, .nth = 2, .path = "a.txt"}}, 300'000, OperationStatus::Refused,
         [](const std::string& f, const std::string& c) {
             return std::vector<std::string>{texts::LineNotEncrypted(f + "/a.txt"), texts::LineNothingStored(c)};
         }},
        {"the only file is the container it replaces", {"alt.kry"}, "Daten/alt.kry", {}, 0, OperationStatus::Done,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree t;
        t.mkdir("Daten");
        for (const auto& name : c.files) t.write("Daten/" + name, "Inhalt von " + name);
        if (c.sparse > 0) std::filesystem::resize_file(t.path("Daten/" + c.files[0]), static_cast<std::uintmax_t>(c.sparse));
        const std::string folder = t.path("Daten");
        const std::string container = t.path(c.container);
        if (!t.exists(c.container)) t.write(c.container, "ein alter Stand");
        const std::string before = testing::ReadFile(container);
        FaultyFileSystem fs;
        for (const auto& fault : c.faults) fs.add(fault);
        ScriptedUi ui;
        ScriptLock(ui, container);
        std::vector<std::string> dateien;

        EXPECT_EQ(Verschlsseln1Click(ui, fs, folder, dateien).status, c.status);

        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(container).parent_path()))
            names.insert(e.path().filename());
        if (c.status == OperationStatus::Refused) {
            std::vector<std::string> lines;
            if (c.lines) {
                lines = c.lines(folder, container);
            } else {
                for (const auto& name : WalkInListingOrder(folder)) lines.push_back(notOpened(folder, name));
                lines.push_back(texts::LineNothingStored(container));
            }
            EXPECT_EQ(ui.errors(), lines);
            const auto shown = ui.shown();
            EXPECT_EQ(std::vector<std::string>(shown.end() - 2, shown.end()),
                      (std::vector<std::string>{"errors show", kNotCreated}));
            EXPECT_EQ(testing::ReadFile(container), before);
            EXPECT_EQ(names, std::set<std::string>{std::filesystem::path(container).filename()});
        } else {
            if (c.lines) {
                EXPECT_EQ(ui.errors(), c.lines(folder, container));
            }
            const auto content = ReadContainer(testing::ReadFile(container), kPassword);
            ASSERT_TRUE(content.ok);
            EXPECT_EQ(content.headers.size(), c.status == OperationStatus::Done ? 0u : 1u);
        }
    }
}

TEST(Lock, AnUnenterableSubfolderEndsTheLockWithoutAContainer) {
    Source s;
    FaultyFileSystem fs;
    fs.add({.call = Call::Enter, .path = "/Briefe", .error = EACCES});
    ScriptedUi ui;
    ScriptLock(ui, s.container);
    std::vector<std::string> dateien;

    const auto result = Verschlsseln1Click(ui, fs, s.folder, dateien);

    EXPECT_EQ(result.status, OperationStatus::Failed);
    EXPECT_EQ(result.escapedError, "File access denied");
    const auto shown = ui.shown();
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 3, shown.end()),
              (std::vector<std::string>{"notice show", "notice hide"}));
    EXPECT_FALSE(std::filesystem::exists(s.container));
}

TEST(Lock, AContainerThatCannotBeCreatedShowsTheCreationErrorAndNoProgress) {
    Source s;
    FaultyFileSystem fs;
    fs.add({.call = Call::CreateReplacement, .path = ".kry"});
    ScriptedUi ui;
    ScriptLock(ui, s.container);
    std::vector<std::string> dateien;

    EXPECT_EQ(Verschlsseln1Click(ui, fs, s.folder, dateien).status, OperationStatus::Refused);

    const auto shown = ui.shown();
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 5, shown.end()),
              (std::vector<std::string>{"errors clear", kNotCreated}));
    EXPECT_TRUE(dateien.empty());
}

// A folder that takes no new file is said before the password is asked and the folder scanned, as
// an unlock says it of its destination.
TEST(Lock, AFolderThatTakesNoContainerIsToldBeforeThePassword) {
    for (const int error : {EACCES, EROFS}) {
        SCOPED_TRACE(error);
        Source s;
        FaultyFileSystem fs;
        fs.add({.call = Call::WriteRefused, .path = s.out.path(), .error = error});
        ScriptedUi ui;
        ui.answerBox(kResultYes).answerSave(s.container);
        std::vector<std::string> dateien;

        EXPECT_EQ(Verschlsseln1Click(ui, fs, s.folder, dateien).status, OperationStatus::Refused);

        const std::string told = error == EROFS ? "Der Ordner \"" + s.out.path() + "\" liegt auf einem Datenträger, der "
                                                  "nur gelesen werden kann; der Rerorezu kann dort nicht erstellt werden."
                                                : "Sie dürfen nicht in den Ordner \"" + s.out.path() + "\" schreiben; "
                                                  "der Rerorezu kann dort nicht erstellt werden.";
        EXPECT_EQ(ui.shown(), (std::vector<std::string>{Confirmation(s.folder), "save " + s.folder + ".kry",
                                                        "box Fehler 16 " + told}));
    }
}

// A container that could not be written says why, where the system said it: the disk is full.
TEST(Lock, AFullDiskIsNamedInTheBoxOfAContainerNotCreated) {
    const testing::CheapKeyDerivation cheap;
    for (const char* name : {"Daten.kry", "Daten.kryx"}) {
        SCOPED_TRACE(name);
        Source s;
        const std::string container = s.out.path(name);
        FaultyFileSystem fs;
        // The disk fills up after the first writes.
        fs.add({.call = Call::Write, .nth = 0, .path = name, .writeError = ENOSPC});
        fs.add({.call = Call::Flush, .nth = 0, .path = name, .writeError = ENOSPC});
        ScriptedUi ui;
        ScriptLock(ui, container);
        std::vector<std::string> dateien;

        EXPECT_EQ(Verschlsseln1Click(ui, fs, s.folder, dateien).status, OperationStatus::Refused);

        EXPECT_EQ(ui.shown().back(), kNotCreated + " Auf dem Datenträger ist kein Platz mehr frei.");
        EXPECT_TRUE(std::filesystem::is_empty(s.out.path())) << "something left beside the container";
    }
}

TEST(Lock, AContainerWhoseHeaderCannotBeWrittenLeavesNothing) {
    Source s;
    FaultyFileSystem fs;
    fs.add({.call = Call::Write, .path = ".kry"});
    ScriptedUi ui;
    ScriptLock(ui, s.container);
    std::vector<std::string> dateien;

    EXPECT_EQ(Verschlsseln1Click(ui, fs, s.folder, dateien).status, OperationStatus::Refused);

    const auto shown = ui.shown();
    EXPECT_EQ(std::vector<std::string>(shown.begin() + 5, shown.end()),
              (std::vector<std::string>{"errors clear", "progress show", "progress 0", "progress hide", kNotCreated}));
    EXPECT_FALSE(std::filesystem::exists(s.container));
}

TEST(Lock, AContainerWhoseEntryCountCannotBeCorrectedIsReportedAfterTheErrorList) {
    Source s;
    FaultyFileSystem fs;
    // b.txt is left out, so the count must shrink from 4 to 3; the seek to the count fails.
    fs.add({.call = Call::OpenRead, .path = "b.txt"});
    fs.add({.call = Call::Seek, .path = ".kry"});
    ScriptedUi ui;
    ScriptLock(ui, s.container);
    std::vector<std::string> dateien;

    EXPECT_EQ(Verschlsseln1Click(ui, fs, s.folder, dateien).status, OperationStatus::Refused);

    const auto shown = ui.shown();
    EXPECT_EQ(std::vector<std::string>(shown.end() - 4, shown.end()),
              (std::vector<std::string>{"progress 100", "progress hide", "errors show", kNotCreated}));
    EXPECT_EQ(ui.errors().size(), 1u);
}

TEST(Lock, AContainerInsideTheLockedFolderIsLeftOutOfItself) {
    Source s;
    const std::string inside = s.folder + "/alt.kry";
    s.tree.write("Daten/alt.kry", "ein alter Stand");  // there at scan time, so the scan lists it
    ScriptedUi ui;
    ScriptLock(ui, inside);
    std::vector<std::string> dateien;

    EXPECT_EQ(Verschlsseln1Click(ui, SystemFileSystem(), s.folder, dateien).status, OperationStatus::Done);

    EXPECT_EQ(ui.log().back(), kSuccess);
    const auto content = ReadContainer(testing::ReadFile(inside), kPassword);
    ASSERT_TRUE(content.ok);
    EXPECT_EQ(content.headers.size(), 4u);
    for (const auto& header : content.headers) EXPECT_NE(header.name, "alt.kry");
}

// The file that has the container's name is byte for byte what it was whenever a lock ends early:
// only a whole new container, flushed to disk, takes its place. A second link to the old container
// keeps the old content even then, and the new container keeps the old one's permissions.
TEST(Lock, TheContainerItReplacesStaysAsItWasUnlessTheNewOneIsWhole) {
    struct Case {
        const char* what;
        std::vector<testing::Fault> faults;
        OperationStatus status;
        std::string ending;  // the last thing the user is shown
    };
    const Case cases[] = {
        {"header not written", {{.call = Call::Write, .path = ".kry"}}, OperationStatus::Refused, kNotCreated},
        {"entry count not corrected",
         {{.call = Call::OpenRead, .path = "b.txt"}, {.call = Call::Seek, .path = ".kry"}},
         OperationStatus::Refused, kNotCreated},
        {"an entry not written", {{.call = Call::Write, .nth = 2, .path = ".kry"}}, OperationStatus::Refused, kNotCreated},
        // The small files go out in one write, the entry count corrected after them in another.
        {"a later write not done",
         {{.call = Call::OpenRead, .path = "b.txt"}, {.call = Call::Write, .nth = 3, .path = ".kry"}},
         OperationStatus::Refused, kNotCreated},
        {"not put in place", {{.call = Call::Commit, .path = ".kry"}}, OperationStatus::Refused, kNotCreated},
        {"a folder not entered", {{.call = Call::Enter, .path = "/Briefe"}}, OperationStatus::Failed, "notice hide"},
        {"one file failing", {{.call = Call::OpenRead, .path = "b.txt"}}, OperationStatus::DoneWithErrors, "errors show"},
        {"nothing failing", {}, OperationStatus::Done, kSuccess},
    };
    const std::string old = "ein alter Rerorezu";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Source s;
        s.out.write("Daten.kry", old);
        ASSERT_EQ(::chmod(s.container.c_str(), 0640), 0);
        ASSERT_EQ(::link(s.container.c_str(), s.out.path("Kopie.kry").c_str()), 0);
        FaultyFileSystem fs;
        for (const auto& fault : c.faults) fs.add(fault);
        ScriptedUi ui;
        ScriptLock(ui, s.container);
        std::vector<std::string> dateien;

        EXPECT_EQ(Verschlsseln1Click(ui, fs, s.folder, dateien).status, c.status);

        EXPECT_EQ(ui.log().back(), c.ending);
        const auto content = ReadContainer(s.Bytes(), kPassword);
        if (c.status == OperationStatus::Done || c.status == OperationStatus::DoneWithErrors) {
            ASSERT_TRUE(content.ok);
            EXPECT_EQ(content.headers.size(), c.status == OperationStatus::Done ? 4u : 3u);
            EXPECT_EQ(std::filesystem::status(s.container).permissions(), std::filesystem::perms(0640));
        } else {
            EXPECT_EQ(s.Bytes(), old);
        }
        EXPECT_EQ(testing::ReadFile(s.out.path("Kopie.kry")), old);
        // Nothing else is left beside them, hidden or not.
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(s.out.root())) names.insert(e.path().filename());
        EXPECT_EQ(names, (std::set<std::string>{"Daten.kry", "Kopie.kry"}));
    }
}

// A strong container holds the files of one name together, by path, where the first of them was
// found; every other file stays where the scan put it. Names are told apart by every byte.
TEST(Lock, AStrongContainerHoldsTheFilesOfOneNameTogether) {
    EXPECT_EQ(GroupedByName({"c/README", "c/x.txt", "b/COPYING", "a/README", "readme", "b/README", "c/z.txt",
                             "a/COPYING", "README"}),
              (std::vector<std::string>{"README", "a/README", "b/README", "c/README", "c/x.txt", "a/COPYING",
                                        "b/COPYING", "readme", "c/z.txt"}));
    EXPECT_EQ(GroupedByName({}), std::vector<std::string>{});
}

TEST(Lock, FolderPathsAndDefaultContainerNames) {
    struct Case {
        std::string selected, trimmed, container;
    };
    for (const auto& c : {Case{"/", "/", "/alles.kry"}, Case{"/home/x/Daten", "/home/x/Daten", "/home/x/Daten.kry"},
                          Case{"/home/x/Daten/", "/home/x/Daten", "/home/x/Daten.kry"},
                          Case{"/home/x/Daten//", "/home/x/Daten", "/home/x/Daten.kry"}}) {
        EXPECT_EQ(TrimFolderPath(c.selected), c.trimmed) << c.selected;
        EXPECT_EQ(DefaultContainerName(TrimFolderPath(c.selected)), c.container) << c.selected;
    }
    EXPECT_EQ(ContainerPathInFolder("/", "a.kry"), "/a.kry");
    EXPECT_EQ(ContainerPathInFolder("/home/x", "a.kry"), "/home/x/a.kry");
    EXPECT_EQ(ContainerPathInFolder("/home/x/", "a.kry"), "/home/x/a.kry");
}

}  // namespace
}  // namespace rz
