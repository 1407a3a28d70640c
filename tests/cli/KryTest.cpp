// kry as a user runs it: the built binary with pipes or on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <optional>
#include <pwd.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "KryProcess.h"
#include "Support.h"
#include "TempTree.h"
#include "core/kry/Container.h"
#include "core/strong/StrongContainerV1.h"
#include "operations/Texts.h"
#include "platform/MemoryFile.h"
#include "platform/FileSystem.h"

namespace rz::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSuccessLock = "Die Dateien wurden erfolgreich im Rerorezu weggeschlossen.";
const std::string kSuccessUnlock = "Die Dateien wurden erfolgreich aus dem Rerorezu geholt.";
const std::string kWrongPassword = "kry: Das Paßwort ist falsch eingegeben worden. Zugriff verweigert.\n";

// The names a container holds, in stored order, read without the password.
std::vector<std::string> StoredNames(const std::string& containerPath) {
    std::vector<std::string> names;
    auto file = SystemFileSystem().openRead(containerPath);
    if (!file) return names;
    ContainerReader reader(*file);
    std::int32_t count = 0;
    std::int64_t next = 0;
    if (!reader.ReadEntryCount(count, next)) return names;
    for (std::int32_t k = 0; k < count; ++k) {
        EntryHeader header;
        if (!reader.ReadEntryHeader(next, header, next)) break;
        names.push_back(header.name);
    }
    return names;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// Stored names as kry list shows them: "/" between folders.
std::vector<std::string> Shown(std::vector<std::string> names) {
    for (auto& name : names) std::replace(name.begin(), name.end(), '\\', '/');
    return names;
}

class KryTest : public ::testing::Test {
protected:
    // Daten/ with a text file, an empty file, a file of several blocks and one in a subfolder.
    void SetUp() override {
        tree.write("Daten/a.txt", "hallo\n");
        tree.write("Daten/leer", "");
        tree.write("Daten/Briefe/b.txt", "Sehr geehrte Damen und Herren\n");
        tree.write("Daten/Briefe/2003/gross.bin", PatternBytes(3 * 4096 + 17, 7));
    }

    // Locks Daten into Daten.kry with the password "geheim".
    std::string Lock() {
        const KryRun run = RunKry({"lock", "Daten", "--password-stdin"}, "geheim\n", tree.path());
        EXPECT_EQ(run.status, 0) << run.err;
        return tree.path("Daten.kry");
    }

    // Runs kry in the tree where file modes bind. Root may enter and write anything, so as root kry
    // runs as the user nobody, on the tree handed to nobody.
    KryRun RunAsPlainUser(const std::vector<std::string>& args, const std::string& input) {
        if (::geteuid() != 0) return RunKry(args, input, tree.path());
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody) {
            ADD_FAILURE() << "no user nobody to run kry as";
            return {};
        }
        for (const auto& e : fs::recursive_directory_iterator(tree.root()))
            EXPECT_EQ(::lchown(e.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0) << e.path();
        EXPECT_EQ(::lchown(tree.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        const KryRun run = RunKryAs(nobody->pw_uid, nobody->pw_gid, args, input, tree.path());
        EXPECT_NE(run.status, 125) << "kry could not be started as nobody";
        return run;
    }

    TempTree tree;
};

// A mode taken away for a test comes back on every way out, so that the tree can be removed also by
// a plain user.
struct ModeBack {
    std::string path;
    ~ModeBack() { ::chmod(path.c_str(), 0755); }
};

TEST_F(KryTest, LockListVerifyUnlockRoundTrip) {
    // A relative folder is locked into "<folder>.kry" beside it.
    const KryRun lock = RunKry({"lock", "Daten", "--password-stdin"}, "geheim\n", tree.path());
    ASSERT_EQ(lock.status, 0) << lock.err;
    EXPECT_EQ(lock.out, "");
    EXPECT_NE(lock.err.find(kSuccessLock), std::string::npos) << lock.err;
    // Standard error is no terminal here: no progress bar, no scan notice.
    EXPECT_EQ(lock.err.find('\r'), std::string::npos);
    EXPECT_EQ(lock.err.find("Dateistruktur"), std::string::npos);
    const std::string container = tree.path("Daten.kry");
    ASSERT_TRUE(fs::exists(container));

    const std::vector<std::string> stored = StoredNames(container);
    ASSERT_EQ(stored.size(), 4u);
    const KryRun list = RunKry({"list", "Daten.kry", "--password-stdin"}, "geheim\n", tree.path());
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, Lines(Shown(stored)));  // stored order, "/" between folders
    EXPECT_NE(list.out.find("\nBriefe/2003/gross.bin\n"), std::string::npos) << list.out;
    EXPECT_EQ(list.err, "");

    const KryRun verify = RunKry({"verify", container, "--password-stdin"}, "geheim\n");
    EXPECT_EQ(verify.status, 0) << verify.err;
    EXPECT_EQ(verify.err, "Der Rerorezu ist vollständig: 4 Dateien wurden ohne Fehler gelesen.\n");

    // The destination is created when missing; -q silences the success message.
    const KryRun unlock = RunKry({"unlock", "-q", "Daten.kry", "-C", "zurueck/neu", "--password-stdin"}, "geheim\n",
                                 tree.path());
    EXPECT_EQ(unlock.status, 0) << unlock.err;
    EXPECT_EQ(unlock.err, "");
    EXPECT_EQ(ReadTree(tree.path("zurueck/neu")), ReadTree(tree.path("Daten")));
}

// The folder relative (its components joined by "/") below root, reached one component at a time as
// no path names it whole; made where it is missing when make. -1 when it cannot be reached.
int OpenDeepFolder(const std::string& root, const std::string& relative, bool make) {
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (std::size_t at = 0; dir >= 0 && at < relative.size();) {
        const std::size_t slash = std::min(relative.find('/', at), relative.size());
        const std::string part = relative.substr(at, slash - at);
        at = slash + 1;
        if (make) ::mkdirat(dir, part.c_str(), 0755);
        const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        ::close(dir);
        dir = next;
    }
    return dir;
}

// Writes, or reads, the file name in the folder relative below root.
void WriteDeep(const std::string& root, const std::string& relative, const std::string& name, const std::string& bytes) {
    const int dir = OpenDeepFolder(root, relative, true);
    ASSERT_GE(dir, 0) << relative.size();
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::close(dir);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}
std::optional<std::string> ReadDeep(const std::string& root, const std::string& relative, const std::string& name) {
    const int dir = OpenDeepFolder(root, relative, false);
    const int fd = dir < 0 ? -1 : ::openat(dir, name.c_str(), O_RDONLY);
    if (dir >= 0) ::close(dir);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

// Files whose paths are longer than the system takes whole (PATH_MAX, 4,096 bytes) are locked and
// unlocked like any other, in both formats: from the locked folder and below the destination one
// folder at a time.
TEST_F(KryTest, ATreeDeeperThanAPathCanBeLocksAndUnlocksWhole) {
    std::string middle = "Tief", deep;
    for (int i = 0; i < 12; ++i) middle += "/" + std::string(200, static_cast<char>('a' + i));
    for (int i = 12; i < 24; ++i) deep += (deep.empty() ? "" : "/") + std::string(200, static_cast<char>('a' + i));
    deep = middle + "/" + deep;
    ASSERT_GT(tree.path("Daten/" + deep).size(), 4096u);
    ASSERT_LT(tree.path("Daten/" + middle).size(), 4096u);
    WriteDeep(tree.path("Daten"), middle, "mitte.txt", "in der Mitte\n");
    WriteDeep(tree.path("Daten"), deep, "unten.bin", PatternBytes(70000, 5));

    for (const std::string container : {"Daten.kry", "Daten.kryx"}) {
        SCOPED_TRACE(container);
        const KryRun lock = RunKry({"lock", "Daten", "-o", container, "--password-stdin", "-q"}, "geheim\n", tree.path());
        EXPECT_EQ(lock.status, 0) << lock.err;
        const std::string back = "zurueck-" + container;
        const KryRun unlock =
            RunKry({"unlock", container, "-C", back, "--password-stdin", "-q"}, "geheim\n", tree.path());
        EXPECT_EQ(unlock.status, 0) << unlock.err;
        EXPECT_EQ(ReadDeep(tree.path(back), middle, "mitte.txt"), "in der Mitte\n");
        EXPECT_TRUE(ReadDeep(tree.path(back), deep, "unten.bin") == PatternBytes(70000, 5)) << "the deepest file";
        EXPECT_EQ(tree.read(back + "/Briefe/b.txt"), "Sehr geehrte Damen und Herren\n");
    }
}

TEST_F(KryTest, StrongContainersAreMadeByOptionOrNameAndRecognisedByTheirContent) {
    // --strong names the container "<folder>.kryx"; a name ending in ".kryx" makes one too.
    for (const std::vector<std::string>& lock : {std::vector<std::string>{"lock", "Daten", "--strong"},
                                                 std::vector<std::string>{"lock", "Daten", "-o", "Anders.KRYX"}}) {
        std::vector<std::string> args = lock;
        args.push_back("--password-stdin");
        const KryRun run = RunKry(args, "geheim\n", tree.path());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    for (const std::string name : {"Daten.kryx", "Anders.KRYX"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(tree.path(name)).substr(0, 5), "\x89KRYX");
        // The list of a .kry container, from the same folder, in the strong one's own order.
        const KryRun list = RunKry({"list", name, "--password-stdin"}, "geheim\n", tree.path());
        EXPECT_EQ(list.status, 0) << list.err;
        std::vector<std::string> listed;
        for (std::size_t at = 0, end; (end = list.out.find('\n', at)) != std::string::npos; at = end + 1)
            listed.push_back(list.out.substr(at, end - at));
        std::sort(listed.begin(), listed.end());
        // Every folder is an entry; verify counts the files.
        EXPECT_EQ(listed, (std::vector<std::string>{"Briefe", "Briefe/2003", "Briefe/2003/gross.bin", "Briefe/b.txt",
                                                    "a.txt", "leer"}));
        const KryRun verify = RunKry({"verify", name, "--password-stdin"}, "geheim\n", tree.path());
        EXPECT_EQ(verify.err, "Der Rerorezu ist vollständig: 4 Dateien wurden ohne Fehler gelesen.\n");
        EXPECT_EQ(RunKry({"verify", name, "--password-stdin"}, "Geheim\n", tree.path()).err, kWrongPassword);
    }
    const KryRun unlock = RunKry({"unlock", "-q", "Daten.kryx", "-C", "zurueck", "--password-stdin"}, "geheim\n",
                                 tree.path());
    EXPECT_EQ(unlock.status, 0) << unlock.err;
    EXPECT_EQ(ReadTree(tree.path("zurueck")), ReadTree(tree.path("Daten")));
}

TEST_F(KryTest, ConvertMakesAStrongContainerAndRemovesTheOldOneOnlyWhenAsked) {
    const std::string old = Lock();
    const std::string oldBytes = ReadFile(old);
    // Standard input: the old password, then the new one.
    const KryRun convert = RunKry({"convert", "Daten.kry", "--password-stdin"}, "geheim\nneu\n", tree.path());
    EXPECT_EQ(convert.status, 0) << convert.err;
    EXPECT_NE(convert.err.find("Der alte Rerorezu \"" + old + "\" ist unverändert noch vorhanden"), std::string::npos)
        << convert.err;
    EXPECT_EQ(ReadFile(old), oldBytes);
    const KryRun unlock = RunKry({"unlock", "-q", "Daten.kryx", "-C", "zurueck", "--password-stdin"}, "neu\n", tree.path());
    EXPECT_EQ(unlock.status, 0) << unlock.err;
    EXPECT_EQ(ReadTree(tree.path("zurueck")), ReadTree(tree.path("Daten")));

    // The old password wrong: nothing new; an existing name kept unless --replace.
    EXPECT_EQ(RunKry({"convert", "Daten.kry", "-o", "b.kryx", "--password-stdin"}, "falsch\nneu\n", tree.path()).err,
              kWrongPassword);
    const KryRun taken = RunKry({"convert", "Daten.kry", "--password-stdin"}, "geheim\nneu\n", tree.path());
    EXPECT_EQ(taken.status, 2);
    EXPECT_NE(taken.err.find("existiert schon; sie bleibt unverändert"), std::string::npos) << taken.err;

    const KryRun removing =
        RunKry({"convert", "-q", "Daten.kry", "-o", "b.kryx", "--remove-old", "--password-stdin"}, "geheim\nneu\n",
               tree.path());
    EXPECT_EQ(removing.status, 0) << removing.err;
    EXPECT_FALSE(fs::exists(old));
    // The same names as the first conversion, in the same order.
    const KryRun first = RunKry({"list", "-l", "Daten.kryx", "--password-stdin"}, "neu\n", tree.path());
    const KryRun second = RunKry({"list", "-l", "b.kryx", "--password-stdin"}, "neu\n", tree.path());
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(std::count(second.out.begin(), second.out.end(), '\n'), 4);
}

TEST_F(KryTest, UnlockWithoutDestinationExtractsIntoTheCurrentFolder) {
    Lock();
    tree.mkdir("hier");
    const KryRun run = RunKry({"unlock", "../Daten.kry", "--password-stdin"}, "geheim\n", tree.path("hier"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadTree(tree.path("hier")), ReadTree(tree.path("Daten")));
}

TEST_F(KryTest, LockNamesTheContainerAfterTheFolderHoweverItIsSpelled) {
    struct Case {
        std::string folder, cwd, container;
    };
    const Case cases[] = {
        {".", "Daten", "Daten.kry"},
        {"Daten/", "", "Daten.kry"},
        {"../../Daten/Briefe/..", "Daten/Briefe", "Daten.kry"},
        {"Daten/Briefe", "", "Daten/Briefe.kry"},
    };
    for (const Case& c : cases) {
        const KryRun run = RunKry({"lock", "--password-stdin", c.folder}, "geheim\n", tree.path(c.cwd));
        EXPECT_EQ(run.status, 0) << c.folder << ": " << run.err;
        EXPECT_TRUE(fs::exists(tree.path(c.container))) << c.folder;
        fs::remove(tree.path(c.container));
    }
    // -o, relative to where kry runs, replaces the default.
    const KryRun named = RunKry({"lock", "Daten", "-o", "sicher/x.kry", "--password-stdin"}, "geheim\n", tree.path());
    tree.mkdir("sicher");
    const KryRun again = RunKry({"lock", "Daten", "-osicher/x.kry", "--password-stdin"}, "geheim\n", tree.path());
    EXPECT_EQ(named.status, 2) << "the folder of -o is not created";
    EXPECT_NE(named.err.find("Es ist ein Fehler aufgetreten beim Erstellen des Rerorezues!"), std::string::npos);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(StoredNames(tree.path("sicher/x.kry")).size(), 4u);
}

TEST_F(KryTest, ListLongShowsSizeAndLastWriteTimeInLocalTime) {
    // 2021-06-01 10:34:56 UTC, shown in a zone one hour east of UTC.
    const timeval times[2] = {{1622543696, 0}, {1622543696, 0}};
    ASSERT_EQ(::utimes(tree.path("Daten/a.txt").c_str(), times), 0);
    Lock();
    const KryRun run = RunKry({"list", "-l", "Daten.kry", "--password-stdin"}, "geheim\n", tree.path(), {"TZ=CET-1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("           6  2021-06-01T11:34:56  a.txt\n"), std::string::npos) << run.out;
    // A name below a folder keeps the columns; its time is whenever the test wrote it.
    const auto line = run.out.find("       12305  ");
    ASSERT_NE(line, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("  Briefe/2003/gross.bin\n", line), line + 14 + 19) << run.out;
    EXPECT_NE(run.out.find("           0  "), std::string::npos) << run.out;
}

TEST_F(KryTest, UsageErrorsExitWith64) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"pack", "Daten"},
        {"-q", "lock", "Daten"},
        {"lock"},
        {"lock", "Daten", "Briefe"},
        {"lock", ""},
        {"lock", "Daten", "--bogus"},
        {"lock", "Daten", "-o"},
        {"lock", "Daten", "-C", "x"},
        {"lock", "Daten", "--strong", "-o", "x.kry"},
        {"unlock", "x.kryx", "--strong"},
        {"unlock", "x.kry", "-o", "y.kry"},
        {"unlock", "x.kry", "--overwrite=maybe"},
        {"unlock", "x.kry", "--overwrite"},
        {"list", "x.kry", "--overwrite=all"},
        {"verify", "-l", "x.kry"},
        {"list", "--quiet=yes", "x.kry"},
        {"convert", "x.kry", "-o", "y.kry"},
        {"convert", "x.kry", "--strong"},
        {"lock", "Daten", "--remove-old"},
        // --version stands alone, in front of everything.
        {"lock", "Daten", "--version"},
        {"list", "-V", "x.kry"},
    };
    for (const auto& args : cases) {
        const KryRun run = RunKry(args, "geheim\n", tree.path());
        std::string shown;
        for (const auto& a : args) shown += "[" + a + "]";
        EXPECT_EQ(run.status, 64) << shown << ": " << run.err;
        EXPECT_EQ(run.err.rfind("kry: ", 0), 0u) << shown << ": " << run.err;
        EXPECT_NE(run.err.find("--help\" zeigt die Hilfe."), std::string::npos) << shown;
        EXPECT_EQ(run.out, "") << shown;
    }
    // Nothing was created by any of them.
    EXPECT_FALSE(fs::exists(tree.path("Daten.kry")));
}

TEST_F(KryTest, HelpOfEachCommandGoesToStandardOutput) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--help"}, "Aufruf: kry BEFEHL"},
        {{"-h"}, "Aufruf: kry BEFEHL"},
        {{"lock", "--help"}, "Aufruf: kry lock ORDNER"},
        {{"unlock", "x.kry", "-h"}, "Aufruf: kry unlock CONTAINER"},
        {{"list", "--help"}, "Aufruf: kry list [-l] CONTAINER"},
        {{"verify", "--help"}, "Aufruf: kry verify CONTAINER"},
        {{"help", "unlock"}, "Aufruf: kry unlock CONTAINER"},
        {{"convert", "--help"}, "Aufruf: kry convert CONTAINER"},
    };
    for (const auto& [args, first] : cases) {
        const KryRun run = RunKry(args, "", tree.path());
        EXPECT_EQ(run.status, 0) << first;
        EXPECT_EQ(run.out.rfind(first, 0), 0u) << run.out;
        EXPECT_NE(run.out.find("Rückgabewert"), std::string::npos) << first;
        EXPECT_EQ(run.err, "") << first;
        // Every line fits a terminal of 100 columns: characters, not UTF-8 bytes, are counted.
        std::size_t column = 0;
        for (const char c : run.out) {
            if (c == '\n') {
                column = 0;
            } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++column == 101) {
                ADD_FAILURE() << first << ": a line is longer than 100 columns";
            }
        }
    }
    const std::string general = RunKry({"--help"}).out;
    EXPECT_NE(general.find("  -V, --version "), std::string::npos) << general;
    // Nobody is to take the container for strong protection.
    EXPECT_NE(general.find("nur vor einem flüchtigen Blick"), std::string::npos) << general;
}

TEST_F(KryTest, VersionShowsTheVersionAndTheLicence) {
    for (const char* option : {"--version", "-V"}) {
        const KryRun run = RunKry({option});
        EXPECT_EQ(run.status, 0) << option;
        EXPECT_EQ(run.out.rfind("kry " RZ_VERSION "\n", 0), 0u) << option << ": " << run.out;
        EXPECT_NE(run.out.find("\nCopyright (c) 2026 ROZIRED\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nLizenz: MIT <https://opensource.org/licenses/MIT>\n"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "") << option;
    }
}

TEST_F(KryTest, RefusedAndFailedRunsExitWith2) {
    const std::string container = Lock();
    tree.write("brief.txt", "kein Container");
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string err;  // the whole of standard error
    };
    const std::string missing = tree.path("fehlt.kry");
    const Case cases[] = {
        {{"list", "Daten.kry", "--password-stdin"}, "falsch\n", kWrongPassword},
        {{"verify", "Daten.kry", "--password-stdin"}, "\n", kWrongPassword},
        {{"unlock", "Daten.kry", "-C", "ziel", "--password-stdin"}, "geheim2\n", kWrongPassword},
        {{"list", "brief.txt", "--password-stdin"}, "geheim\n", "kry: Diese Datei ist keine Rerorezu-Datei.\n"},
        {{"verify", "fehlt.kry", "--password-stdin"}, "geheim\n",
         "kry: Die *.kry Datei (\"" + missing + "\") konnte nicht geöffnet werden.\n"},
        // A folder that cannot be scanned is named in front of the error, control characters made safe.
        {{"lock", "Fehlt", "--password-stdin"}, "geheim\n", "kry: " + tree.path("Fehlt") + ": File not found.\n"},
        {{"lock", "Fe\x1b[2Jhlt", "--password-stdin"}, "geheim\n",
         "kry: " + tree.path("Fe?[2Jhlt") + ": File not found.\n"},
        {{"lock", "brief.txt", "--password-stdin"}, "geheim\n", "kry: " + tree.path("brief.txt") + ": Invalid filename.\n"},
        {{"lock", "Daten", "-o", "Daten", "--password-stdin"}, "geheim\n",
         "kry: Es ist ein Fehler aufgetreten beim Erstellen des Rerorezues!\n"},
        {{"lock", "Daten", "--replace", "--password-stdin"}, "\n", "kry: Sie müssen ein Paßwort eingeben.\n"},
        {{"list", "Daten.kry", "--password-stdin"}, "", "kry: Die Standardeingabe enthält kein Paßwort.\n"},
        // Standard input is no terminal and --password-stdin is missing: no password can be had.
        {{"list", "Daten.kry"}, "geheim\n",
         "kry: Kein Terminal für die Paßworteingabe; mit --password-stdin wird das Paßwort aus der ersten Zeile "
         "der Standardeingabe gelesen.\n"},
    };
    for (const Case& c : cases) {
        const KryRun run = RunKry(c.args, c.input, tree.path());
        EXPECT_EQ(run.status, 2) << c.args[0] << " " << c.args[1] << ": " << run.err;
        EXPECT_EQ(run.err, c.err) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(run.out, "") << c.args[0] << " " << c.args[1];
    }
    // The wrong password wrote nothing.
    EXPECT_TRUE(!fs::exists(tree.path("ziel")) || fs::is_empty(tree.path("ziel")));
    EXPECT_EQ(StoredNames(container).size(), 4u);
}

// A folder deep in the tree that may not be entered ends the lock, and kry says which.
TEST_F(KryTest, ALockNamesTheFolderThatCannotBeEntered) {
    const ModeBack locked{tree.path("Daten/Briefe/2003")};
    ASSERT_EQ(::chmod(locked.path.c_str(), 0), 0);
    const KryRun run = RunAsPlainUser({"lock", "Daten", "--password-stdin"}, "geheim\n");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, "kry: " + tree.path("Daten/Briefe/2003") + ": File access denied.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(tree.exists("Daten.kry"));
}

// A lock never replaces a file this user may not write, as unlock does not, whatever --replace or
// the question say; and it tells a folder the user may not write into from other failures, before
// it asks for the password. The reason is in the message, and nothing there changes.
TEST_F(KryTest, ALockRefusesAFileOrFolderItMayNotWriteAndSaysWhy) {
    tree.write("fest.kry", "fest");
    tree.write("Ablage/frei.kry", "frei");
    fs::create_symlink("fest.kry", tree.path("zu-fest.kry"));
    fs::create_symlink("Ablage/frei.kry", tree.path("in-die-Ablage.kry"));
    ASSERT_EQ(::chmod(tree.path("fest.kry").c_str(), 0444), 0);
    const ModeBack ablage{tree.path("Ablage")};
    ASSERT_EQ(::chmod(ablage.path.c_str(), 0555), 0);

    const auto readOnly = [](const std::string& path) {
        return "kry: Die Datei \"" + path + "\" ist schreibgeschützt; sie bleibt unverändert.\n";
    };
    const auto noFolder = [](const std::string& path) {
        return "kry: Sie dürfen nicht in den Ordner \"" + path + "\" schreiben; der Rerorezu wird nicht erstellt.\n";
    };
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    const Case cases[] = {
        {{"-o", "fest.kry", "--replace"}, readOnly(tree.path("fest.kry"))},
        // Without a terminal to ask on, the reason is given rather than the hint to --replace.
        {{"-o", "fest.kry"}, readOnly(tree.path("fest.kry"))},
        {{"-o", "zu-fest.kry", "--replace"}, readOnly(tree.path("zu-fest.kry"))},
        {{"-o", "Ablage/neu.kry"}, noFolder(tree.path("Ablage"))},
        {{"-o", "Ablage/neu.kryx"}, noFolder(tree.path("Ablage"))},
        {{"-o", "Ablage/frei.kry", "--replace"}, noFolder(tree.path("Ablage"))},
        // A link is followed: the container would be made where the file it leads to is.
        {{"-o", "in-die-Ablage.kry", "--replace"}, noFolder(fs::canonical(tree.path("Ablage")).string())},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"lock", "Daten", "--password-stdin"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const KryRun run = RunAsPlainUser(args, "geheim\n");
        EXPECT_EQ(run.status, 2) << c.options[1] << ": " << run.err;
        EXPECT_EQ(run.err, c.err) << c.options[1];
        EXPECT_EQ(run.out, "") << c.options[1];
    }
    EXPECT_TRUE(tree.read("fest.kry") == "fest") << "the read-only file changed";
    EXPECT_EQ(fs::status(tree.path("fest.kry")).permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(tree.read("Ablage/frei.kry") == "frei") << "the file in the folder that may not be written changed";
    std::set<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(tree.path("Ablage"))) left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"frei.kry"});

    // The same user locks into a folder it may write: what was refused was the modes alone.
    const KryRun beside = RunAsPlainUser({"lock", "Daten", "-q", "-o", "neu.kry", "--password-stdin"}, "geheim\n");
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(StoredNames(tree.path("neu.kry")).size(), 4u);
}

