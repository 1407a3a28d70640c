/*
 * Tests how the language is picked from a locale tag and from the locale variables, and how texts
 * are translated and filled. Environment sets the four variables for one case and puts the old
 * values back when it goes out of scope, so a case does not leak into the next or into later
 * tests. Translation tables are added with AddTranslations, looked up with translate by context
 * and German text, and switched with SetLanguage, which the tests set back to German before they
 * end.
 */
#include "core/Language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace rz {
namespace {

TEST(LanguageTest, TagsThatNameGermanAndThoseThatDoNot) {
    struct Case {
        const char* tag;
        Language language;
    };
    // A tag names German when it begins with "de" in either case and ends there or goes on with a
    // separator such as "_", "-", "." or "@".
    for (const Case& c : std::vector<Case>{{"de", Language::German},
                                           {"de_DE.UTF-8", Language::German},
                                           {"de-AT", Language::German},
                                           {"DE_ch", Language::German},
                                           {"de_CH@euro", Language::German},
                                           {"de.UTF-8", Language::German},
                                           {"en_US.UTF-8", Language::English},
                                           {"C.UTF-8", Language::English},
                                           {"dea", Language::English},
                                           {"d", Language::English},
                                           {"fr_FR", Language::English},
                                           {"", Language::English}})
        EXPECT_EQ(LanguageOfTag(c.tag), c.language) << c.tag;
}

// Sets the locale variables for one case and puts back what was there.
class Environment {
public:
    Environment(std::optional<std::string> all, std::optional<std::string> messages, std::optional<std::string> lang,
                std::optional<std::string> language) {
        Set("LC_ALL", all);
        Set("LC_MESSAGES", messages);
        Set("LANG", lang);
        Set("LANGUAGE", language);
    }
    ~Environment() {
        // Sets each variable back when it had a value and removes it when it had none.
        for (const auto& [name, value] : saved_)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

private:
    void Set(const char* name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name);
        // Saved before it is overwritten; a null result from getenv is kept as nullopt, so the
        // destructor removes the variable rather than setting it empty.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(LanguageTest, EnvironmentIsReadAsGettextReadsIt) {
    const std::nullopt_t none = std::nullopt;
    struct Case {
        std::optional<std::string> all, messages, lang, language;
        Language expected;
    };
    // Order checked: LC_ALL, then LC_MESSAGES, then LANG, skipping empty values; a set LANGUAGE
    // then decides by its first entry.
    for (const Case& c : std::vector<Case>{
             {none, none, "de_DE.UTF-8", none, Language::German},
             {none, none, "en_US.UTF-8", none, Language::English},
             {none, none, "C.UTF-8", none, Language::English},
             {none, none, none, none, Language::English},
             {"en_GB.UTF-8", none, "de_DE.UTF-8", none, Language::English},  // LC_ALL comes first
             {"", "de_AT.UTF-8", "en_US.UTF-8", none, Language::German},     // an empty one does not count
             {none, none, "en_US.UTF-8", "de:en", Language::German},         // LANGUAGE's first entry
             {none, none, "de_DE.UTF-8", "en_US", Language::English},
             {none, none, "C", "de", Language::English},                     // gettext ignores LANGUAGE under C
         }) {
        // Built anew in each iteration, so each case sees only its own variables and the old ones
        // are back before the next case.
        const Environment environment(c.all, c.messages, c.lang, c.language);
        EXPECT_EQ(LanguageFromEnvironment(), c.expected)
            << c.all.value_or("-") << " " << c.messages.value_or("-") << " " << c.lang.value_or("-") << " "
            << c.language.value_or("-");
    }
}

TEST(LanguageTest, TextsAreLookedUpByContextAndGermanText) {
    // Static, so the entries last the whole run once added.
    static const Translation table[] = {
        {"a", "Datei", "File (a)"},
        {"b", "Datei", "File (b)"},
        {"b", "Ordner \"%1\"", "Folder \"%1\""},
    };
    AddTranslations(table);
    EXPECT_STREQ(translate("a", "Datei"), "Datei") << "German until a front end chooses English";
    SetLanguage(Language::English);
    EXPECT_STREQ(translate("a", "Datei"), "File (a)");
    EXPECT_STREQ(translate("b", "Datei"), "File (b)");
    EXPECT_STREQ(translate("c", "Datei"), "Datei") << "a text of another context stays German";
    // The German text must match exactly: with a trailing space nothing is found and the text
    // comes back as given.
    EXPECT_STREQ(translate("b", "Datei "), "Datei ");
    // The translation keeps its placeholder, which Fill then replaces.
    EXPECT_EQ(Fill(translate("b", "Ordner \"%1\""), {"x"}), "Folder \"x\"");
    SetLanguage(Language::German);
    EXPECT_STREQ(translate("b", "Datei"), "Datei");
}

// A lookup remembers where the text stood; a buffer that holds another text since is looked up anew.
TEST(LanguageTest, ATextInABufferIsLookedUpByWhatItHoldsNow) {
    static const Translation table[] = {{"d", "Eins", "One"}, {"d", "Zwei", "Two"}};
    AddTranslations(table);
    SetLanguage(Language::English);
    char buffer[8] = "Eins";
    EXPECT_STREQ(translate("d", buffer), "One");
    std::strcpy(buffer, "Zwei");
    EXPECT_STREQ(translate("d", buffer), "Two");
    std::strcpy(buffer, "Drei");
    // "Drei" has no entry, so the buffer's text comes back unchanged.
    EXPECT_STREQ(translate("d", buffer), "Drei");
    std::strcpy(buffer, "Zwei");
    EXPECT_STREQ(translate("e", buffer), "Zwei") << "nor is a text of another context taken for it";
    // Back to German, so later tests start from the default.
    SetLanguage(Language::German);
}

TEST(LanguageTest, FillReplacesEachPlaceholderOnce) {
    // Placeholders are numbered by their place in the argument list, whatever their order in the
    // text.
    EXPECT_EQ(Fill("%2 von %1", {"a", "b"}), "b von a");
    EXPECT_EQ(Fill("%1", {"%2"}), "%2") << "an argument's own placeholder stays";
    // A placeholder with no argument and a lone % are left as written.
    EXPECT_EQ(Fill("%1 und %3", {"a"}), "a und %3");
    EXPECT_EQ(Fill("100 % sicher, %", {}), "100 % sicher, %");
    EXPECT_EQ(Fill("%1%1", {"ab"}), "abab");
}

}  // namespace
}  // namespace rz
