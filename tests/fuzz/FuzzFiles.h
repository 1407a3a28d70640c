// Files the strong readers' fuzz targets hand their readers: the container, and where decoded data
// goes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace rz::testing {

// A container as a file: the input's own bytes, read where they lie, or the one a sealed input
// describes.
template <typename Sealing>
class ContainerFile final : public rz::File {
public:
    explicit ContainerFile(std::string_view bytes) : bytes_(bytes), length_(bytes.size()) {}
    explicit ContainerFile(Sealing& sealing) : sealing_(&sealing), length_(sealing.length()) {}
    std::int64_t read(void* data, std::size_t size) override {
        if (at_ >= length_) return 0;
        const std::size_t n = std::min(size, length_ - at_);
        if (sealing_) sealing_->Read(at_, n, static_cast<char*>(data));
        else std::memcpy(data, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<std::int64_t>(n);
    }
    std::int64_t write(const void*, std::size_t) override { return -1; }
    bool seek(std::int64_t position) override {
        if (position < 0) return false;
        at_ = static_cast<std::size_t>(position);
        return true;
    }
    std::int64_t position() override { return static_cast<std::int64_t>(at_); }
    std::int64_t length() override { return static_cast<std::int64_t>(length_); }
    bool truncate(std::int64_t) override { return false; }
    bool info(rz::FileInfo& out) override {
        out = rz::FileInfo{};
        out.length = length();
        out.regular = true;
        return true;
    }
    bool setTimes(const rz::FileTimes&) override { return false; }

private:
    std::string_view bytes_;
    Sealing* sealing_ = nullptr;
    std::size_t length_;
    std::size_t at_ = 0;
};

// Where decoded data goes: every byte copied through one small buffer, so that the sanitizer sees
// each byte the reader hands out, and counted; the bytes that fall into a few windows are kept.
class Sink final : public rz::File {
public:
    struct Window {
        std::uint64_t from;
        std::uint64_t to;
        std::string bytes;
    };
    std::vector<Window> windows;

    std::int64_t write(const void* data, std::size_t size) override {
        static char scratch[16 * 1024];
        const auto* p = static_cast<const char*>(data);
        for (std::size_t done = 0; done < size;) {
            const std::size_t n = std::min(size - done, sizeof scratch);
            std::memcpy(scratch, p + done, n);
            done += n;
        }
        const auto at = static_cast<std::uint64_t>(written_);
        for (Window& w : windows) {
            const std::uint64_t from = std::max(w.from, at);
            const std::uint64_t to = std::min(w.to, at + size);
            if (from < to) w.bytes.append(p + (from - at), to - from);
        }
        written_ += static_cast<std::int64_t>(size);
        return static_cast<std::int64_t>(size);
    }
    std::int64_t read(void*, std::size_t) override { return -1; }
    bool seek(std::int64_t) override { return false; }
    std::int64_t position() override { return written_; }
    std::int64_t length() override { return written_; }
    bool truncate(std::int64_t) override { return false; }
    bool info(rz::FileInfo&) override { return false; }
    bool setTimes(const rz::FileTimes&) override { return false; }

private:
    std::int64_t written_ = 0;
};

// An input of the strong readers' fuzz targets after its first byte: either a description of a
// plain stream that the target seals (the password "p"), or a container as it comes behind its
// password (one byte of length, then the password's bytes). False when there is nothing to read.
struct ContainerInput {
    std::string_view password;
    std::string_view bytes;  // the container as it comes (empty for a sealed one)
};
inline bool SplitContainerInput(std::string_view in, bool sealed, ContainerInput& out) {
    if (sealed) {
        out.password = "p";
        return true;
    }
    if (in.empty()) return false;
    const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(in[0]), in.size() - 1);
    out.password = in.substr(1, n);
    out.bytes = in.substr(1 + n);
    return true;
}

}  // namespace rz::testing
