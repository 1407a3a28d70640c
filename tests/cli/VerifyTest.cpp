// The container test in process, where every read of the container can be made to fail.
#include <gtest/gtest.h>

#include "FaultyFileSystem.h"
#include "ScriptedUi.h"
#include "TempTree.h"
#include "operations/Operations.h"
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

}  // namespace
}  // namespace rz::testing
