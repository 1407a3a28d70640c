// Passwords as the two front ends hand them over (UTF-8) against containers from German Windows,
// whose key tables hold the password's Windows-1252 bytes, and containers locked with UTF-8 bytes.
#include <gtest/gtest.h>

#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "core/kry/KeyTable.h"
#include "operations/Operations.h"

namespace rz {
namespace {

using testing::ScriptedUi;
using testing::TempTree;

// "Paßwort" and "Grüße", as typed and as Windows-1252 stores them.
const std::string kPassword = "Pa\xC3\x9Fwort";
const std::string kPasswordWindows = "Pa\xDFwort";
const std::string kGreetings = "Gr\xC3\xBC\xC3\x9F" "e";
const std::string kGreetingsWindows = "Gr\xFC\xDF" "e";

OperationStatus Unlock(const std::string& container, const std::string& destination, const std::string& typed) {
    ScriptedUi ui;
    ui.answerFolder(destination).answerPassword(typed);
    return Entschlsseln(ui, SystemFileSystem(), container).status;
}

TEST(Passwords, ContainersFromWindowsAndFromEarlierVersionsOpenWithThePasswordAsTyped) {
    struct Case {
        const char* what;
        std::string stored;  // the bytes the container's key table holds
        std::string typed;
        bool opens;
    };
    const Case cases[] = {
        {"Windows-1252, with ß", kPasswordWindows, kPassword, true},
        {"Windows-1252, with the euro sign", "\x80uro", "\xE2\x82\xAC" "uro", true},
        {"UTF-8 bytes, as locked before", kGreetings, kGreetings, true},
        {"ASCII", "Sesam", "Sesam", true},
        {"another letter case", kPasswordWindows, "PA\xC3\x9FWORT", false},
        {"ss typed for ß", kPasswordWindows, "Passwort", false},
    };
    TempTree t;
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "c" + std::to_string(++run) + ".kry";
        t.write(name, testing::MakeContainer(c.stored, {{"a.txt", "A"}}));
        const std::string destination = t.path("Ziel" + std::to_string(run));
        EXPECT_EQ(Unlock(t.path(name), destination, c.typed), c.opens ? OperationStatus::Done : OperationStatus::Refused);
        EXPECT_EQ(testing::ReadFile(destination + "/a.txt"), c.opens ? "A" : "");
    }
}

TEST(Passwords, ANewContainerHoldsTheWindows1252BytesWhereEveryCharacterHasOne) {
    struct Case {
        const char* what;
        std::string typed;
        std::string stored;
    };
    const Case cases[] = {
        {"Grüße", kGreetings, kGreetingsWindows},
        {"ASCII", "Sesam", "Sesam"},
        // Cyrillic has no Windows-1252 form: the UTF-8 bytes are stored.
        {"Пароль", "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C", "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"},
    };
    TempTree t;
    t.write("Daten/a.txt", "A");
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string container = t.path("c" + std::to_string(++run) + ".kry");
        ASSERT_TRUE(testing::LockFolder(SystemFileSystem(), t.path("Daten"), container, c.typed));

        // The key-length field and the key values, as a container made on Windows has them.
        const std::string bytes = testing::ReadFile(container);
        const KeyTable expected = BuildKeyTable(c.stored);
        std::string header("\xCA\xFF\x00\x00", 4);
        const auto put = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) header += static_cast<char>(v >> (8 * i));
        };
        put(static_cast<std::uint32_t>(expected.length * kKeyLengthUnit));
        for (int i = 0; i < expected.length; ++i) put(static_cast<std::uint32_t>(expected.values()[i]));
        EXPECT_EQ(bytes.substr(0, header.size()), header);

        EXPECT_EQ(Unlock(container, t.path("Ziel" + std::to_string(run)), c.typed), OperationStatus::Done);
    }
}

}  // namespace
}  // namespace rz
