// The steps that unlock and listing share: open the container, recognise it, ask for the password
// and test it, each failure shown in its box.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "operations/Formats.h"
#include "operations/Operations.h"
#include "operations/Progress.h"

namespace rz {

struct OpenedContainer {
    std::unique_ptr<File> file;
    std::unique_ptr<FormatReader> reader;
    // The container is damaged before its first entry (a KRY key table cut short, a strong header
    // cut short or with limits no reader accepts): the walk reports that without reading any.
    bool damaged = false;
    // The container is in the strong format.
    bool strong = false;
    // The password it was opened with, for an action that opens it again (see ContentActions), or
    // the key file chosen in the password dialog instead (read again by such an action).
    Secret password;
    std::string keyFile;
    // Where identity files are read from.
    FileSystem* fs = nullptr;
};

// The container ready to walk, or the result the run ends with (the user has been told already).
struct OpenOutcome {
    std::optional<OpenedContainer> opened;
    OperationResult result;
};

// With knownPassword, that password is tested and none is asked. With kryOnly, a strong container
// is refused before any password is asked.
OpenOutcome OpenContainer(LockerUi& ui, FileSystem& fs, const std::string& containerPath,
                          const Secret* knownPassword = nullptr, bool kryOnly = false);

// The same in two steps, for a run that asks something in between (the unlock's destination): the
// container opened and recognised, a file that is none refused; then its password asked (unless
// known) and tested, beside the operation's thread (see Beside), where a key takes its time. With
// knownKeyFile, the container is opened with the identities of that file (the one chosen for a
// listing) and no password is asked. A container that recipients' keys open offers a key file in
// the password dialog (askPasswordOrKeyFile); the one chosen is left in keyFile.
OpenOutcome RecognisedContainer(LockerUi& ui, FileSystem& fs, const std::string& containerPath, bool kryOnly = false);
OperationResult TestPassword(LockerUi& ui, OpenedContainer& container, const Secret* knownPassword = nullptr,
                             const std::string* knownKeyFile = nullptr);

// The target path as the user reads it: the stored name's components below destination with the
// platform separator. A NUL byte would cut the line short in a front end, so it is shown as U+FFFD.
std::string ShownTarget(const std::string& destination, const std::string& name);
// The mode a file or folder comes back with: the stored permission bits less the umask mask. The
// sticky bit is never restored, so a folder that had it, which let others add files only under its
// protection, lets no one but its owner write.
std::uint32_t RestoredMode(std::uint32_t stored, std::uint32_t mask);

// What a key slot passed over is, in the words of the messages ("Schlüsselplatz 2 ist beschädigt").
std::string SlotPassedOverText(const FormatReader::PassedOver& slot);
// The wrong-password text, with the key slots that were not tried: the password typed may be one
// that only such a slot held.
std::string WrongPasswordText(const FormatReader& reader);

struct Walk {
    bool damaged = false;    // the container broke off before its last entry
    bool counted = false;    // the walk could start (KRY: the entry count could be read)
    std::int64_t read = 0;   // entries whose header was read
    // The entry count where the container gives it (see FormatReader::count).
    std::optional<std::int64_t> count;
};

// Walks the entries of an opened container under the progress window: shows it at 0, reads each
// entry and hands it to onEntry(k, entry), which returns false to stop the walk and finishes each
// entry itself through progress (after it, one pending message let through and the bar set), at once
// or later but in entry order. Within a large entry's data the bar moves on towards the next one.
// The caller ends the progress; one that has shown it already says so with progressShown.
template <typename OnEntry>
Walk WalkEntries(LockerUi& ui, OpenedContainer& container, ItemProgress& progress, OnEntry&& onEntry,
                 bool progressShown = false) {
    if (!progressShown) {
        ui.showProgress();
        ui.setProgress(0);
    }
    FormatReader& reader = *container.reader;
    Walk walk;
    walk.counted = !container.damaged && reader.Start();
    if (!walk.counted) {
        walk.damaged = true;
        return walk;
    }
    reader.SetDataProgress(progress.within());
    for (std::int64_t k = 0;; ++k) {
        progress.start(k);
        FormatEntry entry;
        const FormatReader::Next next = reader.NextEntry(entry);
        if (next == FormatReader::Next::End) break;
        if (next == FormatReader::Next::Damaged) {
            walk.damaged = true;
            break;
        }
        ++walk.read;
        if (!onEntry(k, entry)) break;
    }
    reader.SetDataProgress(nullptr);
    walk.count = reader.count();
    return walk;
}

// The same, with each entry finished as soon as onEntry(k, entry) returns true.
template <typename OnEntry>
Walk WalkEntries(LockerUi& ui, OpenedContainer& container, OnEntry&& onEntry, bool progressShown = false) {
    ItemProgress progress(ui, *container.reader);
    return WalkEntries(
        ui, container, progress,
        [&](std::int64_t k, const FormatEntry& entry) {
            if (!onEntry(k, entry)) return false;
            progress.finish();
            return true;
        },
        progressShown);
}

}  // namespace rz
