// What every backend shares: paths with the platform separator, stored names, error texts, and
// whether threads may be started.
#include <atomic>
#include <cerrno>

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
