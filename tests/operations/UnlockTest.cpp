#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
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
using testing::Fault;
using testing::FaultyFileSystem;
using testing::PatternBytes;
using testing::RawEntry;
using testing::ReadTree;
using testing::ScriptedUi;
using testing::TempTree;
using testing::WalkInListingOrder;

const std::string kPassword = "Sesam, öffne dich";
const std::string kSuccess = "box Erfolgsmeldung 64 Die Dateien wurden erfolgreich aus dem Rerorezu geholt.";

// Times every source file gets: last access before last write, both with sub-second parts.
FileTimes StoredTimes(std::size_t i) {
    return {0, 127'000'000'000'000'000 + i * 10'000'001, 128'000'000'000'000'000 + i * 20'000'003};
}

// A folder of four files locked into Daten.kry beside it.
struct Locked {
    TempTree t;
    std::string source = t.path("Daten");
    std::string container = t.path("Daten.kry");
    std::string destination = t.path("Ziel");
    std::vector<std::string> order;  // the files in container order

    Locked() {
        t.write("Daten/a.txt", "");
        t.write("Daten/Briefe/b.txt", PatternBytes(5000, 1));
        t.write("Daten/Briefe/c.doc", PatternBytes(4096, 2));
        t.write("Daten/z.bin", PatternBytes(10000, 3));
        order = WalkInListingOrder(source);
        for (std::size_t i = 0; i < order.size(); ++i)
            testing::SetTimes(source + "/" + order[i], StoredTimes(i).lastAccess, StoredTimes(i).lastWrite);
        EXPECT_TRUE(testing::LockFolder(SystemFileSystem(), source, container, kPassword));
    }
    std::string Target(const std::string& name) const { return destination + "/" + name; }
    std::string Source(const std::string& name) const { return t.read("Daten/" + name); }
};

std::string Question(const std::string& target) {
    return "overwrite Die Datei \"" + target + "\" existiert schon. Wollen Sie diese Datei überschreiben?";
}

TEST(Unlock, ExtractsEveryFileWithItsTimesIntoANewFolder) {
    Locked l;
    ScriptedUi ui;
    ui.answerFolder(l.destination).answerPassword(kPassword);

    EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), l.container).status, OperationStatus::Done);

    EXPECT_EQ(ui.log(), (std::vector<std::string>{
                            "errors clear", "folder " + l.t.path() + "/", "password", "progress show", "progress 0",
                            "pending progress", "progress 25", "pending progress", "progress 50", "pending progress",
                            "progress 75", "pending progress", "progress 100", "progress 100", "progress hide",
                            kSuccess}));
    // Times first: reading the files moves their access time.
    for (std::size_t i = 0; i < l.order.size(); ++i) {
        SCOPED_TRACE(l.order[i]);
        const auto times = testing::TimesOf(l.Target(l.order[i]));
        EXPECT_EQ(times.lastWrite, StoredTimes(i).lastWrite);
        EXPECT_EQ(times.lastAccess, StoredTimes(i).lastAccess);
    }
    EXPECT_EQ(ReadTree(l.destination), ReadTree(l.source));
}

TEST(Unlock, EveryOverwriteAnswerReplacesExactlyTheFilesItAllows) {
    struct Case {
        const char* what;
        std::vector<int> answers;
        std::set<std::size_t> replaced;  // indices in container order
        int missing;                     // a file not there before, written whatever was answered
        const char* kept;                // the success box says how many the user kept
    };
    const std::string keptBox = "box Erfolgsmeldung 64 Die Dateien wurden aus dem Rerorezu geholt; ";
    const Case cases[] = {
        {"yes, no, close box, yes: each asked", {kResultYes, kResultNo, kResultCancel, kResultYes}, {0, 3}, -1,
         "2 Dateien wurden nicht überschrieben und bleiben, wie sie waren."},
        {"all: asked once, everything replaced", {kResultAll}, {0, 1, 2, 3}, -1, nullptr},
        {"none: asked once, nothing replaced", {kResultNone}, {}, -1,
         "4 Dateien wurden nicht überschrieben und bleiben, wie sie waren."},
        {"none still writes a missing file", {kResultNone}, {2}, 2,
         "3 Dateien wurden nicht überschrieben und bleiben, wie sie waren."},
        {"no, then all", {kResultNo, kResultAll}, {1, 2, 3}, -1,
         "eine Datei wurde nicht überschrieben und bleibt, wie sie war."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Locked l;
        for (std::size_t i = 0; i < l.order.size(); ++i)
            if (static_cast<int>(i) != c.missing) l.t.write("Ziel/" + l.order[i], "alt");
        ScriptedUi ui;
        ui.answerFolder(l.destination).answerPassword(kPassword);
        for (const int answer : c.answers) ui.answerOverwrite(answer);

        EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), l.container).status, OperationStatus::Done);

        std::vector<std::string> questions;
        for (const auto& line : ui.log())
            if (line.rfind("overwrite ", 0) == 0) questions.push_back(line);
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < l.order.size() && expected.size() < c.answers.size(); ++i)
            if (static_cast<int>(i) != c.missing) expected.push_back(Question(l.Target(l.order[i])));
        EXPECT_EQ(questions, expected);
        for (std::size_t i = 0; i < l.order.size(); ++i)
            EXPECT_EQ(l.t.read("Ziel/" + l.order[i]), c.replaced.count(i) ? l.Source(l.order[i]) : "alt") << l.order[i];
        EXPECT_EQ(ui.log().back(), c.kept ? keptBox + c.kept : kSuccess);
    }
}