// A password from standard input counts whole up to 65,536 bytes, its line end ("\n" or "\r\n")
// not counted; a longer one is refused, not cut to another password. A strong container takes
// every byte of its password, so the last one shows whether all of them counted.
TEST_F(KryTest, APasswordLongerThan64KiBIsRefusedNotCut) {
    const std::string longest = std::string(65'535, 'p') + "q";
    const std::string tooLong = "kry: Das Paßwort in der Standardeingabe ist länger als 65.536 Bytes.\n";
    ASSERT_EQ(RunKry({"lock", "Daten", "--strong", "-q", "--password-stdin"}, longest + "\n", tree.path()).status, 0);
    const std::string container = tree.read("Daten.kryx");

    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"verify", "-q"}, longest + "\n", 0, ""},
        {{"verify", "-q"}, longest + "\r\n", 0, ""},
        // A last byte that differs opens nothing: it was taken.
        {{"verify", "-q"}, longest.substr(0, 65'535) + "r\n", 2, kWrongPassword},
        {{"verify", "-q"}, longest + "x\n", 2, tooLong},
        {{"verify", "-q"}, longest + "xx\r\n", 2, tooLong},
        // A "\r" not at the line's end is part of the password.
        {{"verify", "-q"}, longest + "\rx\n", 2, tooLong},
        {{"list"}, longest + "x", 2, tooLong},
        {{"list"}, std::string(1 << 20, 'p') + "\n", 2, tooLong},
        // Refused before the lock begins: the container of that name stays as it was.
        {{"lock", "--replace"}, longest + "x\n", 2, tooLong},
    };
    for (const Case& c : cases) {
        const std::string what = c.args[0] + " with " + std::to_string(c.input.size()) + " bytes of input";
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + 1, c.args[0] == "lock" ? "Daten" : "Daten.kryx");
        args.push_back("--password-stdin");
        if (c.args[0] == "lock") args.push_back("--strong");
        const KryRun run = RunKry(args, c.input, tree.path());
        EXPECT_EQ(run.status, c.status) << what << ": " << run.err;
        EXPECT_EQ(run.err, c.err) << what;
        EXPECT_EQ(run.out, "") << what;
    }
    EXPECT_TRUE(tree.read("Daten.kryx") == container) << "the container changed";
}

