// A file held in memory: the reader's byte source for tests and fuzzing.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/FileSystem.h"

namespace rz {

class MemoryFile final : public File {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}

    const std::string& bytes() const { return bytes_; }

    std::int64_t read(void* data, std::size_t size) override {
        if (position_ >= bytes_.size()) return 0;
        const std::size_t n = std::min(size, bytes_.size() - position_);
        std::memcpy(data, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<std::int64_t>(n);
    }
    std::int64_t write(const void* data, std::size_t size) override {
        if (bytes_.size() < position_ + size) bytes_.resize(position_ + size);
        std::memcpy(bytes_.data() + position_, data, size);
        position_ += size;
        return static_cast<std::int64_t>(size);
    }
    bool seek(std::int64_t position) override {
        if (position < 0) return false;
        position_ = static_cast<std::size_t>(position);
        return true;
    }
    std::int64_t position() override { return static_cast<std::int64_t>(position_); }
    std::int64_t length() override { return static_cast<std::int64_t>(bytes_.size()); }
    bool truncate(std::int64_t length) override {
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
