// The password change of a strong container beside other programs and on disks that do not keep
// what they are given, and the key slots it passes over or repairs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "FaultyFileSystem.h"
#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "core/strong/StrongContainerV3.h"
#include "operations/ContainerHold.h"
#include "operations/Operations.h"
#include "operations/Texts.h"
#include "operations/Verify.h"

namespace rz {
namespace {

using testing::Call;
using testing::FaultyFileSystem;
using testing::ScriptedUi;
using testing::TempTree;

const std::string kOld = "altes Paßwort";
const std::string kNew = "neues Paßwort";

// One file in a strong container made with the cheapest key.
struct Locked {
    Locked() {
        t.write("Daten/a.txt", "geheim");
        EXPECT_TRUE(testing::LockFolder(SystemFileSystem(), t.path("Daten"), container, kOld));
    }
    std::string Bytes() const { return testing::ReadFile(container); }
    void Put(const std::string& bytes) const { std::ofstream(container, std::ios::binary | std::ios::trunc) << bytes; }
    // Whether password opens it and every entry reads whole.
    bool Opens(const std::string& password) const {
        ScriptedUi ui;
        ui.answerPassword(password);
        return VerifyContainer(ui, SystemFileSystem(), container).status != OperationStatus::Refused;
    }

    testing::CheapKeyDerivation cheap;
    TempTree t;
    std::string container = t.path("Daten.kryx");
};

OperationResult Change(FileSystem& fs, ScriptedUi& ui, const Locked& c, const std::string& from = kOld,
                       const std::string& to = kNew) {
    ui.answerPassword(from).answerNewPassword(to);
    return ChangeContainerPassword(ui, fs, c.container);
}

TEST(PasswordChange, ADamagedKeySlotIsPassedOverEverywhereAndTheNextChangeRepairsIt) {
    Locked c;
    std::string bytes = c.Bytes();
    // The second slot, empty in every container written, with its last reserved byte set.
    bytes[kStrongKeySlotsOffset + 2 * kStrongKeySlotBytes - 24] = 1;
    c.Put(bytes);
    const std::string slot = texts::SlotDamaged(2);

    ScriptedUi list;
    list.answerPassword(kOld);
    EXPECT_EQ(Inhaltanschauen(list, SystemFileSystem(), c.container).status, OperationStatus::Done);
    EXPECT_EQ(list.names().size(), 1u);
    ScriptedUi unlock;
    unlock.answerFolder(c.t.path("Ziel")).answerPassword(kOld);
    EXPECT_EQ(Entschlsseln(unlock, SystemFileSystem(), c.container).status, OperationStatus::Done);
    EXPECT_EQ(testing::ReadFile(c.t.path("Ziel/a.txt")), "geheim");
    // The container test names it; the data is whole.
    ScriptedUi verify;
    verify.answerPassword(kOld);
    EXPECT_EQ(VerifyContainer(verify, SystemFileSystem(), c.container).status, OperationStatus::DoneWithErrors);
    EXPECT_EQ(verify.shown().back(), "box Fehler 16 Der Rerorezu ist vollständig: 1 Datei wurde ohne Fehler gelesen. " +
                                         texts::SlotNotUsed(slot));
    // A password that opens nothing: the slot that was not tried is named.
    ScriptedUi wrong;
    wrong.answerPassword("falsch");
    EXPECT_EQ(Inhaltanschauen(wrong, SystemFileSystem(), c.container).status, OperationStatus::Refused);
    EXPECT_EQ(wrong.shown().back(), "box Fehler 16 " + texts::kWrongPassword + " " + texts::SlotNotTried(slot));

    ScriptedUi change;
    EXPECT_EQ(Change(SystemFileSystem(), change, c).status, OperationStatus::Done);
    EXPECT_EQ(change.shown().back(), "box Erfolgsmeldung 64 " + texts::PasswordChangedRepaired(2));
    ScriptedUi after;
    after.answerPassword(kNew);
    EXPECT_EQ(VerifyContainer(after, SystemFileSystem(), c.container).status, OperationStatus::Done);
    EXPECT_FALSE(c.Opens(kOld));
}

// A change stopped after its new slot went in leaves both passwords: the next change through one of
// them writes over the other's slot and says that that one no longer opens the container.
TEST(PasswordChange, AChangeThatCouldNotClearTheOldSlotSaysBothOpenAndTheNextOneNamesTheSecond) {
    Locked c;
    FaultyFileSystem fs;
    // The writes of a change: the new slot, then the old one cleared.
    fs.add({Call::Write, 2, "Daten.kryx"});
    ScriptedUi stopped;
    EXPECT_EQ(Change(fs, stopped, c).status, OperationStatus::Refused);
    EXPECT_EQ(stopped.shown().back(),
              "box Fehler 16 " + texts::PasswordOpensBoth(c.container, texts::kPasswordNotWritten));
    EXPECT_TRUE(c.Opens(kOld));
    EXPECT_TRUE(c.Opens(kNew));

    ScriptedUi again;
    EXPECT_EQ(Change(SystemFileSystem(), again, c, kNew, "drittes").status, OperationStatus::Done);
    EXPECT_EQ(again.shown().back(), "box Erfolgsmeldung 64 " + texts::PasswordChangedOverSecond(1));
    EXPECT_TRUE(c.Opens("drittes"));
    EXPECT_FALSE(c.Opens(kOld));
    EXPECT_FALSE(c.Opens(kNew));
}

// A file system that puts more on the disk than it was given (zeros over the bytes behind a slot),
// while its cache still shows what it was given: only a read from the disk finds it. Whatever the
// change wrote last is put back so that one password opens the container, and the box says which.
TEST(PasswordChange, WritesThatSpillOverTheirNeighboursAreFoundOnTheDiskAndPutRight) {
    const std::string path = "Daten.kryx";
    for (const bool newSlotSpills : {true, false}) {
        SCOPED_TRACE(newSlotSpills ? "the new slot spills over the data" : "the cleared slot spills over the new one");
        Locked c;
        const std::string before = c.Bytes();
        FaultyFileSystem fs;
        // The writes of a change: the new slot, then the old one cleared.
        testing::Fault spill{Call::Write, newSlotSpills ? 1 : 2, path};
        spill.spill = kStrongKeySlotBytes;
        fs.add(spill);
        ScriptedUi ui;
        EXPECT_EQ(Change(fs, ui, c).status, OperationStatus::Refused);
        if (newSlotSpills) {
            EXPECT_EQ(ui.shown().back(),
                      "box Fehler 16 " + texts::PasswordOpensOld(c.container, texts::kPasswordNotReadBack));
            EXPECT_EQ(c.Bytes(), before);
        } else {
            EXPECT_EQ(ui.shown().back(),
                      "box Fehler 16 " + texts::PasswordOpensNew(c.container, texts::kPasswordNotReadBack));
            EXPECT_EQ(c.Bytes().substr(kStrongV3FirstChunkOffset), before.substr(kStrongV3FirstChunkOffset));
        }
        EXPECT_EQ(c.Opens(kOld), newSlotSpills);
        EXPECT_EQ(c.Opens(kNew), !newSlotSpills);
    }
}

// Another program holding the container is waited for, with the notice shown meanwhile; a file
// system that keeps no locks stops nothing.
TEST(PasswordChange, AnotherProgramsHoldIsWaitedForAndAFileSystemWithoutLocksStopsNothing) {
    {
        Locked c;
        FaultyFileSystem fs;
        // The hold for the slots to be written is busy twice.
        fs.add({Call::Lock, 3, "Daten.kryx", false, EWOULDBLOCK});
        fs.add({Call::Lock, 4, "Daten.kryx", false, EWOULDBLOCK});
        ScriptedUi ui;
        EXPECT_EQ(Change(fs, ui, c).status, OperationStatus::Done);
        const auto& log = ui.shown();
        const auto wait = std::find(log.begin(), log.end(), "wait " + texts::kWaitingForContainer);
        ASSERT_NE(wait, log.end());
        EXPECT_EQ(*std::next(wait), "wait hide");
        EXPECT_EQ(fs.injected().size(), 2u);
        EXPECT_TRUE(c.Opens(kNew));
    }
    {
        Locked c;
        FaultyFileSystem fs;
        fs.add({Call::Lock, 0, "Daten.kryx", false, EOPNOTSUPP});
        ScriptedUi ui;
        EXPECT_EQ(Change(fs, ui, c).status, OperationStatus::Done);
        EXPECT_GE(fs.injected().size(), 3u);
        EXPECT_TRUE(c.Opens(kNew));
    }
}

TEST(PasswordChange, AHoldThatIsNotLetGoEndsTheWaitAfterItsTime) {
    TempTree t;
    t.write("c", "x");
    FaultyFileSystem fs;
    fs.add({Call::Lock, 0, "", false, EWOULDBLOCK});
    const auto file = fs.openRead(t.path("c"));
    ASSERT_TRUE(file);
    ScriptedUi ui;
    ContainerHold hold(ui, *file);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(hold.take(FileLock::Exclusive, std::chrono::milliseconds(200)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ui.shown(), (std::vector<std::string>{"wait " + texts::kWaitingForContainer, "wait hide"}));
}

// What happens to the container between the slots being read and written: another change (as two
// "kry passwd" at once), or another file put in its place. Nothing is written then.
TEST(PasswordChange, AContainerChangedOrReplacedWhileTheNewPasswordWasAskedIsLeftAlone) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "changed");
        Locked c;
        FaultyFileSystem fs;
        int locks = 0;
        std::string other;
        // Before the third hold (for the writes): the first two are taken to read the slots.
        fs.observe([&](Call call, const std::string& path) {
            if (call != Call::Lock || path != c.container || ++locks != 3) return;
            if (replaced) {
                const std::string copy = c.t.path("Kopie.kryx");
                std::ofstream(copy, std::ios::binary) << c.Bytes();
                ASSERT_EQ(std::rename(copy.c_str(), c.container.c_str()), 0);
            } else {
                auto file = SystemFileSystem().openUpdate(c.container);
                ASSERT_TRUE(file);
                ASSERT_EQ(ChangeStrongPassword(*file, kOld, [] { return std::optional<Secret>(Secret("zuerst")); })
                              .outcome,
                          PasswordChange::Changed);
            }
            other = c.Bytes();
        });
        ScriptedUi ui;
        EXPECT_EQ(Change(fs, ui, c).status, OperationStatus::Refused);
        EXPECT_EQ(ui.shown().back(), "box Fehler 16 " + (replaced ? texts::PasswordContainerMoved(c.container)
                                                                  : texts::PasswordOvertaken(c.container)));
        EXPECT_EQ(c.Bytes(), other);
        EXPECT_FALSE(c.Opens(kNew));
        EXPECT_TRUE(c.Opens(replaced ? kOld : "zuerst"));
    }
}

