// kry with keys instead of passwords: containers locked for recipients, opened with identity files,
// keys exchanged with Debian's age both ways, and containers through pipes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "KryProcess.h"
#include "TempTree.h"

namespace rz::testing {
namespace {

bool HaveAge() { return ::access("/usr/bin/age", X_OK) == 0 && ::access("/usr/bin/age-keygen", X_OK) == 0; }

// A command of the shell in folder, its standard output.
std::string Shell(const std::string& command, const std::string& folder) {
    const std::string line = "cd '" + folder + "' && " + command;
    std::string out;
    if (FILE* p = ::popen(line.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        EXPECT_EQ(::pclose(p), 0) << command;
    }
    return out;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

class KryKeys : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveAge()) GTEST_SKIP() << "Debian's age is not installed (scripts/setup --test installs it)";
        tree.write("Daten/a.txt", "Inhalt von a\n");
        tree.write("Daten/tief/b.bin", std::string(200'000, '\x5A'));
        Shell("age-keygen -o ich.txt 2>/dev/null", tree.path());
        recipient = Trimmed(Shell("age-keygen -y ich.txt", tree.path()));
    }
    TempTree tree;
    std::string recipient;
};

TEST_F(KryKeys, AKeyOfAgeKeygenOpensAContainerLockedForItsPublicKeyWithoutAPassword) {
    const KryRun lock = RunKry({"lock", "Daten", "-r", recipient, "-q"}, "", tree.path());
    ASSERT_EQ(lock.status, 0) << lock.err;
    // Named as a strong container, though -o was not given.
    ASSERT_TRUE(tree.exists("Daten.kryx"));
    const KryRun list = RunKry({"list", "Daten.kryx", "-i", "ich.txt"}, "", tree.path());
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("tief/b.bin"), std::string::npos);
    const KryRun unlock = RunKry({"unlock", "Daten.kryx", "-i", "ich.txt", "-C", "zurueck", "-q"}, "", tree.path());
    EXPECT_EQ(unlock.status, 0) << unlock.err;
    EXPECT_EQ(tree.read("zurueck/tief/b.bin"), tree.read("Daten/tief/b.bin"));
    // Another key does not open it, says so, and no password is asked instead.
    Shell("age-keygen -o fremd.txt 2>/dev/null", tree.path());
    const KryRun other = RunKry({"verify", "Daten.kryx", "-i", "fremd.txt"}, "", tree.path());
    EXPECT_EQ(other.status, 2);
    EXPECT_EQ(other.err, "kry: Keiner der angegebenen Schlüssel öffnet diesen Rerorezu. Zugriff verweigert.\n");
}

TEST_F(KryKeys, AKeyOfKryKeyNewServesAge) {
    const KryRun made = RunKry({"key", "new", "-o", "neu.txt"}, "", tree.path());
    ASSERT_EQ(made.status, 0) << made.err;
    struct stat st {};
    ASSERT_EQ(::stat(tree.path("neu.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(made.err.rfind("Public key: age1", 0), 0u) << made.err;
    const std::string mine = Trimmed(made.err.substr(12));
    EXPECT_EQ(Trimmed(Shell("age-keygen -y neu.txt", tree.path())), mine);
    EXPECT_EQ(Shell("echo Grüße | age -r " + mine + " | age -d -i neu.txt", tree.path()), "Grüße\n");
    // An existing file is not replaced.
    EXPECT_EQ(RunKry({"key", "new", "-o", "neu.txt"}, "", tree.path()).status, 2);
}

TEST_F(KryKeys, BadKeysAreNamedBeforeAnythingIsWritten) {
    const std::string secret = Trimmed(Shell("grep AGE-SECRET ich.txt", tree.path()));
    std::string mistyped = recipient;
    mistyped[8] = mistyped[8] == 'q' ? 'p' : 'q';
    tree.write("empfaenger.txt", "# Team\n" + recipient + "\n\nssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA user@host\n");
    tree.write("oeffentlich.txt", recipient + "\n");
    struct Case {
        std::vector<std::string> args;
        std::string said;  // a part of the line
    };
    const Case cases[] = {
        {{"lock", "Daten", "-r", mistyped}, "Prüfsumme"},
        {{"lock", "Daten", "-r", secret}, "geheimer Schlüssel"},
        {{"lock", "Daten", "-r", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA"}, "ssh-Schlüssel"},
        {{"lock", "Daten", "-R", "empfaenger.txt"}, "Zeile 4"},
        {{"lock", "Daten", "-R", "fehlt.txt"}, "Empfängerdatei \"fehlt.txt\" konnte nicht gelesen werden"},
        {{"list", "Daten.kryx", "-i", "oeffentlich.txt"}, "öffentlicher"},
        {{"list", "Daten.kryx", "-i", "fehlt.txt"}, "Schlüsseldatei \"fehlt.txt\" konnte nicht gelesen werden"},
    };
    // A container to open, made before.
    ASSERT_EQ(RunKry({"lock", "Daten", "-r", recipient, "-q"}, "", tree.path()).status, 0);
    const std::string made = tree.read("Daten.kryx");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2] + " " + c.args[3]);
        std::vector<std::string> args = c.args;
        // A lock would replace the container made before, were it not refused first.
        if (args[0] == "lock") args.push_back("--replace");
        const KryRun run = RunKry(args, "", tree.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Paßwort"), std::string::npos) << run.err;
        EXPECT_EQ(tree.read("Daten.kryx"), made);
    }
}

TEST_F(KryKeys, PasswdAddsAndTakesOutRecipientsAndNeverLeavesNoKey) {
    Shell("age-keygen -o kollege.txt 2>/dev/null", tree.path());
    const std::string colleague = Trimmed(Shell("age-keygen -y kollege.txt", tree.path()));
    ASSERT_EQ(RunKry({"lock", "Daten", "-r", recipient, "--password", "--password-stdin", "-q"}, "geheim\n", tree.path()).status, 0);
    const auto opens = [&](const std::string& key) {
        return RunKry({"verify", "Daten.kryx", "-i", key, "-q"}, "", tree.path()).status == 0;
    };
    EXPECT_FALSE(opens("kollege.txt"));
    EXPECT_EQ(RunKry({"passwd", "Daten.kryx", "-i", "ich.txt", "--add-recipient", colleague, "-q"}, "", tree.path()).status, 0);
    EXPECT_TRUE(opens("kollege.txt"));
    EXPECT_EQ(RunKry({"passwd", "Daten.kryx", "--remove-recipient", recipient, "--password-stdin", "-q"}, "geheim\n", tree.path()).status, 0);
    EXPECT_FALSE(opens("ich.txt"));
    EXPECT_EQ(RunKry({"passwd", "Daten.kryx", "-i", "kollege.txt", "--remove-password", "-q"}, "", tree.path()).status, 0);
    EXPECT_EQ(RunKry({"verify", "Daten.kryx", "--password-stdin", "-q"}, "geheim\n", tree.path()).status, 2);
    // A first password again: no old one is said to stop opening it.
    const KryRun added = RunKry({"passwd", "Daten.kryx", "-i", "kollege.txt", "--password-stdin"}, "neu\nneu\n", tree.path());
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_NE(added.err.find("Der Rerorezu hat jetzt ein Paßwort"), std::string::npos) << added.err;
    EXPECT_EQ(RunKry({"verify", "Daten.kryx", "--password-stdin", "-q"}, "neu\n", tree.path()).status, 0);
    EXPECT_EQ(RunKry({"passwd", "Daten.kryx", "-i", "kollege.txt", "--remove-password", "-q"}, "", tree.path()).status, 0);
    const KryRun last = RunKry({"passwd", "Daten.kryx", "-i", "kollege.txt", "--remove-recipient", colleague}, "", tree.path());
    EXPECT_EQ(last.status, 2);
    EXPECT_NE(last.err.find("kein Schlüssel und kein Paßwort"), std::string::npos) << last.err;
    EXPECT_TRUE(opens("kollege.txt"));
}

TEST_F(KryKeys, ContainersGoThroughPipes) {
    // Through cat into a file, and back from it on standard input.
    const std::string kry = KRY_PATH;
    Shell("'" + kry + "' lock Daten -r " + recipient + " -o - -q | cat > d.kryx", tree.path());
    const std::string listed = Shell("'" + kry + "' list - -i ich.txt < d.kryx", tree.path());
    EXPECT_NE(listed.find("tief/b.bin"), std::string::npos) << listed;
    Shell("cat d.kryx | '" + kry + "' unlock - -i ich.txt -C aus -q", tree.path());
    EXPECT_EQ(tree.read("aus/a.txt"), "Inhalt von a\n");
    // Standard input cut short is damage.
    const std::string whole = tree.read("d.kryx");
    tree.write("kurz.kryx", whole.substr(0, whole.size() - 100));
    EXPECT_EQ(Shell("'" + kry + "' verify - -i ich.txt -q < kurz.kryx; echo $?", tree.path()), "2\n");

    // Into a pipe whose reader is gone: a failed write, said, not a death by the signal.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const KryRun closed = RunKryWritingTo("/proc/self/fd/" + std::to_string(ends[1]),
                                          {"lock", "Daten", "-r", recipient, "-o", "-", "-q"}, "", tree.path());
    ::close(ends[1]);
    EXPECT_EQ(closed.status, 2);
    EXPECT_NE(closed.err.find("Fehler aufgetreten beim Erstellen des Rerorezues! Das Programm, das den Rerorezu aus "
                              "der Pipe lesen sollte, hat sie geschlossen."),
              std::string::npos)
        << closed.err;
}

TEST_F(KryKeys, AContainerOnStandardInputIsWalkedAsItComesAndDamageEndsTheWalkThere) {
    // Bytes that do not compress are stored as they are, so that the middle of the container lies
    // in their data; other entries lie before them and behind.
    std::string noise(3 << 20, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    tree.write("Daten/z/zufall.bin", noise);
    const std::string kry = "LANG=de_DE.UTF-8 LC_ALL= LANGUAGE= '" + std::string(KRY_PATH) + "'";
    ASSERT_EQ(RunKry({"lock", "Daten", "-r", recipient, "--store", "-o", "d.kryx", "-q"}, "", tree.path()).status, 0);
    const KryRun all = RunKry({"list", "d.kryx", "-i", "ich.txt"}, "", tree.path());
    ASSERT_EQ(all.status, 0) << all.err;
    const std::size_t noiseAt = all.out.find("z/zufall.bin\n");
    // The files in the writer's order: the one below tief, the noise, then a.txt.
    ASSERT_EQ(all.out.find("tief/b.bin\nz/zufall.bin\na.txt\n"), 0u) << all.out;
    const std::string whole = tree.read("d.kryx");
    std::string flipped = whole;
    flipped[whole.size() / 2] ^= 0x01;
    tree.write("kaputt.kryx", flipped);
    tree.write("lang.kryx", whole + "mehr");
    const std::string damaged = "Datei (-) konnte nicht vollständig gelesen werden.";
    // The walk ends as damaged in the data of the entry the damage hit, before that entry is listed
    // (as a walk of a file whose index is lost does).
    const std::string upToNoise = all.out.substr(0, noiseAt);
    struct Case {
        std::string input;  // the shell's words before kry
        int status;
        std::string listed;  // what kry list writes before it ends
        std::string err;
    };
    const Case cases[] = {
        {"cat d.kryx |", 0, all.out, ""},
        {"cat kaputt.kryx |", 2, upToNoise, "kry: " + damaged},
        {"head -c " + std::to_string(whole.size() / 2) + " d.kryx |", 2, upToNoise, "kry: " + damaged},
        {"true |", 2, "", "kry: Diese Datei ist keine Rerorezu-Datei."},
    };
    // Without -i and without a terminal, nothing can open it: said so before anything is read.
    EXPECT_EQ(Shell("cat d.kryx | " + kry + " list - 2>err; echo $?", tree.path()), "2\n");
    EXPECT_EQ(Trimmed(tree.read("err")),
              "kry: Kein Terminal für die Paßworteingabe; ein Rerorezu aus der Standardeingabe öffnet sich ohne "
              "Terminal nur mit -i.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string run = c.input + " " + kry + " list - -i ich.txt 2>err; echo $?";
        EXPECT_EQ(Shell(run, tree.path()), c.listed + std::to_string(c.status) + "\n");
        EXPECT_EQ(Trimmed(tree.read("err")), c.err);
    }
    // Bytes behind the end: the last chunk is not the last, and whatever lies in it is lost.
    const std::string longer = Shell("cat lang.kryx | " + kry + " list - -i ich.txt 2>err; echo $?", tree.path());
    EXPECT_TRUE(longer.ends_with("\n2\n")) << longer;
    EXPECT_EQ(all.out.rfind(longer.substr(0, longer.size() - 2), 0), 0u) << longer;
    EXPECT_EQ(Trimmed(tree.read("err")), "kry: " + damaged);

    // Unlocked from the damaged stream: what lies before the damage comes out, the entry it hit and
    // those behind it do not.
    EXPECT_EQ(Shell(kry + " unlock - -i ich.txt -C aus -q < kaputt.kryx 2>err; echo $?", tree.path()), "2\n");
    EXPECT_NE(tree.read("err").find(damaged), std::string::npos) << tree.read("err");
    EXPECT_EQ(tree.read("aus/tief/b.bin"), std::string(200'000, '\x5A'));
    EXPECT_FALSE(tree.exists("aus/z/zufall.bin"));
    EXPECT_FALSE(tree.exists("aus/a.txt"));
    // A container of a kind that is read only from a file says so.
    ASSERT_EQ(RunKry({"lock", "Daten", "-o", "alt.kry", "--password-stdin", "-q"}, "geheim\n", tree.path()).status, 0);
    EXPECT_EQ(Shell(kry + " list - -i ich.txt < alt.kry 2>err; echo $?", tree.path()), "2\n");
    EXPECT_EQ(Trimmed(tree.read("err")), "kry: Dieser Rerorezu läßt sich nur aus einer Datei lesen, nicht aus einer Pipe.");
}

}  // namespace
}  // namespace rz::testing
