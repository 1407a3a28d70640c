#include <gtest/gtest.h>

#include "FaultyFileSystem.h"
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

}  // namespace
}  // namespace rz
