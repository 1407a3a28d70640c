// What the readers of the KRYX container's versions 2 and 3 share once a password has opened its
// chunks: an entry taken by the index (its record held against the index entry, a file's data up to
// its end mark) and the walk from the start for a container whose index is lost. Where the stream's
// bytes come from (chunks, or blocks in chunks), which chunks are read ahead, where the walk's
// entries end and how the index is found are each version's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/Entries.h"
#include "core/strong/StrongChunks.h"
#include "core/strong/StrongLayout.h"
#include "platform/FileSystem.h"

namespace rz {

class StrongEntryReading {
public:
    virtual ~StrongEntryReading();
    StrongEntryReading(const StrongEntryReading&) = delete;
    StrongEntryReading& operator=(const StrongEntryReading&) = delete;

    enum class Index {
        Found,    // Entry(k) gives each of count() entries; DecodeEntry takes them out
        Damaged,  // the trailer or the index is lost or does not hold together: walk with ReadNextEntry
    };
    // The entries the index lists (0 without it).
    std::uint64_t count() const { return index_ ? index_->count() : 0; }
    // Entry k of the index, read from it again now (see StrongIndexWalk: on from the entry before,
    // from the first for an earlier one). Null when k is not below count(), or when the index does
    // not read as it did (damageFound()). Valid until the next call that takes an entry by number.
    const StrongEntry* Entry(std::uint64_t k);
    bool indexDamaged() const { return indexDamaged_; }

    using Data = StrongData;
    using Restored = StrongRestored;
    // Entry k of the index into destination, or only authenticated when destination is null.
    // Decrypts only the chunks that hold its bytes, and checks its record against the index. Entries
    // taken in rising order are decrypted ahead of the caller; any other order costs only the
    // entry's own chunks. A folder is Whole with no bytes. Anything but Whole means the destination
    // is to be dropped.
    Restored DecodeEntry(std::size_t k, File* destination);
    // Reads only entry k's record, and a file's end mark, and holds them against its index entry:
    // for an entry that is made or passed over without DecodeEntry (a folder, a withdrawn file, a
    // file not extracted), so that the index's word alone is never taken. Decrypts only the chunks
    // the record and the mark lie in. False when either cannot be read or is not as the index says,
    // which is damage (damageFound()).
    bool CheckRecord(std::size_t k);

    enum class Next {
        Entry,    // entry holds the next entry's record; a file's data follows
        End,      // the entries have ended, each one read
        Damaged,  // a chunk on the way is lost, or a record is malformed: the walk ends here
    };
    // The walk from the start, for a container whose index is lost: reads the next entry's record.
    // What the caller did not decode of the entry before is read and authenticated first.
    Next ReadNextEntry(StrongEntry& entry);
    // Decodes the data of the entry the walk is at, once after each Entry (see DecodeEntry).
    Restored DecodeEntryData(File* destination);

    // Where a part of a file's data was read last: the data byte a segment starts at and where its
    // length field lies in the stream of entries, so that the next part read of the same file goes
    // on from there instead of from its first segment.
    struct SegmentPlace {
        std::uint64_t record = 0;  // the file's record offset; the place holds for that file only
        std::uint64_t data = 0;
        std::uint64_t at = 0;
        std::uint64_t partEnd = 0;  // the data byte after the part read last
    };
    // size bytes from offset on of the data of the whole file of length bytes whose record (with a
    // name of nameBytes) starts at record, where the index or the walk found it, and whose entry
    // ends by end. Only the segments the bytes lie in are read (where the
    // writer cut the file, found by their number; otherwise on from place, or from the first), and
    // each one's length field is held against the record. False when a byte is lost or a field is
    // not as the record says, which is damage. A part that goes on where the last one of the file
    // ended (a file read through, as a mount is asked for it) plans the stream 12 MiB
    // on, so that what lies there is decrypted and decompressed beside the caller meanwhile.
    bool ReadFilePart(std::uint64_t record, std::size_t nameBytes, std::uint64_t length, std::uint64_t end,
                      std::uint64_t offset, std::uint8_t* out, std::size_t size, SegmentPlace& place);
    // Where the entry Entry() gave last ends: the next one's record, or the index.
    std::uint64_t entryEnd() const { return index_ ? index_->end() : 0; }
    // Where the walk's next record, or the data of the entry it is at, starts; after the walk's end,
    // where the last entry ended.
    std::uint64_t walkedTo() const { return walkAt_; }