// Output that cannot be written (here a full disk) is no success: the help, the version and a list
// all say so and end with 2.
TEST_F(KryTest, OutputThatCannotBeWrittenIsReported) {
    ASSERT_TRUE(fs::exists("/dev/full")) << "no /dev/full to write to";
    Lock();
    const std::vector<std::vector<std::string>> cases = {
        {"--help"},
        {"-h"},
        {"lock", "--help"},
        {"help", "unlock"},
        {"--version"},
        {"-V"},
        {"list", "Daten.kry", "--password-stdin"},
        {"list", "-l", "Daten.kry", "--password-stdin"},
    };
    for (const auto& args : cases) {
        const KryRun run = RunKryWritingTo("/dev/full", args, "geheim\n", tree.path());
        EXPECT_EQ(run.status, 2) << args[0] << " " << args.back() << ": " << run.err;
        EXPECT_EQ(run.err, "kry: Die Ausgabe konnte nicht geschrieben werden.\n") << args[0] << " " << args.back();
    }
    // Into a file that takes it, the same list is whole.
    const KryRun list = RunKryWritingTo(tree.path("liste.txt"), {"list", "Daten.kry", "--password-stdin"}, "geheim\n",
                                        tree.path());
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(tree.read("liste.txt"), Lines(Shown(StoredNames(tree.path("Daten.kry")))));
}

