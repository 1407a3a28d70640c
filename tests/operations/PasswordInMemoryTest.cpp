// No copy of a password stays in the process's memory once an operation is over: not the UTF-8
// bytes as typed, not the Windows-1252 bytes a KRY key table is built from, in either format, and
// not after the content list's actions. The whole memory of this process is read after each step.
#include <gtest/gtest.h>

#include <cstring>

#include "MemoryScan.h"
#include "ScriptedUi.h"
#include "TempTree.h"
#include "operations/Operations.h"

namespace rz {
namespace {

using testing::Hidden;
using testing::PatternBytes;
using testing::Reveal;
using testing::ScriptedUi;
using testing::TempTree;

// Characters that Windows-1252 has, so that KRY keys the password in that form; long enough that no
// string holds it inside itself, where a move would leave it behind in the test's own frames.
constexpr auto kPasswordHidden = testing::Hide("Schl\xC3\xBCssel zur Gr\xC3\xB6\xC3\x9F" "e: \xC3\xA4\xC3\xB6 \xC3\x84\xC3\x96\xC3\x9C 1234");
constexpr auto kNewHidden = testing::Hide("Neues Geheimnis, gr\xC3\xBCn & wei\xC3\x9F 5678");

const Hidden kPassword(kPasswordHidden.begin(), kPasswordHidden.end());
const Hidden kNew(kNewHidden.begin(), kNewHidden.end());

class PasswordInMemory : public ::testing::Test {
protected:
    void SetUp() override {
        tree.write("Daten/a.txt", "hallo\n");
        tree.write("Daten/Briefe/b.txt", "Sehr geehrte Damen und Herren\n");
        // Several chunks of the strong format, so that its workers take part.
        tree.write("Daten/gross.bin", PatternBytes(300'000, 3));
    }

    // Both passwords in both forms, each searched for by halves: a freed block loses its first bytes
    // to the allocator's own pointers, and with them any copy of the whole.
    std::vector<Hidden> forms = testing::Halves(
        {kPassword, testing::HiddenLatin1(kPassword), kNew, testing::HiddenLatin1(kNew)});

    void ExpectNoCopy(const char* after) {
        const testing::MemoryScan scan = testing::ScanMemory(0, forms);
        ASSERT_GT(scan.bytesRead, std::uint64_t{1} << 20) << "the scan read hardly anything after " << after;
        EXPECT_TRUE(scan.found.empty()) << "after " << after << ":\n" << testing::Describe(scan);
    }

    void Lock(const std::string& container) {
        ScriptedUi ui;
        ui.answerBox(kResultYes).answerSave(tree.path(container)).answerNewPassword(Reveal(kPassword));
        std::vector<std::string> dateien;
        EXPECT_EQ(Verschlsseln1Click(ui, SystemFileSystem(), tree.path("Daten"), dateien).status, OperationStatus::Done);
    }

    void Unlock(const std::string& container, const std::string& into, const Hidden& password, OperationStatus status) {
        ScriptedUi ui;
        ui.answerFolder(tree.path(into)).answerPassword(Reveal(password));
        EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), tree.path(container)).status, status);
    }

    // The listing, and from its content list the first entry taken out and, for a KRY container, a
    // strong one made of it.
    void ListAndUse(const std::string& container, const std::string& into, const std::string& converted) {
        ScriptedUi ui;
        ui.answerPassword(Reveal(kPassword)).useNames([&](const ContentActions& actions) {
            ui.answerFolder(tree.path(into));
            EXPECT_EQ(actions.extract({0}).status, OperationStatus::Done);
            if (converted.empty()) return;
            ASSERT_TRUE(actions.convert);
            ui.answerSave(tree.path(converted)).answerNewPassword(Reveal(kNew));
            EXPECT_EQ(actions.convert().status, OperationStatus::Done);
        });
        EXPECT_EQ(Inhaltanschauen(ui, SystemFileSystem(), tree.path(container)).status, OperationStatus::Done);
    }

    TempTree tree;
};

TEST_F(PasswordInMemory, TheScanFindsEachFormWhereItIsAndNoneBeforeOrAfter) {
    ExpectNoCopy("the start");
    for (std::size_t k = 0; k < forms.size(); ++k) {
        std::string plain = Reveal(forms[k]);
        const testing::MemoryScan scan = testing::ScanMemory(0, forms);
        ::explicit_bzero(plain.data(), plain.size());
        ASSERT_FALSE(scan.found.empty()) << "form " << k << " not found where it was";
        EXPECT_EQ(scan.found[0].pattern, k);
    }
    ExpectNoCopy("the forms were wiped");
}

TEST_F(PasswordInMemory, NoneAfterLockUnlockListingAndConvertOfAKryContainer) {
    Lock("Daten.kry");
    ExpectNoCopy("lock");
    Unlock("Daten.kry", "Ziel", kPassword, OperationStatus::Done);
    ExpectNoCopy("unlock");
    Unlock("Daten.kry", "Falsch", kNew, OperationStatus::Refused);
    ExpectNoCopy("unlock with a wrong password");
    ListAndUse("Daten.kry", "Auswahl", "Liste.kryx");
    ExpectNoCopy("the listing with take-out and convert");
    ScriptedUi ui;
    ui.answerPassword(Reveal(kPassword)).answerSave(tree.path("Neu.kryx")).answerNewPassword(Reveal(kNew));
    EXPECT_EQ(ConvertContainer(ui, SystemFileSystem(), tree.path("Daten.kry"), {nullptr, true}).status,
              OperationStatus::Done);
    ExpectNoCopy("convert, read back and removal of the old one");
}

TEST_F(PasswordInMemory, NoneAfterLockUnlockAndListingOfAStrongContainer) {
    Lock("Daten.kryx");
    ExpectNoCopy("lock");
    Unlock("Daten.kryx", "Ziel", kPassword, OperationStatus::Done);
    ExpectNoCopy("unlock");
    ListAndUse("Daten.kryx", "Auswahl", "");
    ExpectNoCopy("the listing with take-out");
}

}  // namespace
}  // namespace rz
