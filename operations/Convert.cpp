// Making a strong container of an existing one. Every entry read from the old container goes into
// the new one as it is read, through memory only: no file of the container is written anywhere in
// the clear, not even for a moment.
#include <sodium.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/Names.h"
#include "core/strong/StrongContainerV3.h"
#include "operations/Beside.h"
#include "operations/ContainerHold.h"
#include "operations/Formats.h"
#include "operations/OpenContainer.h"
#include "operations/Operations.h"
#include "operations/Progress.h"
#include "operations/Texts.h"
#include "platform/Threads.h"

namespace rz {

namespace {

// Files of the old container have no permission bits of their own; they get those a file unlocked
// from it usually gets.
constexpr std::uint32_t kModeOfUnstoredFile = 0644;
// An entry up to this length is read whole into memory before it is written; a longer one is
// written on a second thread while it is read, with this much waiting between the two.
constexpr std::int64_t kReadWholeUpTo = 1 << 20;
constexpr std::size_t kPipeBytes = 4 << 20;

using Digest = std::array<std::uint8_t, crypto_generichash_BYTES>;

// One entry's data on its way from the reader of the old container to the writer of the new one.
class EntryPipe {
public:
    explicit EntryPipe(std::size_t limit) : limit_(limit) {}

    // The reading side: false once the writing side has stopped taking.
    bool put(const void* data, std::size_t size) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return stopped_ || waiting_ < limit_; });
        if (stopped_) return false;
        parts_.emplace_back(static_cast<const char*>(data), size);
        waiting_ += size;
        data_.notify_one();
        return true;
    }
    // No more data; whole when the reader read the entry whole.
    void end(bool whole) {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        whole_ = whole;
        data_.notify_one();
    }

    // The writing side: the next bytes, 0 at the end of an entry read whole, -1 at the end of one
    // that was not (which the writer takes as a read error of its source).
    std::int64_t take(void* out, std::size_t size) {
        std::unique_lock lock(mutex_);
        data_.wait(lock, [&] { return !parts_.empty() || ended_; });
        if (parts_.empty()) return whole_ ? 0 : -1;
        std::string& part = parts_.front();
        const std::size_t n = std::min(size, part.size() - offset_);
        std::memcpy(out, part.data() + offset_, n);
        offset_ += n;
        waiting_ -= n;
        if (offset_ == part.size()) {
            parts_.pop_front();
            offset_ = 0;
        }
        room_.notify_one();
        return static_cast<std::int64_t>(n);
    }
    // The writer takes no more: what waits is dropped and the reading side is let go.
    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        parts_.clear();
        waiting_ = 0;
        room_.notify_one();
    }

private:
    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable data_;
    std::condition_variable room_;
    std::deque<std::string> parts_;
    std::size_t offset_ = 0;   // into parts_.front()
    std::size_t waiting_ = 0;  // bytes in parts_ not taken yet
    bool ended_ = false;
    bool whole_ = false;
    bool stopped_ = false;
};

// Where the old container's reader writes an entry's data: into the pipe, hashed on the way where
// the new container is to be compared with it.
class PipeInput final : public StreamFile {
public:
    PipeInput(EntryPipe& pipe, crypto_generichash_state* hash) : pipe_(pipe), hash_(hash) {}
    std::int64_t write(const void* data, std::size_t size) override {
        if (!pipe_.put(data, size)) return -1;
        if (hash_) crypto_generichash_update(hash_, static_cast<const unsigned char*>(data), size);
        return static_cast<std::int64_t>(size);
    }

private:
    EntryPipe& pipe_;
    crypto_generichash_state* hash_;
};

// What the new container's writer reads as the entry's source: the pipe, with the entry's status as
// the old container stores it.
class PipeOutput final : public StreamFile {
public:
    PipeOutput(EntryPipe& pipe, const FileInfo& info) : pipe_(pipe), info_(info) {}
    std::int64_t read(void* data, std::size_t size) override { return pipe_.take(data, size); }
    std::int64_t length() override { return info_.length; }
    bool info(FileInfo& out) override {
        out = info_;
        return true;
    }

private:
    EntryPipe& pipe_;
    const FileInfo info_;
};

// The file system the new container's writer reads its entries from: whatever name it opens, it
// gets the entry now carried over. It serves nothing else.
class EntryFeed final : public SourceFileSystem {
public:
    explicit EntryFeed(FileSystem& real) : real_(real) {}
    void serve(EntryPipe& pipe, const FileInfo& info) {
        pipe_ = &pipe;
        info_ = info;
    }

    std::unique_ptr<File> openRead(const std::string&) override {
        if (!pipe_) return nullptr;
        return std::make_unique<PipeOutput>(*std::exchange(pipe_, nullptr), info_);
    }
    FileTime now() override { return real_.now(); }

private:
    FileSystem& real_;
    EntryPipe* pipe_ = nullptr;
    FileInfo info_;
};

