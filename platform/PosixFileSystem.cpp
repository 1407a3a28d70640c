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
#include <linux/openat2.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <new>
#include <optional>
#include <set>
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

    Locked lock(FileLock kind) override {
        int result;
        do {
            result = ::flock(fd_, (kind == FileLock::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
        } while (result != 0 && errno == EINTR);
        if (result == 0) return Locked::Held;
        // Anything else (ENOLCK, EOPNOTSUPP on some FUSE and network file systems) is no lock.
        return errno == EWOULDBLOCK ? Locked::Busy : Locked::Unsupported;
    }
    void unlock() override { ::flock(fd_, LOCK_UN); }

protected:
    int fd() const { return fd_; }
    // The file has been read or changed: the status taken at opening no longer holds.
    void touched() { openedValid_ = false; }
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

// A file with holes, read as any other, except that the zeros of a hole are given without reading
// them: the system would make a page of zeros for every 4 KiB of the hole and copy it, and a file
// of a few gigabytes that holds almost nothing would take as long as one that is full.
class PosixFileWithHoles final : public PosixFileOf<File> {
public:
    using PosixFileOf<File>::PosixFileOf;

    std::int64_t read(void* data, std::size_t size) override {
        if (!holes_) return PosixFileOf<File>::read(data, size);
        touched();
        if (at_ >= dataEnd_) {
            const int located = Locate();
            if (located < 0) return -1;
            if (located == 0) return PosixFileOf<File>::read(data, size);
        }
        if (at_ < holeEnd_) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), holeEnd_ - at_));
            std::memset(data, 0, n);
            at_ += static_cast<std::int64_t>(n);
            return static_cast<std::int64_t>(n);
        }
        // At the end, as far as the system knows it now.
        if (at_ >= dataEnd_) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), dataEnd_ - at_));
        ssize_t got;
        do {
            got = ::pread(fd(), data, n, at_);
        } while (got < 0 && errno == EINTR);
        if (got > 0) at_ += got;
        return got;
    }

    std::int64_t skipHole(std::size_t size) override {
        if (!holes_ || (at_ >= dataEnd_ && Locate() <= 0) || at_ >= holeEnd_) return 0;
        touched();
        const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(size), holeEnd_ - at_);
        at_ += n;
        return n;
    }

    bool seek(std::int64_t position) override {
        if (!PosixFileOf<File>::seek(position)) return false;
        at_ = position;
        dataEnd_ = 0;
        return true;
    }
    std::int64_t position() override { return holes_ ? at_ : PosixFileOf<File>::position(); }

private:
    // Finds what lies at at_: the hole there up to holeEnd_ (at_ itself where there is none), then
    // data up to dataEnd_. 1 when found, -1 on failure, 0 when the system cannot tell: from then on
    // the file is read as any other.
    int Locate() {
        const off_t data = ::lseek(fd(), at_, SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            // No data from at_ on: a hole up to the end, or the end itself.
            struct stat st;
            if (::fstat(fd(), &st) != 0) return -1;
            holeEnd_ = dataEnd_ = std::max<std::int64_t>(at_, st.st_size);
            return 1;
        }
        const off_t hole = data < 0 ? -1 : ::lseek(fd(), data, SEEK_HOLE);
        if (hole < 0) {
            holes_ = false;
            return ::lseek(fd(), at_, SEEK_SET) == at_ ? 0 : -1;
        }
        holeEnd_ = data;
        dataEnd_ = hole;
        return 1;
    }

    // Reads go by position (pread), so the file's own position is not kept.
    bool holes_ = true;
    std::int64_t at_ = 0;
    std::int64_t holeEnd_ = 0;
    std::int64_t dataEnd_ = 0;
};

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

// StopsHeld alive, and the signal that came meanwhile (0: none).
std::atomic<int> gHeld{0};
std::atomic<int> gHeldSignal{0};
// The signal that came while held is left to the front end's run (see KeepHeldStopsForTheRun).
std::atomic<bool> gKeepHeldStops{false};

