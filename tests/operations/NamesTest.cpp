#include <gtest/gtest.h>

#include <optional>

#include "core/Names.h"

namespace rz {
namespace {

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

}  // namespace
}  // namespace rz
