// Operations in a process that may start no threads of its own (a page in a browser): the same
// work, all of it on the caller's thread. The whole operations suite also runs once more that way
// (the ctest entries named single_thread.*), which shows that nothing else changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "operations/Operations.h"
#include "platform/Threads.h"

namespace rz {
namespace {

using testing::ScriptedUi;
using testing::TempTree;

// The threads of this process, as the kernel lists them.
int ThreadsNow() {
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// The most threads the process had at once while work() ran, counting the caller and those work()
// started: the sampler is not counted, nor a thread the process had before (a sanitizer's runtime
// keeps one of its own beside the program's).
template <typename Work>
int MostThreadsDuring(Work&& work) {
    const int before = ThreadsNow();
    std::atomic<bool> done{false};
    std::atomic<int> most{0};
    std::thread sampler([&] {
        while (!done.load()) {
            most.store(std::max(most.load(), ThreadsNow() - 1));
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    work();
    done.store(true);
    sampler.join();
    return most.load() - (before - 1);
}

class ThreadsOff {
public:
    ThreadsOff() { SetThreadsAvailable(false); }
    ~ThreadsOff() { SetThreadsAvailable(before_); }

private:
    bool before_ = ThreadsAvailable();
};

// A lock, unlock and conversion of a tree with many small files and a few large ones, in both
// formats: each of them starts threads where it may (files read ahead and finished, chunks sealed
// and opened, a large entry carried over while it is read).
void LockUnlockAndConvert(TempTree& t) {
    const testing::CheapKeyDerivation cheap;
    std::filesystem::create_directories(t.path("Daten/Teil"));
    for (int i = 0; i < 60; ++i)
        std::ofstream(t.path("Daten/Teil/klein" + std::to_string(i)), std::ios::binary)
            << testing::PatternBytes(3000 + i, static_cast<unsigned>(i));
    for (int i = 0; i < 3; ++i)
        std::ofstream(t.path("Daten/gross" + std::to_string(i)), std::ios::binary)
            << testing::PatternBytes(6 << 20, static_cast<unsigned>(100 + i));
    const auto original = testing::ReadTree(t.path("Daten"));
    for (const std::string name : {"Daten.kry", "Daten.kryx"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(testing::LockFolder(SystemFileSystem(), t.path("Daten"), t.path(name), "pw"));
        ScriptedUi ui;
        ui.answerFolder(t.path("aus-" + name)).answerPassword("pw");
        ASSERT_EQ(Entschlsseln(ui, SystemFileSystem(), t.path(name)).status, OperationStatus::Done);
        EXPECT_EQ(testing::ReadTree(t.path("aus-" + name)), original);
    }
    ScriptedUi ui;
    ui.answerPassword("pw").answerSave(t.path("neu.kryx")).answerNewPassword("neu");
    ASSERT_EQ(ConvertContainer(ui, SystemFileSystem(), t.path("Daten.kry")).status, OperationStatus::Done);
    ScriptedUi back;
    back.answerFolder(t.path("aus-neu")).answerPassword("neu");
    ASSERT_EQ(Entschlsseln(back, SystemFileSystem(), t.path("neu.kryx")).status, OperationStatus::Done);
    EXPECT_EQ(testing::ReadTree(t.path("aus-neu")), original);
}

TEST(Threads, WhereNoneMayBeStartedLockUnlockAndConvertDoTheSameWorkOnTheCallersThreadAlone) {
    // The sampler sees the threads the operations start where they may: it would see them when they
    // start none too.
    if (!ThreadsAvailable()) GTEST_SKIP() << "this run already has threads switched off";
    TempTree withThreads;
    EXPECT_GT(MostThreadsDuring([&] { LockUnlockAndConvert(withThreads); }), 1);

    const ThreadsOff off;
    TempTree without;
    EXPECT_EQ(MostThreadsDuring([&] { LockUnlockAndConvert(without); }), 1);
}

}  // namespace
}  // namespace rz
