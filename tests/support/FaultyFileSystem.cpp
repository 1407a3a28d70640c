/*
 * Wraps a real FileSystem so each call first passes ShouldFail, which counts it, shows it to the
 * observer, matches it against the fault rules and the failing call number, and records any
 * injected failure. Files, folders and destinations opened through it are wrapped in turn and keep
 * the path they were opened with, so their own calls match by it. A hold parks one call on a
 * condition variable until a chosen other call arrives. Spilled writes keep the overwritten bytes
 * in a per-file cache, so ordinary reads still see them while readFromDisk drops the cache.
 */
#include "FaultyFileSystem.h"

#include <algorithm>
#include <chrono>

namespace rz::testing {

const char* CallName(Call call) {
    // Indexed by the enumerator's value, so this list must stay in the order of the Call enum.
    static const char* const names[] = {
        "CreateReplacement", "OpenRead", "CreateFolders", "IsFolder", "EnterFolder", "OpenDestination",
        "Read", "Write", "Seek", "Position", "Length", "Truncate", "Info", "SetTimes",
        "Enter", "StartListing", "Next",
        "DestCreateFolders", "DestCreateNew", "DestProbe", "DestCreate",
        "Commit",
        "SetMode", "FolderInfo", "DestFinishFolder",
        "RemoveFile", "Flush", "OpenUpdate", "WriteRefused",
        "Lock", "ReadFromDisk",
    };
    return names[static_cast<int>(call)];
}

void FaultyFileSystem::hold(Call call, std::string path, Call untilCall, std::string untilPath) {
    const std::lock_guard lock(holdMutex_);
    // Replaces any earlier hold; the new rule starts with held, letGo and timedOut all false.
    hold_ = {call, std::move(path), untilCall, std::move(untilPath)};
}

bool FaultyFileSystem::heldAndLetGo() {
    const std::lock_guard lock(holdMutex_);
    // False when no hold was set, when the held call never came, or when its wait ended by
    // timeout.
    return hold_ && hold_->held && hold_->letGo && !hold_->timedOut;
}

void FaultyFileSystem::WaitIfHeld(Call call, const std::string& path) {
    std::unique_lock lock(holdMutex_);
    if (!hold_) return;
    // The releasing call is checked first. When it arrives before the held call, letGo is already
    // true, and the held call's wait returns at once.
    if (!hold_->letGo && call == hold_->untilCall && path.find(hold_->untilPath) != std::string::npos) {
        hold_->letGo = true;
        letGo_.notify_all();
    } else if (!hold_->held && call == hold_->call && path.find(hold_->path) != std::string::npos) {
        hold_->held = true;
        // wait_for releases holdMutex_ while waiting, so the releasing call on another thread can
        // get in. Only the first matching call is held, because held stays true afterwards.
        if (!letGo_.wait_for(lock, std::chrono::seconds(10), [this] { return hold_->letGo; })) hold_->timedOut = true;
    }
}

bool FaultyFileSystem::ShouldFail(Call call, const std::string& path, Fault* matched) {
    // The hold is taken before mutex_, so a held thread does not stop other threads' calls from
    // being counted and observed.
    WaitIfHeld(call, path);
    // The recursive mutex lets an observer that calls back into this file system on the same
    // thread lock again without deadlocking.
    const std::lock_guard lock(mutex_);
    if (observer_) observer_(call, path);
    ++calls_;
    // failNumber_ 0 never matches, because calls_ is at least 1 here.
    bool fail = calls_ == failNumber_;
    // Every matching rule advances its own count, even after another rule has matched, and matched
    // ends with the last matching rule. For nth 3 on "a.txt", the third matching call fails and
    // the fourth passes again. A failure from the call number alone leaves matched untouched, so
    // callers see a default Fault: EACCES, no short transfer, no spill and no writeError.
    for (auto& rule : faults_) {
        if (rule.fault.call != call || path.find(rule.fault.path) == std::string::npos) continue;
        ++rule.seen;
        if (rule.fault.nth == 0 || rule.fault.nth == rule.seen) {
            fail = true;
            if (matched) *matched = rule.fault;
        }
    }
    if (fail) injected_.push_back(std::string(CallName(call)) + " " + path);
    return fail;
}

bool FaultyFileSystem::Denied(const std::string& path) const {
    // Matches by substring, so an empty key denies every path.
    return std::any_of(denied_.begin(), denied_.end(),
                       [&](const std::string& key) { return path.find(key) != std::string::npos; });
}

std::int64_t FaultyFileSystem::FakeLength(const std::string& path) const {
    // Keys are tried in map order, and the first one contained in the path wins; -1 means no fake
    // length.
    for (const auto& [key, length] : fakeLengths_)
        if (path.find(key) != std::string::npos) return length;
    return -1;
}

namespace {

// An open file, plain or new, whose calls can be made to fail.
template <typename Base>
class FaultyFileOf : public Base {
public:
    FaultyFileOf(FaultyFileSystem& fs, std::unique_ptr<Base> real, std::string path)
        : fs_(fs), real_(std::move(real)), path_(std::move(path)) {}

