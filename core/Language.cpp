#include "Language.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace rz {
namespace {

std::atomic<Language> currentLanguage{Language::German};

std::mutex tablesMutex;
std::vector<std::span<const Translation>> tables;

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

bool IsCLocale(std::string_view locale) {
    return locale.empty() || locale == "C" || locale == "POSIX" || locale.starts_with("C.") ||
           locale.starts_with("C@");
}

bool Less(const Translation& entry, std::string_view context, std::string_view source) {
    const std::string_view entryContext(entry.context);
    if (entryContext != context)
        return entryContext < context;
    return std::string_view(entry.source) < source;
}

}  // namespace

Language LanguageOfTag(std::string_view tag) {
    if (tag.size() < 2 || (tag[0] != 'd' && tag[0] != 'D') || (tag[1] != 'e' && tag[1] != 'E'))
        return Language::English;
    if (tag.size() == 2)
        return Language::German;
    const char next = tag[2];
    return next == '_' || next == '-' || next == '.' || next == '@' ? Language::German : Language::English;
}

Language LanguageFromEnvironment() {
    std::string_view locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = Environment(name);
        if (!locale.empty())
            break;
    }
    if (IsCLocale(locale))
        return Language::English;
    const std::string_view languages = Environment("LANGUAGE");
    const std::string_view first = languages.substr(0, languages.find(':'));
    return LanguageOfTag(first.empty() ? locale : first);
}

Language CurrentLanguage() { return currentLanguage.load(std::memory_order_relaxed); }

void SetLanguage(Language language) { currentLanguage.store(language, std::memory_order_relaxed); }

void AddTranslations(std::span<const Translation> table) {
    std::lock_guard lock(tablesMutex);
    tables.push_back(table);
}

const char* translate(const char* context, const char* german) {
    if (CurrentLanguage() == Language::German)
        return german;
    const std::string_view wantedContext(context);
    const std::string_view wanted(german);
    std::lock_guard lock(tablesMutex);
    for (const std::span<const Translation> table : tables) {
        const auto found = std::lower_bound(table.begin(), table.end(), 0, [&](const Translation& entry, int) {
            return Less(entry, wantedContext, wanted);
        });
        if (found != table.end() && wantedContext == found->context && wanted == found->source)
            return found->english;
    }
    return german;
}

std::string Fill(std::string_view text, std::initializer_list<std::string_view> arguments) {
    std::string filled;
    filled.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t index = static_cast<std::size_t>(text[i + 1] - '1');
            if (index < arguments.size()) {
                filled += arguments.begin()[index];
                ++i;
                continue;
            }
        }
        filled += text[i];
    }
    return filled;
}

}  // namespace rz
