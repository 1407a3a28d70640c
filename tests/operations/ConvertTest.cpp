// Making a strong container of a KRY one, and what the content list offers: taking out the entries
// the user picks, and the same conversion, with the password given once for the listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "FaultyFileSystem.h"
#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "operations/Operations.h"
#include "operations/Texts.h"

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
    // The names the listing shows and a strong container stores.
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

void ExpectSameEntries(const std::vector<ListedEntry>& a, const std::vector<ListedEntry>& b) {
    ASSERT_EQ(a.size(), b.size());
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
    EXPECT_EQ(Unlocked(old.strongPath(), old.t.path("Ziel")),
              (std::map<std::string, std::string>{{"Briefe/an Oma.txt", "Liebe Oma"},
                                                  {"\xC3\x84rger.txt", ""},
                                                  {"gross.bin", old.entries[2].data},
                                                  {"Briefe/Rechnungen/2019.pdf", old.entries[3].data}}));
}

TEST(Convert, TheOldContainerIsRemovedOnlyWhenTheNewOneHoldsAllOfIt) {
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