// A listing reads the slots, and a lock replaces the container, only once a program that changes
// its password lets go of it.
TEST(PasswordChange, ReadersAndReplacersWaitForAChangeInAnotherProgram) {
    Locked c;
    const auto heldFor = [&](const std::function<OperationResult(ScriptedUi&)>& run, ScriptedUi& ui) {
        const int fd = ::open(c.container.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
        std::thread letGo([fd] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::close(fd);
        });
        const OperationResult result = run(ui);
        letGo.join();
        const auto& log = ui.shown();
        EXPECT_NE(std::find(log.begin(), log.end(), "wait " + texts::kWaitingForContainer), log.end());
        return result.status;
    };
    ScriptedUi list;
    list.answerPassword(kOld);
    EXPECT_EQ(heldFor([&](ScriptedUi& ui) { return Inhaltanschauen(ui, SystemFileSystem(), c.container); }, list),
              OperationStatus::Done);
    ScriptedUi lock;
    lock.answerBox(kResultYes).answerSave(c.container).answerNewPassword(kNew);
    std::vector<std::string> dateien;
    EXPECT_EQ(heldFor([&](ScriptedUi& ui) { return Verschlsseln1Click(ui, SystemFileSystem(), c.t.path("Daten"), dateien); },
                      lock),
              OperationStatus::Done);
    EXPECT_TRUE(c.Opens(kNew));
}

