#include "cli/Pipes.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "operations/Operations.h"

namespace rz::cli {

namespace {

// Standard output as the container a lock writes: front to back, never sought back.
class OutputStream final : public NewFile {
public:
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

// An unnamed file in the temporary folder, gone when closed.
int UnnamedFile() {
    const char* folder = std::getenv("TMPDIR");
    const std::string path = folder && *folder ? folder : "/tmp";
    return ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// A file descriptor read as a container: the spooled copy of standard input.
class SpooledInput final : public File {
public:
    explicit SpooledInput(int fd) : fd_(fd) {}
    ~SpooledInput() override { ::close(fd_); }
    std::int64_t read(void* data, std::size_t size) override {
        for (;;) {
            const ssize_t n = ::read(fd_, data, size);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }
    std::int64_t write(const void*, std::size_t) override { return -1; }
    bool seek(std::int64_t position) override { return ::lseek(fd_, position, SEEK_SET) == position; }
    std::int64_t position() override { return ::lseek(fd_, 0, SEEK_CUR); }
    std::int64_t length() override {
        struct stat st;
        return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    }
    bool truncate(std::int64_t) override { return false; }
    bool info(FileInfo&) override { return false; }
    bool setTimes(const FileTimes&) override { return false; }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<NewFile> PipeFileSystem::createReplacement(const std::string& path) {
    if (IsStandardStream(path)) return std::make_unique<OutputStream>();
    return real_.createReplacement(path);
}

std::unique_ptr<File> PipeFileSystem::openRead(const std::string& path) {
    if (!IsStandardStream(path)) return real_.openRead(path);
    const int fd = UnnamedFile();
    if (fd < 0) return nullptr;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return nullptr;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ::close(fd);
                return nullptr;
            }
            done += w;
        }
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<SpooledInput>(fd);
}

}  // namespace rz::cli
