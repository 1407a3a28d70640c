// A file held in memory: the reader's byte source for tests and fuzzing. Its reads and writes are
// also those of the files of MemoryFileSystem.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/FileSystem.h"

namespace rz {

// Reads up to size bytes of bytes from position on into data and moves position past them; 0 at
// the end.
inline std::int64_t ReadBytesAt(const std::string& bytes, std::size_t& position, void* data, std::size_t size) {
    if (position >= bytes.size()) return 0;
    const std::size_t n = std::min(size, bytes.size() - position);
    std::memcpy(data, bytes.data() + position, n);
    position += n;
    return static_cast<std::int64_t>(n);
}

// Writes size bytes into bytes at position, as a file takes them: a gap before position reads as
// zeros. Moves position past them.
inline std::int64_t WriteBytesAt(std::string& bytes, std::size_t& position, const void* data, std::size_t size) {
    if (size == 0) return 0;
    if (bytes.size() < position + size) bytes.resize(position + size);
    std::memcpy(bytes.data() + position, data, size);
    position += size;
    return static_cast<std::int64_t>(size);
}

class MemoryFile final : public File {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}

    const std::string& bytes() const { return bytes_; }

    std::int64_t read(void* data, std::size_t size) override { return ReadBytesAt(bytes_, position_, data, size); }
    std::int64_t write(const void* data, std::size_t size) override {
        return WriteBytesAt(bytes_, position_, data, size);
    }
    bool seek(std::int64_t position) override {
        if (position < 0) return false;
        position_ = static_cast<std::size_t>(position);
        return true;
    }
    std::int64_t position() override { return static_cast<std::int64_t>(position_); }
    std::int64_t length() override { return static_cast<std::int64_t>(bytes_.size()); }
    bool truncate(std::int64_t length) override {
        if (length < 0) return false;
        bytes_.resize(static_cast<std::size_t>(length));
        return true;
    }
    bool info(FileInfo& out) override {
        out = FileInfo{};
        out.length = length();
        out.regular = true;
        out.attributes = kAttrArchive;
        out.inode = reinterpret_cast<std::uintptr_t>(this);
        return true;
    }
    bool setTimes(const FileTimes& times) override {
        times_ = times;
        return true;
    }
    const FileTimes& times() const { return times_; }

private:
    std::string bytes_;
    std::size_t position_ = 0;
    FileTimes times_;
};

}  // namespace rz
