// What every backend shares: paths with the platform separator, stored names, error texts, and
// whether threads may be started.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/FileSystem.h"
#include "platform/Threads.h"

namespace rz {

namespace {
std::atomic<bool> gThreadsAvailable{true};
}  // namespace

bool ThreadsAvailable() { return gThreadsAvailable.load(std::memory_order_relaxed); }
void SetThreadsAvailable(bool available) { gThreadsAvailable.store(available, std::memory_order_relaxed); }

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
    path += name;
    return path;
}

namespace {

// The length of the UTF-8 character that starts at byte i of bytes, or 0 when none does there.
std::size_t Utf8CharAt(std::string_view bytes, std::size_t i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x80) return 1;
    std::size_t extra = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() - i <= extra) return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<std::uint8_t>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return extra + 1;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = Utf8CharAt(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The first few bytes, looked at one by one, settle it for almost any data; the rest is compared with
// itself a few bytes on, as fast as memcmp goes.
bool AllZero(const void* data, std::size_t size) {
    constexpr std::size_t kHead = 16;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < std::min(size, kHead); ++i)
        if (p[i] != 0) return false;
    return size <= kHead || std::memcmp(p, p + kHead, size - kHead) == 0;
}

bool NewFile::writeZeros(std::int64_t size) {
    static const char zeros[64 << 10] = {};
    while (size > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size, sizeof zeros));
        if (write(zeros, n) != static_cast<std::int64_t>(n)) return false;
        size -= static_cast<std::int64_t>(n);
    }
    return true;
}

StoredName ToStoredName(std::string_view nativeRelativeName) {
    // The names of this platform's file systems are UTF-8; anything else came from another system.
    if (!IsValidUtf8(nativeRelativeName)) return {{}, NameRefusal::NotUtf8};
    StoredName stored{std::string(nativeRelativeName)};
    for (char& c : stored.name) {
        if (c == kStoredSeparator) return {{}, NameRefusal::Separator};  // a backslash inside a file name
        if (c == '/') c = kStoredSeparator;
    }
    return stored;
}

std::string ReadablePath(std::string_view path) {
    if (IsValidUtf8(path)) return std::string(path);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string readable;
    readable.reserve(path.size() * 2);
    for (std::size_t i = 0; i < path.size();) {
        if (path[i] == '\\') {
            readable += "\\\\";
            ++i;
        } else if (const std::size_t n = Utf8CharAt(path, i); n > 0) {
            readable.append(path, i, n);
            i += n;
        } else {
            const auto b = static_cast<std::uint8_t>(path[i++]);
            readable += "\\x";
            readable += kHex[b >> 4];
            readable += kHex[b & 0xF];
        }
    }
    return readable;
}

std::string systemErrorText(int code) {
    switch (code) {
        case ENOENT: return "File not found";
        case ENOTDIR:
        case ENAMETOOLONG: return "Invalid filename";
        case EMFILE:
        case ENFILE: return "Too many open files";
        case EACCES:
        case EPERM: return "File access denied";
        default: return "I/O error " + std::to_string(code);
    }
}

}  // namespace rz
