#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "core/Names.h"
#include "core/strong/StrongContainerV3.h"
#include "operations/Operations.h"
#include "operations/Texts.h"

namespace rz {
namespace {

using testing::RawEntry;
using testing::ScriptedUi;
using testing::TempTree;

TEST(StoredNames, ValidUtf8StaysAndAnythingElseIsReadAsWindows1252) {
    struct Case {
        std::string stored;
        std::string shown;
    };
    const Case cases[] = {
        {"Briefe\\brief1.doc", "Briefe\\brief1.doc"},
        {"\xC3\x84rger.txt", "\xC3\x84rger.txt"},            // UTF-8 "Ärger.txt"
        {"\xC4rger.txt", "\xC3\x84rger.txt"},                // Windows-1252 "Ärger.txt"
        {"\x80 \x9F \xFF", "\xE2\x82\xAC \xC5\xB8 \xC3\xBF"},  // € Ÿ ÿ
        {"\x81", "\xC2\x81"},                                // undefined in 1252: the C1 control
        {"\xC0\x80", "\xC3\x80\xE2\x82\xAC"},                // overlong NUL is not UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},    // a surrogate is not UTF-8
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},  // above U+10FFFF
        {"a\xE2\x82", "a\xC3\xA2\xE2\x80\x9A"},              // cut-off sequence
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},            // four-byte UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(StoredNameToUtf8(c.stored), c.shown) << c.stored;
}

// The way back, for passwords: every character that Windows-1252 has becomes its byte, and a text
// with any other character has no Windows-1252 form. Read back as a stored name, the bytes give the
// text again.
TEST(StoredNames, Utf8TextsWithAWindows1252FormGetItsBytes) {
    struct Case {
        std::string text;
        std::optional<std::string> windows;
    };
    const Case cases[] = {
        {"Sesam", "Sesam"},
        {"Pa\xC3\x9F" "wort", "Pa\xDFwort"},                     // ß
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xFC\xDF" "e"},            // Grüße
        {"\xE2\x82\xAC \xC5\xB8 \xC3\xBF", "\x80 \x9F \xFF"},  // € Ÿ ÿ
        {"\xC2\x81", "\x81"},                                   // the C1 control Windows keeps
        {"\xC2\x80", std::nullopt},                              // U+0080: 0x80 is the euro sign
        {"\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C", std::nullopt},  // Пароль
        {"ok\xF0\x9F\x98\x80", std::nullopt},                    // an emoji
        {"\xC4rger", std::nullopt},                                // not UTF-8 at all
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWindows1252(c.text), c.windows) << c.text;
        if (c.windows && c.text != *c.windows) {
            EXPECT_EQ(StoredNameToUtf8(*c.windows), c.text);
        }
    }
}