    std::int64_t read(void* data, std::size_t size) override {
        Fault f;
        if (fs_.ShouldFail(Call::Read, path_, &f)) {
            // A fault from the call number alone has shortTransfer false, so the read simply
            // fails.
            if (!f.shortTransfer) return -1;
            // Less than asked, but never nothing: that would be the end of the file.
            if (size > 1) size /= 2;
        }
        // The position is fetched from the real file, and so is not counted as a Position call,
        // only when the cache holds bytes to overlay.
        const std::int64_t at = cached_.empty() ? 0 : real_->position();
        const std::int64_t n = real_->read(data, size);
        // What a spilled write put on the disk stays out of sight until it is read from there.
        for (std::int64_t i = 0; i < n && !cached_.empty(); ++i)
            if (const auto kept = cached_.find(at + i); kept != cached_.end())
                static_cast<std::uint8_t*>(data)[i] = kept->second;
        return n;
    }
    // Not counted as a read: the read after it fails as the test says.
    std::int64_t skipHole(std::size_t size) override { return real_->skipHole(size); }
    std::int64_t write(const void* data, std::size_t size) override {
        Fault f;
        if (fs_.ShouldFail(Call::Write, path_, &f)) {
            // Spill comes before writeError and shortTransfer; a spilled write succeeds as a
            // write.
            if (f.spill > 0) return SpilledWrite(data, size, f.spill);
            if (f.writeError != 0) errno = f.writeError;
            // A short write of 9 bytes writes 4; a size below 2 cannot be halved and fails.
            if (!f.shortTransfer || size < 2) return -1;
            return real_->write(data, size / 2);
        }
        const std::int64_t at = cached_.empty() ? 0 : real_->position();
        const std::int64_t n = real_->write(data, size);
        // Freshly written bytes replace both the cached and the on-disk copies, so their cache
        // entries go.
        for (std::int64_t i = 0; i < n && !cached_.empty(); ++i) cached_.erase(at + i);
        return n;
    }
    bool seek(std::int64_t position) override {
        // When the fault fires, the real seek is not made.
        return !fs_.ShouldFail(Call::Seek, path_) && real_->seek(position);
    }
    std::int64_t position() override { return fs_.ShouldFail(Call::Position, path_) ? -1 : real_->position(); }
    std::int64_t length() override { return fs_.ShouldFail(Call::Length, path_) ? -1 : real_->length(); }
    bool truncate(std::int64_t length) override {
        return !fs_.ShouldFail(Call::Truncate, path_) && real_->truncate(length);
    }
    bool info(FileInfo& out) override {
        if (fs_.ShouldFail(Call::Info, path_) || !real_->info(out)) return false;
        // The fake length applies only after the real info() succeeded.
        if (const auto fake = fs_.FakeLength(path_); fake >= 0) out.length = fake;
        return true;
    }
    bool setTimes(const FileTimes& times) override {
        return !fs_.ShouldFail(Call::SetTimes, path_) && real_->setTimes(times);
    }
    Locked lock(FileLock kind) override {
        Fault f;
        // The default error, EACCES, answers Unsupported.
        if (fs_.ShouldFail(Call::Lock, path_, &f)) return f.error == EWOULDBLOCK ? Locked::Busy : Locked::Unsupported;
        return real_->lock(kind);
    }
    // Not counted, and it cannot be made to fail.
    void unlock() override { real_->unlock(); }

protected:
    // Writes data, then zeros over the spill bytes behind it on the disk, keeping what they were
    // in the cache.
    std::int64_t SpilledWrite(const void* data, std::size_t size, std::size_t spill) {
        // With at 0, a 10-byte write, length 25 and spill 8, bytes 10 to 17 are read, zeroed on
        // disk and cached. A spill of 20 is clamped at 25. If any step fails, n is returned at
        // once; a failed read leaves the disk unchanged.
        const std::int64_t at = real_->position();
        const std::int64_t n = real_->write(data, size);
        const std::int64_t length = real_->length();
        if (n <= 0 || at < 0 || length < 0) return n;
        const std::int64_t from = at + n;
        const std::int64_t to = std::min<std::int64_t>(from + static_cast<std::int64_t>(spill), length);
        if (from >= to) return n;
        std::string was(static_cast<std::size_t>(to - from), '\0');
        if (!real_->seek(from) || real_->read(was.data(), was.size()) != static_cast<std::int64_t>(was.size()))
            return n;
        const std::string zeros(was.size(), '\0');
        if (!real_->seek(from) || real_->write(zeros.data(), zeros.size()) != static_cast<std::int64_t>(zeros.size()))
            return n;
        for (std::int64_t i = 0; i < to - from; ++i)
            cached_.emplace(from + i, static_cast<std::uint8_t>(was[static_cast<std::size_t>(i)]));
        // Puts the position back just after the written data, where a plain write would leave it.
        real_->seek(from);
        return n;
    }

