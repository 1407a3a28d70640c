// The operations on strong containers: a name ending in ".kryx" makes one, and unlock, listing and
// the container test recognise it by its first bytes and walk it as they walk a KRY container.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "FaultyFileSystem.h"
#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "core/strong/StrongContainerV1.h"
#include "core/strong/StrongContainerV3.h"
#include "operations/Operations.h"
#include "operations/Texts.h"
#include "operations/Verify.h"

namespace rz {
namespace {

using testing::PatternBytes;
using testing::ReadTree;
using testing::ScriptedUi;
using testing::TempTree;

const std::string kPassword = "Grüße, Ölfaß";

struct StrongLocked {
    TempTree t;
    std::string source = t.path("Daten");
    std::string container = t.path("Daten.kryx");
    std::string destination = t.path("Ziel");
    using Files = std::vector<std::pair<std::string, std::string>>;
    explicit StrongLocked(const Files& files) {
        for (const auto& [name, bytes] : files) t.write("Daten/" + name, bytes);
        EXPECT_TRUE(testing::LockFolder(SystemFileSystem(), source, container, kPassword));
    }
    std::string Bytes() const { return testing::ReadFile(container); }
    void Put(const std::string& bytes) const { std::ofstream(container, std::ios::binary | std::ios::trunc) << bytes; }
};

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(Strong, LockListVerifyAndUnlockKeepEveryNameAndByte) {
    StrongLocked s({{"leer.txt", ""},
                    {"Umlaute äöü/ß.txt", "ß"},
                    {"tief/a/b/c/d/e/f.bin", PatternBytes(65535, 1)},
                    {"block.bin", PatternBytes(65536, 2)},
                    {"mehr.bin", PatternBytes(65537, 3)}});
    const std::string bytes = s.Bytes();
    EXPECT_EQ(bytes.substr(0, kStrongMagic.size()), std::string(kStrongMagic.begin(), kStrongMagic.end()));
    // No name is readable without the password.
    EXPECT_EQ(bytes.find("Umlaute"), std::string::npos);

    ScriptedUi list;
    list.answerPassword(kPassword);
    EXPECT_EQ(Inhaltanschauen(list, SystemFileSystem(), s.container).status, OperationStatus::Done);
    std::vector<std::string> names;
    for (const auto& entry : list.names()) names.push_back(entry.name);
    // Every folder is an entry of its own.
    EXPECT_EQ(Sorted(names), (std::vector<std::string>{"Umlaute äöü", "Umlaute äöü\\ß.txt", "block.bin", "leer.txt",
                                                      "mehr.bin", "tief", "tief\\a", "tief\\a\\b", "tief\\a\\b\\c",
                                                      "tief\\a\\b\\c\\d", "tief\\a\\b\\c\\d\\e",
                                                      "tief\\a\\b\\c\\d\\e\\f.bin"}));

    ScriptedUi verify;
    verify.answerPassword(kPassword);
    EXPECT_EQ(VerifyContainer(verify, SystemFileSystem(), s.container).status, OperationStatus::Done);
    EXPECT_EQ(verify.shown().back(),
              "box Erfolgsmeldung 64 Der Rerorezu ist vollständig: 5 Dateien wurden ohne Fehler gelesen.");

    ScriptedUi unlock;
    unlock.answerFolder(s.destination).answerPassword(kPassword);
    EXPECT_EQ(Entschlsseln(unlock, SystemFileSystem(), s.container).status, OperationStatus::Done);
    EXPECT_EQ(ReadTree(s.destination), ReadTree(s.source));
    EXPECT_EQ(testing::TimesOf(s.destination + "/mehr.bin").lastWrite, testing::TimesOf(s.source + "/mehr.bin").lastWrite);
}

TEST(Strong, AWrongPasswordGetsTheBoxItGetsForKryAndNothingIsExtracted) {
    StrongLocked s(StrongLocked::Files{{"a.txt", "geheim"}});
    ScriptedUi ui;
    ui.answerFolder(s.destination).answerPassword("grüße, ölfaß");
    EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), s.container).status, OperationStatus::Refused);
    EXPECT_EQ(ui.shown().back(), "box Fehler 16 " + texts::kWrongPassword);
    EXPECT_FALSE(std::filesystem::exists(s.destination + "/a.txt"));
}