// The status an entry of the old container gives its copy in the new one.
FileInfo StatusOf(const FormatEntry& entry) {
    FileInfo info;
    info.length = entry.length;
    info.times = entry.times;
    info.attributes = entry.attributes;
    info.mode = entry.mode.value_or(kModeOfUnstoredFile);
    info.regular = !entry.folder;
    return info;
}

// An entry carried over whole, as the new container is to hold it.
struct Carried {
    std::string name;  // stored
    bool folder = false;
    std::int64_t length = 0;
    FileTimes times;
    Digest digest{};
};

struct CarriedFile {
    EntryOutcome outcome = EntryOutcome::EntryWritten;
    FormatReader::Restored restored;
};

// One file entry of the old container into the new one: read by reader, written by writer, which
// opens it through feed. A small entry is read whole first; a large one is written on a second
// thread while it is read, and read whole first too where there are no threads.
CarriedFile CarryFile(FormatReader& reader, FormatWriter& writer, EntryFeed& feed, const FormatEntry& header,
                      crypto_generichash_state* hash) {
    const bool whole = header.length <= kReadWholeUpTo || !ThreadsAvailable();
    EntryPipe pipe(whole ? std::numeric_limits<std::size_t>::max() : kPipeBytes);
    PipeInput input(pipe, hash);
    feed.serve(pipe, StatusOf(header));
    const std::string relative = ShownName(header.name);
    CarriedFile carried;
    const auto write = [&] {
        carried.outcome = writer.WriteEntry({}, relative);
        pipe.stop();
    };
    if (whole) {
        carried.restored = reader.DecodeEntryData(&input);
        pipe.end(carried.restored.complete && !carried.restored.withdrawn);
        write();
        return carried;
    }
    std::exception_ptr failure;
    std::thread writing([&] {
        try {
            write();
        } catch (...) {
            failure = std::current_exception();
            pipe.stop();
        }
    });
    {
        // Whatever the reader does, the writing thread learns that the entry has ended.
        struct Ending {
            EntryPipe& pipe;
            std::thread& writing;
            bool whole = false;
            ~Ending() {
                pipe.end(whole);
                writing.join();
            }
        } ending{pipe, writing};
        carried.restored = reader.DecodeEntryData(&input);
        ending.whole = carried.restored.complete && !carried.restored.withdrawn;
    }
    // What escaped the writer (no memory, say) escapes the conversion, as it would a lock.
    if (failure) std::rethrow_exception(failure);
    return carried;
}

// The hash of an entry's data as the new container gives it.
class HashingSink final : public StreamFile {
public:
    HashingSink() { crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES); }
    std::int64_t write(const void* data, std::size_t size) override {
        crypto_generichash_update(&state_, static_cast<const unsigned char*>(data), size);
        return static_cast<std::int64_t>(size);
    }
    Digest digest() {
        Digest out;
        crypto_generichash_final(&state_, out.data(), out.size());
        return out;
    }

private:
    crypto_generichash_state state_;
};

// Reads the new container back from the file system with its password and compares it with what was
// carried over: true when it holds exactly those entries, in that order, each whole with its name,
// times and bytes.
bool ReadBack(LockerUi& ui, FileSystem& fs, const std::string& path, const Secret& password,
              const std::vector<Carried>& carried) {
    OpenedContainer written;
    written.file = fs.openRead(path);
    if (!written.file) return false;
    Recognition recognition = RecognizeContainer(*written.file);
    if (recognition.what != Recognised::Strong) return false;
    written.reader = std::move(recognition.reader);
    if (written.reader->CheckPassword(password) != FormatReader::Password::Accepted) return false;
    FormatReader& reader = *written.reader;
    bool same = true;
    const Walk walk = WalkEntries(
        ui, written,
        [&](std::int64_t k, const FormatEntry& entry) {
            const auto i = static_cast<std::size_t>(k);
            same = i < carried.size() && entry.name == carried[i].name && entry.folder == carried[i].folder &&
                   entry.length == carried[i].length && entry.times == carried[i].times && !entry.withdrawn;
            if (!same || entry.folder) return same;
            HashingSink sink;
            const auto restored = reader.DecodeEntryData(&sink);
            same = restored.complete && !restored.withdrawn && sink.digest() == carried[i].digest;
            return same;
        },
        true);
    return same && !walk.damaged && !reader.DamageFound() && walk.read == static_cast<std::int64_t>(carried.size());
}

// What became of the old container while it was converted, told as a lock tells a file that changed
// while it was read.
enum class OldContainer {
    AsItWas,  // still under its name, and nothing written to it
    Moved,    // renamed or removed, and nothing written to it: the open handle read it as it was
    Changed,  // written to (or its status unreadable): what was read may mix old and new bytes
};

