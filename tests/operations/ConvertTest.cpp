// Making a strong container of a KRY one, and what the content list offers: taking out the entries
// the user picks, and the same conversion, with the password given once for the listing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "FaultyFileSystem.h"
#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "core/strong/StrongContainerV3.h"
#include "operations/Operations.h"
#include "operations/Texts.h"
#include "platform/MemoryFile.h"

namespace rz {
namespace {

using testing::PatternBytes;
using testing::ReadTree;
using testing::ScriptedUi;
using testing::TempTree;

const std::string kOld = "alt";
const std::string kNew = "Grüße, neu";

FileTimes Times(std::int64_t seconds) {
    const FileTime t = testing::ToFileTime(seconds, 1234500);
    return {t - 10'000'000, t + 20'000'000, t};
}

// An old container as Windows made it: a name in Windows-1252, a file in a folder, an empty file,
// and one large enough to be written while it is read.
struct OldContainer {
    TempTree t;
    std::string path;
    std::vector<testing::RawEntry> entries = {
        {"Briefe\\an Oma.txt", "Liebe Oma", Times(1'600'000'000)},
        {"\xC4rger.txt", "", Times(1'500'000'000)},
        {"gross.bin", PatternBytes(3 << 20, 7), Times(1'400'000'000)},
        {"Briefe\\Rechnungen\\2019.pdf", PatternBytes(70'000, 8), Times(1'300'000'000)},
    };
    // The names a strong container of it holds, in the order it stores them.
    std::vector<std::string> names = {"Briefe\\an Oma.txt", "\xC3\x84rger.txt", "gross.bin",
                                      "Briefe\\Rechnungen\\2019.pdf"};
    std::string bytes = testing::MakeContainer(kOld, entries);
    explicit OldContainer(const std::string& name = "Briefe.kry") : path(t.path(name)) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string strongPath() const { return t.path("Briefe.kryx"); }
};

std::vector<ListedEntry> Listing(const std::string& container, const std::string& password) {
    ScriptedUi ui;
    ui.answerPassword(password);
    EXPECT_EQ(Inhaltanschauen(ui, SystemFileSystem(), container).status, OperationStatus::Done);
    return ui.names();
}

// The same entries, each listing in its own order.
void ExpectSameEntries(std::vector<ListedEntry> a, std::vector<ListedEntry> b) {
    ASSERT_EQ(a.size(), b.size());
    const auto byName = [](const ListedEntry& x, const ListedEntry& y) { return x.name < y.name; };
    std::sort(a.begin(), a.end(), byName);
    std::sort(b.begin(), b.end(), byName);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].length, b[i].length) << a[i].name;
        EXPECT_EQ(a[i].times, b[i].times) << a[i].name;
    }
}

// Every file the strong container holds, unlocked into a new folder.
std::map<std::string, std::string> Unlocked(const std::string& container, const std::string& folder) {
    ScriptedUi ui;
    ui.answerFolder(folder).answerPassword(kNew);
    EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), container).status, OperationStatus::Done);
    return ReadTree(folder);
}

TEST(Convert, EveryEntryGoesOverWithItsNameTimesAndBytesAndTheOldContainerStaysAsItWas) {
    OldContainer old;
    ScriptedUi ui;
    ui.answerPassword(kOld).answerSave(old.strongPath()).answerNewPassword(kNew);

    EXPECT_EQ(ConvertContainer(ui, SystemFileSystem(), old.path).status, OperationStatus::Done);

    // The old password once, the name offered with ".kryx", the new password, and the box that says
    // the old container is still there.
    const auto shown = ui.shown();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "password"), 1);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4),
              (std::vector<std::string>{"errors clear", "password", "save " + old.strongPath(), "newpassword"}));
    EXPECT_EQ(shown.back(), "box Erfolgsmeldung 64 " + texts::Converted(old.strongPath(), old.path));
    EXPECT_EQ(testing::ReadFile(old.path), old.bytes);

    const auto listed = Listing(old.strongPath(), kNew);
    ExpectSameEntries(listed, Listing(old.path, kOld));
    std::vector<std::string> names;
    for (const auto& entry : listed) names.push_back(entry.name);
    EXPECT_EQ(names, old.names);
    // Stored as UTF-8, not as the Windows-1252 bytes the listing would convert as well.
    MemoryFile strong(testing::ReadFile(old.strongPath()));
    StrongContainerV3Reader reader(strong);
    ASSERT_TRUE(reader.CheckContainerHeader() == StrongContainerV3Reader::Header::Found &&
                reader.CheckContainerPassword(kNew) == StrongContainerV3Reader::Password::Accepted &&
                reader.ReadIndex() == StrongContainerV3Reader::Index::Found);
    std::vector<std::string> stored;
    for (std::uint64_t k = 0; k < reader.count(); ++k)
        if (const StrongEntry* entry = reader.Entry(k); entry && entry->kind == StrongEntryKind::File)
            stored.push_back(entry->name);
    EXPECT_EQ(stored, old.names);
    EXPECT_EQ(Unlocked(old.strongPath(), old.t.path("Ziel")),
              (std::map<std::string, std::string>{{"Briefe/an Oma.txt", "Liebe Oma"},
                                                  {"\xC3\x84rger.txt", ""},
                                                  {"gross.bin", old.entries[2].data},
                                                  {"Briefe/Rechnungen/2019.pdf", old.entries[3].data}}));
}

