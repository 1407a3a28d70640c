/*
 * Tests ScriptedUi, the test double whose script of answers makes whole-sequence tests strict. A
 * question with no scripted answer, or an answer left unused, fails the test, which gtest-spi's
 * EXPECT_NONFATAL_FAILURE catches and matches by text. Answers are given in script order, and
 * every call is recorded in the log.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "ScriptedUi.h"

namespace rz {
namespace {

using testing::ScriptedUi;

// The script is what makes whole-sequence tests strict: a question nobody expected, or an answer
// nobody asked for, must not pass unnoticed.
TEST(ScriptedUi, AQuestionWithoutAScriptedAnswerFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUi ui;
            EXPECT_EQ(ui.askPassword(), std::nullopt);
        },
        "unexpected question: password");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUi ui;
            EXPECT_EQ(ui.messageBox("Frage?", "Sicherheitsabfrage", kFlagsQuestion), kResultCancel);
        },
        "unexpected question: box Sicherheitsabfrage 68 Frage?");
}

TEST(ScriptedUi, AnAnswerNeverAskedForFailsTheTest) {
    // The temporary ends within the statement, so the unused answer is reported inside the checked
    // block.
    EXPECT_NONFATAL_FAILURE({ ScriptedUi().answerOverwrite(kResultAll); }, "1 scripted answer(s) never asked for");
}

TEST(ScriptedUi, AnswersInScriptOrderAndRecordsEveryCall) {
    ScriptedUi ui;
    ui.answerFolder("/ziel").answerFolder(std::nullopt).answerBox(kResultNo);
    EXPECT_EQ(ui.chooseDestinationFolder("/a/"), "/ziel");
    EXPECT_EQ(ui.chooseDestinationFolder("/b/"), std::nullopt);
    // An info box takes no scripted answer and returns OK, so the single box answer goes to the
    // question that follows.
    EXPECT_EQ(ui.messageBox("Fertig.", "Erfolgsmeldung", kFlagsInfo), kResultOk);  // needs no answer
    EXPECT_EQ(ui.messageBox("Sicher?", "Sicherheitsabfrage", kFlagsQuestion), kResultNo);
    ui.addError("Zeile");
    EXPECT_EQ(ui.errorCount(), 1);
    ui.letOnePendingMessageThrough(PendingWindow::Progress);
    EXPECT_EQ(ui.log(), (std::vector<std::string>{"folder /a/", "folder /b/", "box Erfolgsmeldung 64 Fertig.",
                                                  "box Sicherheitsabfrage 68 Sicher?", "error Zeile",
                                                  "pending progress"}));
    // shown() holds five of the six calls in the log; one recorded call is not counted among them.
    EXPECT_EQ(ui.shown().size(), 5u);
}

}  // namespace
}  // namespace rz