TEST(Strong, DamageLeavesTheEntryBeingExtractedOutAndTheEarlierOnesWhole) {
    // Two files of 150,000 bytes: the first lies in the first three messages, the second ends in the
    // last one, where a byte is changed.
    StrongLocked s({{"eins.bin", PatternBytes(150000, 4)}, {"zwei.bin", PatternBytes(150000, 5)}});
    std::string bytes = s.Bytes();
    bytes[bytes.size() - 30] ^= 0x01;
    s.Put(bytes);
    const auto order = GroupedByName(testing::WalkInListingOrder(s.source));
    ASSERT_EQ(order.size(), 2u);

    ScriptedUi unlock;
    unlock.answerFolder(s.destination).answerPassword(kPassword);
    EXPECT_EQ(Entschlsseln(unlock, SystemFileSystem(), s.container).status, OperationStatus::Damaged);
    EXPECT_EQ(unlock.errors(), (std::vector<std::string>{texts::LineNotDecrypted(s.destination + "/" + order[1]),
                                                         texts::LineDamaged(s.container)}));
    EXPECT_EQ(testing::ReadFile(s.destination + "/" + order[0]), s.t.read("Daten/" + order[0]));
    EXPECT_FALSE(std::filesystem::exists(s.destination + "/" + order[1]));

    ScriptedUi verify;
    verify.answerPassword(kPassword);
    EXPECT_EQ(VerifyContainer(verify, SystemFileSystem(), s.container).status, OperationStatus::Damaged);
    EXPECT_EQ(verify.shown().back(), "box Fehler 16 " + texts::LineDamaged(s.container) + " Eintrag 2 (" + order[1] +
                                         ") ist unvollständig.");

    // Cut short: the listing, which reads the whole stream, says so in its box.
    s.Put(bytes.substr(0, bytes.size() / 2));
    ScriptedUi list;
    list.answerPassword(kPassword);
    EXPECT_EQ(Inhaltanschauen(list, SystemFileSystem(), s.container).status, OperationStatus::Damaged);
    const auto shown = list.shown();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], "box Fehler 16 " + texts::LineDamaged(s.container));
    EXPECT_EQ(shown.back(), "names show");
}

// A strong container holds the files of one name together (as GroupedByName orders the scan's
// names) and every folder after them; its listing shows them as they are stored, each as it is read.
TEST(Strong, FilesOfOneNameLieTogetherAndTheListingShowsThemAsStored) {
    StrongLocked s({{"b/README", "zwei"},
                    {"a/x.txt", "x"},
                    {"a/README", "eins"},
                    {"b/y.txt", "y"},
                    {"c", "c"}});
    auto file = SystemFileSystem().openRead(s.container);
    ASSERT_TRUE(file);
    StrongContainerV3Reader reader(*file);
    ASSERT_EQ(reader.CheckContainerHeader(), StrongContainerV3Reader::Header::Found);
    ASSERT_EQ(reader.CheckContainerPassword(kPassword), StrongContainerV3Reader::Password::Accepted);
    ASSERT_EQ(reader.ReadIndex(), StrongContainerV3Reader::Index::Found);
    std::vector<std::string> stored;
    for (std::uint64_t k = 0; k < reader.count(); ++k) {
        const StrongEntry* entry = reader.Entry(k);
        ASSERT_TRUE(entry);
        stored.push_back(entry->name);
    }
    ASSERT_EQ(stored.size(), 7u);
    std::vector<std::string> files = GroupedByName(testing::WalkInListingOrder(s.source));
    for (std::string& name : files) std::replace(name.begin(), name.end(), '/', '\\');
    EXPECT_EQ(std::vector<std::string>(stored.begin(), stored.begin() + 5), files);
    const auto readme = std::find(stored.begin(), stored.end(), "a\\README");
    ASSERT_NE(readme, stored.end());
    EXPECT_EQ(*(readme + 1), "b\\README");
    EXPECT_EQ(Sorted({stored[5], stored[6]}), (std::vector<std::string>{"a", "b"}));

    ScriptedUi list;
    list.answerPassword(kPassword);
    EXPECT_EQ(Inhaltanschauen(list, SystemFileSystem(), s.container).status, OperationStatus::Done);
    std::vector<std::string> names;
    for (const auto& entry : list.names()) names.push_back(entry.name);
    EXPECT_EQ(names, stored);
}