// A KRY container named as a strong one is offered its own name with " (neu)", never a second
// ending, and one that is free.
TEST(Convert, AKryContainerNamedKryxIsOfferedAFreeNameWithoutASecondEnding) {
    OldContainer old("Alt.kryx");
    for (const char* offered : {"Alt (neu).kryx", "Alt (neu 2).kryx", "Alt (neu 3).kryx"}) {
        SCOPED_TRACE(offered);
        ScriptedUi ui;
        ui.answerPassword(kOld).answerSave(std::nullopt);
        EXPECT_EQ(ConvertContainer(ui, SystemFileSystem(), old.path).status, OperationStatus::Cancelled);
        EXPECT_EQ(ui.shown().back(), "save " + old.t.path(offered));
        // Taken from now on, by a file or a folder.
        if (std::string(offered) == "Alt (neu).kryx") old.t.write(offered, "belegt");
        else old.t.mkdir(offered);
    }
}

TEST(Convert, TheOldContainerIsRemovedOnlyWhenTheNewOneHoldsAllOfIt) {
    const testing::CheapKeyDerivation cheap;
    struct Case {
        const char* what;
        // Cuts the old container at this many bytes from its end; 0 leaves it whole.
        std::size_t cut;
        std::optional<testing::Fault> fault;
        OperationStatus status;
        bool oldRemoved;
        std::vector<std::string> (*lines)(const std::string& oldPath, const std::string& newPath);
    };
    const Case cases[] = {
        {"whole", 0, std::nullopt, OperationStatus::Done, true, nullptr},
        {"the last entry cut short", 100, std::nullopt, OperationStatus::Damaged, false,
         [](const std::string& o, const std::string&) {
             return std::vector<std::string>{texts::LineDamaged(o), texts::LineOldKeptAfterErrors(o)};
         }},
        {"the new one not read back", 0, testing::Fault{.call = testing::Call::OpenRead, .nth = 1, .path = ".kryx"},
         OperationStatus::DoneWithErrors, false,
         [](const std::string& o, const std::string& n) {
             return std::vector<std::string>{texts::LineOldKeptUnverified(o, n)};
         }},
        {"the old one not removed", 0, testing::Fault{.call = testing::Call::RemoveFile, .nth = 1, .path = ""},
         OperationStatus::DoneWithErrors, false,
         [](const std::string& o, const std::string&) { return std::vector<std::string>{texts::LineOldNotRemoved(o)}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OldContainer old;
        const std::string bytes = old.bytes.substr(0, old.bytes.size() - c.cut);
        std::ofstream(old.path, std::ios::binary | std::ios::trunc) << bytes;
        testing::FaultyFileSystem fs;
        if (c.fault) fs.add(*c.fault);
        ScriptedUi ui;
        ui.answerPassword(kOld).answerSave(old.strongPath()).answerNewPassword(kNew);

        EXPECT_EQ(ConvertContainer(ui, fs, old.path, {nullptr, true}).status, c.status);

        EXPECT_EQ(old.t.exists("Briefe.kry"), !c.oldRemoved);
        if (!c.oldRemoved) {
            EXPECT_EQ(testing::ReadFile(old.path), bytes);
        }
        if (c.lines) {
            EXPECT_EQ(ui.errors(), c.lines(old.path, old.strongPath()));
            EXPECT_EQ(ui.shown().back(), "errors show");
        } else {
            EXPECT_EQ(ui.shown().back(), "box Erfolgsmeldung 64 " + texts::ConvertedOldRemoved(old.strongPath(), old.path));
        }
        // What could be read is in the new container, whole.
        const auto listed = Listing(old.strongPath(), kNew);
        EXPECT_EQ(listed.size(), c.cut > 0 ? 3u : 4u);
    }
}

TEST(Convert, NothingIsWrittenUnderTheNewNameWhenTheConversionIsRefusedOrFails) {
    const testing::CheapKeyDerivation cheap;
    struct Case {
        const char* what;
        std::string oldName;
        std::string name;  // chosen in the save dialog
        std::optional<testing::Fault> fault;
        std::string box;
    };
    const Case cases[] = {
        {"a name that would make a KRY container", "Briefe.kry", "Briefe-neu.kry", std::nullopt,
         texts::kStrongNameNeeded},
        {"the old container's own name", "Briefe.kryx", "Briefe.kryx", std::nullopt, texts::kConvertOverOld},
        {"a write to the new container fails", "Briefe.kry", "Briefe.kryx",
         testing::Fault{.call = testing::Call::Write, .nth = 3, .path = "Briefe.kryx"}, texts::kContainerNotCreated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OldContainer old(c.oldName);
        testing::FaultyFileSystem fs;
        if (c.fault) fs.add(*c.fault);
        ScriptedUi ui;
        ui.answerPassword(kOld).answerSave(old.t.path(c.name));
        if (c.box != texts::kStrongNameNeeded) ui.answerNewPassword(kNew);

        EXPECT_EQ(ConvertContainer(ui, fs, old.path).status, OperationStatus::Refused);

        EXPECT_EQ(ui.shown().back(), "box Fehler 16 " + c.box);
        EXPECT_EQ(testing::ReadFile(old.path), old.bytes);
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(old.t.root()))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{c.oldName});
    }
}

// What happens to the old container meanwhile, at a read of it in the middle of the large entry, or
// once the new container is opened to be read back.
void WriteInto(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, "neu", 3, 100), 3);
    ::close(fd);
}
void AppendTo(const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app) << "mehr"; }
void Remove(const std::string& path) { EXPECT_TRUE(std::filesystem::remove(path)); }
void Rename(const std::string& path) { std::filesystem::rename(path, path + ".bak"); }

