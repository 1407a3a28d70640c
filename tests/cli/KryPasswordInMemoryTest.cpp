// kry leaves no copy of a password in its memory: each run is stopped on its way out, once
// everything of its own has run and before the system takes its memory, and that memory is read
// whole for the passwords as typed (UTF-8) and in their Windows-1252 form.
#include <gtest/gtest.h>

#include <cstring>

#include "KryProcess.h"
#include "MemoryScan.h"
#include "TempTree.h"

namespace rz::testing {
namespace {

constexpr auto kOldHidden = Hide("Das alte Schl\xC3\xBCsselwort f\xC3\xBCr Gr\xC3\xB6\xC3\x9F" "e & M\xC3\xA4\xC3\x9Figung");
constexpr auto kNewHidden = Hide("Ein neues, st\xC3\xA4rkeres Pa\xC3\x9Fwort: \xC3\x84\xC3\x96\xC3\x9C 4711");

const Hidden kOld(kOldHidden.begin(), kOldHidden.end());
const Hidden kNew(kNewHidden.begin(), kNewHidden.end());

// glibc gives a freed block of a few MiB back to the system at once, unless its threshold for that
// has risen, as it does once a process has freed such a block (the desktop program after its first
// unlock). Fixed above every buffer of the strong reader, the threshold keeps them in the heap once
// freed, where the scan sees what they were not wiped of.
constexpr const char* kFreedBlocksStay =
    "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=1073741824";

class KryPasswordInMemory : public ::testing::Test {
protected:
    void SetUp() override {
        tree.write("Daten/a.txt", "hallo\n");
        tree.write("Daten/Briefe/b.txt", "Sehr geehrte Damen und Herren\n");
        tree.write("Daten/gross.bin", PatternBytes(300'000, 5));
    }

    // Both passwords in both forms, by halves (see Halves).
    std::vector<Hidden> forms = Halves({kOld, HiddenLatin1(kOld), kNew, HiddenLatin1(kNew)});

    // Reads the memory of kry stopped at its exit; what checks it needs a run that stopped there.
    std::function<void(pid_t)> Scanner() {
        return [this](pid_t pid) {
            scan = ScanMemory(pid, forms);
            scanned = true;
        };
    }

    void ExpectNoCopy(const std::string& what, int status, const std::string& output) {
        EXPECT_EQ(status, 0) << what << ":\n" << output;
        ASSERT_TRUE(scanned) << what << ": kry was not read at its exit\n" << output;
        EXPECT_GT(scan.bytesRead, std::uint64_t{1} << 20) << what << ": the scan read hardly anything";
        EXPECT_TRUE(scan.found.empty()) << what << ":\n" << Describe(scan);
        scanned = false;
    }

    // Runs kry with the passwords on standard input, one a line, and reads its memory at its exit.
    void Run(const std::vector<std::string>& args, const std::vector<const Hidden*>& passwords) {
        std::string input;
        for (const Hidden* password : passwords) {
            for (const std::uint8_t b : *password) input += static_cast<char>(b ^ kHideKey);
            input += '\n';
        }
        const KryRun run = RunKryStoppedAtExit(args, input, tree.path(), Scanner(), {kFreedBlocksStay});
        ::explicit_bzero(input.data(), input.size());
        std::string what;
        for (const std::string& arg : args) what += arg + " ";
        ExpectNoCopy("kry " + what, run.status, run.err);
    }

    // Types a password and its line end on the terminal.
    static void Type(KryTerminal& term, const Hidden& password) {
        std::string line = Reveal(password) + "\n";
        term.type(line);
        ::explicit_bzero(line.data(), line.size());
    }

    TempTree tree;
    MemoryScan scan;
    bool scanned = false;
};

TEST_F(KryPasswordInMemory, NoneLeftByLockUnlockListVerifyAndConvertFromStandardInput) {
    Run({"lock", "-q", "Daten", "--password-stdin"}, {&kOld});
    Run({"unlock", "-q", "Daten.kry", "-C", "Ziel", "--password-stdin"}, {&kOld});
    Run({"list", "Daten.kry", "--password-stdin"}, {&kOld});
    Run({"verify", "-q", "Daten.kry", "--password-stdin"}, {&kOld});
    Run({"convert", "-q", "Daten.kry", "--remove-old", "--password-stdin"}, {&kOld, &kNew});
    ASSERT_FALSE(tree.exists("Daten.kry"));
    Run({"unlock", "-q", "Daten.kryx", "-C", "Stark", "--password-stdin"}, {&kNew});
    Run({"list", "Daten.kryx", "--password-stdin"}, {&kNew});
    Run({"lock", "-q", "Daten", "--strong", "-o", "Neu.kryx", "--password-stdin"}, {&kNew});
}

TEST_F(KryPasswordInMemory, NoneLeftByPasswordsTypedOnTheTerminal) {
    {
        KryTerminal term({"lock", "-q", "Daten", "--strong"}, tree.path(), true);
        ASSERT_TRUE(term.waitFor("Paßwort eingeben: "));
        Type(term, kNew);
        ASSERT_TRUE(term.waitFor("Paßwort nochmal eingeben: "));
        Type(term, kNew);
        const int status = term.finishStoppedAtExit(Scanner());
        ExpectNoCopy("kry lock on the terminal", status, term.screen());
    }
    {
        KryTerminal term({"unlock", "-q", "Daten.kryx", "-C", "Ziel"}, tree.path(), true);
        ASSERT_TRUE(term.waitFor("Paßwort eingeben: "));
        Type(term, kNew);
        const int status = term.finishStoppedAtExit(Scanner());
        ExpectNoCopy("kry unlock on the terminal", status, term.screen());
    }
}

// What kry decrypts of a strong container leaves no copy in its memory either: the chunks it
// opened, the stored bytes of the blocks it read and the blocks it decompressed are wiped before they
// are freed. verify reads every entry as unlock does and writes nothing: what unlock keeps of the
// data on its way to the disk (the buffers of the files it writes), and what a lock keeps of the
// files it reads, are not covered, as docs/security.md says.
TEST_F(KryPasswordInMemory, NoFileDataLeftWhereAStrongContainerWasDecrypted) {
    // Text and random bytes by turns, 256 KiB each, over three blocks: each block compresses, and
    // zstd keeps the random stretches as they are, so that a marker in them lies as it is in the
    // chunks, in the blocks' stored bytes and in the decompressed blocks, the later of which are
    // decompressed ahead on threads of their own.
    const std::string marker = PatternBytes(48, 4711);
    std::string mixed;
    for (unsigned stretch = 0; mixed.size() < (12u << 20); ++stretch) {
        std::string text;
        for (int line = 0; text.size() < (256u << 10); ++line)
            text += "Zeile " + std::to_string(line) + ": Sehr geehrte Damen und Herren, anbei die Unterlagen.\n";
        std::string random = PatternBytes(256 << 10, stretch + 10);
        for (std::size_t at = 1000; at + marker.size() < random.size(); at += 32 << 10) random.replace(at, marker.size(), marker);
        mixed += text.substr(0, 256 << 10) + random;
    }
    tree.write("Daten/gemischt.bin", mixed);
    Run({"lock", "-q", "Daten", "--strong", "-o", "Daten.kryx", "--password-stdin"}, {&kNew});

    Hidden hidden;
    for (const char c : marker) hidden.push_back(static_cast<std::uint8_t>(c) ^ kHideKey);
    for (Hidden& half : Halves({hidden})) forms.push_back(std::move(half));
    Run({"verify", "-q", "Daten.kryx", "--password-stdin"}, {&kNew});
}

}  // namespace
}  // namespace rz::testing
