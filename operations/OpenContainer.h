// The steps that unlock and listing share: open the container, recognise it, ask for the password
// and test it, each failure shown in its box.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/Container.h"
#include "operations/Operations.h"
#include "operations/Progress.h"

namespace rz {

struct OpenedContainer {
    std::unique_ptr<File> file;
    std::unique_ptr<ContainerReader> reader;
    KeyTable table;
    // The key table is cut short or cannot be read: the container is damaged before its first entry,
    // and the walk reports that without reading any.
    bool damaged = false;
};

// The container ready to walk, or the result the run ends with (the user has been told already).
struct OpenOutcome {
    std::optional<OpenedContainer> opened;
    OperationResult result;
};

OpenOutcome OpenContainer(LockerUi& ui, FileSystem& fs, const std::string& containerPath);

struct Walk {
    bool damaged = false;    // the container broke off before its last entry
    bool counted = false;    // the entry count could be read
    std::int32_t count = 0;  // the entry count of the header
    std::int32_t read = 0;   // entries whose header was read
    std::int64_t end = 0;    // where the entry after the last one read would start
};

// Walks the entries of an opened container under the progress window: shows it at 0, reads each
// header and hands it to onEntry(k, count, header), which returns false to stop the walk; after each
// entry lets one pending message through and sets the position, and within a large entry's data
// moves it on towards the next one. The caller ends the progress.
template <typename OnEntry>
Walk WalkEntries(LockerUi& ui, OpenedContainer& container, OnEntry&& onEntry) {
    ui.showProgress();
    ui.setProgress(0);
    ContainerReader& reader = *container.reader;
    Walk walk;
    walk.counted = !container.damaged && reader.ReadEntryCount(walk.count, walk.end);
    if (!walk.counted) {
        walk.damaged = true;
        return walk;
    }
    ItemProgress progress(ui, walk.count);
    reader.onData = progress.within();
    for (std::int32_t k = 0; k < walk.count; ++k) {
        progress.start(k);
        EntryHeader header;
        if (!reader.ReadEntryHeader(walk.end, header, walk.end)) {
            walk.damaged = true;
            break;
        }
        ++walk.read;
        if (!onEntry(k, walk.count, header)) break;
        progress.finish();
    }
    reader.onData = nullptr;
    return walk;
}

}  // namespace rz
