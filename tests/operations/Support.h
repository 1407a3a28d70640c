// Helpers for the operations tests: a reference walk, file times, hand-made containers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/kry/Container.h"
#include "core/strong/StrongFormat.h"
#include "platform/FileSystem.h"

namespace rz::testing {

// The relative names ("/" between components) of every non-folder below root, depth first in the
// order the file system lists them; links are not followed. A reference for the folder scan.
std::vector<std::string> WalkInListingOrder(const std::filesystem::path& root);

// FILETIME of a POSIX time, and the times of a file as stat reports them (no creation time).
FileTime ToFileTime(std::int64_t seconds, std::int64_t nanoseconds);
FileTimes TimesOf(const std::filesystem::path& path);
// Sets last access and last write time of path.
void SetTimes(const std::filesystem::path& path, FileTime lastAccess, FileTime lastWrite);

// One entry of a hand-made container: the name bytes exactly as they are to be stored.
struct RawEntry {
    std::string name;
    std::string data;
    FileTimes times{};
};

// The bytes of a container holding entries, locked with password. declaredCount overrides the
// entry count field.
std::string MakeContainer(const std::string& password, const std::vector<RawEntry>& entries,
                          std::optional<std::int32_t> declaredCount = std::nullopt);

// What a container holds, read with the container reader; ok false when it is not readable to
// its end.
struct ContainerContent {
    bool ok = false;
    std::vector<EntryHeader> headers;
    std::vector<std::string> data;
    std::vector<std::int64_t> entryEnds;  // where each entry's data ends
};
ContainerContent ReadContainer(const std::string& bytes, const std::string& password);

// Locks folder into container with password through the lock operation; true when it reported success.
bool LockFolder(FileSystem& fs, const std::string& folder, const std::string& container, const std::string& password);

// Names as the container stores them: "/" turned into "\".
std::vector<std::string> Stored(std::vector<std::string> names);

// While one lives, new strong containers derive their keys at the cheapest cost: for tests that make
// many of them and test something else than the key derivation.
class CheapKeyDerivation {
public:
    CheapKeyDerivation();
    ~CheapKeyDerivation();
    CheapKeyDerivation(const CheapKeyDerivation&) = delete;
    CheapKeyDerivation& operator=(const CheapKeyDerivation&) = delete;

private:
    KeyDerivation before_;
};

}  // namespace rz::testing
