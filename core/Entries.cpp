/*
 * Opens and reads an entry's source for both container formats. OpenEntrySource opens the file
 * below the locked folder and records its status, or gives the outcome that ends the entry.
 * EntrySource::unchanged later compares a fresh status with that record. ReadFully gathers short
 * reads into one buffer.
 */
#include "core/Entries.h"

namespace rz {

bool LeftOutFiles::contains(const FileInfo& file) const {
    // self_ counts only if the container's status could be read at construction.
    if (selfKnown_ && file.sameFileAs(self_)) return true;
    for (const FileInfo& other : others_)
        if (file.sameFileAs(other)) return true;
    return false;
}

EntryOutcome RefusedNameOutcome(NameRefusal refused) {
    return refused == NameRefusal::NotUtf8 ? EntryOutcome::NameNotUtf8 : EntryOutcome::NameNotStorable;
}

std::optional<EntryOutcome> OpenEntrySource(FileSystem& fs, const std::string& lockedFolder,
                                            const std::string& relativeName, const LeftOutFiles& leftOut,
                                            EntrySource& source) {
    source.file = fs.openReadBelow(lockedFolder, relativeName);
    if (!source.file) return EntryOutcome::SourceNotOpened;
    FileInfo& info = source.info;
    source.statusKnown = source.file->info(info);
    // A source without status never reaches the left-out check, since it has no identity to
    // compare.
    if (!source.statusKnown) {
        // Times and attributes that cannot be read are stored as now and "unreadable".
        const FileTime now = fs.now();
        info.times = {now, now, now};
        info.attributes = kAttrUnreadable;
        info.length = source.file->length();
        if (info.length < 0) return EntryOutcome::DataIncomplete;
    } else if (leftOut.contains(info)) {
        return EntryOutcome::LeftOut;
    }
    return std::nullopt;
}

bool EntrySource::unchanged() {
    if (!statusKnown) return true;
    FileInfo now;
    return file->info(now) && now.unchangedSince(info);
}

std::int64_t ReadFully(File& source, std::uint8_t* data, std::size_t size, bool& atEnd) {
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t got = source.read(data + done, size - done);
        // A failed read gives -1 even after earlier reads succeeded, so bytes already copied are
        // not counted.
        if (got < 0) return -1;
        // atEnd is only ever set here, never cleared, so the caller must pass it as false. For
        // example, asking for 100 bytes and getting 60, then 0, returns 60 with atEnd true.
        if (got == 0) {
            atEnd = true;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

}  // namespace rz
