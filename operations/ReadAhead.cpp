#include "operations/ReadAhead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "operations/BriefLock.h"
#include "platform/Threads.h"

namespace rz {

namespace {

// Reads file into head up to its end, or up to length bytes and one more to see whether that was
// the end; failed when a read fails.
void ReadHead(File& file, std::int64_t length, std::string& head, bool& whole, bool& failed) {
    head.resize(static_cast<std::size_t>(length) + 1);
    std::size_t got = 0;
    while (got < head.size()) {
        const std::int64_t n = file.read(head.data() + got, head.size() - got);
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) {
            whole = true;
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
}

}  // namespace

// A file opened ahead, as the lock reads it: its first bytes from memory, the rest (when there is
// more) from the file itself. Its buffer goes back to be filled again.
class ReadAheadFileSystem::Ahead final : public StreamFile {
public:
    Ahead(ReadAheadFileSystem& owner, Opened opened) : owner_(owner), o_(std::move(opened)) {}
    ~Ahead() override { owner_.GiveBack(std::move(o_.head)); }

    std::int64_t read(void* data, std::size_t size) override {
        readFrom_ = true;
        if (position_ < o_.head.size()) {
            const std::size_t n = std::min(size, o_.head.size() - position_);
            std::memcpy(data, o_.head.data() + position_, n);
            position_ += n;
            return static_cast<std::int64_t>(n);
        }
        if (o_.failed) return -1;
        if (o_.whole) return 0;
        if (owner_.stopped_ && owner_.stopped_()) {
            errno = EINTR;
            return -1;
        }
        return o_.file->read(data, size);
    }
    // Only beyond the first bytes, which are in memory.
    std::int64_t skipHole(std::size_t size) override {
        readFrom_ = true;
        if (position_ < o_.head.size() || o_.failed || o_.whole) return 0;
        return o_.file->skipHole(size);
    }
    std::int64_t length() override {
        if (o_.infoRead) return o_.info.length;
        return o_.file->length();
    }
    // As the file is now, like a file's own: as it was opened until it is read.
    bool info(FileInfo& out) override {
        if (!readFrom_ || !o_.infoRead) {
            if (o_.infoRead) out = o_.info;
            return o_.infoRead;
        }
        return o_.file->info(out);
    }

private:
    ReadAheadFileSystem& owner_;
    Opened o_;
    std::size_t position_ = 0;
    bool readFrom_ = false;
};

ReadAheadFileSystem::ReadAheadFileSystem(FileSystem& real, const std::string& folder,
                                         const std::vector<std::string>& names)
    : real_(real), folder_(folder), names_(names), ring_(kAheadFiles) {
    // Without a thread to read ahead on, every file is opened when the lock asks for it.
    if (!names_.empty() && ThreadsAvailable()) thread_ = std::thread([this] { Run(); });
}

ReadAheadFileSystem::~ReadAheadFileSystem() {
    {
        const auto lock = LockBriefly(mutex_);
        ending_ = true;
    }
    room_.notify_one();
    if (thread_.joinable()) thread_.join();
}

bool ReadAheadFileSystem::Room() const {
    return ending_ || (count_ < kAheadFiles && aheadBytes_ < kAheadBytes);
}

void ReadAheadFileSystem::Run() {
    // Everything this thread allocates it frees itself, or gets back to fill again: memory freed on
    // another thread than the one that took it makes both wait for the allocator.
    std::string buffer;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        Opened o;
        o.index = i;
        o.head = std::move(buffer);
        o.file = real_.openReadBelow(folder_, names_[i]);
        o.opened = o.file != nullptr;
        if (o.file) {
            o.infoRead = o.file->info(o.info);
            // Only a small file is read here: a large one moves the progress bar as it is read. One
            // read whole stays open, for the lock to see whether it changed and to close it: this
            // thread, which does most of the system calls, has enough to do.
            if (o.infoRead && o.info.length >= 0 && o.info.length <= kWholeUpTo)
                ReadHead(*o.file, o.info.length, o.head, o.whole, o.failed);
        }
        auto lock = LockBriefly(mutex_);
        if (!Room()) {
            // Full: the lock wakes this thread once half of it is taken, for some files at once.
            threadWaits_ = true;
            room_.wait(lock, [this] { return ending_ || (count_ <= kAheadFiles / 2 && aheadBytes_ <= kAheadBytes / 2); });
            threadWaits_ = false;
        }
        if (ending_) return;
        aheadBytes_ += o.head.size();
        ring_[(first_ + count_) % kAheadFiles] = std::move(o);
        ++count_;
        ++done_;
        const bool wake = wanted_ != 0 && (count_ >= wanted_ || done_ == names_.size());
        buffer = spares_.take();
        lock.unlock();
        // Woken outside the lock, which the lock's thread needs first thing.
        if (wake) opened_.notify_one();
    }
}

void ReadAheadFileSystem::GiveBack(std::string head) {
    const auto lock = LockBriefly(mutex_);
    spares_.keep(head);
}

std::unique_ptr<File> ReadAheadFileSystem::openReadBelow(const std::string& folder, const std::string& relativePath) {
    if (!thread_.joinable() || folder != folder_) return real_.openReadBelow(folder, relativePath);
    auto lock = LockBriefly(mutex_);
    for (;;) {
        if (count_ == 0 && done_ < names_.size()) {
            // Woken for a few files at once, not for each.
            wanted_ = std::min(kWakeAfter, names_.size() - done_);
            opened_.wait(lock, [this] { return count_ >= wanted_ || done_ == names_.size(); });
            wanted_ = 0;
        }
        // Nothing more ahead: a file the lock opens besides its list.
        if (count_ == 0) break;
        Opened o = std::move(ring_[first_]);
        first_ = (first_ + 1) % kAheadFiles;
        --count_;
        aheadBytes_ -= o.head.size();
        const bool wake = threadWaits_ && count_ <= kAheadFiles / 2 && aheadBytes_ <= kAheadBytes / 2;
        lock.unlock();
        if (wake) room_.notify_one();
        // A file the lock left out before opening it is passed over.
        if (names_[o.index] == relativePath) {
            if (!o.opened) return nullptr;
            return std::make_unique<Ahead>(*this, std::move(o));
        }
        GiveBack(std::move(o.head));
        RelockBriefly(lock);
    }
    lock.unlock();
    return real_.openReadBelow(folder, relativePath);
}

}  // namespace rz