TEST_F(KryTest, FilesThatFailMakeTheRunExitWith1) {
    // A pipe in the folder is never read; it gets its line and the other files are locked.
    ASSERT_EQ(::mkfifo(tree.path("Daten/rohr").c_str(), 0600), 0);
    const KryRun lock = RunKry({"lock", "Daten", "--password-stdin"}, "geheim\n", tree.path());
    EXPECT_EQ(lock.status, 1) << lock.err;
    EXPECT_EQ(lock.err, "Es sind folgende Fehler aufgetreten...\n" +
                            texts::LineNotRegular(texts::kPipe, tree.path("Daten/rohr")) + "\n" +
                            texts::LineMadeAnyway(tree.path("Daten.kry"), 4) + "\n");
    ASSERT_EQ(StoredNames(tree.path("Daten.kry")).size(), 4u);

    // A folder where a file is to go: that file cannot be created, the rest is extracted.
    tree.mkdir("ziel/a.txt");
    const KryRun unlock = RunKry({"unlock", "Daten.kry", "-C", "ziel", "--password-stdin"}, "geheim\n", tree.path());
    EXPECT_EQ(unlock.status, 1) << unlock.err;
    EXPECT_EQ(unlock.err, "Es sind folgende Fehler aufgetreten...\nDatei (" + tree.path("ziel/a.txt") +
                              ") konnte nicht erstellt werden.\n");
    EXPECT_EQ(tree.read("ziel/Briefe/b.txt"), "Sehr geehrte Damen und Herren\n");
}

