/*
 * Tests the content listing (Inhaltanschauen) against a scripted UI: each test writes a container
 * into a temporary tree, sets the UI's answers before the run, lists the container and compares
 * the UI's recorded log, names and errors with what is expected. The cases cover order and
 * duplicate names, opening by key file and the actions the finished list offers, an empty
 * container, refusal and cancellation, and a list that holds fewer entries than the container has.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "FaultyFileSystem.h"
#include "ManyEntries.h"
#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "core/strong/StrongRecipients.h"
#include "operations/ContainerContent.h"
#include "operations/Operations.h"
#include "operations/Texts.h"

namespace rz {
namespace {

using testing::Call;
using testing::FaultyFileSystem;
using testing::MakeContainer;
using testing::ScriptedUi;
using testing::TempTree;

// The password every container here is made with; a refusal is shown with "liste", which differs
// only in case.
const std::string kPassword = "Liste";

// The two entries named Briefe\a.doc show that duplicates are each listed, and the error added
// beforehand shows that the listing neither clears nor adds to the error list.
TEST(Listing, ShowsEveryStoredNameInOrderWithDuplicatesAndLeavesTheErrorListAlone) {
    TempTree t;
    const FileTimes times{1, 2, 3};
    // The third name is stored as a single byte but reaches the log as a two-byte sequence, so
    // names are converted on their way to the UI.
    t.write("c.kry", MakeContainer(kPassword, {{"Briefe\\a.doc", "xyz", times},
                                               {"Briefe\\a.doc", "", {}},
                                               {"\xC4rger.txt", "1234567", {}},
                                               {"z.bin", "", {}}}));
    ScriptedUi ui;
    ui.addError("vom letzten Mal");
    ui.answerPassword(kPassword);

    EXPECT_EQ(Inhaltanschauen(ui, SystemFileSystem(), t.path("c.kry")).status, OperationStatus::Done);

    // With four entries the bar moves by 100 / 4 = 25 after each name, each step preceded by a
    // pending progress; progress 100 appears twice, once for the last entry and once at the end.
    EXPECT_EQ(ui.log(), (std::vector<std::string>{
                            "error vom letzten Mal", "names clear", "password", "progress show", "progress 0",
                            "name Briefe\\a.doc", "pending progress", "progress 25", "name Briefe\\a.doc",
                            "pending progress", "progress 50", "name \xC3\x84rger.txt", "pending progress",
                            "progress 75", "name z.bin", "pending progress", "progress 100", "progress 100",
                            "progress hide", "names show"}));
    EXPECT_EQ(ui.errors(), std::vector<std::string>{"vom letzten Mal"});
    ASSERT_EQ(ui.names().size(), 4u);
    // Length 3 comes from "xyz" and the times from the first entry; the third entry's "1234567"
    // gives 7.
    EXPECT_EQ(ui.names()[0].length, 3);
    EXPECT_EQ(ui.names()[0].times, times);
    EXPECT_EQ(ui.names()[2].length, 7);
}

TEST(Listing, AContainerKeysOpenOffersAKeyFileInThePasswordDialogAndTheListSaysWhoOpensIt) {
    const testing::CheapKeyDerivation cheap;
    TempTree t;
    t.write("Daten/a.txt", "Inhalt von a\n");
    X25519Identity me, other;
    ASSERT_TRUE(NewIdentity(me) && NewIdentity(other));
    t.write("ich.txt", IdentityText(me) + "\n");
    t.write("fremd.txt", IdentityText(other) + "\n");
    for (const char* key : {"ich.txt", "fremd.txt"})
        std::filesystem::permissions(t.path(key), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Locks Daten into a strong container with Verschlsseln1Click, password always on;
    // schluessel.kryx also gets the recipient of ich.txt, passwort.kryx gets none.
    const auto lock = [&](const std::string& name, std::vector<std::string> recipients) {
        ScriptedUi ui;
        KeyChoice keys;
        keys.recipients = std::move(recipients);
        keys.password = true;
        ui.giveKeys(keys);
        ui.answerBox(kResultYes).answerSave(t.path(name)).answerNewPassword(kPassword);
        std::vector<std::string> dateien;
        EXPECT_EQ(Verschlsseln1Click(ui, SystemFileSystem(), t.path("Daten"), dateien).status, OperationStatus::Done);
    };
    lock("schluessel.kryx", {RecipientText(me.recipient)});
    lock("passwort.kryx", {});

    struct Case {
        std::string container;
        std::string keyFile;  // chosen in the dialog, or the password typed
        OperationStatus status;
        std::vector<std::string> asked;  // the dialog and any error box
        // The counts the list's ContentActions report; they stay 0 where no list is shown.
        int passwords, recipients;
    };
    // The box expected when fremd.txt is chosen, since its identity is not among the container's
    // recipients.
    const std::string noKey = "box Fehler 16 " + texts::kNoIdentityOpens;
    // Typing the password instead of a key still reports one password and one recipient: the
    // counts describe the container, not how it was opened.
    const Case cases[] = {
        {"schluessel.kryx", "ich.txt", OperationStatus::Done, {"password or key file"}, 1, 1},
        {"schluessel.kryx", "", OperationStatus::Done, {"password or key file"}, 1, 1},
        {"schluessel.kryx", "fremd.txt", OperationStatus::Refused, {"password or key file", noKey}, 0, 0},
        // Only a container that keys open offers one.
        {"passwort.kryx", "", OperationStatus::Done, {"password"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container + " " + c.keyFile);
        ScriptedUi ui;
        // An empty key file means the case answers the dialog with the password.
        if (c.keyFile.empty()) ui.answerPassword(kPassword);
        else ui.answerKeyFile(t.path(c.keyFile));
        int passwords = 0, recipients = 0;
        if (c.status == OperationStatus::Done) {
            // The list's actions open the container again as the listing did, asking no password:
            // taking out, and opening it where it lies.
            ui.useNames([&](const ContentActions& actions) {
                passwords = actions.passwords;
                recipients = actions.recipients;
                // Takes out entry 0 into the folder answered at the end of this case, checked
                // after the listing.
                EXPECT_EQ(actions.extract({0}).status, OperationStatus::Done);
                ASSERT_TRUE(actions.open);
                // Opening where it lies gives a content tree; a.txt is looked up under the root
                // and read whole from offset 0, so the return must equal its full length.
                const ContentOpening opened = actions.open(t.path("offen"));
                ASSERT_TRUE(opened.content);
                const auto a = opened.content->lookup(ContainerContent::kRoot, "a.txt");
                ASSERT_TRUE(a);
                std::string bytes(opened.content->node(*a).length, '\0');
                EXPECT_EQ(opened.content->read(*a, 0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()),
                          static_cast<std::int64_t>(bytes.size()));
                EXPECT_EQ(bytes, "Inhalt von a\n");
            });
            // The folder name includes container and key file, so each case extracts into a folder
            // of its own.
            ui.answerFolder(t.path("aus-" + c.container + c.keyFile));
        }
        EXPECT_EQ(Inhaltanschauen(ui, SystemFileSystem(), t.path(c.container)).status, c.status);
        std::vector<std::string> asked;
        // Only the dialogs and error boxes are compared, so the rest of the log does not matter
        // here.
        for (const std::string& line : ui.log())
            if (line.starts_with("password") || line.starts_with("box Fehler")) asked.push_back(line);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(passwords, c.passwords);
        EXPECT_EQ(recipients, c.recipients);
        if (c.status == OperationStatus::Done) {
            EXPECT_EQ(t.read("aus-" + c.container + c.keyFile + "/a.txt"), "Inhalt von a\n");
        }
    }
}

// With no entries the bar goes straight from 0 to 100, with no names and no pending progress.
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
    // A file whose bytes are not a container's, refused before any password is asked.
    t.write("fremd.kry", "PK\x03\x04");
    FaultyFileSystem fs;
    // Every open for reading of a path matching gesperrt.kry fails; the file itself exists, so the
    // box comes from the failed open.
    fs.add({.call = Call::OpenRead, .path = "gesperrt.kry"});
    t.write("gesperrt.kry", MakeContainer(kPassword, {{"a", "b"}}));
    struct Case {
        std::string container;
        std::optional<std::string> password;
        std::vector<std::string> log;
        OperationStatus status;
    };
    // A wrong password is refused after the dialog, a nullopt answer closes the dialog and
    // cancels, and the last two are refused before the dialog.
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
        // A password is scripted only where the expected log shows the dialog; the same faulty
        // file system serves every case, as its fault matches only gesperrt.kry.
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
    // Per the cases below, drei.kryx is refused before any name with a limit of 2, while
    // ohne-index.kryx is refused only at its third name, so only the first gives its count up
    // front.
    t.write("drei.kryx", testing::ManyFoldersV3(kPassword, 3, true));
    t.write("ohne-index.kryx", testing::ManyFoldersV3(kPassword, 3, false));
    struct Case {
        std::string container;
        std::optional<std::int64_t> listMax;
        std::vector<std::string> named;  // the names added, cleared again where it is refused
        OperationStatus status;
    };
    // gelogen.kry claims 1000 entries: with room for 5 all three are listed but it ends Damaged;
    // with room for 2 the third name is one too many and it is refused after a and b.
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
        // The names callback is set only where a list is shown, to see whether taking out chosen
        // entries is offered.
        if (c.status != OperationStatus::Refused)
            ui.useNames([&](const ContentActions& actions) { extractOffered = static_cast<bool>(actions.extract); });
        EXPECT_EQ(Inhaltanschauen(ui, SystemFileSystem(), t.path(c.container)).status, c.status);
        std::vector<std::string> named;
        for (const std::string& line : ui.log())
            if (line.rfind("name ", 0) == 0) named.push_back(line.substr(5));
        EXPECT_EQ(named, c.named);
        if (c.status == OperationStatus::Refused) {
            // A refused listing clears the names it had added, so the UI holds none.
            EXPECT_TRUE(ui.names().empty());
            EXPECT_EQ(ui.log().back(), "box Fehler 16 Dieser Rerorezu enthält mehr Dateien und Ordner, als die "
                                       "Inhaltsanzeige zeigen kann (höchstens 2 Zeilen). Entschlüsseln läßt er sich "
                                       "trotzdem vollständig.");
        } else {
            EXPECT_EQ(ui.log().back(), "names show");
            // Taking out chosen entries is offered exactly when the front end keeps a list with a
            // limit.
            EXPECT_EQ(extractOffered, c.listMax.has_value());
        }
    }
}

}  // namespace
}  // namespace rz