// The old container is compared at the end with what it was when it was opened: written to, the new
// container may mix its old and new bytes and is not made; renamed or removed but not written to,
// the new one is whole, and the user is told that the old one is no longer under its name. With
// --remove-old, nothing but an old container that is still as it was is removed, and the line says
// why.
TEST(Convert, TheOutcomeTellsWhatBecameOfTheOldContainerMeanwhile) {
    const testing::CheapKeyDerivation cheap;
    using Lines = std::vector<std::string> (*)(const std::string& oldPath);
    struct Case {
        const char* what;
        void (*act)(const std::string& oldPath);
        bool atReadBack;  // acts when the new container is opened to be read back, not at the 3rd read of the old
        bool removeOld;
        OperationStatus status;
        bool created;
        Lines lines;     // the error list; nullptr: none, and the success box
        bool oldThere;   // under its name afterwards
        int failedRead = 0;  // a read of the old container that fails besides, in the large entry
    };
    const Case cases[] = {
        {"written to while read", WriteInto, false, false, OperationStatus::Refused, false,
         [](const std::string& o) { return std::vector<std::string>{texts::LineOldChanged(o)}; }, true},
        {"written to while read, --remove-old", WriteInto, false, true, OperationStatus::Refused, false,
         [](const std::string& o) { return std::vector<std::string>{texts::LineOldChanged(o)}; }, true},
        {"appended to while read, --remove-old", AppendTo, false, true, OperationStatus::Refused, false,
         [](const std::string& o) { return std::vector<std::string>{texts::LineOldChanged(o)}; }, true},
        {"removed while read", Remove, false, false, OperationStatus::Done, true, nullptr, false},
        {"removed while read, --remove-old", Remove, false, true, OperationStatus::DoneWithErrors, true,
         [](const std::string& o) { return std::vector<std::string>{texts::LineOldKeptGone(o)}; }, false},
        {"renamed while read", Rename, false, false, OperationStatus::Done, true, nullptr, false},
        {"removed while read, and an entry not read", Remove, false, false, OperationStatus::DoneWithErrors, true,
         [](const std::string& o) {
             return std::vector<std::string>{texts::LineNotDecrypted("gross.bin"), texts::LineOldGone(o)};
         },
         false, 5},
        {"written to while the new one is read back, --remove-old", WriteInto, true, true,
         OperationStatus::DoneWithErrors, true,
         [](const std::string& o) { return std::vector<std::string>{texts::LineOldKeptChanged(o)}; }, true},
        {"bytes after its last entry, --remove-old", nullptr, false, true, OperationStatus::DoneWithErrors, true,
         [](const std::string& o) {
             return std::vector<std::string>{texts::LineDamaged(o), texts::LineOldKeptAfterErrors(o)};
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OldContainer old;
        if (!c.act) AppendTo(old.path);
        const std::string before = testing::ReadFile(old.path);
        // Times in the past, so that a write now moves them whatever the clock's grain.
        testing::SetTimes(old.path, Times(1'000'000'000).lastAccess, Times(1'000'000'000).lastWrite);
        testing::FaultyFileSystem fs;
        if (c.failedRead > 0) fs.add({.call = testing::Call::Read, .nth = c.failedRead, .path = old.path});
        int reads = 0;
        bool acted = !c.act;
        fs.observe([&](testing::Call call, const std::string& path) {
            const bool now = c.atReadBack ? call == testing::Call::OpenRead && path == old.strongPath()
                                          : call == testing::Call::Read && path == old.path && ++reads == 3;
            if (now && !acted) {
                acted = true;
                c.act(old.path);
            }
        });
        ScriptedUi ui;
        ui.answerPassword(kOld).answerSave(old.strongPath()).answerNewPassword(kNew);

        EXPECT_EQ(ConvertContainer(ui, fs, old.path, {nullptr, c.removeOld}).status, c.status);

        EXPECT_TRUE(acted);
        EXPECT_EQ(ui.errors(), c.lines ? c.lines(old.path) : std::vector<std::string>{});
        const std::string ending =
            !c.created ? "box Fehler 16 " + texts::kContainerNotCreated
            : c.lines  ? "errors show"
                       : "box Erfolgsmeldung 64 " + texts::ConvertedOldGone(old.strongPath(), old.path);
        EXPECT_EQ(ui.shown().back(), ending);
        EXPECT_EQ(old.t.exists("Briefe.kry"), c.oldThere);
        if (c.act == Rename) {
            EXPECT_EQ(testing::ReadFile(old.path + ".bak"), before);
        }
        if (!c.act) {
            EXPECT_EQ(testing::ReadFile(old.path), before);
        }
        EXPECT_EQ(old.t.exists("Briefe.kryx"), c.created);
        if (c.created) {
            EXPECT_EQ(Listing(old.strongPath(), kNew).size(), old.entries.size() - (c.failedRead > 0 ? 1 : 0));
        }
    }
}

// A read of the old container that fails costs the entry it falls in, or, in a header, the entries
// from there on: each is named, and what the new container gives back is whole. Every read is made
// to fail in turn: in the header, in entries read whole before they are written, and in one written
// while it is read.
TEST(Convert, AFailedReadOfTheOldContainerCostsOnlyTheEntriesItNames) {
    const testing::CheapKeyDerivation cheap;
    TempTree t;
    const std::vector<testing::RawEntry> entries = {
        {"klein.txt", "klein", Times(1'600'000'000)},
        {"Ordner\\a.bin", PatternBytes(40'000, 2), Times(1'500'000'000)},
        // Its data runs past the first 64 KiB read of the old container: a failure cuts it short.
        {"Ordner\\b.bin", PatternBytes(40'000, 3), Times(1'500'000'000)},
        {"mittel.bin", PatternBytes(100'000, 4), Times(1'400'000'000)},
        {"gross.bin", PatternBytes((1 << 20) + 1000, 5), Times(1'400'000'000)},
        {"letzte.txt", PatternBytes(5000, 6), Times(1'300'000'000)},
    };
    const std::string oldPath = t.path("alt.kry");
    const std::string newPath = t.path("neu.kryx");
    std::ofstream(oldPath, std::ios::binary) << testing::MakeContainer(kOld, entries);

    // The old password given, as the content list gives it, so that only the new container's name
    // and password are asked: after the reads that open the old container, which a failure ends.
    const Secret oldPassword(kOld);
    const ConvertOptions options{&oldPassword, false};
    long opening = -1;
    long reads = 0;
    {
        testing::FaultyFileSystem fs;
        fs.observe([&](testing::Call call, const std::string& path) {
            if (call == testing::Call::Read && path == oldPath) ++reads;
            if (call == testing::Call::CreateReplacement && opening < 0) opening = reads;
        });
        ScriptedUi ui;
        ui.answerSave(newPath).answerNewPassword(kNew);
        ASSERT_EQ(ConvertContainer(ui, fs, oldPath, options).status, OperationStatus::Done);
        ASSERT_GE(opening, 1);
    }

    for (int n = 1;; ++n) {
        SCOPED_TRACE("read " + std::to_string(n) + " fails");
        std::filesystem::remove(newPath);
        testing::FaultyFileSystem fs;
        fs.add({.call = testing::Call::Read, .nth = n, .path = oldPath});
        ScriptedUi ui;
        if (n > opening) ui.answerSave(newPath).answerNewPassword(kNew);

        const OperationStatus status = ConvertContainer(ui, fs, oldPath, options).status;

        if (fs.injected().empty()) {
            EXPECT_EQ(status, OperationStatus::Done);
            EXPECT_EQ(n, reads + 1);
            break;
        }
        if (n <= opening) {
            EXPECT_EQ(status, OperationStatus::Refused);
            EXPECT_FALSE(std::filesystem::exists(newPath));
            continue;
        }
        EXPECT_TRUE(status == OperationStatus::DoneWithErrors || status == OperationStatus::Damaged);
        const auto named = [&](const std::string& line) {
            return std::find(ui.errors().begin(), ui.errors().end(), line) != ui.errors().end();
        };
        // A large entry that broke off while it was written is withdrawn, which the unlock names.
        const std::string destination = t.path("Ziel");
        std::filesystem::remove_all(destination);
        ScriptedUi unlock;
        unlock.answerFolder(destination).answerPassword(kNew);
        const OperationStatus unlocked = Entschlsseln(unlock, SystemFileSystem(), newPath).status;
        EXPECT_TRUE(unlocked == OperationStatus::Done || unlocked == OperationStatus::DoneWithErrors);
        const auto out = ReadTree(destination);
        // The first entry missing without a line of its own: the walk broke off there, and none after
        // it comes out.
        std::optional<std::size_t> lost;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            std::string shown = entries[i].name;
            std::replace(shown.begin(), shown.end(), '\\', '/');
            const auto found = out.find(shown);
            if (found != out.end()) {
                EXPECT_TRUE(found->second == entries[i].data) << shown << ": " << found->second.size() << " bytes";
                EXPECT_FALSE(named(texts::LineNotDecrypted(shown))) << shown;
                EXPECT_FALSE(lost) << shown << " after the break";
            } else if (!named(texts::LineNotDecrypted(shown)) && !lost) {
                lost = i;
            }
        }
        if (lost) {
            EXPECT_TRUE(named(texts::LineDamaged(oldPath)));
        }
        EXPECT_LT(out.size(), entries.size());
    }
}

TEST(ContentList, ThePickedEntriesComeOutWithoutASecondPasswordQuestion) {
    OldContainer old;
    const std::string destination = old.t.path("Ziel");
    ScriptedUi ui;
    ui.answerPassword(kOld).answerFolder(destination);
    ui.useNames([&](const ContentActions& actions) {
        ASSERT_TRUE(actions.extract);
        EXPECT_TRUE(actions.convert);  // offered for a KRY container
        EXPECT_EQ(actions.extract({1, 3}).status, OperationStatus::Done);
    });

    EXPECT_EQ(Inhaltanschauen(ui, SystemFileSystem(), old.path).status, OperationStatus::Done);

    EXPECT_EQ(ReadTree(destination), (std::map<std::string, std::string>{{"\xC3\x84rger.txt", ""},
                                                                        {"Briefe/Rechnungen/2019.pdf", old.entries[3].data}}));
    EXPECT_EQ(testing::TimesOf(destination + "/Briefe/Rechnungen/2019.pdf").lastWrite, old.entries[3].times.lastWrite);
    const auto shown = ui.shown();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "password"), 1);
    // The unlock of the picked names, inside the open list, with its own success box.
    const auto list = std::find(shown.begin(), shown.end(), "names show");
    ASSERT_NE(list, shown.end());
    EXPECT_EQ(*(list + 1), "errors clear");
    EXPECT_EQ(*(list + 2), "folder " + old.t.path() + "/");
    EXPECT_EQ(shown.back(), "box Erfolgsmeldung 64 " + texts::kUnlockSuccess);
}

TEST(ContentList, ConvertsTheListedContainerWithThePasswordGivenAndOffersNoConversionOfAStrongOne) {
    OldContainer old;
    ScriptedUi ui;
    ui.answerPassword(kOld).answerSave(old.strongPath()).answerNewPassword(kNew);
    ui.useNames([&](const ContentActions& actions) {
        ASSERT_TRUE(actions.convert);
        EXPECT_EQ(actions.convert().status, OperationStatus::Done);
    });

    EXPECT_EQ(Inhaltanschauen(ui, SystemFileSystem(), old.path).status, OperationStatus::Done);

    const auto shown = ui.shown();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "password"), 1);
    ExpectSameEntries(Listing(old.strongPath(), kNew), Listing(old.path, kOld));

    ScriptedUi strong;
    strong.answerPassword(kNew);
    strong.useNames([](const ContentActions& actions) {
        EXPECT_TRUE(actions.extract);
        EXPECT_FALSE(actions.convert);
    });
    EXPECT_EQ(Inhaltanschauen(strong, SystemFileSystem(), old.strongPath()).status, OperationStatus::Done);

    // Nor does the command: a strong container is refused before a password is asked.
    ScriptedUi again;
    EXPECT_EQ(ConvertContainer(again, SystemFileSystem(), old.strongPath()).status, OperationStatus::Refused);
    EXPECT_EQ(again.shown(), (std::vector<std::string>{"errors clear", "box Fehler 16 " + texts::kAlreadyStrong}));
}

}  // namespace
}  // namespace rz