// A lock that stores none of its files makes no container: a file of that name stays as it was, and
// the run ends as one whose container was not created. Here the only file is too long for a .kry.
TEST_F(KryTest, ALockThatStoresNoneOfItsFilesExitsWith2AndLeavesTheFileOfThatName) {
    fs::remove_all(tree.path("Daten"));
    tree.write("Daten/gross.bin", "");
    fs::resize_file(tree.path("Daten/gross.bin"), static_cast<std::uintmax_t>(kMaxEntryLength + 1));
    tree.write("Daten.kry", "alt");

    const KryRun lock = RunKry({"lock", "Daten", "--replace", "--password-stdin"}, "geheim\n", tree.path());

    EXPECT_EQ(lock.status, 2) << lock.err;
    EXPECT_EQ(lock.err, "Es sind folgende Fehler aufgetreten...\nDatei (" + tree.path("Daten/gross.bin") +
                            ") konnte nicht verschlüsselt werden.\nEin *.kry Rerorezu nimmt je Datei höchstens "
                            "715.827.882 Bytes auf; ein starker Rerorezu (*.kryx) hat keine solche Grenze.\nKeine "
                            "Datei konnte eingeschlossen werden: Der Rerorezu (" + tree.path("Daten.kry") +
                            ") wurde nicht erstellt.\nkry: Es ist ein Fehler aufgetreten beim Erstellen des "
                            "Rerorezues!\n");
    EXPECT_EQ(tree.read("Daten.kry"), "alt");
}

TEST_F(KryTest, OverwriteOptionAnswersEveryQuestionInAdvance) {
    Lock();
    struct Case {
        std::vector<std::string> options;
        std::string kept;   // content of a.txt afterwards
        bool notice;        // whether the run says that files were left alone
    };
    const Case cases[] = {
        {{"--overwrite=all"}, "hallo\n", false},
        {{"--overwrite", "none"}, "alt", false},
        // No terminal to ask on: existing files stay, and the run says so.
        {{}, "alt", true},
    };
    for (const Case& c : cases) {
        tree.write("ziel/a.txt", "alt");
        tree.write("ziel/Briefe/b.txt", "alt");
        fs::remove(tree.path("ziel/leer"));
        std::vector<std::string> args = {"unlock", "Daten.kry", "-C", "ziel", "--password-stdin"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const KryRun run = RunKry(args, "geheim\n", tree.path());
        const std::string what = c.options.empty() ? "no option" : c.options[0];
        EXPECT_EQ(run.status, 0) << what << ": " << run.err;
        EXPECT_EQ(tree.read("ziel/a.txt"), c.kept) << what;
        EXPECT_EQ(tree.read("ziel/Briefe/b.txt"), c.kept == "alt" ? "alt" : "Sehr geehrte Damen und Herren\n") << what;
        // A file that was not there is written whatever the answer.
        EXPECT_TRUE(tree.exists("ziel/leer")) << what;
        EXPECT_EQ(run.err.find("vorhandene Dateien bleiben unverändert") != std::string::npos, c.notice)
            << what << ": " << run.err;
    }
}

// Names after the container take out only those entries: a file, a folder with everything below
// it, a name with a control character typed as kry list shows it. A name that chooses nothing gets
// its line and status 1; the rest is still taken out. Both formats.
TEST_F(KryTest, UnlockTakesOutOnlyTheNamedFilesAndFolders) {
    tree.write("Daten/Briefe/zeile\nzwei", "z");
    for (const std::string container : {"Daten.kry", "Daten.kryx"}) {
        SCOPED_TRACE(container);
        const KryRun lock = RunKry({"lock", "Daten", "-o", container, "--password-stdin", "-q"}, "geheim\n", tree.path());
        ASSERT_EQ(lock.status, 0) << lock.err;
        const std::string ziel = "ziel-" + container;
        const KryRun run = RunKry({"unlock", container, "Briefe/2003/", "a.txt", "Briefe/zeile\\nzwei", "fehlt/x",
                                   "Brief", "-C", ziel, "--password-stdin", "-q"},
                                  "geheim\n", tree.path());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "Es sind folgende Fehler aufgetreten...\nDatei (fehlt/x) ist im Rerorezu nicht enthalten.\n"
                           "Datei (Brief) ist im Rerorezu nicht enthalten.\n");
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(tree.path(ziel)))
            if (e.is_regular_file()) out.insert(e.path().lexically_relative(tree.path(ziel)).string());
        EXPECT_EQ(out, (std::set<std::string>{"a.txt", "Briefe/2003/gross.bin", "Briefe/zeile\nzwei"}));
        EXPECT_EQ(tree.read(ziel + "/Briefe/2003/gross.bin"), tree.read("Daten/Briefe/2003/gross.bin"));
    }
}

class KryDamageTest : public KryTest {
protected:
    // A container of two small files, and its bytes.
    void SetUp() override {
        tree.write("Klein/eins.txt", "erste Datei");
        tree.write("Klein/zwei.txt", "zweite Datei");
        const KryRun run = RunKry({"lock", "Klein", "--password-stdin"}, "pw\n", tree.path());
        ASSERT_EQ(run.status, 0) << run.err;
        whole = tree.read("Klein.kry");
        names = StoredNames(tree.path("Klein.kry"));
        ASSERT_EQ(names.size(), 2u);
    }

    KryRun Run(const std::string& command, const std::string& bytes) {
        tree.write("kaputt.kry", bytes);
        return RunKry({command, "kaputt.kry", "--password-stdin"}, "pw\n", tree.path());
    }

    std::string whole;
    std::vector<std::string> names;
};

TEST_F(KryDamageTest, ListShowsTheEntriesBeforeTheBreakAndExitsWith2) {
    const KryRun run = Run("list", whole.substr(0, whole.size() - 1));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, names[0] + "\n");
    EXPECT_EQ(run.err, "kry: Datei (" + tree.path("kaputt.kry") + ") konnte nicht vollständig gelesen werden.\n");
}

TEST_F(KryDamageTest, VerifyNamesTheFirstDamagedEntry) {
    const std::string line = "kry: Datei (" + tree.path("kaputt.kry") + ") konnte nicht vollständig gelesen werden.";
    const KryRun cut = Run("verify", whole.substr(0, whole.size() - 1));
    EXPECT_EQ(cut.status, 2);
    EXPECT_EQ(cut.err, line + " Eintrag 2 von 2 ist beschädigt.\n");
    // Bytes behind the last entry: the count no longer covers the whole container.
    const KryRun longer = Run("verify", whole + "x");
    EXPECT_EQ(longer.status, 2);
    EXPECT_EQ(longer.err, line + " Hinter dem letzten Eintrag folgt 1 Byte, das zu keinem Eintrag gehört.\n");
    EXPECT_EQ(cut.out + longer.out, "");
}

TEST_F(KryDamageTest, VerifyPassesNoTruncatedContainer) {
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const KryRun run = Run("verify", whole.substr(0, size));
        ASSERT_EQ(run.status, 2) << "cut to " << size << " bytes: " << run.err;
        ASSERT_EQ(run.err.rfind("kry: ", 0), 0u) << run.err;
    }
    EXPECT_EQ(Run("verify", whole).status, 0);
}

// A count that lost entries leaves whole entries behind the last one it tells of: unlock and list
// give what the count covers and say that the container is damaged, so that nothing goes missing
// unnoticed.
TEST_F(KryDamageTest, ACountThatLostEntriesIsReportedByEveryCommand) {
    const std::vector<RawEntry> entries = {{"eins.txt", "1"}, {"zwei.txt", "2"}, {"drei.txt", "3"}};
    const std::string line = "Datei (" + tree.path("kaputt.kry") + ") konnte nicht vollständig gelesen werden.";
    const std::string bytes = MakeContainer("pw", entries, 2);

    const KryRun list = Run("list", bytes);
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.out, "eins.txt\nzwei.txt\n");
    EXPECT_EQ(list.err, "kry: " + line + "\n");

    tree.write("kaputt.kry", bytes);
    const KryRun unlock =
        RunKry({"unlock", "kaputt.kry", "-C", "ziel", "--password-stdin"}, "pw\n", tree.path());
    EXPECT_EQ(unlock.status, 1);
    EXPECT_EQ(unlock.err, "Es sind folgende Fehler aufgetreten...\n" + line + "\n");
    EXPECT_EQ(tree.read("ziel/eins.txt") + tree.read("ziel/zwei.txt"), "12");
    EXPECT_FALSE(tree.exists("ziel/drei.txt"));

    const KryRun verify = Run("verify", bytes);
    EXPECT_EQ(verify.status, 2);
    EXPECT_NE(verify.err.find(" Hinter dem letzten Eintrag folgen "), std::string::npos) << verify.err;
}

