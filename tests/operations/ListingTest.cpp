#include <gtest/gtest.h>

#include "FaultyFileSystem.h"
#include "ManyEntries.h"
#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "operations/Operations.h"

namespace rz {
namespace {

using testing::Call;
using testing::FaultyFileSystem;
using testing::MakeContainer;
using testing::ScriptedUi;
using testing::TempTree;

const std::string kPassword = "Liste";

TEST(Listing, ShowsEveryStoredNameInOrderWithDuplicatesAndLeavesTheErrorListAlone) {
    TempTree t;
    const FileTimes times{1, 2, 3};
    t.write("c.kry", MakeContainer(kPassword, {{"Briefe\\a.doc", "xyz", times},
                                               {"Briefe\\a.doc", "", {}},
                                               {"\xC4rger.txt", "1234567", {}},
                                               {"z.bin", "", {}}}));
    ScriptedUi ui;
    ui.addError("vom letzten Mal");
    ui.answerPassword(kPassword);

    EXPECT_EQ(Inhaltanschauen(ui, SystemFileSystem(), t.path("c.kry")).status, OperationStatus::Done);

    EXPECT_EQ(ui.log(), (std::vector<std::string>{
                            "error vom letzten Mal", "names clear", "password", "progress show", "progress 0",
                            "name Briefe\\a.doc", "pending progress", "progress 25", "name Briefe\\a.doc",
                            "pending progress", "progress 50", "name \xC3\x84rger.txt", "pending progress",
                            "progress 75", "name z.bin", "pending progress", "progress 100", "progress 100",
                            "progress hide", "names show"}));
    EXPECT_EQ(ui.errors(), std::vector<std::string>{"vom letzten Mal"});
    ASSERT_EQ(ui.names().size(), 4u);
    EXPECT_EQ(ui.names()[0].length, 3);
    EXPECT_EQ(ui.names()[0].times, times);
    EXPECT_EQ(ui.names()[2].length, 7);
}

TEST(Listing, AnEmptyContainerShowsAnEmptyList) {
    TempTree t;
    t.write("leer.kry", MakeContainer(kPassword, {}));
    ScriptedUi ui;
    ui.answerPassword(kPassword);
    EXPECT_EQ(Inhaltanschauen(ui, SystemFileSystem(), t.path("leer.kry")).status, OperationStatus::Done);
    EXPECT_EQ(ui.log(), (std::vector<std::string>{"names clear", "password", "progress show", "progress 0",
                                                  "progress 100", "progress hide", "names show"}));
}

TEST(Listing, ARefusedContainerShowsItsMessageAndNoList) {
    TempTree t;
    t.write("c.kry", MakeContainer(kPassword, {{"a", "b"}}));
    t.write("fremd.kry", "PK\x03\x04");
    FaultyFileSystem fs;
    fs.add({.call = Call::OpenRead, .path = "gesperrt.kry"});
    t.write("gesperrt.kry", MakeContainer(kPassword, {{"a", "b"}}));
    struct Case {
        std::string container;
        std::optional<std::string> password;
        std::vector<std::string> log;
        OperationStatus status;
    };
    const Case cases[] = {
        {"c.kry", "liste", {"names clear", "password", "box Fehler 16 Das Paßwort ist falsch eingegeben worden. Zugriff verweigert."},
         OperationStatus::Refused},
        {"c.kry", std::nullopt, {"names clear", "password"}, OperationStatus::Cancelled},
        {"fremd.kry", std::nullopt, {"names clear", "box Fehler 16 Diese Datei ist keine Rerorezu-Datei."},
         OperationStatus::Refused},
        {"gesperrt.kry", std::nullopt,
         {"names clear", "box Fehler 16 Die *.kry Datei (\"" + t.path("gesperrt.kry") + "\") konnte nicht geöffnet werden."},
         OperationStatus::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log.back());
        ScriptedUi ui;
        if (c.log.size() > 1 && c.log[1] == "password") ui.answerPassword(c.password);
        EXPECT_EQ(Inhaltanschauen(ui, fs, t.path(c.container)).status, c.status);
        EXPECT_EQ(ui.log(), c.log);
    }
}

// A content list holds at most the entries its front end gives: a container of more is not listed,
// and the user is told so, before the first name where the container gives a count it can hold,
// else at the first name too many. A front end that keeps no list gets every name and offers no
// taking out of chosen ones.
TEST(Listing, AContainerOfMoreEntriesThanTheListHoldsIsRefusedWithItsBox) {
    TempTree t;
    const std::vector<testing::RawEntry> three{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    t.write("drei.kry", MakeContainer(kPassword, three));
    // A count no container of this length can hold is no count to go by: the list shows what is there.
    t.write("gelogen.kry", MakeContainer(kPassword, three, 1000));
    t.write("drei.kryx", testing::ManyFoldersV3(kPassword, 3, true));
    t.write("ohne-index.kryx", testing::ManyFoldersV3(kPassword, 3, false));
    struct Case {
        std::string container;
        std::optional<std::int64_t> listMax;
        std::vector<std::string> named;  // the names added, cleared again where it is refused
        OperationStatus status;
    };
    const Case cases[] = {
        {"drei.kry", 3, {"a", "b", "c"}, OperationStatus::Done},
        {"drei.kry", 2, {}, OperationStatus::Refused},
        {"gelogen.kry", 5, {"a", "b", "c"}, OperationStatus::Damaged},
        {"gelogen.kry", 2, {"a", "b"}, OperationStatus::Refused},
        {"drei.kryx", 2, {}, OperationStatus::Refused},
        {"ohne-index.kryx", 2, {"a", "b"}, OperationStatus::Refused},
        {"ohne-index.kryx", std::nullopt, {"a", "b", "c"}, OperationStatus::Damaged},
        {"drei.kryx", std::nullopt, {"a", "b", "c"}, OperationStatus::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container + " " + (c.listMax ? std::to_string(*c.listMax) : "no list"));
        ScriptedUi ui;
        ui.listAtMost(c.listMax).answerPassword(kPassword);
        bool extractOffered = false;
        if (c.status != OperationStatus::Refused)
            ui.useNames([&](const ContentActions& actions) { extractOffered = static_cast<bool>(actions.extract); });
        EXPECT_EQ(Inhaltanschauen(ui, SystemFileSystem(), t.path(c.container)).status, c.status);
        std::vector<std::string> named;
        for (const std::string& line : ui.log())
            if (line.rfind("name ", 0) == 0) named.push_back(line.substr(5));
        EXPECT_EQ(named, c.named);
        if (c.status == OperationStatus::Refused) {
            EXPECT_TRUE(ui.names().empty());
            EXPECT_EQ(ui.log().back(), "box Fehler 16 Dieser Rerorezu enthält mehr Dateien und Ordner, als die "
                                       "Inhaltsanzeige zeigen kann (höchstens 2 Zeilen). Entschlüsseln läßt er sich "
                                       "trotzdem vollständig.");
        } else {
            EXPECT_EQ(ui.log().back(), "names show");
            EXPECT_EQ(extractOffered, c.listMax.has_value());
        }
    }
}

}  // namespace
}  // namespace rz