    FaultyFileSystem& fs_;
    std::unique_ptr<Base> real_;
    std::string path_;
    // Bytes the disk holds otherwise than the cache shows (see Fault::spill), by their offset.
    std::map<std::int64_t, std::uint8_t> cached_;
};

using FaultyFile = FaultyFileOf<File>;

class FaultyNewFile final : public FaultyFileOf<NewFile> {
public:
    using FaultyFileOf<NewFile>::FaultyFileOf;
    bool commit() override { return !fs_.ShouldFail(Call::Commit, path_) && real_->commit(); }
    // writeZeros counts as a Write call, honouring writeError but not spill or shortTransfer.
    bool writeZeros(std::int64_t size) override { return !Failed(Call::Write) && real_->writeZeros(size); }
    bool flush() override { return !Failed(Call::Flush) && real_->flush(); }
    // Not counted, and cannot be made to fail; close() below is the same.
    bool replaced(FileInfo& out) override { return real_->replaced(out); }
    bool setMode(std::uint32_t mode) override {
        Fault f;
        if (!fs_.ShouldFail(Call::SetMode, path_, &f)) return real_->setMode(mode);
        // With keptMode, the real file gets that mode and the call reports success while ignoring
        // the real result. Without it, the call fails and the real file is never changed.
        if (f.keptMode) real_->setMode(*f.keptMode);
        return f.keptMode.has_value();
    }
    void close() override { real_->close(); }

private:
    // Whether the call is to fail; errno then as the fault says.
    bool Failed(Call call) {
        Fault f;
        if (!fs_.ShouldFail(call, path_, &f)) return false;
        if (f.writeError != 0) errno = f.writeError;
        return true;
    }
};

class FaultyUpdateFile final : public FaultyFileOf<UpdateFile> {
public:
    using FaultyFileOf<UpdateFile>::FaultyFileOf;
    // Unlike a new file's flush, a failure here leaves errno as it was.
    bool flush() override { return !fs_.ShouldFail(Call::Flush, path_) && real_->flush(); }
    bool readFromDisk(std::int64_t offset, void* data, std::size_t size) override {
        if (fs_.ShouldFail(Call::ReadFromDisk, path_)) return false;
        // The cached copy of the range is dropped: what the disk holds shows from now on.
        cached_.erase(cached_.lower_bound(offset), cached_.lower_bound(offset + static_cast<std::int64_t>(size)));
        return real_->readFromDisk(offset, data, size);
    }
};

class FaultyFolder final : public Folder {
public:
    FaultyFolder(FaultyFileSystem& fs, std::unique_ptr<Folder> real, std::string path)
        : fs_(fs), real_(std::move(real)), path_(std::move(path)) {}