// The content list's password that another program changed meanwhile is not called mistyped: the
// current one is asked for, and the change goes on with it; the list then opens with the new one.
TEST(PasswordChange, FromTheContentListAPasswordChangedMeanwhileIsAskedForAndNotCalledWrong) {
    Locked c;
    const std::string elsewhere = "anderswo geändert";
    ScriptedUi list;
    list.answerPassword(kOld);
    list.useNames([&](const ContentActions& actions) {
        ScriptedUi other;
        ASSERT_EQ(Change(SystemFileSystem(), other, c, kOld, elsewhere).status, OperationStatus::Done);
        list.answerPassword(elsewhere).answerNewPassword(kNew);
        EXPECT_EQ(actions.changePassword().status, OperationStatus::Done);
        // Taking out afterwards uses the password that opens it now, without asking.
        list.answerFolder(c.t.path("Ziel"));
        EXPECT_EQ(actions.extract({0}).status, OperationStatus::Done);
    });

    EXPECT_EQ(Inhaltanschauen(list, SystemFileSystem(), c.container).status, OperationStatus::Done);

    const auto shown = list.shown();
    const auto told = std::find(shown.begin(), shown.end(),
                                "box Sicherheitsabfrage 64 " + texts::PasswordChangedMeanwhile(c.container));
    ASSERT_NE(told, shown.end());
    EXPECT_EQ(std::vector<std::string>(told + 1, told + 4),
              (std::vector<std::string>{"password", "newpassword", "box Erfolgsmeldung 64 " + texts::kPasswordChanged}));
    for (const auto& line : shown) EXPECT_EQ(line.find(texts::kWrongPassword), std::string::npos) << line;
    EXPECT_EQ(c.t.read("Ziel/a.txt"), "geheim");
    EXPECT_TRUE(c.Opens(kNew));
}

