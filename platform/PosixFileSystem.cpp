// POSIX backend of the file system interface.
#include "FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rz {

const char kPathSeparator = '/';

namespace {

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

FileTime ToFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
    const std::int64_t s = seconds + kSecondsFrom1601To1970;
    if (s < 0) return 0;
    return static_cast<FileTime>(s) * kTicksPerSecond + static_cast<FileTime>(nanoseconds / 100);
}

timespec ToTimespec(FileTime t) {
    timespec ts{};
    const std::uint64_t seconds = t / kTicksPerSecond;
    ts.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(seconds) - kSecondsFrom1601To1970);
    ts.tv_nsec = static_cast<long>((t % kTicksPerSecond) * 100);
    return ts;
}

int RetryOpenAt(int dir, const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(dir, path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::string_view BaseName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Read-only when the owner may not write, hidden for a leading dot, archive for a regular file.
std::uint32_t Attributes(const struct statx& st, std::string_view name) {
    std::uint32_t attributes = 0;
    if (!(st.stx_mode & S_IWUSR)) attributes |= kAttrReadOnly;
    if (!name.empty() && name.front() == '.') attributes |= kAttrHidden;
    if (S_ISDIR(st.stx_mode)) attributes |= kAttrDirectory;
    if (S_ISREG(st.stx_mode)) attributes |= kAttrArchive;
    return attributes;
}

class PosixFile final : public File {
public:
    // opened: the file's status taken when it was opened, or null.
    PosixFile(int fd, std::string name, const struct statx* opened = nullptr) : fd_(fd), name_(std::move(name)) {
        if (opened) opened_ = *opened, openedValid_ = true;
    }
    ~PosixFile() override { ::close(fd_); }

    std::int64_t read(void* data, std::size_t size) override {
        openedValid_ = false;
        ssize_t n;
        do {
            n = ::read(fd_, data, size);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    std::int64_t write(const void* data, std::size_t size) override {
        // One call may transfer less; keep going until all is written or the system refuses.
        openedValid_ = false;
        const auto* p = static_cast<const char*>(data);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, p + done, size - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return done > 0 ? static_cast<std::int64_t>(done) : -1;
            }
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return static_cast<std::int64_t>(done);
    }

    bool seek(std::int64_t position) override {
        return position >= 0 && ::lseek(fd_, position, SEEK_SET) == position;
    }
    std::int64_t position() override { return ::lseek(fd_, 0, SEEK_CUR); }
    std::int64_t length() override {
        struct stat st;
        return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    }
    bool truncate(std::int64_t length) override {
        openedValid_ = false;
        return ::ftruncate(fd_, length) == 0;
    }

    bool info(FileInfo& out) override {
        // Asked before anything was read or written, the status taken at opening still holds: one
        // system call less for each file a lock stores.
        struct statx st;
        if (openedValid_) st = opened_, openedValid_ = false;
        else if (::statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return false;
        out.length = static_cast<std::int64_t>(st.stx_size);
        out.regular = S_ISREG(st.stx_mode);
        out.attributes = Attributes(st, BaseName(name_));
        out.device = (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
        out.inode = st.stx_ino;
        // Birth time where the file system keeps it, else the change time.
        const auto& born = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime;
        out.times.creation = ToFileTime(born.tv_sec, born.tv_nsec);
        out.times.lastAccess = ToFileTime(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
        out.times.lastWrite = ToFileTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
        return true;
    }

    bool setTimes(const FileTimes& times) override {
        openedValid_ = false;
        // Linux cannot set a creation time.
        const timespec ts[2] = {ToTimespec(times.lastAccess), ToTimespec(times.lastWrite)};
        return ::futimens(fd_, ts) == 0;
    }

private:
    int fd_;
    std::string name_;
    struct statx opened_ {};
    bool openedValid_ = false;
};

// Wraps fd when it is a regular file; closes it and gives null otherwise.
std::unique_ptr<File> AdoptRegularFile(int fd, std::string name) {
    if (fd < 0) return nullptr;
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 || !S_ISREG(st.stx_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixFile>(fd, std::move(name), &st);
}

class PosixFolder final : public Folder {
public:
    explicit PosixFolder(int fd) : fd_(fd) {}
    ~PosixFolder() override {
        if (dir_) ::closedir(dir_);
        ::close(fd_);
    }

    int enter(const std::string& name, std::unique_ptr<Folder>& out) override {
        return Enter(fd_, name.c_str(), O_NOFOLLOW, out);
    }

    bool startListing() override {
        const int fd = RetryOpenAt(fd_, ".", O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        dir_ = ::fdopendir(fd);
        if (!dir_) {
            ::close(fd);
            return false;
        }
        return true;
    }

    bool next(FolderEntry& entry) override {
        if (!dir_) return false;
        for (;;) {
            errno = 0;
            const dirent* d = ::readdir(dir_);
            if (!d) {
                broken_ = errno != 0;
                return false;
            }
            if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
            entry.name = d->d_name;
            unsigned char type = d->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(::dirfd(dir_), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            }
            entry.kind = type == DT_DIR ? FolderEntry::Kind::Folder : FolderEntry::Kind::File;
            return true;
        }
    }

    // Entering needs search permission on the folder itself, as changing into it would.
    static int Enter(int parent, const char* path, int extraFlags, std::unique_ptr<Folder>& out) {
        const int fd = RetryOpenAt(parent, path, O_PATH | O_DIRECTORY | extraFlags);
        if (fd < 0) return errno;
        if (::faccessat(fd, ".", X_OK, 0) != 0 && errno != ENOSYS) {
            const int error = errno;
            ::close(fd);
            return error;
        }
        out = std::make_unique<PosixFolder>(fd);
        return 0;
    }

    bool broken() const override { return broken_; }

private:
    int fd_;
    DIR* dir_ = nullptr;
    bool broken_ = false;
};

// Splits a checked relative path into its components.
std::vector<std::string> Components(const std::string& relative) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        const auto slash = relative.find('/', start);
        const auto end = slash == std::string::npos ? relative.size() : slash;
        if (end > start) parts.emplace_back(relative.substr(start, end - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

class PosixDestination final : public Destination {
public:
    PosixDestination(int fd, std::size_t prefixLength) : fd_(fd), prefixLength_(prefixLength) {}
    ~PosixDestination() override {
        ForgetFolder();
        ::close(fd_);
    }

    bool createFolders(const std::string& relativeFolder) override {
        return Addressable(relativeFolder) && OpenFolder(relativeFolder, true) >= 0;
    }

    bool probe(const std::string& relativePath) override {
        std::string last;
        const int dir = FolderOf(relativePath, last);
        if (dir < 0) return false;
        // Whether the file could be opened for reading does not matter: a file this user may
        // write but not read would otherwise be replaced without the question.
        struct stat st;
        if (::fstatat(dir, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return !S_ISDIR(st.st_mode);
        return errno != ENOENT && errno != ENOTDIR;
    }

    std::unique_ptr<File> createNew(const std::string& relativePath) override {
        std::string last;
        const int dir = FolderOf(relativePath, last);
        if (dir < 0) return nullptr;
        // O_EXCL fails on anything at the name, a dangling link included, and what it makes is a
        // regular file: no status to check.
        const int fd = RetryOpenAt(dir, last.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        return fd < 0 ? nullptr : std::make_unique<PosixFile>(fd, last);
    }

    std::unique_ptr<File> create(const std::string& relativePath) override {
        std::string last;
        const int dir = FolderOf(relativePath, last);
        if (dir < 0) return nullptr;
        // O_NOFOLLOW: a link placed at the target is refused, never written through; O_NONBLOCK:
        // a pipe at the target fails at once instead of waiting for a reader. For the regular file
        // that is all this accepts, O_NONBLOCK changes nothing.
        return AdoptRegularFile(
            RetryOpenAt(dir, last.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0666), last);
    }

private:
    // The walk below reaches any depth, but nothing is made that the system could not name by its
    // full path: no other program could open or remove it, and no lock could read it back.
    bool Addressable(const std::string& relative) const {
        if (prefixLength_ + relative.size() < PATH_MAX) return true;
        errno = ENAMETOOLONG;
        return false;
    }

    // The descriptor of the folder that holds relativePath, with its last component in last; -1
    // when the path is too long, ends in a separator or its folder cannot be reached.
    int FolderOf(const std::string& relativePath, std::string& last) {
        if (!Addressable(relativePath)) return -1;
        const auto slash = relativePath.find_last_of('/');
        last = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
        if (last.empty()) return -1;
        return OpenFolder(slash == std::string::npos ? std::string() : relativePath.substr(0, slash), false);
    }

    // The descriptor of the folder relativeFolder below the destination, reached one component at
    // a time and never through a symbolic link; missing folders are created when asked. The last
    // folder reached stays open, since the entries of one folder follow each other. -1 on failure.
    int OpenFolder(const std::string& relativeFolder, bool create) {
        if (relativeFolder.empty()) return fd_;
        if (cachedFd_ >= 0 && relativeFolder == cachedFolder_) return cachedFd_;
        ForgetFolder();
        int dir = fd_;
        for (const auto& part : Components(relativeFolder)) {
            int next = RetryOpenAt(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
            if (next < 0 && errno == ENOENT && create) {
                if (::mkdirat(dir, part.c_str(), 0777) != 0 && errno != EEXIST) next = -1;
                else next = RetryOpenAt(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
            }
            if (dir != fd_) ::close(dir);
            if (next < 0) return -1;
            dir = next;
        }
        if (dir == fd_) return fd_;
        cachedFd_ = dir;
        cachedFolder_ = relativeFolder;
        return dir;
    }

    void ForgetFolder() {
        if (cachedFd_ >= 0) ::close(cachedFd_);
        cachedFd_ = -1;
        cachedFolder_.clear();
    }

    int fd_;
    std::size_t prefixLength_;  // the destination's path with its trailing separator
    int cachedFd_ = -1;
    std::string cachedFolder_;
};

class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<File> createFile(const std::string& path) override {
        return AdoptRegularFile(RetryOpenAt(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NONBLOCK, 0666), path);
    }

    std::unique_ptr<File> openRead(const std::string& path) override {
        // O_NONBLOCK so that opening a pipe or a device never waits; such files are refused below.
        return AdoptRegularFile(RetryOpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK), path);
    }

    bool createFolders(const std::string& path) override {
        if (path.empty()) return false;
        for (std::size_t i = 1; i <= path.size(); ++i) {
            if (i == path.size() || path[i] == '/') {
                const std::string part = path.substr(0, i);
                if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                    // A component that already exists may still be unwritable; go on and let the
                    // final test decide.
                }
            }
        }
        return isFolder(path);
    }

    bool isFolder(const std::string& path) override {
        struct stat st;
        return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    int enterFolder(const std::string& path, std::unique_ptr<Folder>& out) override {
        if (path.empty()) return ENOENT;
        // The chosen folder itself may be reached through a link; folders below it never are.
        return PosixFolder::Enter(AT_FDCWD, path.c_str(), 0, out);
    }

    std::unique_ptr<Destination> openDestination(const std::string& path) override {
        const int fd = RetryOpenAt(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY);
        if (fd < 0) return nullptr;
        return std::make_unique<PosixDestination>(fd, JoinPath(path, "").size());
    }

    FileTime now() override {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return ToFileTime(ts.tv_sec, ts.tv_nsec);
    }
};

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
    path += name;
    return path;
}

std::optional<std::string> ToStoredName(std::string_view nativeRelativeName) {
    std::string stored(nativeRelativeName);
    for (char& c : stored) {
        if (c == kStoredSeparator) return std::nullopt;  // a backslash inside a Linux file name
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

FileSystem& SystemFileSystem() {
    static PosixFileSystem fs;
    return fs;
}

}  // namespace rz
