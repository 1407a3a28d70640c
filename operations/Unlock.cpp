// The unlock operation: every entry of a container extracted below the chosen folder, with its
// times, asking before an existing file is replaced.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/Names.h"
#include "core/kry/Container.h"
#include "operations/FileFinisher.h"
#include "operations/OpenContainer.h"
#include "operations/Operations.h"
#include "operations/Progress.h"
#include "operations/Texts.h"

namespace rz {

namespace {

// The folder part of path including its last separator; empty when it has none.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of(kPathSeparator);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A typed destination that is not absolute is meant relative to the container, not to wherever
// the program happens to run.
// The folders of path that are not there yet, the deepest first.
std::vector<std::string> MissingFolders(FileSystem& fs, std::string path) {
    std::vector<std::string> missing;
    for (;;) {
        while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
        if (path.empty() || fs.isFolder(path)) break;
        missing.push_back(path);
        const auto slash = path.find_last_of(kPathSeparator);
        if (slash == std::string::npos || slash == 0) break;
        path.resize(slash);
    }
    return missing;
}

std::string ResolveDestination(const std::string& chosen, const std::string& containerFolder) {
    if (chosen.front() == kPathSeparator || containerFolder.empty()) return chosen;
    return JoinPath(containerFolder, chosen);
}

// At most this many files and parts wait at once to be written (and, where they replace files, to be
// flushed) and named, and at most this many bytes to be written. The more files the disk flushes
// together, the less each costs.
constexpr std::size_t kAsideJobs = 128;
constexpr std::size_t kAsideBytes = 4 << 20;
// With this many waiting, the walk writes a small file's bytes itself.
constexpr std::size_t kBusyJobs = 16;
// A large entry's data goes to its file in parts of this size.
constexpr std::size_t kPartBytes = 1 << 20;
constexpr std::size_t kSmallestPart = 16 << 10;
// A write of zeros at least this long is handed on as its length.
constexpr std::size_t kSmallestZeroRun = 4096;

// Where an entry's data is decoded to: collected in parts, each handed to the thread that writes
// the file once it is full. A write that falls short shows only when the file is finished.
class PartsAside final : public StreamFile {
public:
    // expected: the entry's length as its header gives it. stop: whether the user asked the unlock
    // to stop, asked before each part is handed over; from then on every write fails, so that the
    // reader gives the entry up.
    PartsAside(FileFinisher& finisher, NewFile& file, std::int64_t expected, LockerUi& stop)
        : finisher_(finisher), file_(file), expected_(expected), stop_(stop) {
        NextPart();
    }

    std::int64_t write(const void* data, std::size_t size) override {
        // Zeros, a hole as often as not, go on as their count: the file leaves them as a hole, and
        // nobody copies them or looks at them again.
        if (size >= kSmallestZeroRun && AllZero(data, size)) {
            if (!part_.empty()) HandPart();
            zeros_ += static_cast<std::int64_t>(size);
            return static_cast<std::int64_t>(size);
        }
        if (stopped_) return -1;
        HandZeros();
        part_.append(static_cast<const char*>(data), size);
        if (part_.size() >= kPartBytes) HandPart();
        return stopped_ ? -1 : static_cast<std::int64_t>(size);
    }
    // The bytes not handed over yet; zeros before them are handed over now.
    std::string rest() {
        HandZeros();
        return std::move(part_);
    }
    // Whether some of the bytes were handed over, or are to be.
    bool handed() const { return handed_ > 0 || zeros_ > 0; }
    // Whether the user stopped the unlock within this entry.
    bool stopped() const { return stopped_; }

private:
    void HandPart() {
        if ((stopped_ = stop_.stopRequested())) return;
        handed_ += static_cast<std::int64_t>(part_.size());
        finisher_.handPart(file_, std::move(part_));
        NextPart();
        finisher_.awaitBytes(kAsideBytes);
    }
    void HandZeros() {
        if (zeros_ == 0) return;
        handed_ += zeros_;
        finisher_.handZeros(file_, std::exchange(zeros_, 0));
    }

