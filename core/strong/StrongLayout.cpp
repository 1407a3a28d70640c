/*
 * Writes and reads the byte layout of an entry's record, its index entry and the trailer, and
 * checks that an index read back holds together. The Append functions put fields little-endian at
 * fixed offsets, and the Decode functions read them back at the same offsets and refuse kinds,
 * lengths and mode bits the format does not allow. StrongIndexWalk reads index entries through
 * bytes_ and holds each one against the entry before it with StrongSmallestExtent. Check reads all
 * count_ entries once, and Seek then moves to entry k, keeping at_ and next_ so that the entry
 * after is checked too.
 */
#include "core/strong/StrongLayout.h"

#include <cstring>

#include "core/LittleEndian.h"
#include "core/strong/StrongChunks.h"

namespace rz {

// Layout: a 2-byte name length, the name, then the fixed fields: kind at 0, length at 1, creation,
// access and write times at 9, 17 and 25, attributes at 33, mode at 37. The mode is masked to
// kStrongStoredModeBits, so DecodeStrongRecordFields takes it back.
void AppendStrongRecord(std::vector<std::uint8_t>& out, const std::string& stored, StrongEntryKind kind,
                        std::uint64_t length, const FileInfo& info) {
    const std::size_t at = out.size();
    out.resize(at + 2 + stored.size() + kStrongRecordFixedBytes);
    std::uint8_t* p = out.data() + at;
    PutU16(p, static_cast<std::uint16_t>(stored.size()));
    std::memcpy(p + 2, stored.data(), stored.size());
    p += 2 + stored.size();
    p[0] = static_cast<std::uint8_t>(kind);
    PutU64(p + 1, length);
    PutU64(p + 9, info.times.creation);
    PutU64(p + 17, info.times.lastAccess);
    PutU64(p + 25, info.times.lastWrite);
    PutU32(p + 33, info.attributes);
    PutU32(p + 37, info.mode & kStrongStoredModeBits);
}

// Fills record even when it returns false. True only for a folder or file kind, a length up to
// kStrongMaxLength, a folder of length 0, and no mode bits outside kStrongStoredModeBits.
bool DecodeStrongRecordFields(const std::uint8_t (&field)[kStrongRecordFixedBytes], StrongRecord& record) {
    record.kind = field[0];
    record.length = GetU64(field + 1);
    record.times = {GetU64(field + 9), GetU64(field + 17), GetU64(field + 25)};
    record.attributes = GetU32(field + 33);
    record.mode = GetU32(field + 37);
    const bool folder = record.kind == static_cast<std::uint8_t>(StrongEntryKind::Folder);
    return (folder || record.kind == static_cast<std::uint8_t>(StrongEntryKind::File)) &&
           record.length <= kStrongMaxLength && (!folder || record.length == 0) &&
           (record.mode & ~kStrongStoredModeBits) == 0;
}

// Layout: record offset at 0, kind at 8, withdrawn flag at 9, length at 10, times at 18, 26 and
// 34, attributes at 42, mode at 46, name length at 50, and the name after the fixed
// kStrongIndexFixedBytes.
void AppendStrongIndexRecord(std::vector<std::uint8_t>& index, const std::string& stored, StrongEntryKind kind,
                             bool withdrawn, std::uint64_t length, const FileInfo& info, std::uint64_t recordOffset) {
    const std::size_t at = index.size();
    index.resize(at + kStrongIndexFixedBytes + stored.size());
    std::uint8_t* p = index.data() + at;
    PutU64(p, recordOffset);
    p[8] = static_cast<std::uint8_t>(kind);
    p[9] = withdrawn ? 1 : 0;
    PutU64(p + 10, length);
    PutU64(p + 18, info.times.creation);
    PutU64(p + 26, info.times.lastAccess);
    PutU64(p + 34, info.times.lastWrite);
    PutU32(p + 42, info.attributes);
    PutU32(p + 46, info.mode & kStrongStoredModeBits);
    PutU16(p + 50, static_cast<std::uint16_t>(stored.size()));
    std::memcpy(p + kStrongIndexFixedBytes, stored.data(), stored.size());
}

bool DecodeStrongIndexFields(const std::uint8_t (&field)[kStrongIndexFixedBytes], StrongEntry& e,
                             std::uint32_t& storedMode, std::size_t& nameBytes) {
    e.recordOffset = GetU64(field);
    const std::uint8_t kind = field[8];
    const std::uint8_t state = field[9];
    const std::uint64_t length = GetU64(field + 10);
    e.times = {GetU64(field + 18), GetU64(field + 26), GetU64(field + 34)};
    e.attributes = GetU32(field + 42);
    storedMode = GetU32(field + 46);
    nameBytes = GetU16(field + 50);
    const bool folder = kind == static_cast<std::uint8_t>(StrongEntryKind::Folder);
    if ((!folder && kind != static_cast<std::uint8_t>(StrongEntryKind::File)) || state > 1 ||
        (folder && (state != 0 || length != 0)) || length > kStrongMaxLength ||
        (storedMode & ~kStrongStoredModeBits) != 0 || nameBytes == 0)
        return false;
    e.kind = static_cast<StrongEntryKind>(kind);
    e.withdrawn = state == 1;
    e.length = static_cast<std::int64_t>(length);
    e.mode = storedMode & kStrongModeBits;
    return true;
}

// The mode is compared with storedMode, not e.mode, because e.mode has lost the bits outside
// kStrongModeBits.
bool StrongRecordAsIndexed(const StrongRecord& raw, const StrongEntry& e, std::uint32_t storedMode) {
    return raw.name == e.name && raw.kind == static_cast<std::uint8_t>(e.kind) &&
           raw.length == static_cast<std::uint64_t>(e.length) && raw.times == e.times &&
           raw.attributes == e.attributes && raw.mode == storedMode;
}

// For a file with a 5-byte name and a length of 131073 (two full blocks and one byte): a record of
// 2 + 5 + kStrongRecordFixedBytes, then 131073 data bytes, 3 four-byte segment lengths, and 4 for
// the end mark. A withdrawn file counts only its mark, since its data may stop anywhere.
std::uint64_t StrongSmallestExtent(std::size_t nameBytes, StrongEntryKind kind, bool withdrawn, std::uint64_t length) {
    const std::uint64_t record = 2 + nameBytes + kStrongRecordFixedBytes;
    if (kind == StrongEntryKind::Folder) return record;
    if (withdrawn) return record + 4;
    return record + length + 4 * ((length + kStrongBlock - 1) / kStrongBlock) + 4;
}

// When the trailer would cross into the next chunk, padding fills the rest of this chunk so that
// the trailer starts a chunk. Otherwise no padding.
std::uint64_t StrongPaddingBefore(std::uint64_t trailerAt) {
    const std::uint64_t used = trailerAt % kStrongChunk;
    return used + kStrongTrailerBytes > kStrongChunk ? kStrongChunk - used : 0;
}

void EncodeStrongTrailer(std::uint8_t (&out)[kStrongTrailerBytes], const StrongTrailer& trailer, std::uint64_t magic) {
    PutU64(out, trailer.indexOffset);
    PutU64(out + 8, trailer.indexLength);
    PutU64(out + 16, trailer.count);
    PutU64(out + 24, magic);
}

// The three fields are filled even when the magic does not match.
bool DecodeStrongTrailer(const std::uint8_t (&in)[kStrongTrailerBytes], StrongTrailer& trailer, std::uint64_t magic) {
    trailer.indexOffset = GetU64(in);
    trailer.indexLength = GetU64(in + 8);
    trailer.count = GetU64(in + 16);
    return GetU64(in + 24) == magic;
}

bool StrongIndexWalk::ReadRecord(Record& out, const Record* before) {
    std::uint8_t field[kStrongIndexFixedBytes];
    std::size_t nameBytes = 0;
    StrongEntry& e = out.entry;
    if (!bytes_.Read(field, sizeof field) || !DecodeStrongIndexFields(field, e, out.storedMode, nameBytes))
        return false;
    e.name.resize(nameBytes);
    if (!bytes_.Read(reinterpret_cast<std::uint8_t*>(e.name.data()), nameBytes)) return false;
    // The entries lie one after the other from the start of the stream of entries up to its end,
    // each at least as long as its record and data can be.
    if (!before) {
        // The first entry must start the stream of entries.
        if (e.recordOffset != 0) return false;
    } else {
        const StrongEntry& b = before->entry;
        if (e.recordOffset <= b.recordOffset ||
            e.recordOffset - b.recordOffset <
                StrongSmallestExtent(b.name.size(), b.kind, b.withdrawn, static_cast<std::uint64_t>(b.length)))
            return false;
    }
    return e.recordOffset < entriesEnd_ &&
           entriesEnd_ - e.recordOffset >=
               StrongSmallestExtent(nameBytes, e.kind, e.withdrawn, static_cast<std::uint64_t>(e.length));
}

bool StrongIndexWalk::Check() {
    // All-ones marks no position, so the next Seek rewinds after this walk.
    k_ = ~std::uint64_t{0};
    // Two records take turns as the one before.
    Record records[2];
    for (std::uint64_t k = 0; k < count_; ++k)
        if (!ReadRecord(records[k % 2], k == 0 ? nullptr : &records[(k + 1) % 2])) return false;
    // The index must end exactly after count_ entries.
    return bytes_.AtEnd();
}

bool StrongIndexWalk::Seek(std::uint64_t k) {
    if (k >= count_) return false;
    // at_ holds entry k_, and next_ holds entry k_ + 1 when there is one.
    if (k_ < count_ && k == k_) return true;
    if (k_ >= count_ || k < k_) {
        k_ = ~std::uint64_t{0};
        if (!bytes_.Rewind() || !ReadRecord(at_, nullptr)) return false;
        if (count_ > 1 && !ReadRecord(next_, &at_)) return false;
        k_ = 0;
    }
    while (k_ < k) {
        std::swap(at_, next_);
        const std::uint64_t after = k_ + 2;
        // k_ stays invalid while reading, so a failed read leaves no stale position. From k_ = 2
        // to k = 4: the swap brings entry 3 into at_, entry 4 is read into next_ against it, and
        // k_ becomes 3. Then entry 4 moves into at_, 5 is read, and k_ becomes 4.
        k_ = ~std::uint64_t{0};
        if (after < count_ && !ReadRecord(next_, &at_)) return false;
        k_ = after - 1;
    }
    return true;
}

StrongEntry StrongEntryFromRecord(StrongRecord&& record, std::uint64_t recordOffset) {
    StrongEntry entry;
    entry.name = std::move(record.name);
    entry.kind = static_cast<StrongEntryKind>(record.kind);
    entry.length = static_cast<std::int64_t>(record.length);
    entry.times = record.times;
    entry.attributes = record.attributes;
    entry.mode = record.mode & kStrongModeBits;
    // A record does not say whether the data was withdrawn; only the end mark after the data does.
    entry.withdrawn = false;
    entry.recordOffset = recordOffset;
    return entry;
}

}  // namespace rz