TEST(Unlock, ARefusedOrUnopenedContainerShowsItsMessageAndWritesNothing) {
    struct Case {
        const char* what;
        std::optional<std::string> password;  // nothing: no password is asked for
        std::vector<std::string> ending;
        OperationStatus status;
    };
    Locked l;
    l.t.write("fremd.kry", std::string("\x00\x00\xFF\xCA", 4) + "keine Rerorezu-Datei");
    const std::string unopened = l.t.path("fehlt.kry");
    const std::string unreadable = l.container;
    const Case cases[] = {
        {"wrong password", "sesam, öffne dich", {"password", "box Fehler 16 Das Paßwort ist falsch eingegeben worden. Zugriff verweigert."},
         OperationStatus::Refused},
        {"empty password", "", {"password", "box Fehler 16 Das Paßwort ist falsch eingegeben worden. Zugriff verweigert."},
         OperationStatus::Refused},
        {"password cancelled", std::nullopt, {"password"}, OperationStatus::Cancelled},
        {"not a container", std::nullopt, {"box Fehler 16 Diese Datei ist keine Rerorezu-Datei."}, OperationStatus::Refused},
        {"not opened", std::nullopt,
         {"box Fehler 16 Die *.kry Datei (\"" + unopened + "\") konnte nicht geöffnet werden."}, OperationStatus::Refused},
        // A file named as a strong container is named as its own kind.
        {"strong not opened", std::nullopt,
         {"box Fehler 16 Die *.kryx Datei (\"" + unopened + "x\") konnte nicht geöffnet werden."},
         OperationStatus::Refused},
        // A container whose first bytes cannot be read may well be one: it is not called otherwise.
        {"first bytes unreadable", std::nullopt,
         {"box Fehler 16 Die *.kry Datei (\"" + unreadable + "\") konnte nicht geöffnet werden."}, OperationStatus::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string what = c.what;
        const std::string container = what == "not a container"     ? l.t.path("fremd.kry")
                                      : what == "not opened"        ? unopened
                                      : what == "strong not opened" ? unopened + "x"
                                                                    : l.container;
        // A file that is no container, or cannot be read as one, is refused before a destination is
        // asked for, let alone made.
        const bool asksFolder = c.password || what == "password cancelled";
        std::filesystem::remove_all(l.destination);
        ScriptedUi ui;
        if (asksFolder) ui.answerFolder(l.destination).answerPassword(c.password);
        FaultyFileSystem fs;
        if (what == "first bytes unreadable") fs.add({.call = Call::Read, .path = ".kry"});

        EXPECT_EQ(Entschlsseln(ui, fs, container).status, c.status);

        std::vector<std::string> expected{"errors clear"};
        if (asksFolder) expected.push_back("folder " + l.t.path() + "/");
        expected.insert(expected.end(), c.ending.begin(), c.ending.end());
        EXPECT_EQ(ui.log(), expected);
        // The folders made for the destination are taken back where the container does not open.
        EXPECT_FALSE(std::filesystem::exists(l.destination));
        EXPECT_TRUE(ui.errors().empty());
    }
    // Of a destination below folders that did not exist, every one made is taken back; one that was
    // there before stays as it was.
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "destination there before" : "destination made");
        std::filesystem::remove_all(l.t.path("Neu"));
        if (existed) l.t.mkdir("Neu/tief");
        ScriptedUi ui;
        ui.answerFolder(l.t.path("Neu/tief")).answerPassword("sesam, öffne dich");
        EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), l.container).status, OperationStatus::Refused);
        EXPECT_EQ(std::filesystem::exists(l.t.path("Neu")), existed);
        EXPECT_EQ(std::filesystem::is_directory(l.t.path("Neu/tief")), existed);
    }
}

TEST(Unlock, ACancelledFolderDialogMakesNothing) {
    Locked l;
    FaultyFileSystem fs;
    std::vector<Call> calls;
    fs.observe([&](Call call, const std::string&) { calls.push_back(call); });
    ScriptedUi ui;
    ui.answerFolder(std::nullopt);
    EXPECT_EQ(Entschlsseln(ui, fs, l.container).status, OperationStatus::Cancelled);
    EXPECT_EQ(ui.log(), (std::vector<std::string>{"errors clear", "folder " + l.t.path() + "/"}));
    // The container was only looked at.
    const std::set<Call> looking = {Call::OpenRead, Call::Read, Call::Seek, Call::Position, Call::Length, Call::Info,
                                     Call::Lock};
    for (const Call call : calls) EXPECT_TRUE(looking.count(call)) << testing::CallName(call);
}

