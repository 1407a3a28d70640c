// The moment a container takes its name: it replaces only the file the user agreed to replace, and
// a name that another program (another run of this one, say) takes meanwhile is never lost.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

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
using testing::ScriptedUi;
using testing::TempTree;

const std::string kPassword = "Zweimal";
const std::string kNotCreated = "box Fehler 16 " + texts::kContainerNotCreated;

// What happens at the container's name while the container is written.
enum class Meanwhile { Nothing, FileAppears, ReplacedByAnother };

struct Case {
    const char* what;
    bool there;  // a file has the name when the user chooses it (and agrees to replace it)
    Meanwhile meanwhile;
    bool made;   // the container took the name
};

const Case kCases[] = {
    {"free, stays free", false, Meanwhile::Nothing, true},
    {"free, another file appears", false, Meanwhile::FileAppears, false},
    {"agreed, stays", true, Meanwhile::Nothing, true},
    {"agreed, replaced by another file", true, Meanwhile::ReplacedByAnother, false},
};

// Acts on name when the container is about to take it.
void ActBeforeCommit(FaultyFileSystem& fs, TempTree& t, const std::string& name, Meanwhile meanwhile) {
    fs.observe([&t, name, meanwhile](Call call, const std::string& path) {
        if (call != Call::Commit || path != t.path(name)) return;
        if (meanwhile == Meanwhile::FileAppears) t.write(name, "fremd");
        if (meanwhile == Meanwhile::ReplacedByAnother) {
            t.write(name + ".neu", "fremd");
            std::filesystem::rename(t.path(name + ".neu"), t.path(name));
        }
    });
}

TEST(Commit, ALockReplacesOnlyTheFileTheUserAgreedToReplace) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempTree t;
        t.write("Daten/a.txt", "A");
        if (c.there) t.write("Daten.kry", "alt");
        FaultyFileSystem fs;
        ActBeforeCommit(fs, t, "Daten.kry", c.meanwhile);
        ScriptedUi ui;
        ui.answerBox(kResultYes).answerSave(t.path("Daten.kry")).answerNewPassword(kPassword);
        std::vector<std::string> dateien;
        const auto status = Verschlsseln1Click(ui, fs, t.path("Daten"), dateien).status;
        EXPECT_EQ(status, c.made ? OperationStatus::Done : OperationStatus::Refused);
        if (c.made) {
            EXPECT_EQ(testing::ReadContainer(t.read("Daten.kry"), kPassword).data, std::vector<std::string>{"A"});
        } else {
            // Why, as the system says it: another file took the name meanwhile.
            EXPECT_EQ(ui.shown().back(), kNotCreated + " Eine andere Datei hat inzwischen diesen Namen bekommen.");
            EXPECT_EQ(t.read("Daten.kry"), "fremd");
        }
    }
}

// Two conversions into one name at once must not cost either old container: the one whose new
// container could not take the name keeps its old one, also when asked to remove it.
TEST(Commit, AConversionWhoseNameWasTakenMeanwhileKeepsTheOldContainer) {
    const testing::CheapKeyDerivation cheap;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempTree t;
        t.write("Daten/a.txt", "A");
        ASSERT_TRUE(testing::LockFolder(SystemFileSystem(), t.path("Daten"), t.path("alt.kry"), kPassword));
        const std::string old = t.read("alt.kry");
        if (c.there) t.write("neu.kryx", "alt");
        FaultyFileSystem fs;
        ActBeforeCommit(fs, t, "neu.kryx", c.meanwhile);
        ScriptedUi ui;
        ui.answerPassword(kPassword).answerSave(t.path("neu.kryx")).answerNewPassword(kPassword);
        const auto status = ConvertContainer(ui, fs, t.path("alt.kry"), {.removeOld = true}).status;
        EXPECT_EQ(status, c.made ? OperationStatus::Done : OperationStatus::Refused);
        if (c.made) {
            EXPECT_FALSE(t.exists("alt.kry"));
        } else {
            EXPECT_EQ(ui.shown().back(), kNotCreated);
            EXPECT_EQ(t.read("neu.kryx"), "fremd");
            EXPECT_EQ(t.read("alt.kry"), old);
        }
    }
}

// A stop requested (SIGTERM, Ctrl-C) at the moment the container takes its name cannot undo that:
// the run goes on until the user has been told what happened, and only then ends as the signal
// asks; a front end whose run ends with the operation (kry) ends it with the outcome of what was
// done instead. A conversion then keeps the old container, also where its removal was asked for.
TEST(CommitDeathTest, AStopAtTheMomentTheContainerTakesItsNameEndsTheRunOnceTheUserIsTold) {
    // The child is a fork of this process, so that it works on this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    const testing::CheapKeyDerivation cheap;
    for (const bool kept : {false, true}) {
        for (const bool convert : {false, true}) {
            SCOPED_TRACE(std::string(convert ? "convert" : "lock") + (kept ? ", stop kept for the run" : ""));
            TempTree t;
            t.write("Daten/a.txt", "A");
            if (convert) {
                ASSERT_TRUE(testing::LockFolder(SystemFileSystem(), t.path("Daten"), t.path("alt.kry"), kPassword));
            }
            const std::string told = convert ? "weil das Programm beendet werden soll"
                                             : "Die Dateien wurden erfolgreich im Rerorezu weggeschlossen";
            // Kept: the lock is done; the conversion is done but for the old container's removal.
            const OperationStatus outcome = convert ? OperationStatus::DoneWithErrors : OperationStatus::Done;
            const auto ended = [&](int status) {
                if (kept) return WIFEXITED(status) && WEXITSTATUS(status) == static_cast<int>(outcome);
                return WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
            };
            EXPECT_EXIT(
                {
                    RemoveTemporariesOnSignals();
                    if (kept) KeepHeldStopsForTheRun();
                    SetNewFileSeam(NewFileMoment::Naming, [] { ::raise(SIGTERM); });
                    ScriptedUi ui;
                    ui.echoTold();
                    OperationResult result;
                    if (convert) {
                        ui.answerPassword(kPassword).answerSave(t.path("neu.kryx")).answerNewPassword(kPassword);
                        result = ConvertContainer(ui, SystemFileSystem(), t.path("alt.kry"), {.removeOld = true});
                    } else {
                        std::vector<std::string> dateien;
                        ui.answerBox(kResultYes).answerSave(t.path("Daten.kry")).answerNewPassword(kPassword);
                        result = Verschlsseln1Click(ui, SystemFileSystem(), t.path("Daten"), dateien);
                    }
                    std::_Exit(static_cast<int>(result.status));
                },
                ended, told);
            if (convert) {
                EXPECT_TRUE(t.exists("alt.kry"));
                EXPECT_TRUE(t.exists("neu.kryx"));
            } else {
                EXPECT_EQ(testing::ReadContainer(t.read("Daten.kry"), kPassword).data, std::vector<std::string>{"A"});
            }
        }
    }
}

}  // namespace
}  // namespace rz
