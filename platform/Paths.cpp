// What every backend shares: paths with the platform separator, stored names, error texts, and
// whether threads may be started.
#include <algorithm>
#include <atomic>
#include <cerrno>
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

std::optional<std::string> ToStoredName(std::string_view nativeRelativeName) {
    std::string stored(nativeRelativeName);
    for (char& c : stored) {
        if (c == kStoredSeparator) return std::nullopt;  // a backslash inside a file name
        if (c == '/') c = kStoredSeparator;
    }
    return stored;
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