// A destination that cannot take the files is said once, before the password is asked, instead of
// as the line of every file.
TEST(Unlock, ADestinationThatCannotTakeFilesIsToldBeforeThePasswordIsAsked) {
    struct Case {
        const char* what;
        std::string chosen;  // relative to the test's folder, as typed
        std::optional<Fault> fault;
        OperationStatus status;
        std::string told;  // the box, or the escaped error and its path
    };
    Locked l;
    const std::string ziel = l.t.path("Ziel");
    const Case cases[] = {
        {"empty", "", {}, OperationStatus::Failed, "Das Verzeichnis kann nicht erstellt werden: "},
        {"not made", "Ziel", Fault{.call = Call::CreateFolders, .path = "Ziel"}, OperationStatus::Failed,
         "Das Verzeichnis kann nicht erstellt werden: " + ziel},
        {"not writable", "Ziel", Fault{.call = Call::WriteRefused, .path = "Ziel", .error = EACCES},
         OperationStatus::Refused,
         "box Fehler 16 Sie dürfen nicht in den Ordner \"" + ziel + "\" schreiben; es wird nichts aus dem Rerorezu geholt."},
        {"read-only medium", "Ziel", Fault{.call = Call::WriteRefused, .path = "Ziel", .error = EROFS},
         OperationStatus::Refused,
         "box Fehler 16 Der Ordner \"" + ziel + "\" liegt auf einem Datenträger, der nur gelesen werden kann; es wird "
         "nichts aus dem Rerorezu geholt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyFileSystem fs;
        if (c.fault) fs.add(*c.fault);
        // No password is scripted: asking for one fails the test.
        ScriptedUi ui;
        ui.answerFolder(c.chosen);
        const auto result = Entschlsseln(ui, fs, l.container);
        EXPECT_EQ(result.status, c.status);
        if (c.status == OperationStatus::Failed) {
            EXPECT_EQ(result.escapedError + ": " + result.escapedPath, c.told);
            EXPECT_EQ(ui.log().size(), 2u);  // the error list cleared, the folder asked; nothing else
        } else {
            EXPECT_EQ(ui.log().back(), c.told);
        }
        EXPECT_TRUE(!std::filesystem::exists(ziel) || ReadTree(ziel).empty());
    }
}

TEST(Unlock, ARelativeDestinationLiesBesideTheContainer) {
    Locked l;
    ScriptedUi ui;
    ui.answerFolder("Ausgabe/Neu").answerPassword(kPassword);
    EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), l.container).status, OperationStatus::Done);
    EXPECT_EQ(ReadTree(l.t.path("Ausgabe/Neu")), ReadTree(l.source));
}

TEST(Unlock, AnEntryThatFailsGetsItsLineAndTheWalkGoesOn) {
    struct Case {
        const char* what;
        std::vector<testing::Fault> faults;
        bool all;  // every entry fails, not only z.bin
        const char* verb;
    };
    Locked l;
    const auto zbin = static_cast<std::size_t>(std::find(l.order.begin(), l.order.end(), "z.bin") - l.order.begin());
    const Case cases[] = {
        // Neither made new nor, once found absent, created the ordinary way.
        {"file not created",
         {{.call = Call::DestCreateNew, .path = "z.bin"}, {.call = Call::DestCreate, .path = "z.bin"}}, false, "erstellt"},
        // A file that could not be written was not created, whatever the container holds.
        {"write fails", {{.call = Call::Write, .path = "z.bin"}}, false, "erstellt"},
        {"destination not opened", {{.call = Call::OpenDestination, .path = ""}}, true, "erstellt"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string destination = l.t.path("Ziel" + std::to_string(++run));
        FaultyFileSystem fs;
        for (const auto& fault : c.faults) fs.add(fault);
        ScriptedUi ui;
        ui.answerFolder(destination).answerPassword(kPassword);

        EXPECT_EQ(Entschlsseln(ui, fs, l.container).status, OperationStatus::DoneWithErrors);

        std::vector<std::string> lines;
        for (std::size_t i = 0; i < l.order.size(); ++i)
            if (c.all || i == zbin)
                lines.push_back("Datei (" + destination + "/" + l.order[i] + ") konnte nicht " + c.verb + " werden.");
        EXPECT_EQ(ui.errors(), lines);
        EXPECT_EQ(ui.log().back(), "errors show");
        for (std::size_t i = 0; i < l.order.size(); ++i) {
            if (c.all || i == zbin) continue;
            EXPECT_EQ(testing::ReadFile(destination + "/" + l.order[i]), l.Source(l.order[i]));
        }
        // A file that was not written whole is not there at all.
        EXPECT_FALSE(std::filesystem::exists(destination + "/z.bin"));
    }
}

// A full disk is said once, after the line of the first file it cost, and not as the line of every
// file after it; the unlock ends there.
TEST(Unlock, AFullDiskIsToldOnceAndEndsTheUnlock) {
    for (const int error : {ENOSPC, EDQUOT}) {
        SCOPED_TRACE(error);
        TempTree t;
        for (int i = 0; i < 12; ++i) t.write("Daten/f" + std::to_string(100 + i), PatternBytes(3000 + i, i));
        ASSERT_TRUE(testing::LockFolder(SystemFileSystem(), t.path("Daten"), t.path("Daten.kry"), kPassword));
        const auto order = WalkInListingOrder(t.path("Daten"));
        const std::string ziel = t.path("Ziel");
        FaultyFileSystem fs;
        fs.add({.call = Call::Write, .nth = 0, .path = "", .writeError = error});
        ScriptedUi ui;
        ui.answerFolder(ziel).answerPassword(kPassword);

        EXPECT_EQ(Entschlsseln(ui, fs, t.path("Daten.kry")).status, OperationStatus::DoneWithErrors);

        const std::string why = error == ENOSPC ? "Auf dem Datenträger ist kein Platz mehr frei."
                                                : "Ihr Speicherplatz auf dem Datenträger ist erschöpft.";
        EXPECT_EQ(ui.errors(), (std::vector<std::string>{
                                   "Datei (" + ziel + "/" + order.front() + ") konnte nicht erstellt werden.",
                                   "Das Entschlüsseln wurde beendet: " + why + " Die Dateien, die noch folgen "
                                   "sollten, wurden nicht nach (" + ziel + ") geholt."}));
        EXPECT_TRUE(ReadTree(ziel).empty());
    }
}

// A name the file system cannot even look up (longer than its limit, here 256 bytes, and 150 "ä"
// from a Windows container that become 300 bytes of UTF-8) is no file that exists: no question is
// asked for it, it gets its line, and the entries around it are extracted.
TEST(Unlock, ANameTooLongForTheFileSystemIsNotCreatedAndNotAskedAbout) {
    TempTree t;
    const std::string container = t.path("lang.kry"), destination = t.path("Ziel");
    const std::string a256(256, 'a'), umlauts(150, '\xE4');
    t.write("lang.kry", testing::MakeContainer(kPassword, {{"vorn.txt", "v"}, {a256, "x"}, {"Ordner\\" + umlauts, "y"},
                                                           {"hinten.txt", "h"}}));
    std::string umlautsUtf8;
    for (int i = 0; i < 150; ++i) umlautsUtf8 += "\xC3\xA4";
    ScriptedUi ui;
    ui.answerFolder(destination).answerPassword(kPassword);

    EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), container).status, OperationStatus::DoneWithErrors);

    EXPECT_EQ(ui.errors(), (std::vector<std::string>{texts::LineNotCreated(destination + "/" + a256),
                                                     texts::LineNotCreated(destination + "/Ordner/" + umlautsUtf8)}));
    EXPECT_EQ(ReadTree(destination), (std::map<std::string, std::string>{{"vorn.txt", "v"}, {"hinten.txt", "h"}}));
}

