#include "cli/Pipes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "operations/Operations.h"

namespace rz::cli {

namespace {

// A pipe of 1 MiB instead of the 64 KiB it starts with: its writer and its reader take turns sixteen
// times less often. Where it is no pipe, or the system allows less, it stays as it is.
void WidenPipe(int fd) {
#ifdef F_SETPIPE_SZ
    ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#endif
}

// Standard output as the container a lock writes: front to back, never sought back.
class OutputStream final : public NewFile {
public:
    OutputStream() { WidenPipe(STDOUT_FILENO); }
    std::int64_t read(void*, std::size_t) override { return -1; }
    std::int64_t write(const void* data, std::size_t size) override {
        const auto* p = static_cast<const char*>(data);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(STDOUT_FILENO, p + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                broken_ = true;
                return -1;
            }
            done += static_cast<std::size_t>(n);
        }
        written_ += static_cast<std::int64_t>(size);
        return static_cast<std::int64_t>(size);
    }
    bool seek(std::int64_t position) override { return position == written_; }
    std::int64_t position() override { return written_; }
    std::int64_t length() override { return written_; }
    bool truncate(std::int64_t) override { return false; }
    bool info(FileInfo&) override { return false; }
    bool setTimes(const FileTimes&) override { return false; }
    bool commit() override { return !broken_; }
    bool flush() override { return !broken_; }
    bool replaced(FileInfo&) override { return false; }
    bool setMode(std::uint32_t) override { return false; }
    void close() override {}

private:
    std::int64_t written_ = 0;
    bool broken_ = false;
};

// Standard input as the container unlock, list and verify read: front to back, its length not
// known (which has the reader walk it as it comes). Its first bytes are kept while nothing beyond
// them has been read, for telling the format (read twice from the start); after that it only goes
// on, and is never held whole.
class InputStream final : public File {
public:
    InputStream() { WidenPipe(STDIN_FILENO); }
    std::int64_t read(void* data, std::size_t size) override {
        auto* out = static_cast<std::uint8_t*>(data);
        if (position_ < head_.size()) {
            const std::size_t n = std::min(size, static_cast<std::size_t>(head_.size() - position_));
            std::memcpy(out, head_.data() + position_, n);
            position_ += n;
            return static_cast<std::int64_t>(n);
        }
        const std::int64_t n = ReadInput(out, size);
        if (n <= 0) return n;
        // Kept only while the whole of what was read is kept: from the first byte on, never with a
        // gap.
        if (keeping_ && head_.size() + static_cast<std::size_t>(n) <= kHeadBytes)
            head_.insert(head_.end(), out, out + n);
        else
            Forget();
        position_ += static_cast<std::size_t>(n);
        return n;
    }
    std::int64_t write(const void*, std::size_t) override { return -1; }
    bool seek(std::int64_t to) override {
        if (to < 0) return false;
        const auto position = static_cast<std::uint64_t>(to);
        if (position <= position_) {
            if (position == position_) return true;
            // Back only into the kept first bytes, read as a whole.
            if (!keeping_ || position_ > head_.size()) return false;
            position_ = position;
            return true;
        }
        // On by reading what lies between.
        std::uint8_t skipped[4096];
        while (position_ < position) {
            const std::int64_t n = read(skipped, std::min<std::uint64_t>(sizeof skipped, position - position_));
            if (n <= 0) return false;
        }
        return true;
    }
    std::int64_t position() override { return static_cast<std::int64_t>(position_); }
    std::int64_t length() override { return -1; }
    bool truncate(std::int64_t) override { return false; }
    bool info(FileInfo&) override { return false; }
    bool setTimes(const FileTimes&) override { return false; }

private:
    // The header and the largest table of key slots fit, with what telling the format reads.
    static constexpr std::size_t kHeadBytes = 64 * 1024;

    static std::int64_t ReadInput(std::uint8_t* out, std::size_t size) {
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, out, size);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }
    void Forget() {
        if (!keeping_) return;
        keeping_ = false;
        std::vector<std::uint8_t>().swap(head_);
    }

    std::vector<std::uint8_t> head_;
    std::uint64_t position_ = 0;
    bool keeping_ = true;
};

}  // namespace

std::unique_ptr<NewFile> PipeFileSystem::createReplacement(const std::string& path) {
    if (IsStandardStream(path)) return std::make_unique<OutputStream>();
    return real_.createReplacement(path);
}

std::unique_ptr<File> PipeFileSystem::openRead(const std::string& path) {
    if (!IsStandardStream(path)) return real_.openRead(path);
    return std::make_unique<InputStream>();
}

}  // namespace rz::cli