    // A buffer for the next part, as large as it is likely to become: grown step by step, it would
    // be copied each time and leave the smaller ones behind in the heap. A whole part takes at most
    // one chunk more than its size; smaller ones go by powers of two, so that the buffers going
    // round fit the next entries.
    void NextPart() {
        part_ = finisher_.spareBuffer();
        const auto rest = static_cast<std::size_t>(std::max<std::int64_t>(expected_ - handed_, 0));
        part_.reserve(rest >= kPartBytes ? kPartBytes + kIoChunk : std::bit_ceil(std::max(rest, kSmallestPart)));
    }

    FileFinisher& finisher_;
    NewFile& file_;
    const std::int64_t expected_;
    std::int64_t handed_ = 0;  // bytes handed over so far
    std::string part_;
    std::int64_t zeros_ = 0;  // zeros after the bytes handed over, not handed over yet
    LockerUi& stop_;
    bool stopped_ = false;
};

// Whether folded paths a and b may name the same file, or one the folder of the other.
bool MayMeet(const std::string& a, const std::string& b) {
    const std::string& shorter = a.size() <= b.size() ? a : b;
    const std::string& longer = a.size() <= b.size() ? b : a;
    return longer.compare(0, shorter.size(), shorter) == 0 &&
           (longer.size() == shorter.size() || longer[shorter.size()] == '/');
}

// The names the user chose to take out, looked up in time that does not grow with their number:
// each entry's shown name and every folder above it are looked up once (see ChosenBy, which this
// answers alike for every chosen name at once).
class ChosenNames {
public:
    explicit ChosenNames(const std::vector<std::string>& names) : all_(names.empty()), found_(names.size(), false) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string_view name = names[i];
            while (!name.empty() && name.back() == '/') name.remove_suffix(1);
            // An empty name chooses nothing; it is told as not found.
            if (!name.empty()) chosen_[std::string(name)].push_back(i);
        }
    }

    // Whether the entry stored as stored is chosen: always when no name was given, else when a
    // chosen name is its shown name or a folder it lies in. Marks those names found.
    bool choose(std::string_view stored) {
        if (all_) return true;
        const std::string shown = ShownName(stored);
        bool any = false;
        const auto mark = [&](std::string_view prefix) {
            const auto hit = chosen_.find(prefix);
            if (hit == chosen_.end()) return;
            for (const std::size_t i : hit->second) found_[i] = true;
            any = true;
        };
        for (std::size_t slash = shown.find('/'); slash != std::string::npos; slash = shown.find('/', slash + 1))
            mark(std::string_view(shown).substr(0, slash));
        mark(shown);
        return any;
    }

    // Whether names[i] chose an entry.
    bool found(std::size_t i) const { return found_[i]; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    const bool all_;
    std::vector<bool> found_;
    // Every chosen name, less trailing "/", and the positions it was given at.
    std::unordered_map<std::string, std::vector<std::size_t>, Hash, std::equal_to<>> chosen_;
};

// An entry the walk is past whose end the user has not seen yet: its line, if any, and the bar's
// position after it. One whose file is being finished aside takes its line from the finisher,
// unless it has one already (a withdrawn entry, whose file is dropped).
struct Unseen {
    std::string target;
    std::string line;
    int position = 0;
    bool aside = false;
    std::string folded;  // of an entry aside: its relative path, case-folded
    bool stopped = false;  // the user stopped the unlock within it: it gets no line
};

}  // namespace