// Small files are finished on a second thread while the walk reads on, yet the user sees every
// entry in container order as one thread would show it: each entry's question, then its line, then
// the bar after it. The container mixes new files with failing ones (a write, a commit, a creation),
// a second entry for a name made earlier (which never takes its place), a file standing where a
// later entry needs a folder, a hostile name, a large entry taken on the walk's own thread, and files
// already there. The second thread is kept back for a while, so that the walk writes some small
// files itself, one of them falling short.
TEST(Unlock, QuestionsLinesAndTheBarFollowTheEntriesInOrder) {
    TempTree t;
    const std::string destination = t.path("Ziel");
    const std::string big = PatternBytes(3 << 20, 9);
    std::vector<RawEntry> entries;
    std::map<std::string, std::string> expected;  // what each name holds afterwards
    const auto add = [&](const std::string& name, const std::string& data) {
        entries.push_back({name, data});
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        if (!expected.count(path)) expected[path] = data;
    };
    char name[16];
    for (int i = 0; i < 30; ++i) {
        std::snprintf(name, sizeof name, "neu\\f%02d", i);
        add(name, PatternBytes(100 + 37 * i, i));
        // Right behind the entry they depend on, while its file is still being finished.
        if (i == 3) add("neu\\f03", "zweimal");
        if (i == 5) add("neu\\f05\\x", "hinter einer Datei");
    }
    add("..\\boese", "x");
    add("gross.bin", big);
    for (int i = 30; i < 40; ++i) std::snprintf(name, sizeof name, "neu\\f%02d", i), add(name, PatternBytes(5000, i));
    for (int i = 0; i < 4; ++i) {
        std::snprintf(name, sizeof name, "alt\\a%d", i);
        add(name, "neu " + std::to_string(i));
        t.write(std::string("Ziel/alt/a") + std::to_string(i), "alt");
    }
    for (int i = 40; i < 45; ++i) std::snprintf(name, sizeof name, "neu\\f%02d", i), add(name, PatternBytes(2000, i));
    t.write("c.kry", testing::MakeContainer(kPassword, entries));

    FaultyFileSystem fs;
    fs.add({.call = Call::Write, .path = "neu/f07", .shortTransfer = true});
    fs.add({.call = Call::Write, .path = "neu/f27", .shortTransfer = true});
    fs.hold(Call::Write, "neu/f06", Call::DestCreateNew, "neu/f29");
    fs.add({.call = Call::Commit, .path = "neu/f13"});
    fs.add({.call = Call::DestCreateNew, .path = "neu/f21"});
    ScriptedUi ui;
    ui.answerFolder(destination).answerPassword(kPassword);
    // The close box of a question leaves that one file alone, and the next one is asked again.
    ui.answerOverwrite(kResultYes).answerOverwrite(kResultCancel).answerOverwrite(kResultAll);

    EXPECT_EQ(Entschlsseln(ui, fs, t.path("c.kry")).status, OperationStatus::DoneWithErrors);
    EXPECT_TRUE(fs.heldAndLetGo()) << "the write of neu/f06 was not held until neu/f29 was made";

    // Entry by entry, as one thread shows them.
    const auto target = [&](const std::string& path) { return destination + "/" + path; };
    const std::map<std::string, std::string> failing = {
        {"neu/f07", "Datei (" + target("neu/f07") + ") konnte nicht erstellt werden."},
        {"neu/f27", "Datei (" + target("neu/f27") + ") konnte nicht erstellt werden."},
        {"neu/f13", "Datei (" + target("neu/f13") + ") konnte nicht erstellt werden."},
        {"neu/f21", "Datei (" + target("neu/f21") + ") konnte nicht erstellt werden."},
        {"../boese", "Datei (" + target("../boese") + ") konnte nicht erstellt werden."},
        {"neu/f05/x", "Datei (" + target("neu/f05/x") + ") konnte nicht erstellt werden."},
    };
    std::vector<std::string> log = {"progress show", "progress 0"};
    std::set<std::string> seen;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        std::string path = entries[k].name;
        std::replace(path.begin(), path.end(), '\\', '/');
        // Asked: a0, a1 (closed) and a2, whose "all" takes a3 along.
        if (path == "alt/a0" || path == "alt/a1" || path == "alt/a2") log.push_back(Question(target(path)));
        if (failing.count(path)) log.push_back("error " + failing.at(path));
        if (path == "neu/f03" && seen.count(path)) log.push_back("error " + texts::LineNameTwin(target(path)));
        log.push_back("pending progress");
        log.push_back("progress " + std::to_string((k + 1) * 100 / entries.size()));
        seen.insert(path);
    }
    log.insert(log.end(), {"progress 100", "progress hide", "errors show"});
    const auto& all = ui.log();
    const auto first = std::find(all.begin(), all.end(), "progress show");
    EXPECT_EQ(std::vector<std::string>(first, all.end()), log);

    // The files: each whole or absent, the answers kept.
    for (const auto& [path, reason] : failing) expected.erase(path);
    expected["alt/a1"] = "alt";
    EXPECT_EQ(ReadTree(destination), expected);
}