// A strong container of cheap key derivation, so that every cut of it can be tried: none verifies
// as whole, and bytes appended to it are named as such.
TEST_F(KryDamageTest, VerifyPassesNoDamagedStrongContainer) {
    tree.write("Stark/a.txt", PatternBytes(100, 1));
    tree.write("Stark/b/c.txt", "c");
    MemoryFile memory;
    StrongWriterOptions cheap;
    cheap.keyDerivation = {kStrongOpsMin, kStrongMemMin};
    StrongContainerWriter writer(SystemFileSystem(), memory, cheap);
    ASSERT_TRUE(writer.WriteContainerHeader("pw"));
    for (const char* name : {"a.txt", "b/c.txt"}) ASSERT_EQ(writer.WriteEntry(tree.path("Stark"), name), EntryOutcome::EntryWritten);
    ASSERT_TRUE(writer.Finish());
    const std::string strong = memory.bytes();
    const auto verify = [&](const std::string& bytes) {
        tree.write("kaputt.kryx", bytes);
        return RunKry({"verify", "kaputt.kryx", "--password-stdin"}, "pw\n", tree.path());
    };

    EXPECT_EQ(verify(strong).status, 0);
    for (std::size_t size = 0; size < strong.size(); ++size) {
        const KryRun run = verify(strong.substr(0, size));
        ASSERT_EQ(run.status, 2) << "cut to " << size << " bytes: " << run.err;
        ASSERT_EQ(run.err.rfind("kry: ", 0), 0u) << run.err;
    }
    const KryRun longer = verify(strong + "x");
    EXPECT_EQ(longer.status, 2);
    EXPECT_EQ(longer.err, "kry: Datei (" + tree.path("kaputt.kryx") +
                              ") konnte nicht vollständig gelesen werden. Hinter dem letzten Eintrag folgt 1 Byte, "
                              "das zu keinem Eintrag gehört.\n");
}

// A name that is not UTF-8 is not locked, and its line shows the foreign byte as "\xE4", not raw.
// A container that holds a Windows-1252 name beside its UTF-8 twin, as earlier versions stored
// them, gives the name to the first entry, whatever --overwrite says, and ends with 1.
TEST_F(KryTest, NamesThatAreNotUtf8AreNotLockedAndTheirTwinsNeverReplaceEachOther) {
    tree.write("Daten/a\xE4.txt", "latin");
    const KryRun lock = RunKry({"lock", "Daten", "--password-stdin"}, "geheim\n", tree.path());
    EXPECT_EQ(lock.status, 1) << lock.err;
    EXPECT_EQ(lock.err, "Es sind folgende Fehler aufgetreten...\n" +
                            texts::LineNameNotUtf8(tree.path("Daten") + "/a\\xE4.txt") + "\n" +
                            texts::LineMadeAnyway(tree.path("Daten.kry"), 4) + "\n");
    EXPECT_EQ(StoredNames(tree.path("Daten.kry")).size(), 4u);

    tree.write("alt.kry", MakeContainer("geheim", {{"a\xE4.txt", "latin"}, {"a\xC3\xA4.txt", "utf8"}}));
    for (const auto& [overwrite, folder] : {std::pair<std::string, std::string>{"--overwrite=all", "alle"},
                                             {"--overwrite=none", "keine"}}) {
        const KryRun unlock =
            RunKry({"unlock", "alt.kry", "-C", folder, overwrite, "--password-stdin"}, "geheim\n", tree.path());
        EXPECT_EQ(unlock.status, 1) << overwrite << ": " << unlock.err;
        EXPECT_EQ(unlock.err, "Es sind folgende Fehler aufgetreten...\n" +
                                  texts::LineNameTwin(tree.path(folder) + "/a\xC3\xA4.txt") + "\n")
            << overwrite;
        EXPECT_EQ(ReadTree(tree.path(folder)), (std::map<std::string, std::string>{{"a\xC3\xA4.txt", "latin"}}))
            << overwrite;
    }
}

