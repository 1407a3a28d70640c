// The container test in process, where every read of the container can be made to fail.
#include <gtest/gtest.h>

#include "FaultyFileSystem.h"
#include "ScriptedUi.h"
#include "StrongSealV2.h"
#include "TempTree.h"
#include "operations/Operations.h"
#include "operations/Texts.h"
#include "operations/Verify.h"

namespace rz::testing {
namespace {

class VerifyTest : public ::testing::Test {
protected:
    // Three entries, the middle one larger than anything read ahead with the headers.
    void SetUp() override {
        tree.write("Daten/a.txt", "hallo");
        tree.write("Daten/b/gross.bin", PatternBytes(300 * 1024 + 5, 3));
        tree.write("Daten/c.txt", "");
        ScriptedUi ui;
        ui.answerBox(kResultYes).answerSave(container).answerNewPassword("pw");
        std::vector<std::string> dateien;
        ASSERT_EQ(Verschlsseln1Click(ui, SystemFileSystem(), tree.path("Daten"), dateien).status, OperationStatus::Done);
    }

    TempTree tree;
    const std::string container = tree.path("Daten.kry");
};

TEST_F(VerifyTest, WholeContainerIsReadThroughWithoutWritingAnything) {
    FaultyFileSystem fs;
    // Anything that could write fails loudly in injected().
    for (Call call : {Call::CreateReplacement, Call::Commit, Call::CreateFolders, Call::OpenDestination, Call::Write, Call::Truncate,
                      Call::SetTimes})
        fs.add({call, 0, ""});
    ScriptedUi ui;
    ui.answerPassword("pw");
    EXPECT_EQ(VerifyContainer(ui, fs, container).status, OperationStatus::Done);
    EXPECT_TRUE(fs.injected().empty());
    EXPECT_EQ(ui.shown(), (std::vector<std::string>{
                              "password", "progress show", "progress 0", "progress 33", "progress 66", "progress 100",
                              "progress 100", "progress hide",
                              "box Erfolgsmeldung 64 Der Rerorezu ist vollständig: 3 Dateien wurden ohne Fehler gelesen."}));
    EXPECT_TRUE(ui.errors().empty());
}

TEST_F(VerifyTest, NoFailingReadOfTheContainerPassesAsWhole) {
    bool dataFailureSeen = false;
    for (int nth = 1;; ++nth) {
        FaultyFileSystem fs;
        fs.add({Call::Read, nth, "Daten.kry"});
        ScriptedUi ui;
        // The first read fetches the magic: a file that cannot be read is no container, and no
        // password is asked for it.
        if (nth > 1) ui.answerPassword("pw");
        const OperationStatus status = VerifyContainer(ui, fs, container).status;
        if (fs.injected().empty()) {
            EXPECT_EQ(status, OperationStatus::Done);
            EXPECT_GT(nth, 2);
            break;
        }
        ASSERT_NE(status, OperationStatus::Done) << "read " << nth;
        ASSERT_FALSE(ui.progressVisible());
        const std::string last = ui.shown().back();
        ASSERT_EQ(last.rfind("box Fehler 16 ", 0), 0u) << last;
        if (last.find(" (b/gross.bin) ist unvollständig.") != std::string::npos) {
            EXPECT_EQ(status, OperationStatus::Damaged);
            EXPECT_NE(last.find("Datei (" + container + ") konnte nicht vollständig gelesen werden. Eintrag "),
                      std::string::npos);
            dataFailureSeen = true;
        }
    }
    EXPECT_TRUE(dataFailureSeen);
}

TEST_F(VerifyTest, CancelledPasswordEndsWithoutAnyBox) {
    FaultyFileSystem fs;
    ScriptedUi ui;
    ui.answerPassword(std::nullopt);
    EXPECT_EQ(VerifyContainer(ui, fs, container).status, OperationStatus::Cancelled);
    EXPECT_EQ(ui.shown(), std::vector<std::string>{"password"});
}

// Damage that a strong container's reader walks past: the index is lost and the walk from the start
// reads every entry whole, or the index is found and only one entry disagrees with it. None of it
// passes as whole. Made by hand and sealed under the right key, so that only the reader's checks
// can find what authenticates.
TEST(VerifyStrong, DamageTheWalkGoesPastIsNeverWhole) {
    // Names long enough that the index spans several chunks, one of them holding nothing else.
    std::vector<V2Item> items;
    for (char c = 'a'; c < 'g'; ++c) items.push_back({std::string(30'000, 'n') + c, PatternBytes(1000, static_cast<unsigned>(c))});
    items[3].folder = true;
    items[3].data.clear();
    const V2Stream s = BuildV2Stream(items);
    const std::size_t indexEnd = s.entries.size() + s.index.size();
    const std::size_t chunks = (indexEnd + 32 + kV2Chunk - 1) / kV2Chunk;
    const std::size_t indexOnly = s.entries.size() / kV2Chunk + 1;
    ASSERT_LT(indexOnly + 1, chunks - 1);
    ASSERT_LE((indexOnly + 1) * kV2Chunk, indexEnd);
    const std::string sealed = SealV2("pw", s.Plain()).bytes();
    ASSERT_EQ(sealed.size(), kV2Front + indexEnd + testing::V2Padding(indexEnd) + 32 + chunks * 16);

    const auto chunkDamaged = [&](std::size_t chunk) {
        std::string bytes = sealed;
        bytes[kV2Front + chunk * kV2Sealed + 7] ^= 0x01;
        return bytes;
    };
    // The index saying of entry k, from field `at` of its record on, what its record does not.
    const auto indexSays = [&](std::size_t k, std::size_t at, const std::string& bytes) {
        V2Stream changed = s;
        changed.index.replace(k * (52 + items[0].name.size()) + at, bytes.size(), bytes);
        return SealV2("pw", changed.Plain()).bytes();
    };
    const std::string entry3 = " Eintrag 3 von 6 (" + items[2].name + ") ist unvollständig.";
    struct Case {
        const char* what;
        std::string bytes;
        std::string afterLine;  // what the box says after the damaged-container line
    } cases[] = {
        {"the last chunk, with the trailer, damaged", chunkDamaged(chunks - 1), ""},
        {"a chunk of the index only damaged", chunkDamaged(indexOnly), ""},
        {"the index: another time than the record", indexSays(2, 18, "\x01"), entry3},
        {"the index: withdrawn, the record whole", indexSays(2, 9, "\x01"), entry3},
        {"the index: a folder, the record a file", indexSays(2, 8, std::string("\x01\x00", 2) + std::string(8, '\0')), entry3},
        {"one byte appended", sealed + "x", ""},
        {"a chunk's size appended", sealed + std::string(kV2Sealed, 'x'), ""},
    };
    TempTree t;
    const std::string container = t.path("Daten.kryx");
    {
        // As written, the container is whole: only what each case changes is damage.
        t.write("Daten.kryx", sealed);
        ScriptedUi ui;
        ui.answerPassword("pw");
        EXPECT_EQ(VerifyContainer(ui, SystemFileSystem(), container).status, OperationStatus::Done);
        // Five files and a folder: the box counts the files.
        EXPECT_EQ(ui.shown().back(), "box Erfolgsmeldung 64 Der Rerorezu ist vollständig: 5 Dateien wurden ohne Fehler gelesen.");
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t.write("Daten.kryx", c.bytes);
        ScriptedUi ui;
        ui.answerPassword("pw");
        EXPECT_EQ(VerifyContainer(ui, SystemFileSystem(), container).status, OperationStatus::Damaged);
        EXPECT_EQ(ui.shown().back(), "box Fehler 16 " + texts::LineDamaged(container) + c.afterLine);
        EXPECT_FALSE(ui.progressVisible());
    }
}

// The box names the first hundred entries the writer withdrew and counts the others, so that the
// test keeps nothing per entry of a container however many it holds.
TEST(VerifyStrong, TheFirstHundredWithdrawnEntriesAreNamedAndTheOthersCounted) {
    std::vector<V2Item> items;
    for (int i = 0; i < 103; ++i) items.push_back({"w" + std::to_string(i), "x", false, true});
    items.push_back({"ganz", "y"});
    TempTree t;
    t.write("Daten.kryx", SealV2("pw", BuildV2Stream(items).Plain()).bytes());
    ScriptedUi ui;
    ui.answerPassword("pw");
    EXPECT_EQ(VerifyContainer(ui, SystemFileSystem(), t.path("Daten.kryx")).status, OperationStatus::DoneWithErrors);
    std::string expected =
        "box Fehler 16 Der Rerorezu ist unversehrt: 1 Datei wurde ohne Fehler gelesen. Beim Einschließen nicht "
        "gespeichert:";
    for (int i = 0; i < 100; ++i)
        expected += std::string(i == 0 ? "" : ",") + " Eintrag " + std::to_string(i + 1) + " von 104 (w" +
                    std::to_string(i) + ")";
    EXPECT_EQ(ui.shown().back(), expected + " und 3 weitere.");
}

}  // namespace
}  // namespace rz::testing