// An extracted file appears under its name whole or not at all: a write that fails part-way (a full
// disk) or a file that cannot be put in place leaves nothing there, and a file the user chose to
// replace keeps its content until the new one is whole. Replacing never writes into the old file,
// so a second link to it outside the destination keeps the old content.
TEST(Unlock, AFileAppearsWholeOrNotAtAllAndAFileItReplacesIsNeverWrittenTo) {
    TempTree t;
    // Large enough to be written in chunks as it is read, so that a later chunk can fail.
    const std::string big = PatternBytes((1 << 20) + 2 * kIoChunk + 5, 4);
    t.write("c.kry", testing::MakeContainer(kPassword, {{"a.txt", "A"}, {"gross.bin", big}, {"z.txt", "Z"}}));
    struct Case {
        const char* what;
        std::optional<testing::Fault> fault;
        bool existing;     // gross.bin is there with "alt", and the user says yes
        const char* verb;  // of its error line; null: none
    };
    const Case cases[] = {
        {"disk full part-way, new file",
         testing::Fault{.call = Call::Write, .nth = 2, .path = "gross.bin"}, false, "erstellt"},
        {"disk full part-way, replacing",
         testing::Fault{.call = Call::Write, .nth = 2, .path = "gross.bin"}, true, "erstellt"},
        {"not put in place, new file", testing::Fault{.call = Call::Commit, .path = "gross.bin"}, false, "erstellt"},
        {"not put in place, replacing", testing::Fault{.call = Call::Commit, .path = "gross.bin"}, true, "erstellt"},
        {"not flushed, replacing", testing::Fault{.call = Call::Flush, .path = "gross.bin"}, true, "erstellt"},
        {"replaced", std::nullopt, true, nullptr},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string destination = t.path("Ziel" + std::to_string(++run));
        const std::string outside = t.path("draussen" + std::to_string(run));
        if (c.existing) {
            t.write("Ziel" + std::to_string(run) + "/gross.bin", "alt");
            t.mkdir("draussen" + std::to_string(run));
            ASSERT_EQ(::link((destination + "/gross.bin").c_str(), (outside + "/gross.bin").c_str()), 0);
        }
        FaultyFileSystem fs;
        if (c.fault) fs.add(*c.fault);
        ScriptedUi ui;
        ui.answerFolder(destination).answerPassword(kPassword);
        if (c.existing) ui.answerOverwrite(kResultYes);

        EXPECT_EQ(Entschlsseln(ui, fs, t.path("c.kry")).status,
                  c.verb ? OperationStatus::DoneWithErrors : OperationStatus::Done);

        std::vector<std::string> lines;
        if (c.verb) lines.push_back("Datei (" + destination + "/gross.bin) konnte nicht " + c.verb + " werden.");
        EXPECT_EQ(ui.errors(), lines);
        std::map<std::string, std::string> expected = {{"a.txt", "A"}, {"z.txt", "Z"}};
        if (!c.verb) expected["gross.bin"] = big;
        else if (c.existing) expected["gross.bin"] = "alt";
        // Nothing else, no hidden leftover either.
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(destination)) names.insert(e.path().filename());
        EXPECT_EQ(names.size(), expected.size());
        EXPECT_TRUE(ReadTree(destination) == expected);
        if (c.existing) {
            EXPECT_EQ(testing::ReadFile(outside + "/gross.bin"), "alt");
        }
    }
}