    // Whether damage was found anywhere so far: a chunk that did not authenticate or could not be
    // read, a lost index or trailer, a record unlike its index entry. The container is then not
    // whole, whatever came out of it.
    bool damageFound() const { return damage_; }

    // For progress and for tests: the plain stream's length as the container's size gives it, and
    // how many chunks have been decrypted (or tried).
    std::uint64_t streamLength() const { return opening_ ? opening_->layout().plain : 0; }
    std::int64_t chunksOpened() const { return opening_ ? opening_->opened() : 0; }

    // Told the data done while a large entry goes through (see DataProgress).
    DataProgress onData;

protected:
    // How the version cuts and reads a file's data. writerCut: a whole file lies in segments as the
    // writer cuts them (see DecodeStrongData). readOnAfterRefusal: an entry taken by the index is
    // still read to its end mark after a write its destination refused (the walk always is).
    StrongEntryReading(bool writerCut, bool readOnAfterRefusal);

    enum class Phase { Start, Password, Open };
    enum class Parsed { Record, End, Damaged };
    // A place in the plain stream, and where what is read there has to end: an entry's bytes never
    // reach into the next entry or, with the index found, into the index.
    using Cursor = StrongCursor;

    // Up to want contiguous bytes of the stream of entries at at (got of them), or null where they
    // are lost.
    virtual const std::uint8_t* Peek(std::uint64_t at, std::size_t want, std::size_t& got) = 0;
    // The bytes of the stream of entries from first up to end are taken next, and on to the index
    // when onwards: their chunks are read (and opened) ahead of the caller.
    virtual void Plan(std::uint64_t first, std::uint64_t end, bool onwards) = 0;
    // The walk: whether it may go on (it has not been refused), whether the entries end before the
    // record it is at (End or Damaged; nothing: a record follows, which the walk reads up to
    // WalkEnd()), whether two zero bytes where a record would start end the entries, and whether a
    // record read may be handed out.
    virtual bool WalkAllowed() const = 0;
    virtual std::optional<Next> WalkEndsHere() = 0;
    virtual std::uint64_t WalkEnd() const = 0;
    virtual bool EmptyNameEndsWalk() const = 0;
    virtual bool WalkTakes(const StrongRecord& raw) = 0;

    bool Take(Cursor& cursor, std::uint8_t* out, std::size_t size);
    Parsed ParseRecord(Cursor& cursor, StrongRecord& raw);
    // The index is lost or does not hold together: nothing of it is kept.
    Index IndexDamaged();
    Next WalkDamaged();
    Next WalkEnded();

    Phase phase_ = Phase::Start;
    std::unique_ptr<ChunkOpening> opening_;
    bool damage_ = false;
    // The index, once read and checked.
    bool indexFound_ = false;
    bool indexDamaged_ = false;
    std::unique_ptr<StrongIndexBytes> indexBytes_;
    std::unique_ptr<StrongIndexWalk> index_;
    // Where the walk's next record, or the data of the entry it is at, starts.
    std::uint64_t walkAt_ = 0;

private:
    // A file's data from its first segment on (see DecodeStrongData); walking: for the walk.
    Restored DecodeData(Cursor& cursor, std::uint64_t length, File* destination, bool& withdrawn, bool walking);
    // Whether entry k is taken after one before it (see DecodeEntry): then the entries after it are
    // decrypted ahead.
    bool TakenOnwards(std::size_t k);

    const bool writerCut_;
    const bool readOnAfterRefusal_;
    std::int64_t lastDecoded_ = -1;  // the entry DecodeEntry took last
    bool walkPending_ = false;       // an entry was read whose data is still to be decoded
    StrongEntryKind walkKind_ = StrongEntryKind::File;
    std::uint64_t walkLength_ = 0;
    bool walkEnded_ = false;
    bool walkDamaged_ = false;
};

}  // namespace rz
