// POSIX backend of the file system interface.
#include "FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <new>
#include <unordered_set>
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

// A device as FileInfo identifies it, from its major and minor number.
std::uint64_t DeviceId(unsigned major, unsigned minor) { return (static_cast<std::uint64_t>(major) << 32) | minor; }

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

// An open file descriptor, closed with its last owner.
struct OwnedFd {
    explicit OwnedFd(int descriptor) : fd(descriptor) {}
    ~OwnedFd() { ::close(fd); }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    const int fd;
};
using SharedFd = std::shared_ptr<const OwnedFd>;

// An open file, as a plain File or as a NewFile.
// A file's or folder's status as the operations use it.
void FillInfo(const struct statx& st, const std::string& name, FileInfo& out) {
    out.length = static_cast<std::int64_t>(st.stx_size);
    out.regular = S_ISREG(st.stx_mode);
    out.mode = st.stx_mode & 07777;
    out.attributes = Attributes(st, BaseName(name));
    out.device = DeviceId(st.stx_dev_major, st.stx_dev_minor);
    out.inode = st.stx_ino;
    // Birth time where the file system keeps it, else the change time.
    const auto& born = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime;
    out.times.creation = ToFileTime(born.tv_sec, born.tv_nsec);
    out.times.lastAccess = ToFileTime(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    out.times.lastWrite = ToFileTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    out.change = static_cast<std::uint64_t>(st.stx_ctime.tv_sec) * 1'000'000'000u + st.stx_ctime.tv_nsec;
}

template <typename Base>
class PosixFileOf : public Base {
public:
    // opened: the file's status taken when it was opened, or null.
    PosixFileOf(int fd, std::string name, const struct statx* opened = nullptr) : fd_(fd), name_(std::move(name)) {
        if (opened) opened_ = *opened, openedValid_ = true;
    }
    ~PosixFileOf() override { closeFd(); }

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
        FillInfo(st, name_, out);
        return true;
    }

    bool setTimes(const FileTimes& times) override {
        openedValid_ = false;
        // Linux cannot set a creation time.
        const timespec ts[2] = {ToTimespec(times.lastAccess), ToTimespec(times.lastWrite)};
        return ::futimens(fd_, ts) == 0;
    }

protected:
    int fd() const { return fd_; }
    void closeFd() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    std::string name_;
    struct statx opened_ {};
    bool openedValid_ = false;
};

using PosixFile = PosixFileOf<File>;

// ---------------------------------------------------------------------------------------------
// New files: unnamed until they are complete, or hidden under a temporary name where the file
// system has no unnamed files.

// Hidden temporary names not yet committed, for the signal handler to remove. There is no limit
// on how many are pending: slots come in blocks that are linked from gPendingBlocks and never freed,
// so that the handler can walk them at any moment without a lock. A slot is free (0), taken by a
// file that is about to make or drop its name (1), or holds a name to remove (2); the handler reads
// only slots that hold one.
struct PendingName {
    std::atomic<int> state{0};
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};
struct PendingBlock {
    PendingName names[32];
    PendingBlock* next = nullptr;
};
std::atomic<PendingBlock*> gPendingBlocks{nullptr};
std::atomic<bool> gNamedTemporariesOnly{false};

// Set by the signal handler before it removes the pending names: no hidden name is made after it.
std::atomic<bool> gStopping{false};
// Threads between making a hidden name and remembering it; the handler waits for them.
std::atomic<int> gMaking{0};

// A free slot, taken (1) for the caller, or null when there is no memory for one. Memory is only
// ever asked for here, never while the signals are held back below.
PendingName* TakePendingSlot() {
    for (;;) {
        PendingBlock* head = gPendingBlocks.load();
        for (PendingBlock* block = head; block; block = block->next) {
            for (PendingName& slot : block->names) {
                int expected = 0;
                if (slot.state.compare_exchange_strong(expected, 1)) return &slot;
            }
        }
        auto* block = new (std::nothrow) PendingBlock;
        if (!block) return nullptr;
        block->next = head;
        // Another thread may have added a block meanwhile: then its slots are looked at first.
        if (!gPendingBlocks.compare_exchange_strong(head, block)) delete block;
    }
}

// The slot now holds name in folder, for the handler to remove.
void HoldPending(PendingName* slot, int folder, const std::string& name) {
    if (!slot || name.size() > NAME_MAX) return;
    slot->folder = folder;
    std::memcpy(slot->name, name.c_str(), name.size() + 1);
    slot->state.store(2);
}