// The tests' seams, one per NewFileMoment.
std::atomic<void (*)()> gSeams[2] = {nullptr, nullptr};
void AtSeam(NewFileMoment moment) {
    if (void (*seam)() = gSeams[static_cast<int>(moment)].load(std::memory_order_relaxed)) seam();
}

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

void RemovePendingAndEnd(int sig) {
    gStopping.store(true);
    const timespec pause{0, 100'000};
    while (gMaking.load() > 0) ::nanosleep(&pause, nullptr);
    for (PendingBlock* block = gPendingBlocks.load(); block; block = block->next)
        for (PendingName& pending : block->names)
            if (pending.state.load() == 2) ::unlinkat(pending.folder, pending.name, 0);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

extern "C" void RemovePendingAndRaise(int sig) {
    // Told first, looked at second: a StopsHeld that ends in between finds the signal and ends the
    // program itself, and one still alive takes it over.
    gHeldSignal.store(sig);
    if (gHeld.load() > 0) return;
    RemovePendingAndEnd(sig);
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

// The identity of a file as FileInfo gives it.
bool SameFile(const struct stat& st, const FileInfo& file) {
    return DeviceId(major(st.st_dev), minor(st.st_dev)) == file.device && st.st_ino == file.inode;
}

class PosixNewFile final : public PosixFileOf<NewFile> {
public:
    // existing: the file the new one is to replace, or null: commit() then takes the name only while
    // it is free. durable: commit() flushes file and folder to disk; otherwise the file is flushed
    // only where it replaces one, so that a power cut leaves one of the two whole. mode: the mode
    // the file gets at commit() unless setMode() gave one. temporary: the hidden name the file has,
    // held for the signal handler by slot; empty for an unnamed file. holeBlock: the file system's
    // block, for whole blocks of zeros to be left as holes; 0 to write every byte.
    PosixNewFile(int fd, SharedFd folder, std::string name, std::string temporary, PendingName* slot,
                 const struct stat* existing, bool durable, mode_t mode, std::size_t holeBlock)
        : PosixFileOf<NewFile>(fd, name), folder_(std::move(folder)), name_(std::move(name)), durable_(durable),
          mode_(mode), holeBlock_(holeBlock) {
        if (!temporary.empty()) Hide(std::move(temporary), slot);
        if (existing) TakeOver(*existing);
    }
    ~PosixNewFile() override {
        Unhide(true);
        if (old_ >= 0) ::close(old_);
    }

    void close() override {
        Unhide(true);
        closeFd();
    }

    bool setMode(std::uint32_t mode) override {
        modeGiven_ = true;
        return ::fchmod(fd(), mode & 0777) == 0;
    }

    bool replaced(FileInfo& out) override {
        if (replacedKnown_) out = replaced_;
        return replacedKnown_;
    }

    bool writeZeros(std::int64_t size) override {
        if (holeBlock_ == 0) return NewFile::writeZeros(size);
        // None of them is written: as holes, or as zeros the file system fills in where it has none.
        if (size <= 0) return size == 0;
        if (::lseek(fd(), static_cast<off_t>(size), SEEK_CUR) < 0) return false;
        at_ += size;
        end_ = std::max(end_, at_);
        return true;
    }

    std::int64_t write(const void* data, std::size_t size) override {
        const std::int64_t n = holeBlock_ > 0 ? WriteAroundZeros(static_cast<const std::uint8_t*>(data), size)
                                              : PosixFileOf<NewFile>::write(data, size);
        if ((durable_ || replacedKnown_) && n > 0 && (unflushed_ += n) >= kWritebackStep) {
            // Writing to disk starts while the rest is still being made, so that the flush in
            // commit() has little left to wait for.
            ::sync_file_range(fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
            unflushed_ = 0;
        }
        return n;
    }

    bool seek(std::int64_t position) override {
        if (!PosixFileOf<NewFile>::seek(position)) return false;
        at_ = position;
        return true;
    }
    bool truncate(std::int64_t length) override {
        if (!PosixFileOf<NewFile>::truncate(length)) return false;
        written_ = end_ = length;
        return true;
    }
    std::int64_t length() override { return Settle() ? PosixFileOf<NewFile>::length() : -1; }
    bool info(FileInfo& out) override { return Settle() && PosixFileOf<NewFile>::info(out); }
    // After the length is set, which would move the times.
    bool setTimes(const FileTimes& times) override { return Settle() && PosixFileOf<NewFile>::setTimes(times); }

    bool flush() override {
        if (!Settle()) return false;
        if (flushed_ || (!durable_ && !replacedKnown_)) return true;
        // A flush that failed is not tried again: a second one may succeed with the bytes lost.
        if (flushFailed_) return false;
        flushed_ = ::fsync(fd()) == 0;
        flushFailed_ = !flushed_;
        return flushed_;
    }

    bool commit() override {
        if (committed_) return true;
        if (!flush()) return false;
        // Given last: until now no one else could open the file under its hidden name. A file system
        // that keeps no modes leaves it as it is.
        if (!modeGiven_ && mode_ != (S_IRUSR | S_IWUSR)) [[maybe_unused]] const int ignored = ::fchmod(fd(), mode_);
        AtSeam(NewFileMoment::Naming);
        const int dir = folder_->fd;
        bool placed;
        if (temporary_.empty()) {
            placed = replacedKnown_ ? ReplaceWithUnnamed(dir) : LinkUnnamed(fd(), dir, name_.c_str());
        } else {
            placed = replacedKnown_ ? ReplaceChecked(dir) : MoveWithoutReplacing(dir, temporary_.c_str(), name_.c_str());
            if (placed) Unhide(false);
        }
        if (!placed) return false;
        committed_ = true;
        if (durable_) SyncFolder(dir);
        return true;
    }

private:
    // Writes size bytes at p, passing over the whole blocks of zeros among them, as cp --sparse=auto
    // does: they become holes where the file system has them, and zeros it fills in itself where it
    // has none. Zeros in the part of a block at either end of the write are passed over too, so that
    // a block of zeros split between two writes is not written either. The file's length is set once
    // it is written (see Settle).
    std::int64_t WriteAroundZeros(const std::uint8_t* p, std::size_t size) {
        const std::int64_t start = at_;
        // The bytes from offset done up to the next block boundary of the file, and whether they are
        // zeros to pass over: a whole block, or the part of one at an end of the write.
        const auto piece = [&](std::size_t done) {
            const auto into = static_cast<std::size_t>(static_cast<std::uint64_t>(start + static_cast<std::int64_t>(done)) % holeBlock_);
            return std::min(size - done, holeBlock_ - into);
        };
        const auto zeros = [&](std::size_t done) {
            const std::size_t n = piece(done);
            return (n == holeBlock_ || done == 0 || done + n == size) && AllZero(p + done, n);
        };
        std::size_t done = 0;
        while (done < size) {
            const bool skip = zeros(done);
            std::size_t end = done + piece(done);
            while (end < size && zeros(end) == skip) end += piece(end);
            const std::size_t n = end - done;
            if (skip) {
                if (::lseek(fd(), static_cast<off_t>(n), SEEK_CUR) < 0) break;
                done = end;
                at_ = start + static_cast<std::int64_t>(done);
                continue;
            }
            const std::int64_t written = PosixFileOf<NewFile>::write(p + done, n);
            if (written > 0) {
                done += static_cast<std::size_t>(written);
                at_ = start + static_cast<std::int64_t>(done);
                written_ = std::max(written_, at_);
            }
            if (written != static_cast<std::int64_t>(n)) break;
        }
        end_ = std::max(end_, at_);
        return done > 0 || size == 0 ? static_cast<std::int64_t>(done) : -1;
    }

    // Gives the file its whole length where its last blocks were zeros passed over. False when that
    // failed: the file is short.
    bool Settle() {
        if (end_ <= written_) return true;
        if (::ftruncate(fd(), end_) != 0) {
            // A file system that cannot lengthen a file so gets its last zero written.
            const char zero = 0;
            ssize_t n;
            do {
                n = ::pwrite(fd(), &zero, 1, end_ - 1);
            } while (n < 0 && errno == EINTR);
            if (n != 1) return false;
        }
        written_ = end_;
        return true;
    }

    // The file is to take the place of existing: it gets its owner (where allowed) and, at commit(),
    // its permissions.
    void TakeOver(const struct stat& existing) {
        replacedKnown_ = true;
        replaced_.device = DeviceId(major(existing.st_dev), minor(existing.st_dev));
        replaced_.inode = existing.st_ino;
        // Held open until the end, so that its number cannot pass to another file meanwhile and
        // make that one look like it.
        old_ = RetryOpenAt(folder_->fd, name_.c_str(), O_PATH | O_NOFOLLOW);
        if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
            [[maybe_unused]] const int ignored = ::fchown(fd(), existing.st_uid, existing.st_gid);
        mode_ = existing.st_mode & 0777;
    }

    // An unnamed file cannot take a name that is in use: it gets a hidden one first, which then
    // takes the place of the file it replaces. Where the name has come free meanwhile, it simply
    // takes it.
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
                if (linked) {
                    AtSeam(NewFileMoment::HiddenNameMade);
                    HoldPending(slot, dir, temporary);
                }
            }
            if (linked) {
                Hide(temporary, slot);
                const bool moved = ReplaceChecked(dir);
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

    // Moves the hidden name over the final one, only while the final one is still the file that was
    // there when this one was made: anything that took its place meanwhile stays. False (errno set)
    // otherwise; the hidden name is then still this file's.
    bool ReplaceChecked(int dir) {
        // Between the exchange and its end the hidden name may hold another file: no signal may
        // take it for a leftover of this one.
        MakingHiddenName held;
        if (!held.allowed()) return false;
        const char* temporary = temporary_.c_str();
        const char* name = name_.c_str();
        if (::renameat2(dir, temporary, dir, name, RENAME_EXCHANGE) == 0) {
            struct stat st;
            if (::fstatat(dir, temporary, &st, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, replaced_)) {
                ::unlinkat(dir, temporary, 0);
                temporary_.clear();
                ReleasePending(slot_);
                slot_ = nullptr;
                return true;
            }
            // Something else had taken the name: it gets it back, and this file its hidden name.
            ::renameat2(dir, temporary, dir, name, RENAME_EXCHANGE);
            errno = EEXIST;
            return false;
        }
        // The file to replace is gone: the name is taken only while it is free.
        if (errno == ENOENT) return MoveWithoutReplacing(dir, temporary, name);
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
        // A file system without exchanges (FAT through FUSE): look, then rename. Only another
        // program that takes the name in the moment between the two is not seen.
        struct stat st;
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT && MoveWithoutReplacing(dir, temporary, name);
        if (!SameFile(st, replaced_)) {
            errno = EEXIST;
            return false;
        }
        return ::renameat(dir, temporary, dir, name) == 0;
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
    const bool durable_;
    mode_t mode_;             // given at commit() unless setMode() gave one
    const std::size_t holeBlock_;
    std::int64_t at_ = 0;       // the file's position, where blocks of zeros are passed over
    std::int64_t written_ = 0;  // how far bytes were written
    std::int64_t end_ = 0;      // how far the file is to reach
    bool modeGiven_ = false;  // setMode() was called
    bool flushed_ = false;
    bool flushFailed_ = false;
    bool committed_ = false;
    bool replacedKnown_ = false;
    FileInfo replaced_;  // the identity of the file commit() replaces
    int old_ = -1;       // that file, held
};

// A new file for name in folder: unnamed where the file system allows, else under a hidden
// temporary name; its owner's alone until commit(), which gives it mode. noUnnamed remembers a
// folder whose file system has no unnamed files. existing: the file it is to replace, or null.
// holeBlock: see PosixNewFile. Null on failure.
std::unique_ptr<NewFile> MakeNewFile(const SharedFd& folder, const std::string& name, bool durable,
                                     const struct stat* existing, bool& noUnnamed, mode_t mode,
                                     std::size_t holeBlock = 0) {
    if (name.empty()) return nullptr;
    std::string temporary;
    int fd = -1;
    if (!noUnnamed && !gNamedTemporariesOnly.load(std::memory_order_relaxed) && UnnamedFilesCanBeLinked()) {
        fd = RetryOpenAt(folder->fd, ".", O_RDWR | O_TMPFILE, S_IRUSR | S_IWUSR);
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
            fd = RetryOpenAt(folder->fd, temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, S_IRUSR | S_IWUSR);
            if (fd >= 0) {
                AtSeam(NewFileMoment::HiddenNameMade);
                HoldPending(slot, folder->fd, temporary);
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (fd < 0) {
            ReleasePending(slot);
            return nullptr;
        }
    }
    // A default ACL of the folder may have given a hidden name more than O_CREAT asked: the owner's
    // alone until commit(). An unnamed file no one else can reach.
    if (!temporary.empty()) ::fchmod(fd, S_IRUSR | S_IWUSR);
    return std::make_unique<PosixNewFile>(fd, folder, name, temporary, slot, existing, durable, mode, holeBlock);
}

// Wraps fd when it is a regular file; closes it and gives null otherwise.
class PosixUpdateFile final : public PosixFileOf<UpdateFile> {
public:
    using PosixFileOf<UpdateFile>::PosixFileOf;
    bool flush() override { return ::fsync(fd()) == 0; }
    bool readFromDisk(std::int64_t offset, void* data, std::size_t size) override {
        // Once flushed, the cached pages of the range are clean, and dropping them makes the next
        // read ask the file system (a FUSE daemon too) for what it holds.
        if (!flush() || offset < 0 || ::posix_fadvise(fd(), offset, static_cast<off_t>(size), POSIX_FADV_DONTNEED) != 0)
            return false;
        auto* p = static_cast<char*>(data);
        for (std::size_t got = 0; got < size;) {
            const ssize_t n = ::pread(fd(), p + got, size - got, offset + static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }
};

std::unique_ptr<UpdateFile> AdoptFileToUpdate(int fd, std::string name, int* error) {
    if (fd < 0) {
        if (error) *error = errno;
        return nullptr;
    }
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 || !S_ISREG(st.stx_mode)) {
        if (error) *error = EINVAL;
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixUpdateFile>(fd, std::move(name), &st);
}

std::unique_ptr<File> AdoptRegularFile(int fd, std::string name) {
    if (fd < 0) return nullptr;
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 || !S_ISREG(st.stx_mode)) {
        ::close(fd);
        return nullptr;
    }
    // Fewer blocks than its length takes: holes, which are passed over without reading them.
    if ((st.stx_mask & STATX_BLOCKS) && st.stx_blocks * 512 < st.stx_size)
        return std::make_unique<PosixFileWithHoles>(fd, std::move(name), &st);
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

// The components of a relative path below a destination, or none when it could lead anywhere else:
// an absolute path, or one with a "." or ".." component. Empty components (two separators in a row)
// name nothing and are passed over.
std::optional<std::vector<std::string>> Components(std::string_view relative) {
    std::vector<std::string> parts;
    if (!relative.empty() && relative.front() == '/') return std::nullopt;
    std::size_t start = 0;
    while (start <= relative.size()) {
        const auto slash = relative.find('/', start);
        const auto end = slash == std::string_view::npos ? relative.size() : slash;
        const std::string_view part = relative.substr(start, end - start);
        if (part == "." || part == "..") return std::nullopt;
        if (!part.empty()) parts.emplace_back(part);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Opens the folder name (one component) in dir, never through a link and never outside dir: where
// the system can, it refuses that itself (openat2 with RESOLVE_BENEATH), so that no caller's slip
// can lead out. -1 on failure.
int OpenFolderBeneath(int dir, const char* name) {
    static std::atomic<bool> noOpenat2{false};
    if (!noOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        long fd;
        do {
            fd = ::syscall(SYS_openat2, dir, name, &how, sizeof how);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
        noOpenat2.store(true, std::memory_order_relaxed);
    }
    return RetryOpenAt(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW);
}

// Whether the folder dir holds an entry spelled exactly name, as its listing gives it.
bool ListedExactly(int dir, const std::string& name) {
    const int fd = RetryOpenAt(dir, ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0) return true;
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return true;
    }
    bool found = false;
    while (const dirent* d = ::readdir(listing)) {
        if (name == d->d_name) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

// The umask, read without changing it (which no thread could do safely while others make files).
mode_t CurrentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask & 0777);
    }
    // Kernels before 4.7 do not tell it there; a common choice stands in for it.
    return 022;
}

class PosixDestination final : public Destination {
public:
    explicit PosixDestination(int fd)
        : root_(std::make_shared<const OwnedFd>(fd)), fileMode_(0666 & ~CurrentUmask()), holeBlock_(HoleBlock(fd)) {}

    bool createFolders(const std::string& relativeFolder) override { return OpenFolder(relativeFolder, true) != nullptr; }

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
        if (::fstatat(dir->fd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            // A name longer than the file system takes is not a file that exists.
            return errno == ENOENT ? Found::Nothing : Found::Unknown;
        if (S_ISDIR(st.st_mode)) return Found::Nothing;
        const std::string normal = Normal(relativePath);
        if (madeExact_.count(std::hash<std::string>{}(normal))) return Found::Made;
        // Found under a name that only a file made here matches, with its letters in other cases,
        // and not in the folder under this spelling: the file system has folded the two into one.
        if (madeFolded_.count(std::hash<std::string>{}(CaseFolded(normal))) && !ListedExactly(dir->fd, last))
            return Found::Twin;
        return Found::Something;
    }

    std::unique_ptr<NewFile> createNew(const std::string& relativePath) override {
        std::string last;
        const SharedFd dir = FolderOf(relativePath, last);
        if (!dir) return nullptr;
        GivenOut(dir, last, relativePath);
        return MakeNewFile(dir, last, false, nullptr, noUnnamed_, fileMode_, holeBlock_);
    }

    std::unique_ptr<NewFile> create(const std::string& relativePath) override {
        std::string last;
        const SharedFd dir = FolderOf(relativePath, last);
        if (!dir) return nullptr;
        GivenOut(dir, last, relativePath);
        struct stat st;
        const bool exists = ::fstatat(dir->fd, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) return nullptr;
        // Only a regular file this user may write is replaced: a link placed at the target, a
        // folder, a pipe or a read-only file stays as it is.
        if (exists && (!S_ISREG(st.st_mode) || ::faccessat(dir->fd, last.c_str(), W_OK, AT_EACCESS) != 0))
            return nullptr;
        return MakeNewFile(dir, last, false, exists ? &st : nullptr, noUnnamed_, fileMode_, holeBlock_);
    }

    FolderDone finishFolder(const std::string& relativeFolder, const FileTimes& times, std::uint32_t mode) override {
        const SharedFd folder = OpenFolder(relativeFolder, true);
        if (!folder) return FolderDone::NotMade;
        // A folder that was there is the user's: its mode and times stay.
        struct stat st;
        if (::fstat(folder->fd, &st) != 0) return FolderDone::NotMade;
        if (!madeFolders_.count({st.st_dev, st.st_ino})) return FolderDone::Kept;
        // Reached only as a place (O_PATH), it is opened once more to be changed.
        const int fd = RetryOpenAt(folder->fd, ".", O_RDONLY | O_DIRECTORY);
        if (fd < 0) return FolderDone::NotMade;
        const timespec ts[2] = {ToTimespec(times.lastAccess), ToTimespec(times.lastWrite)};
        // As for files, times that cannot be set are not reported.
        ::futimens(fd, ts);
        // Read back: a file system that keeps no modes may say it took one (exFAT through FUSE).
        const bool modeSet = ::fchmod(fd, mode & 0777) == 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 0777) == (mode & 0777);
        ::close(fd);
        return modeSet ? FolderDone::Made : FolderDone::ModeNotSet;
    }

private:
    // The path as the folders made are remembered: its components joined by single separators.
    static std::string Normal(const std::string& relative) {
        std::string normal;
        for (const auto& part : Components(relative).value_or(std::vector<std::string>{})) {
            if (!normal.empty()) normal += '/';
            normal += part;
        }
        return normal;
    }

    // Notes a name a new file may take: for the folder made last while its names stay few, and for
    // every file as the name of a file made here.
    void GivenOut(const SharedFd& dir, const std::string& name, const std::string& relativePath) {
        const std::string normal = Normal(relativePath);
        madeExact_.insert(std::hash<std::string>{}(normal));
        madeFolded_.insert(std::hash<std::string>{}(CaseFolded(normal)));
        if (dir != fresh_) return;
        if (freshNames_.size() >= kFreshNames) {
            fresh_.reset();
            freshNames_.clear();
            return;
        }
        freshNames_.insert(CaseFolded(name));
    }

    // The block of the destination's file system: whole blocks of zeros in a new file are left as
    // holes. A file system that tells none, or an odd one, gets the usual page.
    static std::size_t HoleBlock(int fd) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_blksize < 512 || st.st_blksize > (1 << 20)) return 4096;
        return static_cast<std::size_t>(st.st_blksize);
    }

    // The folder that holds relativePath, with its last component in last; null when the path ends
    // in a separator, leads elsewhere or its folder cannot be reached. Reached a component at a
    // time, a path may be longer than any the system takes whole.
    SharedFd FolderOf(const std::string& relativePath, std::string& last) {
        const auto slash = relativePath.find_last_of('/');
        last = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
        if (last.empty() || last == "." || last == ".." || slash == 0) {
            errno = EINVAL;
            return nullptr;
        }
        return OpenFolder(slash == std::string::npos ? std::string() : relativePath.substr(0, slash), false);
    }

    // The folder relativeFolder below the destination, reached one component at a time and never
    // through a symbolic link or a ".."; missing folders are created when asked. The last folder
    // reached stays open, since the entries of one folder follow each other. Null on failure.
    SharedFd OpenFolder(const std::string& relativeFolder, bool create) {
        const auto parts = Components(relativeFolder);
        if (!parts) {
            errno = EINVAL;
            return nullptr;
        }
        if (parts->empty()) return root_;
        if (cached_ && relativeFolder == cachedFolder_) return cached_;
        cached_.reset();
        cachedFolder_.clear();
        int dir = root_->fd;
        bool made = false;  // the last folder reached was made here
        for (const auto& part : *parts) {
            int next = OpenFolderBeneath(dir, part.c_str());
            made = false;
            if (next < 0 && errno == ENOENT && create) {
                made = ::mkdirat(dir, part.c_str(), 0777) == 0;
                if (!made && errno != EEXIST) next = -1;
                else next = OpenFolderBeneath(dir, part.c_str());
                struct stat st;
                if (made && next >= 0 && ::fstat(next, &st) == 0) madeFolders_.insert({st.st_dev, st.st_ino});
            }
            if (dir != root_->fd) ::close(dir);
            if (next < 0) return nullptr;
            dir = next;
        }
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
    mode_t fileMode_;  // of a new file that replaces none: 0666 less the umask
    const std::size_t holeBlock_;
    SharedFd cached_;
    std::string cachedFolder_;
    // The folder made last, while every name a new file may have taken in it is in freshNames_
    // (case-folded).
    static constexpr std::size_t kFreshNames = 4096;
    SharedFd fresh_;
    std::unordered_set<std::string> freshNames_;
    // Every folder made here (device and inode: a path would have to be kept whole for each, and a
    // deep one is long), and the names of the files given out here (hashes of their normal paths, as
    // spelled and case-folded).
    std::set<std::pair<dev_t, ino_t>> madeFolders_;
    std::unordered_set<std::size_t> madeExact_;
    std::unordered_set<std::size_t> madeFolded_;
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
        // A file that replaces none is readable and writable by its owner only, whatever the umask.
        return MakeNewFile(std::make_shared<const OwnedFd>(dir), name, true, exists ? &st : nullptr, noUnnamed,
                           S_IRUSR | S_IWUSR);
    }

    std::unique_ptr<File> openRead(const std::string& path) override {
        // O_NONBLOCK so that opening a pipe or a device never waits; such files are refused below.
        return AdoptRegularFile(RetryOpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK), path);
    }

    Unopened whyNotOpened(const std::string& path) override {
        Unopened why;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) return why;
        if (S_ISLNK(st.st_mode)) {
            why.link = true;
            if (::stat(path.c_str(), &st) != 0) {
                if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) why.what = Unopened::What::Nowhere;
                return why;
            }
        }
        if (S_ISDIR(st.st_mode)) why.what = Unopened::What::Folder;
        else if (S_ISREG(st.st_mode)) why.what = Unopened::What::File;
        else if (S_ISFIFO(st.st_mode)) why.what = Unopened::What::Pipe;
        else if (S_ISSOCK(st.st_mode)) why.what = Unopened::What::Socket;
        else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) why.what = Unopened::What::Device;
        // Whether it may be read is asked by opening it, as the system decides that: root may read
        // what has no read bit, and an access control list may allow what the mode does not.
        const bool folder = why.what == Unopened::What::Folder;
        if (why.what == Unopened::What::File || (folder && !why.link)) {
            const int fd = RetryOpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | (folder ? O_DIRECTORY : 0));
            if (fd >= 0) ::close(fd);
            else why.denied = errno == EACCES || errno == EPERM;
        }
        return why;
    }

    std::unique_ptr<File> openReadBelow(const std::string& folder, const std::string& relativePath) override {
        std::string path = JoinPath(folder, relativePath);
        if (path.size() < PATH_MAX) return openRead(path);
        // Too long to be named whole: from the folder (itself reached as the scan reaches it, a link
        // followed) one folder at a time, as the scan went down.
        const auto parts = Components(relativePath);
        if (!parts || parts->empty()) {
            errno = EINVAL;
            return nullptr;
        }
        int dir = RetryOpenAt(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY);
        for (std::size_t i = 0; dir >= 0 && i + 1 < parts->size(); ++i) {
            const int next = OpenFolderBeneath(dir, (*parts)[i].c_str());
            ::close(dir);
            dir = next;
        }
        if (dir < 0) return nullptr;
        const int fd = RetryOpenAt(dir, parts->back().c_str(), O_RDONLY | O_NONBLOCK);
        ::close(dir);
        return AdoptRegularFile(fd, std::move(path));
    }

    std::unique_ptr<UpdateFile> openUpdate(const std::string& path, int* error = nullptr) override {
        return AdoptFileToUpdate(RetryOpenAt(AT_FDCWD, path.c_str(), O_RDWR | O_NONBLOCK), path, error);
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

    int writeRefused(const std::string& path) override {
        // As the system decides for this user (root may write where no write bit is set), but a
        // file system mounted read-only refuses everyone.
        if (path.empty() || ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return 0;
        return errno == EACCES || errno == EPERM || errno == EROFS ? errno : 0;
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

    bool removeEmptyFolder(const std::string& path) override { return !path.empty() && ::rmdir(path.c_str()) == 0; }

    int enterFolder(const std::string& path, std::unique_ptr<Folder>& out) override {
        if (path.empty()) return ENOENT;
        // The chosen folder itself may be reached through a link; folders below it never are.
        return PosixFolder::Enter(AT_FDCWD, path.c_str(), 0, out);
    }

    std::unique_ptr<Destination> openDestination(const std::string& path) override {
        const int fd = RetryOpenAt(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY);
        if (fd < 0) return nullptr;
        return std::make_unique<PosixDestination>(fd);
    }

    FileTime now() override {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        return ToFileTime(ts.tv_sec, ts.tv_nsec);
    }

    std::uint32_t creationMask() override { return CurrentUmask(); }
};

}  // namespace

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

StopsHeld::StopsHeld() { gHeld.fetch_add(1); }

bool StopsHeld::requested() { return gHeld.load() > 0 && gHeldSignal.load() != 0; }

StopsHeld::~StopsHeld() {
    // The last one to go lets a signal that came meanwhile take effect, unless the run ends by
    // itself with the outcome of what was done.
    if (gHeld.fetch_sub(1) == 1)
        if (const int sig = gHeldSignal.exchange(0); sig != 0 && !gKeepHeldStops.load()) RemovePendingAndEnd(sig);
}

void KeepHeldStopsForTheRun() { gKeepHeldStops.store(true); }

void SetNewFileSeam(NewFileMoment moment, void (*seam)()) { gSeams[static_cast<int>(moment)].store(seam); }

}  // namespace rz