    int enter(const std::string& name, std::unique_ptr<Folder>& out) override {
        // The child's path is built here, both for matching this call and as the path the child
        // folder matches by.
        const std::string path = path_ + "/" + name;
        Fault f;
        // On failure, out is left as it was and the fault's error code is returned.
        if (fs_.ShouldFail(Call::Enter, path, &f)) return f.error;
        std::unique_ptr<Folder> real;
        const int error = real_->enter(name, real);
        if (error == 0) out = std::make_unique<FaultyFolder>(fs_, std::move(real), path);
        return error;
    }
    bool startListing() override {
        // The fault is counted before Denied is checked, and a denied folder never reaches the
        // real listing.
        return !fs_.ShouldFail(Call::StartListing, path_) && !fs_.Denied(path_) && real_->startListing();
    }
    bool next(FolderEntry& entry) override {
        if (fs_.ShouldFail(Call::Next, path_)) {
            // broken_ stays set, so broken() tells a failed listing from its normal end.
            broken_ = true;
            return false;
        }
        return real_->next(entry);
    }
    bool broken() const override { return broken_ || real_->broken(); }
    bool info(FileInfo& out) override { return !fs_.ShouldFail(Call::FolderInfo, path_) && real_->info(out); }

private:
    FaultyFileSystem& fs_;
    std::unique_ptr<Folder> real_;
    std::string path_;
    bool broken_ = false;
};

class FaultyDestination final : public Destination {
public:
    FaultyDestination(FaultyFileSystem& fs, std::unique_ptr<Destination> real)
        : fs_(fs), real_(std::move(real)) {}

    // Destination calls match on paths relative to the destination, not full paths.
    bool createFolders(const std::string& relativeFolder) override {
        return !fs_.ShouldFail(Call::DestCreateFolders, relativeFolder) && real_->createFolders(relativeFolder);
    }
    Found probe(const std::string& relativePath) override {
        // A probe that fails can neither rule a file out nor show one.
        return fs_.ShouldFail(Call::DestProbe, relativePath) ? Found::Unknown : real_->probe(relativePath);
    }
    std::unique_ptr<NewFile> createNew(const std::string& relativePath) override {
        return Wrap(Call::DestCreateNew, relativePath, [&] { return real_->createNew(relativePath); });
    }
    std::unique_ptr<NewFile> create(const std::string& relativePath) override {
        return Wrap(Call::DestCreate, relativePath, [&] { return real_->create(relativePath); });
    }
    FolderDone finishFolder(const std::string& relativeFolder, const FileTimes& times, std::uint32_t mode) override {
        // A fault here reports the folder as not made, without touching the real destination.
        if (fs_.ShouldFail(Call::DestFinishFolder, relativeFolder)) return FolderDone::NotMade;
        return real_->finishFolder(relativeFolder, times, mode);
    }

private:
    template <typename Open>
    std::unique_ptr<NewFile> Wrap(Call call, const std::string& relativePath, Open open) {
        // The fault is counted before opening. A real open that fails returns null unwrapped, and
        // the new file's calls match by its relative path.
        if (fs_.ShouldFail(call, relativePath)) return nullptr;
        auto real = open();
        if (!real) return nullptr;
        return std::make_unique<FaultyNewFile>(fs_, std::move(real), relativePath);
    }