// The slot no longer holds a name; it is free again.
void ReleasePending(PendingName* slot) {
    if (!slot) return;
    slot->state.store(1);
    slot->state.store(0);
}

// While a hidden name is made and remembered, the signals that remove pending names wait on this
// thread, and the handler on any other thread waits until the name is remembered: no name is ever
// made that the handler does not know of. allowed() is false once the handler has begun.
class MakingHiddenName {
public:
    MakingHiddenName() {
        sigset_t signals;
        sigemptyset(&signals);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, sig);
        ::pthread_sigmask(SIG_BLOCK, &signals, &previous_);
        gMaking.fetch_add(1);
        allowed_ = !gStopping.load();
        if (!allowed_) errno = EINTR;
    }
    ~MakingHiddenName() {
        gMaking.fetch_sub(1);
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    MakingHiddenName(const MakingHiddenName&) = delete;
    MakingHiddenName& operator=(const MakingHiddenName&) = delete;
    bool allowed() const { return allowed_; }

private:
    sigset_t previous_;
    bool allowed_;
};

extern "C" void RemovePendingAndRaise(int sig) {
    gStopping.store(true);
    const timespec pause{0, 100'000};
    while (gMaking.load() > 0) ::nanosleep(&pause, nullptr);
    for (PendingBlock* block = gPendingBlocks.load(); block; block = block->next)
        for (PendingName& pending : block->names)
            if (pending.state.load() == 2) ::unlinkat(pending.folder, pending.name, 0);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// A hidden name beside name in folder that no other file has yet: "." + name + a random part +
// ".tmp". The name is cut so that the whole stays within the folder's limit, and only between two
// characters: a file system that stores names as UTF-16 (exFAT, FAT) refuses half a character.
std::string TemporaryName(int folder, const std::string& name) {
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        random = static_cast<std::uint64_t>(ts.tv_nsec) * 2654435761u ^ static_cast<std::uint64_t>(::getpid());
    }
    char suffix[32];
    const int suffixLength =
        std::snprintf(suffix, sizeof suffix, ".%012llx.tmp", static_cast<unsigned long long>(random & 0xFFFFFFFFFFFFull));
    long limit = ::fpathconf(folder, _PC_NAME_MAX);
    if (limit <= 0 || limit > NAME_MAX) limit = NAME_MAX;
    const std::size_t room = static_cast<std::size_t>(std::max<long>(limit - 1 - suffixLength, 0));
    std::size_t cut = std::min(name.size(), room);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    std::string temporary(1, '.');
    temporary.append(name, 0, cut);
    temporary += suffix;
    return temporary;
}

// Gives the unnamed file fd the name name in folder dir; false (errno set) when that failed.
bool LinkUnnamed(int fd, int dir, const char* name) {
    // Linking a descriptor directly needs a privilege most users lack; its entry in /proc serves
    // everyone, at the cost of a path lookup. Which one works is found out once.
    static std::atomic<bool> viaProc{false};
    if (!viaProc.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT && errno != EPERM) return false;
        viaProc.store(true, std::memory_order_relaxed);
    }
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, path, dir, name, AT_SYMLINK_FOLLOW) == 0;
}

// Whether an unnamed file can be given a name at all: the privileged way, or through /proc, which
// a chroot or a container may lack.
bool UnnamedFilesCanBeLinked() {
    static const bool can = ::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0;
    return can;
}