TEST_F(KryTest, NamesCannotSteerTheTerminal) {
    // A name may hold any byte but "/" and NUL on Linux; escape sequences and line ends among them.
    tree.write("Daten/Briefe/rot\x1b[31m\nzeile", "x");
    Lock();
    const KryRun run = RunKry({"list", "Daten.kry", "--password-stdin"}, "geheim\n", tree.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nBriefe/rot\\033[31m\\nzeile\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5);
}

// The list shows names as GNU tar does by default in a UTF-8 locale: "/" between folders, C escapes
// for the controls that have one, three octal digits for the other bytes of C0, DEL and C1 controls.
// Printable text, also beyond ASCII, is left as it is.
TEST_F(KryTest, ListEscapesControlCharactersAsGnuTarDoes) {
    struct Case {
        std::string stored;  // the name bytes in the container
        std::string shown;   // its line in the list
    };
    const Case cases[] = {
        {"Briefe\\2003\\brief.doc", "Briefe/2003/brief.doc"},
        // A stored backslash is a separator, never the start of an escape.
        {"a\\nb", "a/nb"},
        {"zeile1\nzeile2", "zeile1\\nzeile2"},
        {"tab\tcr\r", "tab\\tcr\\r"},
        {"bel\a bs\b vt\v ff\f", "bel\\a bs\\b vt\\v ff\\f"},
        {"\x1b[2J\x1b]0;Titel\x07", "\\033[2J\\033]0;Titel\\a"},
        {std::string("nul\0\x01\x1f\x7f", 7), "nul\\000\\001\\037\\177"},
        // C1 controls in UTF-8: CSI and NEL, each byte in octal.
        {"csi\xc2\x9b""31m nel\xc2\x85", "csi\\302\\23331m nel\\302\\205"},
        // Not UTF-8, so read as Windows-1252, whose undefined 0x81 is the C1 control U+0081.
        {"M\xe4rz\x81", "März\\302\\201"},
        {"März\xc2\xa0\xe2\x80\xa6 \"was?\" 'x'", "März\xc2\xa0\xe2\x80\xa6 \"was?\" 'x'"},
    };
    std::vector<RawEntry> entries;
    for (const Case& c : cases)
        entries.push_back({c.stored, "", {0, 0, ToFileTime(1622543696, 0)}});
    tree.write("feind.kry", MakeContainer("pw", entries));

    const KryRun list = RunKry({"list", "feind.kry", "--password-stdin"}, "pw\n", tree.path());
    const KryRun listLong = RunKry({"list", "-l", "feind.kry", "--password-stdin"}, "pw\n", tree.path(), {"TZ=UTC"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(listLong.status, 0) << listLong.err;
    std::string expected, expectedLong;
    for (const Case& c : cases) {
        expected += c.shown + "\n";
        expectedLong += "           0  2021-06-01T10:34:56  " + c.shown + "\n";
    }
    EXPECT_EQ(list.out, expected);
    EXPECT_EQ(listLong.out, expectedLong);
    EXPECT_EQ(list.err + listLong.err, "");
}

TEST_F(KryTest, TerminalPromptsShowNoPasswordAndAskBeforeOverwriting) {
    {
        KryTerminal term({"lock", "Daten"}, tree.path());
        // Two different entries, then two empty ones, are refused as the password dialog does.
        ASSERT_TRUE(term.waitFor("Paßwort eingeben: "));
        EXPECT_FALSE(term.echoOn());
        term.type("Geheim1\n");
        ASSERT_TRUE(term.waitFor("Paßwort nochmal eingeben: "));
        term.type("geheim1\n");
        ASSERT_TRUE(term.waitFor("Die Paßwörter müssen übereinstimmen."));
        ASSERT_TRUE(term.waitFor("Paßwort eingeben: "));
        term.type("\n");
        ASSERT_TRUE(term.waitFor("Paßwort nochmal eingeben: "));
        term.type("\n");
        ASSERT_TRUE(term.waitFor("Sie müssen ein Paßwort eingeben."));
        ASSERT_TRUE(term.waitFor("Paßwort eingeben: "));
        term.type("Sesam99\n");
        ASSERT_TRUE(term.waitFor("Paßwort nochmal eingeben: "));
        term.type("Sesam99\n");
        ASSERT_TRUE(term.waitFor(kSuccessLock));
        EXPECT_EQ(term.finish(), 0) << term.screen();
        EXPECT_EQ(term.screen().find("eheim1"), std::string::npos) << term.screen();
        EXPECT_EQ(term.screen().find("Sesam99"), std::string::npos) << term.screen();
        // Standard error is the terminal: the progress bar ran to its end.
        EXPECT_NE(term.screen().find("] 100%"), std::string::npos) << term.screen();
    }
    tree.write("ziel/a.txt", "alt");
    tree.write("ziel/Briefe/b.txt", "alt");
    tree.write("ziel/leer", "alt");
    {
        KryTerminal term({"unlock", "Daten.kry", "-C", "ziel"}, tree.path());
        ASSERT_TRUE(term.waitFor("Paßwort eingeben: "));
        term.type("Sesam99\n");
        // The first existing file: an answer outside j/n/a/k is asked again; "n" keeps the file.
        ASSERT_TRUE(term.waitFor(" existiert schon. Wollen Sie diese Datei überschreiben? [j/n/a/k] "));
        EXPECT_TRUE(term.echoOn());
        term.type("vielleicht\n");
        ASSERT_TRUE(term.waitFor("Bitte j (Ja), n (Nein), a (Alle) oder k (Keine) eingeben."));
        ASSERT_TRUE(term.waitFor("[j/n/a/k] "));
        term.type("n\n");
        // The second: "a" replaces it and every later one without a further question.
        ASSERT_TRUE(term.waitFor("[j/n/a/k] "));
        term.type("A\n");
        // The one kept is counted.
        ASSERT_TRUE(term.waitFor("Die Dateien wurden aus dem Rerorezu geholt; eine Datei wurde nicht überschrieben "
                                 "und bleibt, wie sie war."));
        EXPECT_EQ(term.finish(), 0) << term.screen();
        EXPECT_EQ(term.screen().find("Sesam99"), std::string::npos) << term.screen();
        // The answers were echoed: the echo came back after the password.
        EXPECT_NE(term.screen().find("vielleicht"), std::string::npos);
        const size_t questions = [&] {
            size_t n = 0;
            for (size_t at = 0; (at = term.screen().find("[j/n/a/k]", at)) != std::string::npos; ++at) ++n;
            return n;
        }();
        EXPECT_EQ(questions, 3u) << term.screen();
    }
    // Of the three existing files exactly one, the first asked about, was kept.
    const int kept = (tree.read("ziel/a.txt") == "alt") + (tree.read("ziel/Briefe/b.txt") == "alt") +
                     (tree.read("ziel/leer") == "alt");
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(tree.read("ziel/Briefe/2003/gross.bin"), tree.read("Daten/Briefe/2003/gross.bin"));
}

TEST_F(KryTest, ConvertOnATerminalSaysWhichPasswordItAsksFor) {
    Lock();
    KryTerminal term({"convert", "Daten.kry"}, tree.path());
    ASSERT_TRUE(term.waitFor("Paßwort des alten Rerorezues eingeben: "));
    EXPECT_FALSE(term.echoOn());
    term.type("geheim\n");
    ASSERT_TRUE(term.waitFor("Neues Paßwort eingeben: "));
    EXPECT_FALSE(term.echoOn());
    term.type("Sesam99\n");
    ASSERT_TRUE(term.waitFor("Neues Paßwort nochmal eingeben: "));
    term.type("Sesam99\n");
    ASSERT_TRUE(term.waitFor("wurde erstellt."));
    EXPECT_EQ(term.finish(), 0) << term.screen();
    EXPECT_EQ(term.screen().find("Sesam99"), std::string::npos) << term.screen();
    EXPECT_EQ(RunKry({"verify", "Daten.kryx", "--password-stdin"}, "Sesam99\n", tree.path()).status, 0);
}

// As the save dialog does, kry asks before a lock replaces a file; without a terminal to ask on it
// refuses, unless --replace says so in advance. A file kept is byte for byte what it was.
TEST_F(KryTest, LockAsksBeforeItReplacesAnExistingFile) {
    const std::string container = Lock();
    const std::string old = tree.read("Daten.kry");
    const std::string question = "Die Datei \"" + container + "\" existiert schon. Soll sie ersetzt werden? [j/n] ";

    const KryRun refused = RunKry({"lock", "Daten", "--password-stdin"}, "neu\n", tree.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "kry: Die Datei \"" + container + "\" existiert schon; sie bleibt unverändert (--replace "
                           "ersetzt sie).\n");
    EXPECT_EQ(tree.read("Daten.kry"), old);
    {
        KryTerminal term({"lock", "Daten"}, tree.path());
        ASSERT_TRUE(term.waitFor(question)) << term.screen();
        term.type("vielleicht\n");
        ASSERT_TRUE(term.waitFor("Bitte j (Ja) oder n (Nein) eingeben.")) << term.screen();
        ASSERT_TRUE(term.waitFor("[j/n] "));
        term.type("n\n");
        EXPECT_EQ(term.finish(), 2) << term.screen();
        EXPECT_EQ(term.screen().find("Paßwort"), std::string::npos) << term.screen();
        EXPECT_EQ(tree.read("Daten.kry"), old);
    }
    {
        KryTerminal term({"lock", "Daten"}, tree.path());
        ASSERT_TRUE(term.waitFor(question)) << term.screen();
        term.type("j\n");
        for (const char* prompt : {"Paßwort eingeben: ", "Paßwort nochmal eingeben: "}) {
            ASSERT_TRUE(term.waitFor(prompt)) << term.screen();
            term.type("neu\n");
        }
        ASSERT_TRUE(term.waitFor(kSuccessLock)) << term.screen();
        EXPECT_EQ(term.finish(), 0) << term.screen();
        EXPECT_EQ(RunKry({"verify", "Daten.kry", "--password-stdin", "-q"}, "neu\n", tree.path()).status, 0);
    }
    const KryRun replaced = RunKry({"lock", "Daten", "--replace", "--password-stdin", "-q"}, "drei\n", tree.path());
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(replaced.err, "");
    EXPECT_EQ(RunKry({"verify", "Daten.kry", "--password-stdin", "-q"}, "drei\n", tree.path()).status, 0);
}

// The end of input (Ctrl-D) at a question is no yes: the existing files stay as they are.
TEST_F(KryTest, EndOfInputAtAQuestionKeepsTheExistingFiles) {
    Lock();
    const std::string container = tree.read("Daten.kry");
    tree.write("ziel/a.txt", "alt");
    tree.write("ziel/Briefe/b.txt", "alt");
    struct Case {
        std::vector<std::string> args;
        bool password;         // the password is asked before the question
        std::string question;  // its end, as the terminal shows it
        std::string message;
        int status;
        std::string yes;  // what would follow a yes: the lock's password prompt, the next question
    };
    const Case cases[] = {
        {{"lock", "Daten"}, false, "existiert schon. Soll sie ersetzt werden? [j/n] ",
         "kry: Die Eingabe ist zu Ende: die Datei bleibt unverändert.", 2, "Paßwort"},
        {{"unlock", "Daten.kry", "-C", "ziel"}, true, "Wollen Sie diese Datei überschreiben? [j/n/a/k] ",
         "kry: Die Eingabe ist zu Ende: vorhandene Dateien bleiben unverändert (--overwrite=all überschreibt sie).", 0,
         "[j/n/a/k]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        KryTerminal term(c.args, tree.path());
        if (c.password) {
            ASSERT_TRUE(term.waitFor("Paßwort eingeben: ")) << "no password prompt:\n" << term.screen();
            term.type("geheim\n");
        }
        ASSERT_TRUE(term.waitFor(c.question)) << "no question:\n" << term.screen();
        const std::size_t asked = term.screen().find(c.question) + c.question.size();
        term.type("\x04");  // Ctrl-D
        ASSERT_TRUE(term.waitFor(c.message)) << "the end of input was not reported:\n" << term.screen();
        EXPECT_EQ(term.finish(), c.status) << term.screen();
        EXPECT_EQ(term.screen().find(c.yes, asked), std::string::npos) << "taken as a yes:\n" << term.screen();
    }
    EXPECT_TRUE(tree.read("Daten.kry") == container) << "the container was replaced";
    EXPECT_EQ(tree.read("ziel/a.txt"), "alt");
    EXPECT_EQ(tree.read("ziel/Briefe/b.txt"), "alt");
    EXPECT_EQ(tree.read("ziel/leer"), "");
}

TEST_F(KryTest, InterruptedPasswordPromptGivesTheEchoBack) {
    Lock();
    KryTerminal term({"list", "Daten.kry"}, tree.path());
    ASSERT_TRUE(term.waitFor("Paßwort eingeben: "));
    ASSERT_FALSE(term.echoOn());
    term.type("halb");
    term.type("\x03");  // Ctrl-C
    EXPECT_EQ(term.finish(), 128 + SIGINT);
    EXPECT_TRUE(term.echoOn());
    EXPECT_EQ(term.screen().find("halb"), std::string::npos);
}

// kry passwd: a password change of a strong container, beside other programs.
class KryPasswdTest : public KryTest {
protected:
    void SetUp() override {
        KryTest::SetUp();
        ASSERT_EQ(RunKry({"lock", "Daten", "--strong", "-q", "--password-stdin"}, "geheim\n", tree.path()).status, 0);
        container = tree.path("Daten.kryx");
    }
    bool Opens(const std::string& password) {
        return RunKry({"list", "Daten.kryx", "--password-stdin"}, password + "\n", tree.path()).status == 0;
    }
    std::string container;
};

// Two changes started together: one is made, the other ends saying why, and afterwards exactly the
// password the one made set opens the container.
TEST_F(KryPasswdTest, TwoChangesAtOnceBothEndHonestly) {
    const std::string original = tree.read("Daten.kryx");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        tree.write("Daten.kryx", original);
        const auto change = [&](const std::string& to) {
            return std::async(std::launch::async, [this, to] {
                return RunKry({"passwd", "Daten.kryx", "--password-stdin"}, "geheim\n" + to + "\n", tree.path());
            });
        };
        auto first = change("neu1");
        auto second = change("neu2");
        const KryRun a = first.get(), b = second.get();
        ASSERT_NE(a.status == 0, b.status == 0) << a.err << b.err;
        const KryRun& lost = a.status == 0 ? b : a;
        EXPECT_EQ(lost.status, 2);
        // Overtaken while it asked (having waited for the other's writes, maybe), or begun once the
        // other was done.
        std::string told = lost.err;
        if (const std::string waited = texts::kWaitingForContainer + "\n"; told.starts_with(waited))
            told.erase(0, waited.size());
        EXPECT_TRUE(told == "kry: " + texts::PasswordOvertaken(container) + "\n" || told == kWrongPassword) << lost.err;
        const std::string made = a.status == 0 ? "neu1" : "neu2";
        EXPECT_TRUE(Opens(made));
        EXPECT_FALSE(Opens(made == "neu1" ? "neu2" : "neu1"));
        EXPECT_FALSE(Opens("geheim"));
    }
}

TEST_F(KryPasswdTest, AChangeWaitsForAnotherProgramThatHoldsTheContainerAndSaysSo) {
    const int held = ::open(container.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    KryTerminal term({"passwd", "Daten.kryx"}, tree.path());
    ASSERT_TRUE(term.waitFor(texts::kWaitingForContainer)) << term.screen();
    ::close(held);
    ASSERT_TRUE(term.waitFor("Altes Paßwort eingeben: ")) << term.screen();
    term.type("geheim\n");
    ASSERT_TRUE(term.waitFor("Neues Paßwort eingeben: "));
    term.type("neu\n");
    ASSERT_TRUE(term.waitFor("Neues Paßwort nochmal eingeben: "));
    term.type("neu\n");
    ASSERT_TRUE(term.waitFor(texts::kPasswordChanged));
    EXPECT_EQ(term.finish(), 0) << term.screen();
    EXPECT_TRUE(Opens("neu"));
}

TEST_F(KryPasswdTest, NoNewPasswordLeavesThePasswordAndSaysSo) {
    const std::string before = tree.read("Daten.kryx");
    {
        KryTerminal term({"passwd", "Daten.kryx"}, tree.path());
        ASSERT_TRUE(term.waitFor("Altes Paßwort eingeben: "));
        term.type("geheim\n");
        ASSERT_TRUE(term.waitFor("Neues Paßwort eingeben: "));
        term.type("\x04");  // Ctrl-D
        ASSERT_TRUE(term.waitFor("kry: Die Eingabe ist zu Ende: das Paßwort bleibt unverändert.")) << term.screen();
        EXPECT_EQ(term.finish(), 2);
    }
    const KryRun piped = RunKry({"passwd", "Daten.kryx", "--password-stdin"}, "geheim\n", tree.path());
    EXPECT_EQ(piped.status, 2);
    EXPECT_EQ(piped.err, "kry: Die Standardeingabe enthält kein Paßwort.\nkry: Das Paßwort bleibt unverändert.\n");
    EXPECT_TRUE(tree.read("Daten.kryx") == before);
}

TEST_F(KryPasswdTest, AContainerThatMayNotBeWrittenIsRefusedWithTheReason) {
    const std::string before = tree.read("Daten.kryx");
    const std::string readOnly = "kry: " + texts::PasswordReadOnly(container) + "\n";
    ASSERT_EQ(::chmod(container.c_str(), 0444), 0);
    // Refused as a lock refuses to replace it, also where the system would let root write it.
    const KryRun asRoot = RunKry({"passwd", "Daten.kryx", "--password-stdin"}, "geheim\nneu\n", tree.path());
    EXPECT_EQ(asRoot.status, 2);
    EXPECT_EQ(asRoot.err, readOnly);
    const KryRun asUser = RunAsPlainUser({"passwd", "Daten.kryx", "--password-stdin"}, "geheim\nneu\n");
    EXPECT_EQ(asUser.status, 2);
    EXPECT_EQ(asUser.err, readOnly);
    // Another user's container, which this one may read but not write.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_TRUE(nobody);
        ASSERT_EQ(::chown(container.c_str(), 0, 0), 0);
        ASSERT_EQ(::chmod(container.c_str(), 0644), 0);
        const KryRun other =
            RunKryAs(nobody->pw_uid, nobody->pw_gid, {"passwd", "Daten.kryx", "--password-stdin"}, "geheim\nneu\n",
                     tree.path());
        EXPECT_EQ(other.status, 2);
        EXPECT_EQ(other.err, "kry: " + texts::PasswordFileNotOpened(container, true, texts::WhyNotOpened(EACCES)) + "\n");
    }
    EXPECT_TRUE(tree.read("Daten.kryx") == before);
}

// One byte of the slot every container leaves empty: the container test names it, and the next
// change puts its new slot there.
TEST_F(KryPasswdTest, ADamagedSlotIsNamedByVerifyAndRepairedByTheNextChange) {
    std::string bytes = tree.read("Daten.kryx");
    bytes[296] = 1;
    tree.write("Daten.kryx", bytes);
    const KryRun verify = RunKry({"verify", "Daten.kryx", "--password-stdin"}, "geheim\n", tree.path());
    EXPECT_EQ(verify.status, 1);
    EXPECT_EQ(verify.err, "kry: Der Rerorezu ist vollständig: 4 Dateien wurden ohne Fehler gelesen. " +
                              texts::SlotNotUsed(texts::SlotDamaged(2)) + "\n");
    const KryRun change = RunKry({"passwd", "Daten.kryx", "--password-stdin"}, "geheim\nneu\n", tree.path());
    EXPECT_EQ(change.status, 0);
    EXPECT_EQ(change.err, texts::PasswordChangedRepaired(2) + "\n");
    EXPECT_EQ(RunKry({"verify", "Daten.kryx", "--password-stdin"}, "neu\n", tree.path()).status, 0);
}

}  // namespace
}  // namespace rz::testing