    FaultyFileSystem& fs_;
    std::unique_ptr<Destination> real_;
};

}  // namespace

std::unique_ptr<NewFile> FaultyFileSystem::createReplacement(const std::string& path) {
    if (ShouldFail(Call::CreateReplacement, path)) return nullptr;
    auto real = real_.createReplacement(path);
    return real ? std::make_unique<FaultyNewFile>(*this, std::move(real), path) : nullptr;
}

std::unique_ptr<File> FaultyFileSystem::openRead(const std::string& path) {
    // ShouldFail runs first, so the call is counted and observed even when the path is denied.
    if (ShouldFail(Call::OpenRead, path) || Denied(path)) return nullptr;
    auto real = real_.openRead(path);
    return real ? std::make_unique<FaultyFile>(*this, std::move(real), path) : nullptr;
}

Unopened FaultyFileSystem::whyNotOpened(const std::string& path) {
    // Not counted and cannot be made to fail; only the denied flag is added to the real answer.
    Unopened why = real_.whyNotOpened(path);
    if (Denied(path)) why.denied = true;
    return why;
}

std::unique_ptr<File> FaultyFileSystem::openReadBelow(const std::string& folder, const std::string& relativePath) {
    // Matching the joined path lets a single fault name the same file for openRead and
    // openReadBelow alike.
    const std::string path = JoinPath(folder, relativePath);
    if (ShouldFail(Call::OpenRead, path) || Denied(path)) return nullptr;
    auto real = real_.openReadBelow(folder, relativePath);
    return real ? std::make_unique<FaultyFile>(*this, std::move(real), path) : nullptr;
}

std::unique_ptr<UpdateFile> FaultyFileSystem::openUpdate(const std::string& path, int* error) {
    if (Fault f; ShouldFail(Call::OpenUpdate, path, &f)) {
        // A null error pointer is allowed; the fault's code is then simply not reported.
        if (error) *error = f.error;
        return nullptr;
    }
    auto real = real_.openUpdate(path, error);
    return real ? std::make_unique<FaultyUpdateFile>(*this, std::move(real), path) : nullptr;
}

bool FaultyFileSystem::createFolders(const std::string& path) {
    return !ShouldFail(Call::CreateFolders, path) && real_.createFolders(path);
}

bool FaultyFileSystem::removeFile(const std::string& path) {
    return !ShouldFail(Call::RemoveFile, path) && real_.removeFile(path);
}

bool FaultyFileSystem::isFolder(const std::string& path) {
    return !ShouldFail(Call::IsFolder, path) && real_.isFolder(path);
}

int FaultyFileSystem::writeRefused(const std::string& path) {
    Fault f;
    // Returns the fault's error, EACCES unless the fault sets another.
    if (ShouldFail(Call::WriteRefused, path, &f)) return f.error;
    return real_.writeRefused(path);
}

int FaultyFileSystem::enterFolder(const std::string& path, std::unique_ptr<Folder>& out) {
    Fault f;
    // As with Enter, out stays untouched on failure, and only a real success is wrapped.
    if (ShouldFail(Call::EnterFolder, path, &f)) return f.error;
    std::unique_ptr<Folder> real;
    const int error = real_.enterFolder(path, real);
    if (error == 0) out = std::make_unique<FaultyFolder>(*this, std::move(real), path);
    return error;
}

std::unique_ptr<Destination> FaultyFileSystem::openDestination(const std::string& path) {
    // Failing here gives null before the real destination is opened.
    if (ShouldFail(Call::OpenDestination, path)) return nullptr;
    auto real = real_.openDestination(path);
    return real ? std::make_unique<FaultyDestination>(*this, std::move(real)) : nullptr;
}

}  // namespace rz::testing
