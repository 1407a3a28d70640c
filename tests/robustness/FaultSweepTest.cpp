// Every platform call of a lock and of an unlock made to fail in turn: the first, the second, ...
// the last of a clean run. Whatever fails, the run must end in a state the user was told about.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "AnsweringUi.h"
#include "FaultyFileSystem.h"
#include "Support.h"
#include "TempTree.h"
#include "core/kry/Container.h"
#include "operations/Operations.h"
#include "operations/Texts.h"

namespace rz {
namespace {

using testing::AnsweringUi;
using testing::Call;
using testing::Fault;
using testing::FaultyFileSystem;
using testing::PatternBytes;
using testing::ReadTree;
using testing::TempTree;
namespace fs = std::filesystem;

const std::string kPassword = "Fehlerfall";

// A few files in two folders, one of them larger than the I/O chunk; containers go beside the
// locked folder, extracted files into Ziel.
struct Tree {
    TempTree t;
    std::string source = t.path("Daten");
    std::string container = t.path("Daten.kry");
    std::string destination = t.path("Ziel");
    std::map<std::string, std::string> files = {
        {"a.txt", "Hallo"},
        {"Briefe/b.txt", PatternBytes(5000, 1)},
        {"Briefe/gross.bin", PatternBytes(kIoChunk + 5000, 2)},
        {"Briefe/leer.txt", ""},
        {"z.bin", PatternBytes(100, 3)},
    };
    Tree() {
        for (const auto& [name, bytes] : files) t.write("Daten/" + name, bytes);
    }
    // Everything below the temporary root except what the run may write.
    std::map<std::string, std::string> Outside(const std::string& allowed) const {
        auto all = ReadTree(t.root());
        std::erase_if(all, [&](const auto& file) { return file.first.rfind(allowed, 0) == 0; });
        return all;
    }
};

// The relative name in an error line "Datei (<folder>/<name>) konnte nicht <verb> werden." (or
// "Verzeichnis (...").
std::optional<std::string> NameInLine(const std::string& line, const std::string& folder,
                                      std::initializer_list<const char*> verbs) {
    for (const char* kind : {"Datei (", "Verzeichnis ("}) {
        const std::string head = kind + folder + "/";
        for (const char* verb : verbs) {
            const std::string tail = std::string(") konnte nicht ") + verb + " werden.";
            if (line.size() >= head.size() + tail.size() && line.rfind(head, 0) == 0 &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                return line.substr(head.size(), line.size() - head.size() - tail.size());
        }
    }
    return std::nullopt;
}

// A failed listing of a folder ends its listing early: files below that folder may be missing,
// and the folder itself is then named in the error list. Gives the folder's relative path with a
// trailing "/" ("" for the locked folder itself), or "-" when no listing failed.
std::string UnlistedFolder(const FaultyFileSystem& fs, const std::string& source) {
    for (const auto& line : fs.injected()) {
        for (const std::string call : {"Next ", "StartListing "}) {
            if (line.rfind(call, 0) != 0) continue;
            const std::string folder = line.substr(call.size());
            return folder == source ? std::string() : folder.substr(source.size() + 1) + "/";
        }
    }
    return "-";  // no listing failed: nothing may be missing unreported
}

OperationStatus Lock(FileSystem& fs, AnsweringUi& ui, const Tree& tree) {
    ui.containerName = tree.container;
    ui.newPassword = kPassword;
    std::vector<std::string> dateien;
    return Verschlsseln1Click(ui, fs, tree.source, dateien).status;
}

// old: what had the container's name before the run, if anything.
void CheckLock(const Tree& tree, const FaultyFileSystem& fs, OperationStatus status, const AnsweringUi& ui,
               const std::map<std::string, std::string>& outside, const std::optional<std::string>& old) {
    EXPECT_EQ(tree.Outside("Daten.kry"), outside) << "written outside the container";
    EXPECT_EQ(ui.progressVisible, 0);
    EXPECT_EQ(ui.noticeVisible, 0);
    const std::string unlisted = UnlistedFolder(fs, tree.source);
    const std::string unlistedName = unlisted.empty() || unlisted == "-" ? unlisted : unlisted.substr(0, unlisted.size() - 1);
    bool unlistedReported = false;
    std::set<std::string> reported;
    // A lock that stored none of its files ends its list with a line of its own and makes no container.
    const bool nothingStored = !ui.errors.empty() && ui.errors.back() == texts::LineNothingStored(tree.container);
    if (nothingStored) {
        EXPECT_EQ(status, OperationStatus::Refused);
    }
    // One that stored the rest ends its list with the container made of it.
    const bool madeAnyway =
        !ui.errors.empty() && ui.errors.back().rfind("Der Rerorezu (" + tree.container + ") wurde trotzdem erstellt", 0) == 0;
    if (madeAnyway) {
        EXPECT_EQ(status, OperationStatus::DoneWithErrors);
    }
    for (const auto& line : nothingStored || madeAnyway ? std::vector<std::string>(ui.errors.begin(), ui.errors.end() - 1)
                                                        : ui.errors) {
        const auto name = NameInLine(line, tree.source, {"geöffnet", "verschlüsselt", "vollständig gelesen"});
        ASSERT_TRUE(name && (tree.files.count(*name) || *name == unlistedName)) << "unexpected line: " << line;
        if (*name == unlistedName) unlistedReported = true;
        else reported.insert(*name);
    }
    const bool success = ui.showed(texts::kLockSuccess);
    const bool exists = fs::exists(tree.container);
    // A failed write to the container itself is no failure of one file: the lock ends there.
    const bool containerWriteFailed =
        std::find(fs.injected().begin(), fs.injected().end(), "Write " + tree.container) != fs.injected().end();
    if (containerWriteFailed) {
        EXPECT_EQ(status, OperationStatus::Refused) << "a failed write to the container went on";
    }
    switch (status) {
        case OperationStatus::Failed:  // the scan could not enter a folder
        case OperationStatus::Refused:  // the container could not be made whole
            if (old) EXPECT_EQ(testing::ReadFile(tree.container), *old) << "the container it replaces changed";
            else EXPECT_FALSE(exists) << "a container is left that the user was told does not exist";
            EXPECT_FALSE(success);
            // A folder that takes no new file is said as such, before anything is written.
            if (std::any_of(fs.injected().begin(), fs.injected().end(),
                            [](const std::string& call) { return call.rfind("WriteRefused ", 0) == 0; })) {
                const std::string folder = tree.container.substr(0, tree.container.rfind('/'));
                EXPECT_TRUE(ui.showed(texts::ContainerFolderNotWritable(folder, false)));
                return;
            }
            EXPECT_EQ(status == OperationStatus::Refused, ui.showed(texts::kContainerNotCreated));
            return;
        case OperationStatus::Done:
        case OperationStatus::DoneWithErrors: break;
        default: ADD_FAILURE() << "status " << static_cast<int>(status); return;
    }
    EXPECT_EQ(success, status == OperationStatus::Done);
    EXPECT_EQ(ui.errorsShown, status == OperationStatus::DoneWithErrors);
    EXPECT_EQ(ui.errors.empty(), status == OperationStatus::Done);
    ASSERT_TRUE(exists);
    const auto content = testing::ReadContainer(testing::ReadFile(tree.container), kPassword);
    ASSERT_TRUE(content.ok) << "the container does not read back whole";
    std::map<std::string, std::string> stored;
    for (std::size_t i = 0; i < content.headers.size(); ++i) {
        std::string name = content.headers[i].name;
        std::replace(name.begin(), name.end(), '\\', '/');
        stored[name] = content.data[i];
    }
    for (const auto& [name, bytes] : tree.files) {
        SCOPED_TRACE(name);
        if (stored.count(name)) {
            EXPECT_EQ(stored[name], bytes);
            EXPECT_FALSE(reported.count(name)) << "stored whole, yet reported";
        } else {
            EXPECT_TRUE(reported.count(name) || (name.rfind(unlisted, 0) == 0 && unlistedReported))
                << "missing without a line";
        }
    }
    EXPECT_LE(stored.size(), tree.files.size());
}

OperationStatus Unlock(FileSystem& fs, AnsweringUi& ui, const Tree& tree) {
    ui.destination = tree.destination;
    ui.password = kPassword;
    return Entschlsseln(ui, fs, tree.container).status;
}

// existing: the files in the destination before the run, which the user agrees to replace.
void CheckUnlock(const Tree& tree, OperationStatus status, const AnsweringUi& ui,
                 const std::map<std::string, std::string>& outside, const std::map<std::string, std::string>& existing) {
    EXPECT_EQ(tree.Outside("Ziel/"), outside) << "written outside the destination";
    EXPECT_EQ(ui.unexpected, 0);
    EXPECT_EQ(ui.progressVisible, 0);
    const auto extracted = fs::exists(tree.destination) ? ReadTree(tree.destination) : std::map<std::string, std::string>{};
    // Every file there is whole: the one from the container, or the one it was to replace.
    for (const auto& [name, bytes] : extracted) {
        const auto old = existing.find(name);
        EXPECT_TRUE(tree.files.count(name) && (bytes == tree.files.at(name) || (old != existing.end() && bytes == old->second)))
            << "made up or partly written: " << name;
    }
    std::set<std::string> reported;
    bool damaged = false;
    for (const auto& line : ui.errors) {
        if (line == texts::LineDamaged(tree.container)) {
            damaged = true;
            continue;
        }
        const auto name = NameInLine(line, tree.destination, {"erstellt", "entschlüsselt"});
        ASSERT_TRUE(name && tree.files.count(*name)) << "unexpected line: " << line;
        reported.insert(*name);
    }
    const bool success = ui.showed(texts::kUnlockSuccess);
    switch (status) {
        case OperationStatus::Refused:
            EXPECT_EQ(extracted, existing);
            EXPECT_FALSE(success);
            ASSERT_EQ(ui.boxes.size(), 1u);
            EXPECT_EQ(ui.boxes[0].caption, texts::kCaptionError);
            return;
        case OperationStatus::Failed:
            // The destination could not be made: the front end shows why, before anything was read.
            EXPECT_EQ(extracted, existing);
            EXPECT_FALSE(success);
            EXPECT_TRUE(ui.boxes.empty());
            EXPECT_TRUE(ui.errors.empty());
            return;
        case OperationStatus::Done:
        case OperationStatus::DoneWithErrors:
        case OperationStatus::Damaged: break;
        default: ADD_FAILURE() << "status " << static_cast<int>(status); return;
    }
    EXPECT_EQ(success, status == OperationStatus::Done);
    EXPECT_EQ(ui.errorsShown, status != OperationStatus::Done);
    EXPECT_EQ(ui.errors.empty(), status == OperationStatus::Done);
    EXPECT_EQ(damaged, status == OperationStatus::Damaged);
    for (const auto& [name, bytes] : tree.files) {
        SCOPED_TRACE(name);
        const auto found = extracted.find(name);
        if (found != extracted.end() && found->second == bytes) continue;
        // A file that is not there whole is named, or lies behind the point where the walk broke off.
        const bool untouched = found == extracted.end() || (existing.count(name) && found->second == existing.at(name));
        EXPECT_TRUE(reported.count(name) || (damaged && untouched)) << "lost without a line";
    }
}

struct Swept {
    long calls = 0;  // platform calls of the clean run, each failed once
    std::map<OperationStatus, int> endings;
};

// Runs once with only the base faults to count the calls, then once per call with that call failing.
template <typename Run, typename Check>
Swept Sweep(const std::vector<Fault>& base, Run run, Check check) {
    Swept swept;
    {
        FaultyFileSystem clean;
        for (const auto& f : base) clean.add(f);
        AnsweringUi ui;
        run(clean, ui);
        swept.calls = clean.calls();
    }
    for (long k = 1; k <= swept.calls; ++k) {
        FaultyFileSystem fs;
        for (const auto& f : base) fs.add(f);
        fs.failCallNumber(k);
        AnsweringUi ui;
        const OperationStatus status = run(fs, ui);
        std::string injected;
        for (const auto& line : fs.injected()) injected += " [" + line + "]";
        SCOPED_TRACE("call " + std::to_string(k) + " failed:" + injected);
        ++swept.endings[status];
        check(fs, status, ui);
        if (::testing::Test::HasFatalFailure()) break;
    }
    return swept;
}

// One sweep: the faults present in every run besides the one injected.
struct SweepCase {
    const char* what;
    std::vector<Fault> base;
    // Over what is there: an old container at the container's name, or old files in the
    // destination that the user agrees to replace.
    bool over = false;
    // New files take hidden temporary names, as on a file system without unnamed files.
    bool hiddenNames = false;
};

// Makes the platform use hidden temporary names for as long as it lives, when asked to.
struct HiddenNames {
    explicit HiddenNames(bool on) { UseNamedTemporariesOnly(on); }
    ~HiddenNames() { UseNamedTemporariesOnly(false); }
};

void Report(const char* what, const Swept& swept) {
    std::printf("%s: %ld calls swept;", what, swept.calls);
    for (const auto& [status, n] : swept.endings) std::printf(" status %d: %d", static_cast<int>(status), n);
    std::printf("\n");
}

TEST(FaultSweep, LockEndsInAStateTheUserIsToldAboutWhicheverCallFails) {
    const SweepCase cases[] = {
        {"each call alone", {}},
        // With one file already left out the entry count has to be corrected at the end.
        {"with b.txt unreadable", {{.call = Call::OpenRead, .path = "b.txt"}}},
        // With a chunk of the large file already written the entry has to be rolled back.
        {"with the large file failing on its second read", {{.call = Call::Read, .nth = 2, .path = "gross.bin"}}},
        // Whatever fails, the old container stays as it was, or a whole new one takes its place.
        {"over an existing container", {}, true},
        {"over an existing container, with hidden temporary names", {}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HiddenNames hidden(c.hiddenNames);
        Tree tree;
        const auto outside = tree.Outside("Daten.kry");
        const std::optional<std::string> old =
            c.over ? std::optional<std::string>("ein alter Rerorezu mit anderem Inhalt") : std::nullopt;
        const Swept swept = Sweep(
            c.base,
            [&](FaultyFileSystem& fs, AnsweringUi& ui) {
                fs::remove(tree.container);
                if (old) tree.t.write("Daten.kry", *old);
                return Lock(fs, ui, tree);
            },
            [&](const FaultyFileSystem& fs, OperationStatus status, const AnsweringUi& ui) {
                CheckLock(tree, fs, status, ui, outside, old);
            });
        EXPECT_GT(swept.calls, 20);
        Report(c.what, swept);
    }
}

TEST(FaultSweep, UnlockEndsInAStateTheUserIsToldAboutWhicheverCallFails) {
    const SweepCase cases[] = {
        {"each call alone", {}},
        // With one entry already failing the walk has to find the next one all the same.
        {"with the large file's first write failing", {{.call = Call::Write, .path = "gross.bin"}}},
        // Whatever fails, a file the user agreed to replace keeps its content or is replaced whole.
        {"over existing files", {}, true},
        {"over existing files, with hidden temporary names", {}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HiddenNames hidden(c.hiddenNames);
        Tree tree;
        {
            AnsweringUi ui;
            ASSERT_EQ(Lock(SystemFileSystem(), ui, tree), OperationStatus::Done);
        }
        const auto outside = tree.Outside("Ziel/");
        std::map<std::string, std::string> existing;
        if (c.over) existing = {{"a.txt", "alt"}, {"Briefe/gross.bin", "alt und kurz"}};
        const Swept swept = Sweep(
            c.base,
            [&](FaultyFileSystem& fs, AnsweringUi& ui) {
                fs::remove_all(tree.destination);
                for (const auto& [name, bytes] : existing) tree.t.write("Ziel/" + name, bytes);
                // A failed existence probe cannot rule a file out, so it brings the question.
                ui.overwrite = kResultYes;
                return Unlock(fs, ui, tree);
            },
            [&](const FaultyFileSystem&, OperationStatus status, const AnsweringUi& ui) {
                CheckUnlock(tree, status, ui, outside, existing);
            });
        EXPECT_GT(swept.calls, 20);
        Report(c.what, swept);
    }
}

}  // namespace
}  // namespace rz