OldContainer WhatBecameOf(FileSystem& fs, const std::string& path, File& opened, const FileInfo& converted) {
    FileInfo now;
    if (!opened.info(now) || !now.sameFileAs(converted)) return OldContainer::Changed;
    FileInfo named;
    const std::unique_ptr<File> atName = fs.openRead(path);
    if (atName && atName->info(named) && named.sameFileAs(converted))
        return now.unchangedSince(converted) ? OldContainer::AsItWas : OldContainer::Changed;
    // Renaming or removing a file moves its change time (its link count or its name changed), so only
    // its length and modification time tell whether it was written to.
    return now.length == converted.length && now.times.lastWrite == converted.times.lastWrite ? OldContainer::Moved
                                                                                               : OldContainer::Changed;
}

// Removes the old container once no other program holds it (see ContainerHold); opened is the
// open file of it. False when it was not removed.
bool RemoveHeld(LockerUi& ui, FileSystem& fs, const std::string& path, File& opened) {
    ContainerHold hold(ui, opened);
    return hold.take(FileLock::Shared) && fs.removeFile(path);
}

}  // namespace

OperationResult ConvertContainer(LockerUi& ui, FileSystem& fs, const std::string& oldPath,
                                 const ConvertOptions& options) {
    ui.clearErrors();
    // The old container's status is taken before its password is asked: a change while the user
    // types counts as one while it is converted (the reader takes its length when it opens it).
    FileInfo oldInfo;
    bool oldKnown = false;
    if (const std::unique_ptr<File> first = fs.openRead(oldPath)) oldKnown = first->info(oldInfo);
    auto opening = OpenContainer(ui, fs, oldPath, options.knownPassword, true);
    if (!opening.opened) return opening.result;
    OpenedContainer& old = *opening.opened;

    const auto newPath = ui.chooseStrongContainerName(FreeStrongContainerName(fs, oldPath), oldPath);
    if (!newPath) return {OperationStatus::Cancelled, {}};
    if (FormatForName(*newPath) != ContainerFormat::Strong) {
        ui.messageBox(texts::kStrongNameNeeded, texts::kCaptionError, kFlagsError);
        return {OperationStatus::Refused, {}};
    }
    const auto password = ui.askNewPassword();
    if (!password || password->empty()) return {OperationStatus::Cancelled, {}};

    auto container = fs.createReplacement(*newPath);
    if (!container) {
        ui.messageBox(texts::kContainerNotCreated, texts::kCaptionError, kFlagsError);
        return {OperationStatus::Refused, {}};
    }
    // The new container never takes the place of the one it is made of.
    if (FileInfo replaced; oldKnown && container->replaced(replaced) && replaced.sameFileAs(oldInfo)) {
        ui.messageBox(texts::kConvertOverOld, texts::kCaptionError, kFlagsError);
        return {OperationStatus::Refused, {}};
    }

    ui.showProgress();
    ui.setProgress(0);
    EntryFeed feed(fs);
    // The new key is derived while the entries go over; what is left of it is waited for beside.
    const std::shared_ptr<NewSlotKey> key = BeginContainerKey(ContainerFormat::Strong, *password);
    const std::unique_ptr<FormatWriter> writer = MakeFormatWriter(ContainerFormat::Strong, feed, *container, key);
    if (!writer->WriteContainerHeader(*password, 0)) {
        ui.hideProgress();
        ui.messageBox(texts::kContainerNotCreated, texts::kCaptionError, kFlagsError);
        return {OperationStatus::Refused, {}};
    }

    FormatReader& reader = *old.reader;
    ItemProgress progress(ui, reader);
    // What went over whole, for the comparison before the old container is removed.
    std::vector<Carried> carried;
    bool containerWritten = true;
    bool stopped = false;
    const Walk walk = WalkEntries(
        ui, old, progress,
        [&](std::int64_t, const FormatEntry& header) {
            if ((stopped = ui.stopRequested())) return false;
            const std::string shown = ShownName(header.name);
            // The name as the new container stores it: UTF-8 whatever the old one held.
            Carried entry{ToStoredName(shown).name, header.folder, header.length, header.times, {}};
            EntryOutcome outcome = EntryOutcome::EntryWritten;
            bool read = !header.withdrawn;
            if (!read) {
                // Withdrawn when it was locked: there is nothing to carry over.
            } else if (header.folder) {
                outcome = writer->WriteFolder({}, shown, StatusOf(header));
            } else {
                crypto_generichash_state hash;
                crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES);
                const CarriedFile file = CarryFile(reader, *writer, feed, header, options.removeOld ? &hash : nullptr);
                crypto_generichash_final(&hash, entry.digest.data(), entry.digest.size());
                outcome = file.outcome;
                read = file.restored.complete && !file.restored.withdrawn;
            }
            if (outcome == EntryOutcome::ContainerNotWritten) {
                containerWritten = false;
                return false;
            }
            // A name the new container cannot take stops the writer before the reader.
            if (outcome == EntryOutcome::SourceNotOpened || outcome == EntryOutcome::NameNotStorable ||
                outcome == EntryOutcome::NameNotUtf8)
                ui.addError(texts::LineNotEncrypted(shown));
            else if (!read) ui.addError(texts::LineNotDecrypted(shown));
            else if (outcome != EntryOutcome::EntryWritten) ui.addError(texts::LineNotEncrypted(shown));
            else carried.push_back(std::move(entry));
            progress.finish();
            return true;
        },
        true);
    if (stopped) {
        // The new container is dropped unnamed; the old one was only read.
        container.reset();
        ui.hideProgress();
        ui.clearErrors();
        ui.messageBox(texts::ConvertStopped(*newPath, oldPath), texts::kCaptionStopped, kFlagsInfo);
        return {OperationStatus::Stopped, {}};
    }
    const bool oldDamaged = walk.damaged || reader.DamageFound();
    if (containerWritten && (oldDamaged || reader.BytesAfterLastEntry() > 0)) ui.addError(texts::LineDamaged(oldPath));
    // Compared as a lock compares a file it has read; one whose status could not be taken when it was
    // opened is taken as read, and is never removed.
    OldContainer oldNow = oldKnown ? WhatBecameOf(fs, oldPath, *old.file, oldInfo) : OldContainer::AsItWas;
    if (containerWritten && oldNow == OldContainer::Changed) ui.addError(texts::LineOldChanged(oldPath));
    const bool readAsItWas = oldNow != OldContainer::Changed;
    if (containerWritten && readAsItWas) ui.setProgress(100);
    // Only a whole container, flushed to disk, takes its name. From then on a request to stop waits
    // until the user has been told what became of both containers; it only keeps the old one.
    std::optional<StopsHeld> held;
    if (containerWritten && readAsItWas) Beside(ui).run([&] { key->key(); });
    const bool placed = containerWritten && readAsItWas && writer->Finish() &&
                        PlaceContainer(ui, fs, *newPath, *container, held);
    container.reset();

    if (!placed) {
        ui.hideProgress();
        if (ui.errorCount() > 0) ui.showErrors();
        ui.messageBox(texts::kContainerNotCreated, texts::kCaptionError, kFlagsError);
        return {OperationStatus::Refused, {}};
    }

    bool removed = false;
    if (options.removeOld) {
        // Only when everything went over, the new container as read back from the disk holds it, and
        // the old one is still the file that was converted, as it was.
        if (oldNow == OldContainer::Moved) {
            ui.addError(texts::LineOldKeptGone(oldPath));
        } else if (ui.errorCount() > 0) {
            ui.addError(texts::LineOldKeptAfterErrors(oldPath));
        } else {
            ui.setProgress(0);
            if (!ReadBack(ui, fs, *newPath, *password, carried)) {
                ui.addError(texts::LineOldKeptUnverified(oldPath, *newPath));
            } else if (!oldKnown) {
                ui.addError(texts::LineOldNotRemoved(oldPath));
            } else {
                // Asked again: reading the new container back takes its time.
                oldNow = WhatBecameOf(fs, oldPath, *old.file, oldInfo);
                if (oldNow == OldContainer::Moved) ui.addError(texts::LineOldKeptGone(oldPath));
                else if (oldNow == OldContainer::Changed) ui.addError(texts::LineOldKeptChanged(oldPath));
                else if (ui.stopRequested()) ui.addError(texts::LineOldKeptStopped(oldPath));
                else if (!RemoveHeld(ui, fs, oldPath, *old.file)) ui.addError(texts::LineOldNotRemoved(oldPath));
                else removed = true;
            }
            ui.setProgress(100);
        }
    } else if (oldNow == OldContainer::Moved && ui.errorCount() > 0) {
        ui.addError(texts::LineOldGone(oldPath));
    }
    ui.hideProgress();

    if (ui.errorCount() == 0) {
        const std::string text = removed                           ? texts::ConvertedOldRemoved(*newPath, oldPath)
                                 : oldNow == OldContainer::Moved ? texts::ConvertedOldGone(*newPath, oldPath)
                                                                   : texts::Converted(*newPath, oldPath);
        ui.messageBox(text, texts::kCaptionSuccess, kFlagsInfo);
        return {OperationStatus::Done, {}};
    }
    ui.showErrors();
    return {oldDamaged ? OperationStatus::Damaged : OperationStatus::DoneWithErrors, {}};
}

}  // namespace rz
