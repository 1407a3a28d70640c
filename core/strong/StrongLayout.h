// The container layout of the KRYX container from version 2 on, as it lies in the plain stream:
// the record in front of each entry, a file's data in segments with its end mark, the index of every
// entry and the trailer that tells where the index is. Encoding and checking only: where the bytes
// come from (chunks, compressed blocks) is the versions' own. docs/kryx-format.md has every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/LittleEndian.h"
#include "core/Entries.h"
#include "core/strong/StrongFormat.h"
#include "platform/FileSystem.h"

namespace rz {

// Permission bits: an entry stores the source's 07777 (with set-user-ID, set-group-ID and sticky);
// a reader hands out only 0777 and the sticky bit, so that no container can make a program that runs
// as its owner. The sticky bit is never restored either, but it tells a folder that others may write
// into only under its protection.
inline constexpr std::uint32_t kStrongStoredModeBits = 07777;
inline constexpr std::uint32_t kStrongModeBits = 01777;

enum class StrongEntryKind : std::uint8_t { File = 0, Folder = 1 };

// One entry as the index or a walk gives it.
struct StrongEntry {
    std::string name;  // the stored name: components joined by backslashes, not checked for safety
    StrongEntryKind kind = StrongEntryKind::File;
    std::int64_t length = 0;  // 0 for a folder
    FileTimes times;
    std::uint32_t attributes = 0;
    std::uint32_t mode = 0;  // the permission bits 0777 and sticky only; see kStrongModeBits
    // The index tells it; a walk knows it only once the entry's data is decoded (see Data::Withdrawn).
    bool withdrawn = false;
    std::uint64_t recordOffset = 0;  // where the entry's record starts in the stream of entries
};

inline constexpr std::uint64_t kStrongMaxLength = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// A record: name length (2), name, then kind, length, three times, attribute word, mode.
inline constexpr std::size_t kStrongRecordFixedBytes = 1 + 8 + 3 * 8 + 4 + 4;
// An index record before its name: record offset, kind, state, length, three times, attribute
// word, mode, name length.
inline constexpr std::size_t kStrongIndexFixedBytes = 8 + 1 + 1 + 8 + 3 * 8 + 4 + 4 + 2;
// The trailer at the very end of the plain stream.
inline constexpr std::size_t kStrongTrailerBytes = 32;

// A record as the stream holds it, before anything is handed out.
struct StrongRecord {
    std::string name;
    std::uint8_t kind = 0;
    std::uint64_t length = 0;
    FileTimes times;
    std::uint32_t attributes = 0;
    std::uint32_t mode = 0;  // as stored (07777)
};

void AppendStrongRecord(std::vector<std::uint8_t>& out, const std::string& stored, StrongEntryKind kind,
                        std::uint64_t length, const FileInfo& info);
// The record's fields after its name into record; false when they are not what a writer writes.
bool DecodeStrongRecordFields(const std::uint8_t (&field)[kStrongRecordFixedBytes], StrongRecord& record);

void AppendStrongIndexRecord(std::vector<std::uint8_t>& index, const std::string& stored, StrongEntryKind kind,
                             bool withdrawn, std::uint64_t length, const FileInfo& info, std::uint64_t recordOffset);
// An index record's fixed part into entry (all but its name), the mode as stored into storedMode
// and the name's length into nameBytes; false when they are not what a writer writes.
bool DecodeStrongIndexFields(const std::uint8_t (&field)[kStrongIndexFixedBytes], StrongEntry& entry,
                             std::uint32_t& storedMode, std::size_t& nameBytes);
// Whether a record says what index entry entry (with its mode as stored) says.
bool StrongRecordAsIndexed(const StrongRecord& record, const StrongEntry& entry, std::uint32_t storedMode);

// The bytes of an index from its first record on, read front to back: version 2 from its chunks,
// version 3 decompressing its frame as it goes.
class StrongIndexBytes {
public:
    virtual ~StrongIndexBytes() = default;
    // Back to the first record; false when that cannot be done.
    virtual bool Rewind() = 0;
    // The next size bytes into out; false where they are lost or the index ends before them.
    virtual bool Read(std::uint8_t* out, std::size_t size) = 0;
    // Whether every byte of the index has been read, and nothing more follows.
    virtual bool AtEnd() = 0;
};

// The entries an index lists, one after the other, without keeping them: each record is checked
// as it is read (its fields as a writer writes them, its entry after the one before with room for
// that one, and room for itself before entriesEnd, where the entries end), and two are held at a
// time: the entry gone to, and the next one, where it ends. So an index of any length is read in
// memory that does not grow with it; an entry before the one held is read again from the first.
class StrongIndexWalk {
public:
    StrongIndexWalk(StrongIndexBytes& bytes, std::uint64_t count, std::uint64_t entriesEnd)
        : bytes_(bytes), count_(count), entriesEnd_(entriesEnd) {}

