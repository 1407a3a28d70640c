// The language the program speaks: German, as its texts are written, or English where the system
// or browser is not German. English forms are looked up by the German text and the part of the
// program it belongs to (its context), in tables made from the translation files under
// translations/ when the program is built.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace rz {

enum class Language { German, English };

// German for a language tag or locale name that names German ("de", "de-AT", "de_DE.UTF-8",
// "de_CH@euro"), English for any other ("en_US.UTF-8", "C.UTF-8", "fr", "").
Language LanguageOfTag(std::string_view tag);
// The language of the environment, read as gettext reads it: the first of LC_ALL, LC_MESSAGES and
// LANG that is set gives the locale; under a locale other than C/POSIX the first entry of LANGUAGE
// comes before it.
Language LanguageFromEnvironment();

// The language texts are given in; German until a front end chooses.
Language CurrentLanguage();
void SetLanguage(Language language);

// One English form: the German text as the code writes it, in its context.
struct Translation {
    const char* context;
    const char* source;
    const char* english;
};
// Makes a table of English forms known (the front end does, once, before any text is shown).
// The table must be sorted by context, then source, as the build writes it, and stay alive.
void AddTranslations(std::span<const Translation> table);

// The text in the current language: german itself, or its English form. A text without one is
// given in German (the tests see that none is missing).
const char* translate(const char* context, const char* german);

// The text with %1 ... %9 replaced by the arguments, in one pass: what an argument holds is never
// replaced again. A %n without an argument stays as it is.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> arguments);

}  // namespace rz