TEST(StoredNames, OnlyNamesThatStayBelowTheDestinationAreExtracted) {
    struct Case {
        std::string name;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"a.txt", "a.txt"},
        {"Briefe\\2003\\brief1.doc", "Briefe/2003/brief1.doc"},
        {"Briefe/b.txt", "Briefe/b.txt"},
        {"..a\\b..", "..a/b.."},
        {"ab:c", "ab:c"},
        {"1:x", "1:x"},
        {"", std::nullopt},
        {"\\x", std::nullopt},
        {"/x", std::nullopt},
        {"C:\\x", std::nullopt},
        {"c:x", std::nullopt},
        {"C:", std::nullopt},
        {"..", std::nullopt},
        {"..\\x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"a\\.\\b", std::nullopt},
        {".", std::nullopt},
        {"a\\\\b", std::nullopt},
        {"a//b", std::nullopt},
        {"a\\", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeRelativePath(c.name), c.path) << c.name;
}

// What a lock makes of a name as the file system spells it: "/" becomes the stored "\"; a name
// that is not UTF-8, or holds a "\" of its own, is not stored. A line shows a path that is not
// UTF-8 readably, with every backslash in it beginning an escape.
TEST(StoredNames, OnlyUtf8NamesWithoutBackslashesAreStoredAndOthersAreShownReadably) {
    struct Case {
        std::string name;
        StoredName stored;
        std::string readable;
    };
    const Case cases[] = {
        {"Briefe/a.txt", {"Briefe\\a.txt"}, "Briefe/a.txt"},
        {"\xC3\x84rger/\xF0\x9F\x98\x80", {"\xC3\x84rger\\\xF0\x9F\x98\x80"}, "\xC3\x84rger/\xF0\x9F\x98\x80"},
        {"back\\slash.txt", {"", NameRefusal::Separator}, "back\\slash.txt"},
        {"a\xE4.txt", {"", NameRefusal::NotUtf8}, "a\\xE4.txt"},
        {"Ordner\xE4/\xC3\xA4\xFF\xFE", {"", NameRefusal::NotUtf8}, "Ordner\\xE4/\xC3\xA4\\xFF\\xFE"},
        {"a\\\xE4", {"", NameRefusal::NotUtf8}, "a\\\\\\xE4"},      // the backslash doubled
        {"\xED\xA0\x80", {"", NameRefusal::NotUtf8}, "\\xED\\xA0\\x80"},  // a surrogate
        {"\xC3", {"", NameRefusal::NotUtf8}, "\\xC3"},                      // cut short
    };
    for (const auto& c : cases) {
        const StoredName stored = ToStoredName(c.name);
        EXPECT_EQ(stored.name, c.stored.name) << c.name;
        EXPECT_EQ(stored.refused, c.stored.refused) << c.name;
        EXPECT_EQ(ReadablePath(c.name), c.readable) << c.name;
    }
}

const std::string kPassword = "Sesam";

// A folder of files as the file system spells their names, locked into a container (whose name
// gives the format), or a container made by hand.
struct NameKind {
    const char* what;
    std::map<std::string, std::string> files;  // name -> bytes; empty for a container made by hand
    // The lines of the lock: the names refused, each with its line.
    std::vector<std::pair<std::string, std::string (*)(const std::string&, bool)>> refused;
    // For a container made by hand: writes it at the path given.
    std::function<void(TempTree&, const std::string&)> forge;
    const char* forgedName = nullptr;  // its file name
    std::map<std::string, std::string> out;  // what the unlock gives: path -> bytes
    std::vector<std::string> twins;          // the paths whose second entry gets its line
};

void ForgeKry(const std::vector<RawEntry>& entries, TempTree& t, const std::string& path) {
    t.write(path.substr(t.path().size() + 1), testing::MakeContainer(kPassword, entries));
}

// A strong container holding one name twice, as no lock writes it.
void ForgeStrongTwice(TempTree& t, const std::string& path) {
    auto container = SystemFileSystem().createReplacement(path);
    ASSERT_TRUE(container);
    StrongContainerV3Writer writer(SystemFileSystem(), *container);
    ASSERT_TRUE(writer.WriteContainerHeader(kPassword));
    for (const char* bytes : {"eins", "zwei"}) {
        t.write("gefaelscht/d.txt", bytes);
        ASSERT_EQ(writer.WriteEntry(t.path("gefaelscht"), "d.txt"), EntryOutcome::EntryWritten);
    }
    ASSERT_TRUE(writer.Finish() && container->commit());
}

// Every kind of name through lock and unlock: a name the lock cannot store gets its line and the
// lock goes on (status 1), in both formats; a container that holds one name twice (forged, or a
// Windows-1252 name beside its UTF-8 twin as earlier versions stored them, also as a folder) gives
// the name to the first entry and the second its line (status 1). Whatever the answer to the
// overwrite question, no file this run made is ever replaced or left out unsaid: only a file that
// was there before is asked about, once, and the answer decides for it alone.
TEST(NameKinds, NoFileIsLostOrReplacedWhateverTheNamesAndTheAnswer) {
    const testing::CheapKeyDerivation cheap;
    const auto utf8 = texts::LineNameNotUtf8;
    const auto backslash = texts::LineNameNotStorable;
    const NameKind kinds[] = {
        {"UTF-8", {{"a\xC3\xA4.txt", "a"}, {"Ordner\xC3\xA4/x.txt", "x"}}, {}, {}, nullptr,
         {{"a\xC3\xA4.txt", "a"}, {"Ordner\xC3\xA4/x.txt", "x"}}, {}},
        {"Latin-1 file beside its UTF-8 twin", {{"a\xE4.txt", "latin"}, {"a\xC3\xA4.txt", "utf8"}},
         {{"a\xE4.txt", utf8}}, {}, nullptr, {{"a\xC3\xA4.txt", "utf8"}}, {}},
        {"Latin-1 folder beside its UTF-8 twin", {{"Ordner\xE4/x.txt", "latin"}, {"Ordner\xC3\xA4/x.txt", "utf8"}},
         {{"Ordner\xE4/x.txt", utf8}, {"Ordner\xE4/", utf8}}, {}, nullptr, {{"Ordner\xC3\xA4/x.txt", "utf8"}}, {}},
        {"a backslash in a name", {{"back\\slash.txt", "b"}, {"c.txt", "c"}}, {{"back\\slash.txt", backslash}}, {},
         nullptr, {{"c.txt", "c"}}, {}},
        {"forged: one name twice", {}, {},
         [](TempTree& t, const std::string& path) { ForgeKry({{"d.txt", "eins"}, {"d.txt", "zwei"}}, t, path); },
         "c.kry", {{"d.txt", "eins"}}, {"d.txt"}},
        {"forged strong: one name twice", {}, {}, ForgeStrongTwice, "c.kryx", {{"d.txt", "eins"}}, {"d.txt"}},
        {"as an earlier lock stored a Latin-1 name beside its UTF-8 twin", {}, {},
         [](TempTree& t, const std::string& path) {
             ForgeKry({{"a\xE4.txt", "latin"}, {"a\xC3\xA4.txt", "utf8"}}, t, path);
         },
         "c.kry", {{"a\xC3\xA4.txt", "latin"}}, {"a\xC3\xA4.txt"}},
        {"as an earlier lock stored a file below a Latin-1 folder beside its UTF-8 twin", {}, {},
         [](TempTree& t, const std::string& path) {
             ForgeKry({{"Ordner\xE4\\x.txt", "latin"}, {"Ordner\xC3\xA4\\x.txt", "utf8"}}, t, path);
         },
         "c.kry", {{"Ordner\xC3\xA4/x.txt", "latin"}}, {"Ordner\xC3\xA4/x.txt"}},
    };
    for (const NameKind& kind : kinds) {
        for (const char* format : {"c.kry", "c.kryx"}) {
            if (kind.forge && std::string(format) != kind.forgedName) continue;
            SCOPED_TRACE(std::string(kind.what) + ", " + format);
            TempTree t;
            const std::string container = t.path(format);
            if (kind.forge) {
                kind.forge(t, container);
            } else {
                for (const auto& [name, bytes] : kind.files) t.write("Daten/" + name, bytes);
                ScriptedUi ui;
                ui.answerBox(kResultYes).answerSave(container).answerNewPassword(kPassword);
                std::vector<std::string> dateien;
                EXPECT_EQ(Verschlsseln1Click(ui, SystemFileSystem(), t.path("Daten"), dateien).status,
                          kind.refused.empty() ? OperationStatus::Done : OperationStatus::DoneWithErrors);
                std::multiset<std::string> lines;
                for (const auto& [name, line] : kind.refused) {
                    const bool folder = name.back() == '/';
                    // A KRY container keeps no folders, so it has nothing to refuse of one.
                    if (folder && std::string(format) == "c.kry") continue;
                    const std::string path = t.path("Daten/" + (folder ? name.substr(0, name.size() - 1) : name));
                    lines.insert(line(ReadablePath(path), folder));
                }
                // A lock with lines ends its list with the container made of the rest.
                std::vector<std::string> errors = ui.errors();
                if (!lines.empty() && !errors.empty()) {
                    EXPECT_EQ(errors.back().rfind("Der Rerorezu (" + container + ") wurde trotzdem erstellt", 0), 0u)
                        << errors.back();
                    errors.pop_back();
                }
                EXPECT_EQ(std::multiset<std::string>(errors.begin(), errors.end()), lines);
            }
            // Into a new folder, and over the files there with either answer for all of them.
            for (const int answer : {0, kResultAll, kResultNone}) {
                SCOPED_TRACE(answer == 0 ? "new folder" : answer == kResultAll ? "all" : "none");
                const std::string destination = t.path("Ziel" + std::to_string(answer));
                std::map<std::string, std::string> expected = kind.out;
                for (auto& [name, bytes] : expected)
                    if (answer != 0) t.write("Ziel" + std::to_string(answer) + "/" + name, "alt");
                ScriptedUi ui;
                ui.answerFolder(destination).answerPassword(kPassword);
                if (answer != 0) ui.answerOverwrite(answer);
                std::vector<std::string> lines;
                if (answer != kResultNone)
                    for (const auto& twin : kind.twins) lines.push_back(texts::LineNameTwin(destination + "/" + twin));
                else
                    for (auto& [name, bytes] : expected) bytes = "alt";

                EXPECT_EQ(Entschlsseln(ui, SystemFileSystem(), container).status,
                          lines.empty() ? OperationStatus::Done : OperationStatus::DoneWithErrors);

                EXPECT_EQ(ui.errors(), lines);
                EXPECT_EQ(testing::ReadTree(destination), expected);
                const auto questions = std::count_if(ui.log().begin(), ui.log().end(), [](const std::string& line) {
                    return line.rfind("overwrite ", 0) == 0;
                });
                EXPECT_EQ(questions, answer == 0 ? 0 : 1);
            }
        }
    }
}

}  // namespace
}  // namespace rz