// A changed last byte loses the trailer and with it the index: the listing walks the container
// from its start as unlock does, past folders (which have no data to decode), and shows what
// unlock makes of it. Folders come after the files; stored uncompressed, their block lies in chunks
// before the index, which is long enough to fill the last chunk alone.
TEST(Strong, AListingWithoutItsIndexWalksPastFoldersAsUnlockDoes) {
    const testing::CheapKeyDerivation cheap;
    const int level = NewContainerLevel();
    SetNewContainerLevel(0);
    StrongLocked s({{"a.bin", PatternBytes(100000, 7)}, {"Ordner 0/b.txt", "b"}});
    for (int i = 1; i < 1500; ++i) s.t.mkdir("Daten/Ordner " + std::to_string(i * 7919));
    const bool locked = testing::LockFolder(SystemFileSystem(), s.source, s.container, kPassword);
    SetNewContainerLevel(level);
    ASSERT_TRUE(locked);
    std::string bytes = s.Bytes();
    bytes.back() ^= 0x01;
    s.Put(bytes);

    ScriptedUi unlock;
    unlock.answerFolder(s.destination).answerPassword(kPassword);
    EXPECT_EQ(Entschlsseln(unlock, SystemFileSystem(), s.container).status, OperationStatus::Damaged);
    std::vector<std::string> made;
    for (const auto& e : std::filesystem::recursive_directory_iterator(s.destination))
        made.push_back(std::filesystem::relative(e.path(), s.destination).string());
    ASSERT_GT(made.size(), 1000u) << "the walk did not reach the folders: the fixture shows nothing";

    ScriptedUi list;
    list.answerPassword(kPassword);
    EXPECT_EQ(Inhaltanschauen(list, SystemFileSystem(), s.container).status, OperationStatus::Damaged);
    std::vector<std::string> names;
    for (auto entry : list.names()) {
        std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
        names.push_back(entry.name);
    }
    EXPECT_EQ(Sorted(names), Sorted(made));
    const auto shown = list.shown();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], "box Fehler 16 " + texts::LineDamaged(s.container));
}