    // Reads the records from where bytes stands (the first one) to the index's last byte. False when
    // the index does not hold together.
    bool Check();
    // Goes to entry k (below count()). False when a record on the way cannot be read or does not hold
    // together: damage found only now, the bytes having read otherwise before.
    bool Seek(std::uint64_t k);

    std::uint64_t count() const { return count_; }
    // The entry Seek went to: all of it as the index gives it, with its mode as stored.
    const StrongEntry& entry() const { return at_.entry; }
    std::uint32_t storedMode() const { return at_.storedMode; }
    // Where it ends: where the next entry, or the end of the entries, begins.
    std::uint64_t end() const { return k_ + 1 < count_ ? next_.entry.recordOffset : entriesEnd_; }

private:
    struct Record {
        StrongEntry entry;
        std::uint32_t storedMode = 0;
    };
    // The next record into out, checked against the one before (none for the first).
    bool ReadRecord(Record& out, const Record* before);

    StrongIndexBytes& bytes_;
    std::uint64_t count_;
    std::uint64_t entriesEnd_;
    // at_ holds entry k_, next_ the one after it (read ahead); nothing while k_ is past count_.
    std::uint64_t k_ = ~std::uint64_t{0};
    Record at_;
    Record next_;
};

// What a record says of its entry, as a walk hands it out: not withdrawn (only the entry's end mark
// tells that), the mode as a reader hands it out.
StrongEntry StrongEntryFromRecord(StrongRecord&& record, std::uint64_t recordOffset);

// What came of an entry's data, as versions 2 and 3 read it.
enum class StrongData {
    Whole,       // every byte was authenticated and handed out, and so was the entry's end mark
    Withdrawn,   // the writer marked the entry as not stored whole
    Damaged,     // a chunk (or block) with bytes of this entry is lost, or its record is not as the
                 // index says: drop what was extracted; the other entries are not touched
    NotWritten,  // the destination refused a write
};
struct StrongRestored {
    std::int64_t bytes = 0;  // bytes handed to the destination (or decoded, without one)
    StrongData data = StrongData::Damaged;
    bool complete() const { return data == StrongData::Whole; }
};

// Where an entry's bytes are read: at, up to end (the next entry, or the index).
struct StrongCursor {
    std::uint64_t at = 0;
    std::uint64_t end = ~std::uint64_t{0};
};

// size stream bytes at cursor into out through peek, which gives up to want contiguous bytes at a
// place (got of them), or null where they are lost. False when they reach past the cursor's end or
// are lost.
template <typename Peek>
bool TakeStrongBytes(Peek&& peek, StrongCursor& cursor, std::uint8_t* out, std::size_t size) {
    if (cursor.at > cursor.end || size > cursor.end - cursor.at) return false;
    while (size > 0) {
        std::size_t got = 0;
        const std::uint8_t* p = peek(cursor.at, size, got);
        if (!p || got == 0) return false;
        std::memcpy(out, p, got);
        out += got;
        cursor.at += got;
        size -= got;
    }
    return true;
}

// A file's data from its first segment up to its end mark, read through peek (see TakeStrongBytes)
// into destination (or only read without one). Damaged when a byte on the way is lost or the
// segments are not what the record promised (damage is then set). toItsEnd: after a write the
// destination refused, the rest is still read to find where the entry ends (NotWritten at the end);
// otherwise it stops there. writerCut: a whole file lies in segments as the writer cuts it, 64 KiB
// each but the last, which holds the rest (any other cut is damage). withdrawn tells the end mark
// found.
template <typename Peek>
StrongRestored DecodeStrongData(Peek&& peek, StrongCursor& cursor, std::uint64_t length, File* destination,
                                bool toItsEnd, bool writerCut, const DataProgress& onData, bool& withdrawn,
                                bool& damage) {
    StrongRestored restored;
    bool refused = false;
    bool cut = true;              // every segment so far as the writer cuts them
    std::uint64_t left = length;  // bytes the record promises beyond the segments begun
    std::int64_t nextReport = kDataProgressStep;
    const auto entryLength = static_cast<std::int64_t>(length);
    for (;;) {
        std::uint8_t field[4];
        if (!TakeStrongBytes(peek, cursor, field, sizeof field)) {
            damage = true;
            return restored;
        }
        const std::uint32_t mark = GetU32(field);
        if (mark == kStrongEntryWithdrawn || mark == kStrongEntryWhole) {
            // Whole only with every byte the record promised.
            if (mark == kStrongEntryWhole && (left != 0 || (writerCut && !cut))) {
                damage = true;
                return restored;
            }
            withdrawn = mark == kStrongEntryWithdrawn;
            restored.data = refused ? StrongData::NotWritten : withdrawn ? StrongData::Withdrawn : StrongData::Whole;
            return restored;
        }
        // A segment is never handed out in part: it lies wholly before where the entry has to end.
        if (mark > kStrongBlock || mark > left || mark > cursor.end - cursor.at) {
            damage = true;
            return restored;
        }
        if (mark != std::min<std::uint64_t>(kStrongBlock, left)) cut = false;
        left -= mark;
        std::size_t segment = mark;
        while (segment > 0) {
            std::size_t got = 0;
            const std::uint8_t* p = peek(cursor.at, segment, got);
            if (!p || got == 0) {
                damage = true;
                return restored;
            }
            if (destination && destination->write(p, got) != static_cast<std::int64_t>(got)) {
                restored.data = StrongData::NotWritten;
                if (!toItsEnd) return restored;
                refused = true;
                destination = nullptr;
            }
            cursor.at += got;
            segment -= got;
            if (refused) continue;
            restored.bytes += static_cast<std::int64_t>(got);
            if (restored.bytes >= nextReport && restored.bytes < entryLength) {
                nextReport = restored.bytes + kDataProgressStep;
                if (onData) onData(restored.bytes, entryLength);
            }
        }
    }
}

// The smallest an entry can be in the stream: its record, and for a file each segment's length
// field, the data and the end mark. Fits in 64 bits for any length a record may hold.
std::uint64_t StrongSmallestExtent(std::size_t nameBytes, StrongEntryKind kind, bool withdrawn, std::uint64_t length);
// Where a byte of a whole file's data lies in its entry, counted from the end of its record: every
// segment but the last holds 64 KiB.
inline std::uint64_t StrongDataOffset(std::uint64_t dataByte) { return dataByte + 4 * (dataByte / kStrongBlock + 1); }

// Zero bytes that keep the trailer from straddling two chunks: when it does not fit behind stream
// bytes of the current chunk, the rest of that chunk is padding.
std::uint64_t StrongPaddingBefore(std::uint64_t trailerAt);

struct StrongTrailer {
    std::uint64_t indexOffset = 0;
    std::uint64_t indexLength = 0;
    std::uint64_t count = 0;
};
// "KRYXTAIL": the trailer's last field in version 2.
inline constexpr std::uint64_t kStrongTrailerMagic = 0x4C494154'5859524BULL;
void EncodeStrongTrailer(std::uint8_t (&out)[kStrongTrailerBytes], const StrongTrailer& trailer, std::uint64_t magic);
bool DecodeStrongTrailer(const std::uint8_t (&in)[kStrongTrailerBytes], StrongTrailer& trailer, std::uint64_t magic);

}  // namespace rz