OperationResult Entschlsseln(LockerUi& ui, FileSystem& fs, const std::string& containerPath,
                             const std::vector<std::string>& names, const Secret* knownPassword,
                             const std::string* knownKeyFile) {
    ui.clearErrors();
    ChosenNames chosenNames(names);
    int remembered = 0;

    // A file that is no container is refused before a destination is asked for, let alone made.
    auto opening = RecognisedContainer(ui, fs, containerPath);
    if (!opening.opened) return opening.result;
    OpenedContainer& container = *opening.opened;

    const std::string containerFolder = FolderOf(containerPath);
    const auto chosen = ui.chooseDestinationFolder(containerFolder);
    if (!chosen) return {OperationStatus::Cancelled, {}};
    if (chosen->empty()) return {OperationStatus::Failed, texts::kDestinationNotCreated};
    const std::string destinationPath = ResolveDestination(*chosen, containerFolder);
    // A folder that cannot be made, or that takes no files from this user, is said once before the
    // password is asked, not as the line of every file after it.
    const std::vector<std::string> foldersMade = MissingFolders(fs, destinationPath);
    if (!fs.createFolders(destinationPath)) return {OperationStatus::Failed, texts::kDestinationNotCreated, destinationPath};
    if (const int refused = fs.writeRefused(destinationPath)) {
        ui.messageBox(texts::DestinationNotWritable(destinationPath, refused == EROFS), texts::kCaptionError,
                      kFlagsError);
        return {OperationStatus::Refused, {}};
    }
    if (OperationResult tested = TestPassword(ui, container, knownPassword, knownKeyFile);
        tested.status != OperationStatus::Done) {
        // A container that does not open leaves no empty folder behind: those made for it go again
        // (each only where it is still empty).
        for (const std::string& folder : foldersMade)
            if (!fs.removeEmptyFolder(folder)) break;
        return tested;
    }
    FormatReader& reader = *container.reader;
    // Everything is created through this handle, which never follows a link out of the folder.
    const std::unique_ptr<Destination> destination = fs.openDestination(destinationPath);
    FileInfo self;
    const bool selfKnown = container.file->info(self);
    const std::uint32_t mask = fs.creationMask();
    // Where the file system keeps no modes, that is said once, after the entries.
    bool modesNotSet = false;
    // Files made whole, and existing ones the user kept instead of the container's.
    std::int64_t made = 0;
    std::int64_t kept = 0;
    // The user stopped the unlock; or the destination ran out of space (its error code): said once,
    // and the walk ends.
    bool stopped = false;
    int full = 0;
    int spaceError = 0;  // of a write this thread made itself

    // Files are written and finished on a second thread while the next entries are read. What the
    // user sees stays in entry order: each entry's line and the bar after it are shown only once
    // every entry before it has been shown, and a question or a large entry's data waits until then.
    FileFinisher finisher;
    std::deque<Unseen> unseen;
    ItemProgress progress(ui, reader);
    // Shows the oldest entry behind, waiting for its file if wait, else only once it is finished;
    // false when there is none to show.
    const auto showOldest = [&](bool wait) {
        if (unseen.empty()) return false;
        Unseen& entry = unseen.front();
        if (entry.aside) {
            if (!wait && !finisher.oldestFinished()) return false;
            switch (finisher.takeOldest()) {
                case FileFinisher::Outcome::Done: ++made; break;
                case FileFinisher::Outcome::DoneWithoutMode:
                    ++made;
                    modesNotSet = true;
                    break;
                // A withdrawn entry's file is dropped too; its line is there already. One the user
                // stopped in gets none.
                case FileFinisher::Outcome::Dropped:
                    if (entry.line.empty() && !entry.stopped) entry.line = texts::LineNotDecrypted(entry.target);
                    break;
                // The file could not be written, whatever the container holds.
                case FileFinisher::Outcome::NotWritten:
                case FileFinisher::Outcome::NotPlaced: entry.line = texts::LineNotCreated(entry.target); break;
                // A full disk, a quota: the first file is named, the disk once after the walk, which
                // ends; those still under way fail alike and are not named each.
                case FileFinisher::Outcome::NoSpace:
                    entry.line = full ? std::string() : texts::LineNotCreated(entry.target);
                    if (!full) full = finisher.spaceError() ? finisher.spaceError() : spaceError ? spaceError : ENOSPC;
                    break;
            }
        }
        if (!entry.line.empty()) ui.addError(entry.line);
        progress.finishAt(entry.position);
        unseen.pop_front();
        return true;
    };
    // Shows the entries behind in order, as far as their files are finished, or all of them.
    const auto show = [&](bool all) {
        while (showOldest(all)) {
        }
    };

    const bool damaged = WalkEntries(ui, container, progress, [&](std::int64_t k, const FormatEntry& header) {
        if (full || (stopped = ui.stopRequested())) return false;
        // The end of entry k, shown as target, with its line if it has one.
        const auto endAs = [&](std::string target, std::string line) {
            unseen.push_back({std::move(target), std::move(line), progress.positionAfter(k), false, {}});
            show(false);
            return true;
        };
        // An entry not chosen is passed over; the reader skips its data. It never gets a line, so
        // its name is not made out for one.
        if (!chosenNames.choose(header.name)) return endAs({}, {});
        const std::string name = StoredNameToUtf8(header.name);
        const std::string target = ShownTarget(destinationPath, name);
        const auto ended = [&](std::string line) { return endAs(target, std::move(line)); };
        // An entry the writer withdrew, as an index tells before any data is read, is not produced.
        // Where nothing of an entry is decoded, its record is still held against the index: a
        // disagreement is damage, told after the walk.
        if (header.withdrawn)
            return ended(reader.EntryAgrees() ? texts::LineNotStored(target) : texts::LineNotDecrypted(target));
        const auto relative = SafeRelativePath(name);
        if (!relative) return ended(texts::LineNotCreated(target, header.folder));
        // A file still being finished aside could change what is found at this entry's path, and
        // whether a folder can be made there: it is waited for, so that the earlier entry always
        // takes the name and the later one gets the line.
        const std::string folded = CaseFolded(*relative);
        for (const auto& earlier : unseen) {
            if (earlier.aside && MayMeet(earlier.folded, folded)) {
                show(true);
                break;
            }
        }
        // An empty folder made here gets its times and permission bits; one that was there keeps its
        // own. What it holds comes later.
        if (header.folder) {
            if (!reader.EntryAgrees()) return ended(texts::LineNotDecrypted(target, true));
            const auto done = destination ? destination->finishFolder(*relative, header.times,
                                                                      RestoredMode(header.mode.value_or(0755), mask))
                                          : Destination::FolderDone::NotMade;
            if (done == Destination::FolderDone::ModeNotSet) modesNotSet = true;
            return ended(done == Destination::FolderDone::NotMade ? texts::LineNotCreated(target, true) : std::string());
        }
        const auto slash = relative->find_last_of('/');
        // The folders are made also for a file that is then left alone.
        if (destination && slash != std::string::npos) destination->createFolders(relative->substr(0, slash));
        const Destination::Found found = destination ? destination->probe(*relative) : Destination::Found::Unknown;
        // Only a name the system says is taken is a file to ask about; a name it cannot even look
        // up (too long for the file system, say) cannot be made either.
        if (found == Destination::Found::Unknown) return ended(texts::LineNotCreated(target));
        // Never in the place of a file this run made, nor left out beside it unsaid: the user did not
        // choose between them.
        if (found == Destination::Found::Made) return ended(texts::LineNameTwin(target));
        if (found == Destination::Found::Twin) return ended(texts::LineCaseTwin(target));
        const bool exists = found == Destination::Found::Something;
        if (exists && remembered != kResultAll && remembered != kResultNone) {
            show(true);
            remembered = ui.askOverwrite(texts::OverwriteQuestion(target));
        }
        if (exists && remembered != kResultYes && remembered != kResultAll) {
            ++kept;
            return ended(reader.EntryAgrees() ? std::string() : texts::LineNotDecrypted(target));
        }
        // The file is written out of sight and takes its name only when it is whole; a file it
        // replaces is never written to.
        std::unique_ptr<NewFile> file;
        if (destination) file = exists ? destination->create(*relative) : destination->createNew(*relative);
        // An entry never takes the place of the container it is read from.
        if (FileInfo replaced; file && selfKnown && file->replaced(replaced) && replaced.sameFileAs(self)) file.reset();
        if (!file) {
            // A full disk can refuse the file itself.
            if (const int error = errno; FileFinisher::NotWrittenFor(error) == FileFinisher::Outcome::NoSpace) full = error;
            return ended(texts::LineNotCreated(target));
        }
        // Where the format keeps them, the stored permission bits hold, also over a file replaced;
        // they are given last, once the file is written.
        std::optional<std::uint32_t> mode;
        if (header.mode) mode = RestoredMode(*header.mode, mask);

        // The data of a large entry moves the bar: everything before it is shown first.
        if (header.length >= kDataProgressStep) show(true);
        PartsAside parts(finisher, *file, header.length, ui);
        // An entry not read whole leaves nothing under its name, and a file there keeps its content.
        const FormatReader::Restored restored = reader.DecodeEntryData(&parts);
        if (!restored.complete) {
            finisher.drop(std::move(file));
            // Stopped within it: the walk ends here, and the entry is none of those that failed.
            if (parts.stopped()) {
                stopped = true;
                unseen.push_back({target, {}, progress.positionAfter(k), true, folded, true});
                return false;
            }
        } else if (!parts.handed() && finisher.waiting() >= kBusyJobs) {
            // The other thread is behind: this one writes the bytes itself and leaves it the times
            // and the name. The emptied buffer goes along, to come back as a spare.
            std::string bytes = parts.rest();
            errno = 0;
            const bool written = file->write(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
            const int error = errno;
            bytes.clear();
            const FileFinisher::Outcome failed = FileFinisher::NotWrittenFor(error);
            if (!written && failed == FileFinisher::Outcome::NoSpace) spaceError = error;
            if (written) finisher.hand(std::move(file), std::move(bytes), header.times, mode);
            else finisher.drop(std::move(file), failed);
        } else {
            finisher.hand(std::move(file), parts.rest(), header.times, mode);
        }
        unseen.push_back({target, restored.withdrawn ? texts::LineNotStored(target) : std::string(),
                          progress.positionAfter(k), true, folded});
        // Memory stays bounded: beyond the limits the older half is waited for, all at once.
        if (finisher.waiting() > kAsideJobs) finisher.awaitFinished(finisher.waiting() / 2);
        finisher.awaitBytes(kAsideBytes);
        show(false);
        return true;
    }).damaged;
    show(true);
    if (modesNotSet) ui.addError(texts::LineModesNotSet(destinationPath));
    if (full) ui.addError(texts::LineDestinationFull(destinationPath, full));
    // A walk that ended early leaves the rest unread: what it did not reach is neither missing nor
    // damaged.
    const bool whole = !stopped && !full;
    // A chosen name that no entry read had: said after the entries, before any damage, which may be
    // why it was not found.
    for (std::size_t i = 0; i < names.size() && whole; ++i)
        if (!chosenNames.found(i)) ui.addError(texts::LineNotInContainer(names[i]));
    // Bytes behind the last entry may be entries the count no longer tells of: the user learns that
    // something may be missing, after the entries that were read.
    const bool damageFound = damaged || (whole && reader.DamageFound());
    if (damageFound || (whole && reader.BytesAfterLastEntry() > 0)) ui.addError(texts::LineDamaged(containerPath));
    if (!stopped) ui.setProgress(100);
    ui.hideProgress();

    if (stopped) {
        // Whatever failed before the stop is named first; then what the stop left.
        if (ui.errorCount() > 0) ui.showErrors();
        ui.messageBox(texts::UnlockStopped(made, destinationPath), texts::kCaptionStopped, kFlagsInfo);
        return {OperationStatus::Stopped, {}};
    }
    if (ui.errorCount() == 0) {
        ui.messageBox(kept > 0 ? texts::UnlockSuccessKept(kept) : texts::kUnlockSuccess, texts::kCaptionSuccess,
                      kFlagsInfo);
        return {OperationStatus::Done, {}};
    }
    ui.showErrors();
    return {damageFound ? OperationStatus::Damaged : OperationStatus::DoneWithErrors, {}};
}

}  // namespace rz