// A strong container keeps each file's permission bits (but set-user-ID, set-group-ID and sticky)
// and every folder with its times and bits, given once what it holds is written; a KRY container of
// the same folder keeps neither. A folder that was there before keeps its own.
TEST(Strong, PermissionBitsAndEmptyFoldersComeBackFromAStrongContainerOnly) {
    TempTree t;
    t.write("Daten/privat.txt", "p");
    t.write("Daten/Werkzeug/lauf", "#!/bin/sh\n");
    t.mkdir("Daten/leer");
    t.mkdir("Daten/a/b");
    ASSERT_EQ(::chmod(t.path("Daten/privat.txt").c_str(), 0640), 0);
    ASSERT_EQ(::chmod(t.path("Daten/Werkzeug/lauf").c_str(), 04755), 0);
    ASSERT_EQ(::chmod(t.path("Daten/leer").c_str(), 0750), 0);
    testing::SetTimes(t.path("Daten/leer"), 130'000'000'000'000'000, 131'000'000'000'000'000);
    ASSERT_EQ(::chmod(t.path("Daten/Werkzeug").c_str(), 0700), 0);
    testing::SetTimes(t.path("Daten/Werkzeug"), 130'000'000'000'000'000, 132'000'000'000'000'000);
    testing::SetTimes(t.path("Daten/a"), 130'000'000'000'000'000, 133'000'000'000'000'000);
    for (const std::string name : {"Daten.kryx", "Daten.kry"}) {
        SCOPED_TRACE(name);
        const bool strong = name == "Daten.kryx";
        ASSERT_TRUE(testing::LockFolder(SystemFileSystem(), t.path("Daten"), t.path(name), kPassword));
        const std::string ziel = t.path("Ziel-" + name);
        ScriptedUi unlock;
        unlock.answerFolder(ziel).answerPassword(kPassword);
        EXPECT_EQ(Entschlsseln(unlock, SystemFileSystem(), t.path(name)).status, OperationStatus::Done);
        const auto mode = [&](const std::string& path) {
            struct stat st {};
            EXPECT_EQ(::stat((ziel + "/" + path).c_str(), &st), 0) << path;
            return st.st_mode & 07777;
        };
        EXPECT_EQ(testing::ReadFile(ziel + "/privat.txt"), "p");
        if (strong) {
            EXPECT_EQ(mode("privat.txt"), 0640u);
            EXPECT_EQ(mode("Werkzeug/lauf"), 0755u);
            EXPECT_EQ(mode("leer"), 0750u);
            EXPECT_TRUE(std::filesystem::is_directory(ziel + "/a/b"));
            EXPECT_EQ(testing::TimesOf(ziel + "/leer").lastWrite, 131'000'000'000'000'000u);
            EXPECT_EQ(mode("Werkzeug"), 0700u);
            EXPECT_EQ(testing::TimesOf(ziel + "/Werkzeug").lastWrite, 132'000'000'000'000'000u);
            EXPECT_EQ(testing::TimesOf(ziel + "/a").lastWrite, 133'000'000'000'000'000u);
        } else {
            EXPECT_NE(mode("Werkzeug/lauf") & 0100, 0100u);
            EXPECT_FALSE(std::filesystem::exists(ziel + "/leer"));
            EXPECT_FALSE(std::filesystem::exists(ziel + "/a"));
        }
    }
    // Into a folder that holds "Werkzeug" already: it keeps its mode and times.
    const std::string ziel = t.path("Ziel-vorhanden");
    t.mkdir("Ziel-vorhanden/Werkzeug");
    ASSERT_EQ(::chmod(t.path("Ziel-vorhanden/Werkzeug").c_str(), 0755), 0);
    testing::SetTimes(t.path("Ziel-vorhanden/Werkzeug"), 130'000'000'000'000'000, 134'000'000'000'000'000);
    ScriptedUi unlock;
    unlock.answerFolder(ziel).answerPassword(kPassword);
    EXPECT_EQ(Entschlsseln(unlock, SystemFileSystem(), t.path("Daten.kryx")).status, OperationStatus::Done);
    struct stat st {};
    ASSERT_EQ(::stat((ziel + "/Werkzeug").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(testing::ReadFile(ziel + "/Werkzeug/lauf"), "#!/bin/sh\n");
}

// A damaged chunk costs only the entries with bytes in it: the file whose data lies there is named
// and not left under its name, the damaged-container line follows, and the files before and after it
// come out whole.
TEST(Strong, ADamagedChunkCostsOnlyTheFileInIt) {
    StrongLocked s({{"f1.bin", PatternBytes(200000, 1)}});
    for (const char* name : {"f2.bin", "f3.bin", "f4.bin"}) s.t.write(std::string("Daten/") + name, PatternBytes(200000, name[1]));
    ASSERT_TRUE(testing::LockFolder(SystemFileSystem(), s.source, s.container, kPassword));
    const auto order = GroupedByName(testing::WalkInListingOrder(s.source));
    ASSERT_EQ(order.size(), 4u);
    // Chunk 7 holds the plain stream from 458,752 to 524,288: only the third file's data.
    std::string bytes = s.Bytes();
    bytes[kStrongHeaderBytes + 16 + 7 * (65536 + 16) + 1000] ^= 0x20;
    s.Put(bytes);

    ScriptedUi unlock;
    unlock.answerFolder(s.destination).answerPassword(kPassword);
    EXPECT_EQ(Entschlsseln(unlock, SystemFileSystem(), s.container).status, OperationStatus::Damaged);
    EXPECT_EQ(unlock.errors(), (std::vector<std::string>{texts::LineNotDecrypted(s.destination + "/" + order[2]),
                                                         texts::LineDamaged(s.container)}));
    for (const std::size_t k : {0u, 1u, 3u})
        EXPECT_EQ(testing::ReadFile(s.destination + "/" + order[k]), s.t.read("Daten/" + order[k])) << order[k];
    EXPECT_FALSE(std::filesystem::exists(s.destination + "/" + order[2]));
}

// A strong container of a version this program does not know is told as such, not as a file that is
// no container, and no password is asked for it.
TEST(Strong, ALaterVersionIsToldAsSuchWithoutAPasswordQuestion) {
    TempTree t;
    std::string header(kStrongMagic.begin(), kStrongMagic.end());
    header += std::string("\x09\x00\x02\x00", 4);  // version 9, Argon2id
    header.resize(kStrongHeaderBytes + 200, '\0');
    t.write("neu.kryx", header);
    for (const bool unlock : {false, true}) {
        ScriptedUi ui;
        const auto status = unlock ? Entschlsseln(ui, SystemFileSystem(), t.path("neu.kryx")).status
                                   : Inhaltanschauen(ui, SystemFileSystem(), t.path("neu.kryx")).status;
        EXPECT_EQ(status, OperationStatus::Refused);
        EXPECT_EQ(ui.log().back(), "box Fehler 16 " + texts::kLaterVersion);
    }
}

// A container of the latest version whose version field says an earlier one: that version was only
// ever written with Argon2id, whose number lies where this one has zeros. It is damaged, not newer;
// told so by the listing and by a password change alike.
TEST(Strong, AVersionFieldChangedToAnEarlierVersionIsDamageNotALaterVersion) {
    const testing::CheapKeyDerivation cheap;
    StrongLocked s(StrongLocked::Files{{"a.txt", "geheim"}});
    const std::string original = s.Bytes();
    for (const char version : {'\x01', '\x02'}) {
        SCOPED_TRACE(static_cast<int>(version));
        std::string bytes = original;
        bytes[kStrongVersionAt] = version;
        s.Put(bytes);
        ScriptedUi list;
        list.answerPassword(kPassword);
        EXPECT_EQ(Inhaltanschauen(list, SystemFileSystem(), s.container).status, OperationStatus::Damaged);
        EXPECT_EQ(list.shown().back(), "names show");
        EXPECT_NE(std::find(list.shown().begin(), list.shown().end(), "box Fehler 16 " + texts::LineDamaged(s.container)),
                  list.shown().end());
        ScriptedUi change;
        EXPECT_EQ(ChangeContainerPassword(change, SystemFileSystem(), s.container).status, OperationStatus::Damaged);
        EXPECT_EQ(change.shown(), std::vector<std::string>{"box Fehler 16 " + texts::LineDamaged(s.container)});
    }
}

// A file whose read fails after its first 64 KiB went into the container is withdrawn there. No
// operation takes it for stored: verify names it and goes on to the entries after it, the listing
// leaves it out, and unlock produces every file but it, whose line says it was not stored. In the first version and the latest: the
// first learns of the withdrawal only at the entry's end, the latest from its index before.
TEST(Strong, AWithdrawnFileIsToldAsNotStoredAndTheEntriesAfterItStayWhole) {
    for (const int version : {1, 3}) {
        SCOPED_TRACE(version);
        TempTree t;
        const std::string source = t.path("Daten"), container = t.path("Daten.kryx"), destination = t.path("Ziel");
        t.write("Daten/a.txt", "vorher");
        t.write("Daten/Ordner/gross.bin", PatternBytes(3 * 1024 * 1024 + 1, 6));
        t.write("Daten/z.txt", "nachher");
        // The lock writes the latest version's files of one name together; the first version's
        // writer is given them in the scan's order.
        const auto scanned = testing::WalkInListingOrder(source);
        const auto order = version == 3 ? GroupedByName(scanned) : scanned;
        const auto at = std::find(order.begin(), order.end(), "Ordner/gross.bin") - order.begin();
        testing::FaultyFileSystem fs;
        fs.add({.call = testing::Call::Read, .nth = 2, .path = "gross.bin"});
        if (version == 3) {
            ScriptedUi lock;
            lock.answerBox(kResultYes).answerSave(container).answerNewPassword(kPassword);
            std::vector<std::string> dateien;
            EXPECT_EQ(Verschlsseln1Click(lock, fs, source, dateien).status, OperationStatus::DoneWithErrors);
            EXPECT_EQ(lock.errors(), (std::vector<std::string>{texts::LineNotEncrypted(source + "/Ordner/gross.bin"),
                                                               texts::LineMadeAnyway(container, 2)}));
        } else {
            // Only the latest version is written by the lock: the first one's writer is asked directly.
            auto file = SystemFileSystem().createReplacement(container);
            ASSERT_TRUE(file);
            StrongWriterOptions cheap;
            cheap.keyDerivation = {kStrongOpsMin, kStrongMemMin};
            StrongContainerWriter writer(fs, *file, cheap);
            ASSERT_TRUE(writer.WriteContainerHeader(kPassword));
            for (const auto& name : order)
                EXPECT_EQ(writer.WriteEntry(source, name),
                          name == "Ordner/gross.bin" ? EntryOutcome::DataIncomplete : EntryOutcome::EntryWritten);
            ASSERT_TRUE(writer.Finish() && file->commit());
        }
        ASSERT_EQ(fs.injected().size(), 1u);

        ScriptedUi verify;
        verify.answerPassword(kPassword);
        EXPECT_EQ(VerifyContainer(verify, SystemFileSystem(), container).status, OperationStatus::DoneWithErrors);
        EXPECT_EQ(verify.shown().back(),
                  "box Fehler 16 Der Rerorezu ist unversehrt: 2 Dateien wurden ohne Fehler gelesen. Beim Einschließen "
                  "nicht gespeichert: Eintrag " + std::to_string(at + 1) + (version == 3 ? " von 4" : "") +
                      " (Ordner/gross.bin).");

        ScriptedUi list;
        list.answerPassword(kPassword);
        EXPECT_EQ(Inhaltanschauen(list, SystemFileSystem(), container).status, OperationStatus::Done);
        std::vector<std::string> names;
        for (const auto& entry : list.names()) names.push_back(entry.name);
        // The latest version keeps the folder as an entry of its own.
        EXPECT_EQ(Sorted(names), version == 3 ? (std::vector<std::string>{"Ordner", "a.txt", "z.txt"})
                                              : (std::vector<std::string>{"a.txt", "z.txt"}));

        ScriptedUi unlock;
        unlock.answerFolder(destination).answerPassword(kPassword);
        EXPECT_EQ(Entschlsseln(unlock, SystemFileSystem(), container).status, OperationStatus::DoneWithErrors);
        EXPECT_EQ(unlock.errors(), std::vector<std::string>{texts::LineNotStored(destination + "/Ordner/gross.bin")});
        EXPECT_EQ(testing::ReadFile(destination + "/a.txt") + testing::ReadFile(destination + "/z.txt"), "vorhernachher");
        EXPECT_FALSE(std::filesystem::exists(destination + "/Ordner/gross.bin"));
    }
}

}  // namespace
}  // namespace rz

namespace rz {
namespace {

TEST(Strong, APasswordChangeAsksTheOldPasswordThenTheNewOneAndOnlyTheNewOneOpensAfterIt) {
    StrongLocked s(StrongLocked::Files{{"a.txt", "geheim"}});
    const std::string neu = "neues Paßwort";
    const std::string before = s.Bytes();

    ScriptedUi wrong;
    wrong.answerPassword("falsch");
    EXPECT_EQ(ChangeContainerPassword(wrong, SystemFileSystem(), s.container).status, OperationStatus::Refused);
    EXPECT_EQ(wrong.shown().back(), "box Fehler 16 " + texts::kWrongPassword);
    EXPECT_EQ(s.Bytes(), before);

    ScriptedUi change;
    change.answerPassword(kPassword).answerNewPassword(neu);
    EXPECT_EQ(ChangeContainerPassword(change, SystemFileSystem(), s.container).status, OperationStatus::Done);
    EXPECT_EQ(change.shown().back(), "box Erfolgsmeldung 64 " + texts::kPasswordChanged);
    // A few hundred bytes at the front changed, nothing else.
    const std::string after = s.Bytes();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(320), before.substr(320));

    ScriptedUi old;
    old.answerFolder(s.destination).answerPassword(kPassword);
    EXPECT_EQ(Entschlsseln(old, SystemFileSystem(), s.container).status, OperationStatus::Refused);
    ScriptedUi unlock;
    unlock.answerFolder(s.destination).answerPassword(neu);
    EXPECT_EQ(Entschlsseln(unlock, SystemFileSystem(), s.container).status, OperationStatus::Done);
    EXPECT_EQ(testing::ReadFile(s.destination + "/a.txt"), "geheim");

    // A KRY container has no key slot: refused before any password is asked.
    TempTree t;
    t.write("Daten/x.txt", "x");
    ASSERT_TRUE(testing::LockFolder(SystemFileSystem(), t.path("Daten"), t.path("Daten.kry"), kPassword));
    ScriptedUi kry;
    EXPECT_EQ(ChangeContainerPassword(kry, SystemFileSystem(), t.path("Daten.kry")).status, OperationStatus::Refused);
    EXPECT_EQ(kry.shown(), std::vector<std::string>{"box Fehler 16 " + texts::kPasswordNotChangeable});
}

}  // namespace
}  // namespace rz