// A file that replaces another is on the disk before it takes the other's place, so that a power
// cut leaves one of the two whole; a file under a free name is not flushed, since the container still
// holds it. With many flushes under way at once, the files still take their names in entry order.
TEST(Unlock, AFileThatReplacesAnotherIsFlushedBeforeItTakesItsPlace) {
    TempTree t;
    std::vector<RawEntry> entries;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 60; ++i) {
        const std::string name = "f" + std::to_string(i);
        entries.push_back({name, PatternBytes(3000 + static_cast<std::size_t>(i), static_cast<unsigned>(i))});
        expected[name] = entries.back().data;
        // Every other one is there already.
        if (i % 2 == 0) t.write("Ziel/" + name, "alt");
    }
    t.write("c.kry", testing::MakeContainer(kPassword, entries));
    FaultyFileSystem fs;
    std::vector<std::pair<Call, std::string>> calls;
    fs.observe([&](Call call, const std::string& path) {
        if (call == Call::Flush || call == Call::Commit) calls.emplace_back(call, path);
    });
    ScriptedUi ui;
    ui.answerFolder(t.path("Ziel")).answerPassword(kPassword).answerOverwrite(kResultAll);

    EXPECT_EQ(Entschlsseln(ui, fs, t.path("c.kry")).status, OperationStatus::Done);

    EXPECT_EQ(ReadTree(t.path("Ziel")), expected);
    std::vector<std::string> committed;
    std::set<std::string> flushed;
    for (const auto& [call, name] : calls) {
        if (call == Call::Flush) flushed.insert(name);
        else committed.push_back(name);
        if (call == Call::Commit && std::stoi(name.substr(1)) % 2 == 0) {
            EXPECT_TRUE(flushed.count(name)) << name << " took its name unflushed";
        }
    }
    std::vector<std::string> order;
    std::set<std::string> replaced;
    for (const RawEntry& e : entries) {
        order.push_back(e.name);
        if (std::stoi(e.name.substr(1)) % 2 == 0) replaced.insert(e.name);
    }
    EXPECT_EQ(committed, order);
    EXPECT_EQ(flushed, replaced);
}

TEST(Unlock, HostileNamesNeverReachOutsideTheDestination) {
    TempTree t;
    const std::string destination = t.path("Ziel");
    const std::string absolute = t.path("evil4");
    t.write("draussen/ziel.txt", "original");
    t.mkdir("Ziel");
    std::filesystem::create_directory_symlink(t.path("draussen"), t.path("Ziel/link"));
    std::filesystem::create_symlink(t.path("draussen/ziel.txt"), t.path("Ziel/dateilink"));
    const std::string longName(100'000, 'x');
    const std::string control = "ctl\x01\x1B[2J\r\n\x7F.txt";
    // name as stored -> what follows the destination in its error line; "" for a name extracted.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"..\\evil1", "/../evil1"},
        {"ok\\gut1.txt", ""},
        {"../evil2", "/../evil2"},
        {"\\evil3", "//evil3"},
        {absolute, "/" + absolute},
        {"C:\\evil5", "/C:/evil5"},
        {"C:evil6", "/C:evil6"},
        {"a\\\\evil7", "/a//evil7"},
        {"a\\.\\evil8", "/a/./evil8"},
        {"a\\..\\..\\evil9", "/a/../../evil9"},
        {"", "/"},
        {std::string("nul\0evil10", 10), "/nul\xEF\xBF\xBD" "evil10"},
        {"link\\evil11", "/link/evil11"},
        {"dateilink", "/dateilink"},
        {"\xC4rger\\\x80.txt", ""},  // Windows-1252: "Ärger\€.txt"
        {"gut2.txt", ""},
        {"\\\\srv\\s\\evil12", "///srv/s/evil12"},
        {"..", "/.."},
        {".", "/."},
        {longName, "/" + longName},
        {control, ""},  // a file name like any other on Linux; front ends escape it when they show it
    };
    std::vector<RawEntry> raw;
    std::vector<std::string> lines;
    for (const auto& [name, shown] : entries) {
        raw.push_back({name, shown.empty() ? "gut" : "böse"});
        if (!shown.empty()) lines.push_back("Datei (" + destination + shown + ") konnte nicht erstellt werden.");
    }
    t.write("boese.kry", testing::MakeContainer(kPassword, raw));
    ScriptedUi ui;
    // The link at "dateilink" counts as a file that is there: asked about, then never written through.
    ui.answerFolder(destination).answerPassword(kPassword).answerOverwrite(kResultYes);

    EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), t.path("boese.kry")).status, OperationStatus::DoneWithErrors);

    EXPECT_EQ(ui.errors(), lines);
    std::set<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(t.root()))
        found.insert(e.path().lexically_relative(t.root()).string());  // links stay unresolved
    EXPECT_EQ(found, (std::set<std::string>{"boese.kry", "draussen", "draussen/ziel.txt", "Ziel", "Ziel/link",
                                            "Ziel/dateilink", "Ziel/ok", "Ziel/ok/gut1.txt", "Ziel/\xC3\x84rger",
                                            "Ziel/\xC3\x84rger/\xE2\x82\xAC.txt", "Ziel/gut2.txt", "Ziel/" + control}));
    EXPECT_EQ(t.read("draussen/ziel.txt"), "original");
    EXPECT_EQ(t.read("Ziel/\xC3\x84rger/\xE2\x82\xAC.txt"), "gut");
}

