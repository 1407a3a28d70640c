#include "Language.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace rz {
namespace {

std::atomic<Language> currentLanguage{Language::German};

// The tables in the order they were added: a list that only grows, so that a lookup, which may
// come for every entry of an operation, reads it without a lock. Its nodes live as long as the
// program.
struct TableNode {
    std::span<const Translation> table;
    std::atomic<TableNode*> next{nullptr};
};
std::atomic<TableNode*> firstTable{nullptr};
std::mutex addingMutex;

// The forms found last on this thread, by where the German text stands: a text in the code is the
// same literal each time it is reached, so that a lookup made per entry ends at one comparison of
// the text with the table's. The text is compared, not only its address: a caller may pass a
// buffer that holds another text the next time. A table added later never takes a text from one
// added before it, so a form found stays the one to give.
constexpr std::size_t kRemembered = 64;
thread_local std::array<const Translation*, kRemembered> remembered{};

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
    TableNode* node = new TableNode{table, {}};
    std::lock_guard lock(addingMutex);
    std::atomic<TableNode*>* link = &firstTable;
    while (TableNode* next = link->load(std::memory_order_acquire)) link = &next->next;
    link->store(node, std::memory_order_release);
}

const char* translate(const char* context, const char* german) {
    if (CurrentLanguage() == Language::German)
        return german;
    const Translation*& last = remembered[(reinterpret_cast<std::uintptr_t>(german) >> 3) % kRemembered];
    if (last && std::strcmp(last->source, german) == 0 && std::strcmp(last->context, context) == 0)
        return last->english;
    const std::string_view wantedContext(context);
    const std::string_view wanted(german);
    for (const TableNode* node = firstTable.load(std::memory_order_acquire); node;
         node = node->next.load(std::memory_order_acquire)) {
        const std::span<const Translation> table = node->table;
        const auto found = std::lower_bound(table.begin(), table.end(), 0, [&](const Translation& entry, int) {
            return Less(entry, wantedContext, wanted);
        });
        if (found != table.end() && wantedContext == found->context && wanted == found->source) {
            last = &*found;
            return found->english;
        }
    }
    return german;
}

std::string Fill(std::string_view text, std::initializer_list<std::string_view> arguments) {
    std::size_t length = text.size();
    for (const std::string_view argument : arguments)
        length += argument.size();
    std::string filled;
    filled.reserve(length);
    // The text between placeholders goes over in one piece: a line made per entry is mostly text.
    std::size_t copied = 0;
    for (std::size_t i = text.find('%'); i != std::string_view::npos && i + 1 < text.size();
         i = text.find('%', i + 1)) {
        if (text[i + 1] < '1' || text[i + 1] > '9')
            continue;
        const std::size_t index = static_cast<std::size_t>(text[i + 1] - '1');
        if (index >= arguments.size())
            continue;
        filled.append(text, copied, i - copied);
        filled += arguments.begin()[index];
        copied = ++i + 1;
    }
    filled.append(text, copied);
    return filled;
}

}  // namespace rz
