/*
 * Turns stored entry names into UTF-8 for showing and choosing, turns UTF-8 back into Windows-1252
 * bytes, and checks a decoded name before it becomes an extraction path. Bytes that are not valid
 * UTF-8 are read through the 0x80 to 0x9F table, and ToWindows1252 runs that same table backwards.
 * ChosenBy compares against ShownName, so a choice is always matched with "/" between components.
 */
#include "core/Names.h"

#include <algorithm>
#include <cstdint>

#include "platform/FileSystem.h"

namespace rz {

namespace {

// Windows-1252 code points of the bytes 0x80 to 0x9F. The five bytes the code page leaves
// undefined map to the C1 control of the same value, as Windows itself converts them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes at most three bytes, which is enough because callers pass only table entries and single
// bytes, all below 0x10000. For example, 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string StoredNameToUtf8(std::string_view stored) {
    if (IsValidUtf8(stored)) return std::string(stored);
    std::string out;
    out.reserve(stored.size() * 2);
    for (const char ch : stored) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b >= 0x80 && b < 0xA0) AppendUtf8(out, kCp1252High[b - 0x80]);
        else AppendUtf8(out, b);  // ASCII and Latin-1 agree with Windows-1252 everywhere else
    }
    return out;
}

std::string ShownName(std::string_view stored) {
    std::string name = StoredNameToUtf8(stored);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool ChosenBy(std::string_view stored, std::string_view chosen) {
    while (!chosen.empty() && chosen.back() == '/') chosen.remove_suffix(1);
    if (chosen.empty()) return false;
    const std::string name = ShownName(stored);
    // Trailing slashes are cut from chosen first, so "docs/" becomes "docs". It then matches
    // "docs\a.txt", because a '/' follows the prefix, but not "docsx\a".
    return name == chosen || (name.size() > chosen.size() && name.compare(0, chosen.size(), chosen) == 0 &&
                              name[chosen.size()] == '/');
}

bool ToWindows1252(std::string_view utf8, const std::function<void(char)>& put) {
    if (!IsValidUtf8(utf8)) return false;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<std::uint8_t>(utf8[i]);
        // The input was validated above, so every continuation byte read here exists. For example,
        // E2 82 AC gives extra 2 and c = (0x2 << 6 | 0x02) << 6 | 0x2C = 0x20AC, which the table
        // holds at index 0, giving byte 0x80.
        const std::size_t extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
        i += extra + 1;
        // Where Windows-1252 differs from Latin-1 (0x80 to 0x9F), the table says which byte holds c.
        int byte = -1;
        for (int k = 0; k < 32 && byte < 0; ++k)
            if (kCp1252High[k] == c) byte = 0x80 + k;
        // U+0080 to U+009F get a byte only when the table lists them (such as U+0081). U+0080
        // itself is not listed, so it is refused.
        if (byte < 0 && (c < 0x80 || (c >= 0xA0 && c <= 0xFF))) byte = static_cast<int>(c);
        if (byte < 0) return false;
        put(static_cast<char>(byte));
    }
    return true;
}

std::optional<std::string> Utf8ToWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    if (!ToWindows1252(utf8, [&](char byte) { out += byte; })) return std::nullopt;
    return out;
}

std::optional<std::string> SafeRelativePath(std::string_view name) {
    if (name.empty() || IsSeparator(name.front())) return std::nullopt;
    // Refuses "C:x" as well as "C:\x": a drive-relative name would still escape the extraction
    // folder.
    if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') return std::nullopt;
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    std::string path;
    path.reserve(name.size());
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        const std::string_view part = name.substr(start, end - start);
        // An empty part comes from doubled or trailing separators ("a//b", "a/"), so such names
        // are refused rather than collapsed.
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        if (!path.empty()) path += '/';
        path += part;
        if (end == name.size()) break;
        start = end + 1;
    }
    return path;
}

}  // namespace rz