// Chosen names pick an entry by its shown name or by a folder above it, never by a part of a
// component; trailing "/" do not count, a name given twice is found twice, and a name that chooses
// nothing (an empty one too) gets its line, in the order given.
TEST(Unlock, ChosenNamesTakeOutTheirEntriesAndTheFoldersBelowThem) {
    TempTree t;
    const std::vector<std::string> stored = {"a.txt", "Briefe\\b.txt", "Briefe\\2003\\c.doc", "Briefe2\\d",
                                             "\xC4rger\\e", "x\\y\\z"};
    std::vector<RawEntry> raw;
    for (const auto& name : stored) raw.push_back({name, name});
    t.write("Daten.kry", testing::MakeContainer(kPassword, raw));
    struct Case {
        std::vector<std::string> names;
        std::set<std::string> out;
        std::vector<std::string> missing;
    };
    const std::vector<Case> cases = {
        {{"a.txt"}, {"a.txt"}, {}},
        {{"Briefe"}, {"Briefe/b.txt", "Briefe/2003/c.doc"}, {}},
        {{"Briefe//", "Briefe/2003/c.doc", "Briefe"}, {"Briefe/b.txt", "Briefe/2003/c.doc"}, {}},
        {{"Brief", "Briefe/2003/c", "x/y/z/", "", "/"}, {"x/y/z"}, {"Brief", "Briefe/2003/c", "", "/"}},
        {{"\xC3\x84rger", "x/y", "x"}, {"\xC3\x84rger/e", "x/y/z"}, {}},
        {{"A.TXT", "briefe"}, {}, {"A.TXT", "briefe"}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(k);
        const std::string destination = t.path("Ziel" + std::to_string(k));
        ScriptedUi ui;
        ui.answerFolder(destination).answerPassword(kPassword);
        const auto status = Entschlsseln(ui, SystemFileSystem(), t.path("Daten.kry"), c.names).status;
        EXPECT_EQ(status, c.missing.empty() ? OperationStatus::Done : OperationStatus::DoneWithErrors);
        std::vector<std::string> lines;
        for (const auto& name : c.missing) lines.push_back(texts::LineNotInContainer(name));
        EXPECT_EQ(ui.errors(), lines);
        std::set<std::string> out;
        if (std::filesystem::exists(destination))
            for (const auto& e : std::filesystem::recursive_directory_iterator(destination))
                if (e.is_regular_file()) out.insert(e.path().lexically_relative(destination).string());
        EXPECT_EQ(out, c.out);
    }
}

TEST(Unlock, AnEntryNeverReplacesTheContainerItIsReadFrom) {
    TempTree t;
    t.write("c.kry", testing::MakeContainer(kPassword, {{"a.txt", "A"}, {"c.kry", "falsch"}, {"b.txt", "B"}}));
    const std::string before = t.read("c.kry");
    ScriptedUi ui;
    ui.answerFolder(t.path()).answerPassword(kPassword).answerOverwrite(kResultAll);

    EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), t.path("c.kry")).status, OperationStatus::DoneWithErrors);

    EXPECT_EQ(ui.errors(), std::vector<std::string>{"Datei (" + t.path("c.kry") + ") konnte nicht erstellt werden."});
    EXPECT_EQ(t.read("c.kry"), before);
    EXPECT_EQ(t.read("a.txt"), "A");
    EXPECT_EQ(t.read("b.txt"), "B");
}

// Runs body where file permissions bind: as the user "nobody" in a child process when the tests run
// as root, who may read anything. True when body ran and nothing in it failed.
bool AsPlainUser(const std::filesystem::path& tree, const std::function<void()>& body) {
    if (::geteuid() != 0) {
        body();
        return !::testing::Test::HasFailure();
    }
    constexpr uid_t kNobody = 65534;
    EXPECT_EQ(::lchown(tree.c_str(), kNobody, kNobody), 0);
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree))
        EXPECT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0) << e.path();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        if (dropped) body();
        std::fflush(nullptr);
        ::_exit(dropped && !::testing::Test::HasFailure() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(Unlock, AFileThatMayBeWrittenButNotReadIsAskedAboutBeforeItIsReplaced) {
    TempTree t;
    t.write("c.kry", testing::MakeContainer(kPassword, {{"geheim.txt", "neu"}, {"b.txt", "B"}}));
    t.write("Ziel/geheim.txt", "alt");
    ASSERT_EQ(::chmod(t.path("Ziel/geheim.txt").c_str(), 0200), 0);

    EXPECT_TRUE(AsPlainUser(t.root(), [&] {
        ScriptedUi ui;
        ui.answerFolder(t.path("Ziel")).answerPassword(kPassword).answerOverwrite(kResultNo);
        EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), t.path("c.kry")).status, OperationStatus::Done);
        const auto& log = ui.log();
        EXPECT_NE(std::find(log.begin(), log.end(), Question(t.path("Ziel/geheim.txt"))), log.end());
    }));

    ASSERT_EQ(::chmod(t.path("Ziel/geheim.txt").c_str(), 0600), 0);
    EXPECT_EQ(t.read("Ziel/geheim.txt"), "alt");
    EXPECT_EQ(t.read("Ziel/b.txt"), "B");
}