TEST(PasswordChange, AFileThatMayNotBeWrittenIsNamedAsWhatItIsWithTheReason) {
    Locked c;
    const std::string before = c.Bytes();
    // Read-only: refused as a lock refuses to replace it, also where the system would let root write
    // it, and said so where it would not.
    ASSERT_EQ(::chmod(c.container.c_str(), 0444), 0);
    for (const bool mayOpen : {true, false}) {
        FaultyFileSystem fs;
        if (!mayOpen) fs.add({Call::OpenUpdate, 0, "", false, EACCES});
        ScriptedUi readOnly;
        EXPECT_EQ(ChangeContainerPassword(readOnly, fs, c.container).status, OperationStatus::Refused);
        EXPECT_EQ(readOnly.shown(), std::vector<std::string>{"box Fehler 16 " + texts::PasswordReadOnly(c.container)});
    }
    ASSERT_EQ(::chmod(c.container.c_str(), 0600), 0);

    struct Case {
        const char* what;
        std::string path;
        int error;
        std::string text;
    };
    ASSERT_TRUE(testing::LockFolder(SystemFileSystem(), c.t.path("Daten"), c.t.path("Daten.kry"), kOld));
    const Case cases[] = {
        {"a strong container", c.container, EACCES,
         texts::PasswordFileNotOpened(c.container, true, texts::WhyNotOpened(EACCES))},
        {"on a read-only disk", c.container, EROFS,
         texts::PasswordFileNotOpened(c.container, true, texts::WhyNotOpened(EROFS))},
        {"a KRY container", c.t.path("Daten.kry"), EACCES, texts::kPasswordNotChangeable},
        {"no file", c.t.path("fehlt.kryx"), ENOENT,
         texts::PasswordFileNotOpened(c.t.path("fehlt.kryx"), false, texts::WhyNotOpened(ENOENT))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FaultyFileSystem fs;
        fs.add({Call::OpenUpdate, 0, "", false, k.error});
        ScriptedUi ui;
        EXPECT_EQ(ChangeContainerPassword(ui, fs, k.path).status, OperationStatus::Refused);
        EXPECT_EQ(ui.shown(), std::vector<std::string>{"box Fehler 16 " + k.text});
    }
    EXPECT_EQ(c.Bytes(), before);
}

}  // namespace
}  // namespace rz
