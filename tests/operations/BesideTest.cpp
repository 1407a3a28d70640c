// Work beside the operation's thread (a key derived): the front end gets its turns meanwhile on the
// operation's thread, a question the work asks is put from there, and an error comes out.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "ScriptedUi.h"
#include "operations/Beside.h"
#include "platform/Threads.h"

namespace rz {
namespace {

// Counts the turns and where they come from.
class TurnCounter final : public LockerUi {
public:
    int messageBox(const std::string&, const std::string&, int) override {
        askedOn = std::this_thread::get_id();
        return kResultOk;
    }
    std::optional<std::string> chooseContainerName(const std::string&) override { return std::nullopt; }
    std::optional<Secret> askNewPassword() override { return std::nullopt; }
    std::optional<Secret> askPassword() override { return std::nullopt; }
    std::optional<std::string> chooseDestinationFolder(const std::string&) override { return std::nullopt; }
    int askOverwrite(const std::string&) override { return kResultCancel; }
    void showScanNotice() override {}
    void hideScanNotice() override {}
    void showProgress() override {}
    void setProgress(int) override {}
    void hideProgress() override {}
    void letOnePendingMessageThrough(PendingWindow) override {}
    void clearErrors() override {}
    void addError(const std::string&) override {}
    int errorCount() override { return 0; }
    void showErrors() override {}
    void clearNames() override {}
    bool addName(const ListedEntry&) override { return true; }
    void showNames(const ContentActions&) override {}
    void working() override {
        ++turns;
        if (std::this_thread::get_id() != caller) ++turnsElsewhere;
    }
    void workDone() override { ++done; }

    std::thread::id caller = std::this_thread::get_id();
    std::thread::id askedOn;
    int turns = 0;
    int turnsElsewhere = 0;
    int done = 0;
};

TEST(Beside, TheFrontEndHasItsTurnsOnItsThreadWhileTheWorkRunsAndAsksFromThere) {
    TurnCounter ui;
    Beside beside(ui);
    std::thread::id workedOn;
    beside.run([&] {
        workedOn = std::this_thread::get_id();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        beside.onCaller([&] { ui.messageBox("?", "", kFlagsInfo); });
    });
    EXPECT_EQ(ui.askedOn, ui.caller);
    EXPECT_EQ(ui.turnsElsewhere, 0);
    if (ThreadsAvailable()) {
        EXPECT_NE(workedOn, ui.caller);
        // 200 ms in turns of 15 ms.
        EXPECT_GE(ui.turns, 5);
        // Once before the question, once at the end.
        EXPECT_EQ(ui.done, 2);
    }

    EXPECT_THROW(beside.run([] { throw std::runtime_error("kein Speicher"); }), std::runtime_error);
}

}  // namespace
}  // namespace rz