// Moves from to to in folder dir only while nothing is at to; false (errno set) otherwise.
bool MoveWithoutReplacing(int dir, const char* from, const char* to) {
    if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without that kind of rename: a second name, then the temporary one removed.
    if (::linkat(dir, from, dir, to, 0) == 0) {
        ::unlinkat(dir, from, 0);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return false;
    // Nor with links (FAT): a plain rename after one more look.
    struct stat st;
    if (::fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(dir, from, dir, to) == 0;
}

// Flushes the entries of folder dir to disk, so that a rename in it outlives a power cut.
void SyncFolder(int dir) {
    const int fd = RetryOpenAt(dir, ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

class PosixNewFile final : public PosixFileOf<NewFile> {
public:
    // replace: commit() puts the file in the place of what has the name; otherwise only while
    // nothing has it. durable: commit() flushes file and folder to disk.
    // temporary: the hidden name the file has, held for the signal handler by slot; empty for an
    // unnamed file.
    PosixNewFile(int fd, SharedFd folder, std::string name, std::string temporary, PendingName* slot, bool replace,
                 bool durable)
        : PosixFileOf<NewFile>(fd, name), folder_(std::move(folder)), name_(std::move(name)), replace_(replace),
          durable_(durable) {
        if (!temporary.empty()) Hide(std::move(temporary), slot);
    }
    ~PosixNewFile() override { Unhide(true); }

    void close() override {
        Unhide(true);
        closeFd();
    }

    // The file is to take the place of existing: it gets its owner (where allowed) and permissions.
    void TakeOver(const struct stat& existing) {
        replacedKnown_ = true;
        replaced_.device = DeviceId(major(existing.st_dev), minor(existing.st_dev));
        replaced_.inode = existing.st_ino;
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            [[maybe_unused]] const int ignored = ::fchown(fd(), existing.st_uid, existing.st_gid);
        ::fchmod(fd(), existing.st_mode & 07777);
    }

    bool setMode(std::uint32_t mode) override { return ::fchmod(fd(), mode & 0777) == 0; }

    // A file that replaces none is readable and writable by its owner only, whatever the umask.
    void KeepToOwner() { ::fchmod(fd(), S_IRUSR | S_IWUSR); }

    bool replaced(FileInfo& out) override {
        if (replacedKnown_) out = replaced_;
        return replacedKnown_;
    }

    std::int64_t write(const void* data, std::size_t size) override {
        const std::int64_t n = PosixFileOf<NewFile>::write(data, size);
        if (durable_ && n > 0 && (unflushed_ += n) >= kWritebackStep) {
            // Writing to disk starts while the rest is still being made, so that the flush in
            // commit() has little left to wait for.
            ::sync_file_range(fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
            unflushed_ = 0;
        }
        return n;
    }

    bool commit() override {
        if (committed_) return true;
        const int dir = folder_->fd;
        if (durable_ && ::fsync(fd()) != 0) return false;
        bool placed;
        if (temporary_.empty()) {
            placed = replace_ ? ReplaceWithUnnamed(dir) : LinkUnnamed(fd(), dir, name_.c_str());
        } else {
            placed = replace_ ? ::renameat(dir, temporary_.c_str(), dir, name_.c_str()) == 0
                              : MoveWithoutReplacing(dir, temporary_.c_str(), name_.c_str());
            if (placed) Unhide(false);
        }
        if (!placed) return false;
        committed_ = true;
        if (durable_) SyncFolder(dir);
        return true;
    }

private:
    // An unnamed file cannot take a name that is in use: it gets a hidden one first, which one
    // rename then moves over the old file.
    bool ReplaceWithUnnamed(int dir) {
        if (LinkUnnamed(fd(), dir, name_.c_str())) return true;
        if (errno != EEXIST) return false;
        PendingName* slot = TakePendingSlot();
        for (int attempt = 0; attempt < 8; ++attempt) {
            const std::string temporary = TemporaryName(dir, name_);
            bool linked;
            {
                MakingHiddenName making;
                linked = making.allowed() && LinkUnnamed(fd(), dir, temporary.c_str());
                if (linked) HoldPending(slot, dir, temporary);
            }
            if (linked) {
                Hide(temporary, slot);
                const bool moved = ::renameat(dir, temporary.c_str(), dir, name_.c_str()) == 0;
                const int error = errno;
                Unhide(!moved);
                errno = error;
                return moved;
            }
            if (errno != EEXIST) break;
        }
        ReleasePending(slot);
        return false;
    }

    // temporary is this file's name now, held for the signal handler by slot.
    void Hide(std::string temporary, PendingName* slot) {
        temporary_ = std::move(temporary);
        slot_ = slot;
    }

    // The temporary name is no longer this file's; remove: it is still there and has to go.
    void Unhide(bool remove) {
        if (temporary_.empty()) return;
        if (remove) ::unlinkat(folder_->fd, temporary_.c_str(), 0);
        ReleasePending(slot_);
        slot_ = nullptr;
        temporary_.clear();
    }

    static constexpr std::int64_t kWritebackStep = 8 << 20;

    SharedFd folder_;
    std::string name_;
    std::string temporary_;  // the hidden name while there is one
    std::int64_t unflushed_ = 0;  // bytes written since writing to disk was last started
    PendingName* slot_ = nullptr;  // holds temporary_ for the signal handler
    bool replace_;
    bool durable_;
    bool committed_ = false;
    bool replacedKnown_ = false;
    FileInfo replaced_;  // the identity of the file commit() replaces
};

// A new file for name in folder: unnamed where the file system allows, else under a hidden
// temporary name. noUnnamed remembers a folder whose file system has no unnamed files. existing:
// the file it is to replace, or null. Null on failure.
std::unique_ptr<NewFile> MakeNewFile(const SharedFd& folder, const std::string& name, bool replace, bool durable,
                                     const struct stat* existing, bool& noUnnamed, bool ownerOnly = false) {
    if (name.empty()) return nullptr;
    // Made for its owner alone from the start: no one else can open it before its mode is set.
    const mode_t mode = ownerOnly ? S_IRUSR | S_IWUSR : 0666;
    std::string temporary;
    int fd = -1;
    if (!noUnnamed && !gNamedTemporariesOnly.load(std::memory_order_relaxed) && UnnamedFilesCanBeLinked()) {
        fd = RetryOpenAt(folder->fd, ".", O_RDWR | O_TMPFILE, mode);
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) noUnnamed = true;
        else if (fd < 0) return nullptr;
    }
    PendingName* slot = nullptr;
    if (fd < 0) {
        slot = TakePendingSlot();
        for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
            temporary = TemporaryName(folder->fd, name);
            MakingHiddenName making;
            if (!making.allowed()) break;
            fd = RetryOpenAt(folder->fd, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
            if (fd >= 0) HoldPending(slot, folder->fd, temporary);
            else if (errno != EEXIST) break;
        }
        if (fd < 0) {
            ReleasePending(slot);
            return nullptr;
        }
    }
    auto file = std::make_unique<PosixNewFile>(fd, folder, name, temporary, slot, replace, durable);
    if (existing) file->TakeOver(*existing);
    else if (ownerOnly) file->KeepToOwner();
    return file;
}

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

    bool info(FileInfo& out) override {
        struct statx st;
        if (::statx(fd_, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return false;
        FillInfo(st, "", out);
        return true;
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
    PosixDestination(int fd, std::size_t prefixLength)
        : root_(std::make_shared<const OwnedFd>(fd)), prefixLength_(prefixLength) {}

    bool createFolders(const std::string& relativeFolder) override {
        return Addressable(relativeFolder) && OpenFolder(relativeFolder, true) != nullptr;
    }

    Found probe(const std::string& relativePath) override {
        std::string last;
        const SharedFd dir = FolderOf(relativePath, last);
        if (!dir) return Found::Unknown;
        // A folder this destination has just made holds only the files it gave out there, so the
        // name need not be looked up (a lookup that waits on the folder's lock while files take
        // their names in it). A file another program puts there meanwhile still stops the commit
        // of a new file, which never replaces.
        if (dir == fresh_ && !freshNames_.count(CaseFolded(last))) return Found::Nothing;
        // Whether the file could be opened for reading does not matter: a file this user may
        // write but not read would otherwise be replaced without the question.
        struct stat st;
        if (::fstatat(dir->fd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return S_ISDIR(st.st_mode) ? Found::Nothing : Found::Something;
        // A name longer than the file system takes is not a file that exists.
        return errno == ENOENT ? Found::Nothing : Found::Unknown;
    }

    std::unique_ptr<NewFile> createNew(const std::string& relativePath) override {
        std::string last;
        const SharedFd dir = FolderOf(relativePath, last);
        if (!dir) return nullptr;
        GivenOut(dir, last);
        return MakeNewFile(dir, last, false, false, nullptr, noUnnamed_);
    }

    std::unique_ptr<NewFile> create(const std::string& relativePath) override {
        std::string last;
        const SharedFd dir = FolderOf(relativePath, last);
        if (!dir) return nullptr;
        GivenOut(dir, last);
        struct stat st;
        const bool exists = ::fstatat(dir->fd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) return nullptr;
        // Only a regular file this user may write is replaced: a link placed at the target, a
        // folder, a pipe or a read-only file stays as it is.
        if (exists && (!S_ISREG(st.st_mode) || ::faccessat(dir->fd, last.c_str(), W_OK, AT_EACCESS) != 0))
            return nullptr;
        return MakeNewFile(dir, last, true, false, exists ? &st : nullptr, noUnnamed_);
    }

    bool finishFolder(const std::string& relativeFolder, const FileTimes& times, std::uint32_t mode) override {
        std::string last;
        if (!createFolders(relativeFolder)) return false;
        const SharedFd parent = FolderOf(relativeFolder, last);
        if (!parent) return false;
        const int fd = RetryOpenAt(parent->fd, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd < 0) return false;
        const timespec ts[2] = {ToTimespec(times.lastAccess), ToTimespec(times.lastWrite)};
        const bool done = ::futimens(fd, ts) == 0 && ::fchmod(fd, mode & 0777) == 0;
        ::close(fd);
        return done;
    }

private:
    // Notes a name a new file may take in the folder made last. Past a limit the folder is
    // looked up like any other, so that the names held stay few.
    void GivenOut(const SharedFd& dir, const std::string& name) {
        if (dir != fresh_) return;
        if (freshNames_.size() >= kFreshNames) {
            fresh_.reset();
            freshNames_.clear();
            return;
        }
        freshNames_.insert(CaseFolded(name));
    }

    // The walk below reaches any depth, but nothing is made that the system could not name by its
    // full path: no other program could open or remove it, and no lock could read it back.
    bool Addressable(const std::string& relative) const {
        if (prefixLength_ + relative.size() < PATH_MAX) return true;
        errno = ENAMETOOLONG;
        return false;
    }

    // The folder that holds relativePath, with its last component in last; null when the path is
    // too long, ends in a separator or its folder cannot be reached.
    SharedFd FolderOf(const std::string& relativePath, std::string& last) {
        if (!Addressable(relativePath)) return nullptr;
        const auto slash = relativePath.find_last_of('/');
        last = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
        if (last.empty()) return nullptr;
        return OpenFolder(slash == std::string::npos ? std::string() : relativePath.substr(0, slash), false);
    }

    // The folder relativeFolder below the destination, reached one component at a time and never
    // through a symbolic link; missing folders are created when asked. The last folder reached
    // stays open, since the entries of one folder follow each other. Null on failure.
    SharedFd OpenFolder(const std::string& relativeFolder, bool create) {
        if (relativeFolder.empty()) return root_;
        if (cached_ && relativeFolder == cachedFolder_) return cached_;
        cached_.reset();
        cachedFolder_.clear();
        int dir = root_->fd;
        bool made = false;  // the last folder reached was made here
        for (const auto& part : Components(relativeFolder)) {
            int next = RetryOpenAt(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
            made = false;
            if (next < 0 && errno == ENOENT && create) {
                made = ::mkdirat(dir, part.c_str(), 0777) == 0;
                if (!made && errno != EEXIST) next = -1;
                else next = RetryOpenAt(dir, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
            }
            if (dir != root_->fd) ::close(dir);
            if (next < 0) return nullptr;
            dir = next;
        }
        if (dir == root_->fd) return root_;
        cached_ = std::make_shared<const OwnedFd>(dir);
        cachedFolder_ = relativeFolder;
        // Only the folder made last is followed; a folder reached again later is looked up.
        if (made) {
            fresh_ = cached_;
            freshNames_.clear();
        }
        return cached_;
    }

    SharedFd root_;
    std::size_t prefixLength_;  // the destination's path with its trailing separator
    SharedFd cached_;
    std::string cachedFolder_;
    // The folder made last, while every name a new file may have taken in it is in freshNames_
    // (case-folded).
    static constexpr std::size_t kFreshNames = 4096;
    SharedFd fresh_;
    std::unordered_set<std::string> freshNames_;
    bool noUnnamed_ = false;  // the destination's file system has no unnamed files
};

class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<NewFile> createReplacement(const std::string& path) override {
        std::string target = path;
        struct stat st;
        bool exists = ::lstat(path.c_str(), &st) == 0;
        if (exists && S_ISLNK(st.st_mode)) {
            // The link stays; the file it leads to is replaced.
            char* resolved = ::realpath(path.c_str(), nullptr);
            if (!resolved) return nullptr;
            target = resolved;
            std::free(resolved);
            exists = ::lstat(target.c_str(), &st) == 0;
        }
        if (!exists && errno != ENOENT) return nullptr;
        if (exists && !S_ISREG(st.st_mode)) return nullptr;
        const auto slash = target.find_last_of('/');
        const std::string folder =
            slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : target.substr(0, slash);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        const int dir = RetryOpenAt(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY);
        if (dir < 0) return nullptr;
        bool noUnnamed = false;
        return MakeNewFile(std::make_shared<const OwnedFd>(dir), name, true, true, exists ? &st : nullptr, noUnnamed,
                           true);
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

    bool removeFile(const std::string& path) override {
        const auto slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const int dir = RetryOpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (dir < 0) return false;
        const OwnedFd owned(dir);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        return ::unlinkat(dir, name.c_str(), 0) == 0 && ::fsync(dir) == 0;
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

void RemoveTemporariesOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemovePendingAndRaise;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        ::sigaction(sig, nullptr, &previous);
        // A signal the program was started to ignore stays ignored.
        if (previous.sa_handler != SIG_IGN) ::sigaction(sig, &action, nullptr);
    }
}

void UseNamedTemporariesOnly(bool on) { gNamedTemporariesOnly.store(on); }

}  // namespace rz