// A file the user may not write is not replaced, even when the answer allows it: its line says it
// could not be created, and it keeps its content.
TEST(Unlock, AReadOnlyFileIsNotReplaced) {
    TempTree t;
    t.write("c.kry", testing::MakeContainer(kPassword, {{"fest.txt", "neu"}, {"b.txt", "B"}}));
    t.write("Ziel/fest.txt", "alt");
    ASSERT_EQ(::chmod(t.path("Ziel/fest.txt").c_str(), 0444), 0);

    EXPECT_TRUE(AsPlainUser(t.root(), [&] {
        ScriptedUi ui;
        ui.answerFolder(t.path("Ziel")).answerPassword(kPassword).answerOverwrite(kResultYes);
        EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), t.path("c.kry")).status, OperationStatus::DoneWithErrors);
        EXPECT_EQ(ui.errors(), std::vector<std::string>{"Datei (" + t.path("Ziel/fest.txt") + ") konnte nicht erstellt werden."});
    }));

    EXPECT_EQ(t.read("Ziel/fest.txt"), "alt");
    EXPECT_EQ(t.read("Ziel/b.txt"), "B");
}

// Every cut of a real container: the entries that are whole come out, the rest is reported once,
// and no file is made from a broken entry. The listing is cut the same way.
TEST(DamagedContainer, EveryTruncationKeepsTheWholeEntriesAndReportsTheBreak) {
    TempTree t;
    t.write("Daten/eins.txt", "0123456789");
    t.write("Daten/leer.txt", "");
    t.write("Daten/Unter/zwei.txt", PatternBytes(20, 7));
    const std::string password = "pw";
    ASSERT_TRUE(testing::LockFolder(SystemFileSystem(), t.path("Daten"), t.path("voll.kry"), password));
    const std::string full = t.read("voll.kry");
    const auto content = testing::ReadContainer(full, password);
    ASSERT_TRUE(content.ok);
    ASSERT_EQ(content.entryEnds.size(), 3u);

    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string container = t.path("cut" + std::to_string(cut) + ".kry");
        const std::string destination = t.path("Ziel" + std::to_string(cut));
        t.write("cut" + std::to_string(cut) + ".kry", full.substr(0, cut));
        const std::string damaged = "Datei (" + container + ") konnte nicht vollständig gelesen werden.";
        std::size_t whole = 0;
        while (whole < 3 && content.entryEnds[whole] <= static_cast<std::int64_t>(cut)) ++whole;

        ScriptedUi unlock;
        if (cut >= 4) unlock.answerFolder(destination).answerPassword(password);
        const auto unlocked = Entschlsseln(unlock, SystemFileSystem(), container);
        ScriptedUi list;
        if (cut >= 4) list.answerPassword(password);
        const auto listed = Inhaltanschauen(list, SystemFileSystem(), container);

        std::map<std::string, std::string> expected;
        for (std::size_t i = 0; i < whole; ++i) {
            std::string name = content.headers[i].name;
            std::replace(name.begin(), name.end(), '\\', '/');
            expected[name] = content.data[i];
        }
        if (cut >= 4) {
            EXPECT_EQ(ReadTree(destination), expected);
        }
        if (cut < 4) {
            EXPECT_FALSE(std::filesystem::exists(destination));
            EXPECT_EQ(unlocked.status, OperationStatus::Refused);
            EXPECT_EQ(unlock.log().back(), "box Fehler 16 Diese Datei ist keine Rerorezu-Datei.");
            EXPECT_EQ(listed.status, OperationStatus::Refused);
        } else if (cut < full.size()) {
            // Also a cut inside the key table, with the right password typed, is damage and not a
            // wrong password.
            EXPECT_EQ(unlocked.status, OperationStatus::Damaged);
            EXPECT_EQ(unlock.errors(), std::vector<std::string>{damaged});
            EXPECT_EQ(unlock.log().back(), "errors show");
            EXPECT_EQ(listed.status, OperationStatus::Damaged);
            EXPECT_EQ(list.names().size(), whole);
            const auto& log = list.log();
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[log.size() - 2], "box Fehler 16 " + damaged);
            EXPECT_EQ(log.back(), "names show");
        } else {
            EXPECT_EQ(unlocked.status, OperationStatus::Done);
            EXPECT_EQ(listed.status, OperationStatus::Done);
            EXPECT_EQ(list.names().size(), 3u);
        }
    }
}

TEST(DamagedContainer, ACountBeyondTheEntriesStopsAfterTheLastOne) {
    TempTree t;
    t.write("mehr.kry", testing::MakeContainer(kPassword, {{"a.txt", "A"}, {"b.txt", "B"}}, 1000));
    ScriptedUi ui;
    ui.answerFolder(t.path("Ziel")).answerPassword(kPassword);

    EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), t.path("mehr.kry")).status, OperationStatus::Damaged);

    EXPECT_EQ(ReadTree(t.path("Ziel")), (std::map<std::string, std::string>{{"a.txt", "A"}, {"b.txt", "B"}}));
    const auto shown = ui.shown();
    EXPECT_EQ(std::vector<std::string>(shown.end() - 5, shown.end()),
              (std::vector<std::string>{"progress 0",
                                        "error Datei (" + t.path("mehr.kry") + ") konnte nicht vollständig gelesen werden.",
                                        "progress 100", "progress hide", "errors show"}));
}

}  // namespace
}  // namespace rz
