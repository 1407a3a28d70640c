// The frame of a zip archive around files whose bytes go in as they are: stored entries (no
// compression), names in UTF-8 with the language-encoding flag, the last write time as DOS time
// (local) and as the extended timestamp (UTC, with the last access time), permission bits for
// Unix, and ZIP64 records where a length, an offset or the number of entries needs them. Windows'
// Explorer, macOS' Archive Utility, unzip and bsdtar open such archives.
//
// The frame is written piece by piece so that the files' bytes never pass through it: the local
// header of each entry, then the caller's copy of the entry's bytes, and after the last one the
// central directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace rz {

struct ZipEntry {
    std::string name;  // "/" between components; a folder's without its closing "/"
    bool folder = false;
    std::uint64_t length = 0;
    std::uint32_t crc32 = 0;
    FileTimes times;
    std::uint32_t mode = 0644;  // the permission bits
};

class ZipFrame {
public:
    // The bytes that go before entry's own; the archive then holds its length bytes.
    std::string localHeader(const ZipEntry& entry);
    // The bytes after the last entry.
    std::string end();

private:
    struct Written {
        ZipEntry entry;
        std::uint64_t offset;
    };
    std::vector<Written> written_;
    std::uint64_t offset_ = 0;
};

}  // namespace rz
