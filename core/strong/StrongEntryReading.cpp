#include "core/strong/StrongEntryReading.h"

#include <algorithm>
#include <utility>

#include "core/LittleEndian.h"

namespace rz {

namespace {

// How far a file read through is planned ahead: the rest of the block read now and the two after it,
// as many as decompress beside the caller (StrongContainerV3Reader::DecompressAhead).
constexpr std::uint64_t kStrongReadAheadBytes = std::uint64_t{12} << 20;

}  // namespace

StrongEntryReading::StrongEntryReading(bool writerCut, bool readOnAfterRefusal)
    : writerCut_(writerCut), readOnAfterRefusal_(readOnAfterRefusal) {}

StrongEntryReading::~StrongEntryReading() = default;

bool StrongEntryReading::Take(Cursor& cursor, std::uint8_t* out, std::size_t size) {
    const auto peek = [this](std::uint64_t at, std::size_t want, std::size_t& got) { return Peek(at, want, got); };
    if (TakeStrongBytes(peek, cursor, out, size)) return true;
    damage_ = true;
    return false;
}

StrongEntryReading::Parsed StrongEntryReading::ParseRecord(Cursor& cursor, StrongRecord& raw) {
    std::uint8_t field[kStrongRecordFixedBytes];
    if (!Take(cursor, field, 2)) return Parsed::Damaged;
    const std::size_t nameBytes = GetU16(field);
    // No entry has an empty name: two zero bytes where a record would start end the entries (in
    // version 2 the index's first record offset, or with no entries the padding or the trailer's
    // index offset), or are damage.
    if (nameBytes == 0) return Parsed::End;
    raw.name.resize(nameBytes);
    if (!Take(cursor, reinterpret_cast<std::uint8_t*>(raw.name.data()), nameBytes)) return Parsed::Damaged;
    if (!Take(cursor, field, kStrongRecordFixedBytes)) return Parsed::Damaged;
    if (!DecodeStrongRecordFields(field, raw)) {
        damage_ = true;
        return Parsed::Damaged;
    }
    return Parsed::Record;
}

StrongEntryReading::Restored StrongEntryReading::DecodeData(Cursor& cursor, std::uint64_t length,
                                                            File* destination, bool& withdrawn, bool walking) {
    const auto peek = [this](std::uint64_t at, std::size_t want, std::size_t& got) { return Peek(at, want, got); };
    return DecodeStrongData(peek, cursor, length, destination, walking || readOnAfterRefusal_, writerCut_, onData,
                            withdrawn, damage_);
}

StrongEntryReading::Index StrongEntryReading::IndexDamaged() {
    damage_ = true;
    indexDamaged_ = true;
    indexFound_ = false;
    index_.reset();
    indexBytes_.reset();
    return Index::Damaged;
}

const StrongEntry* StrongEntryReading::Entry(std::uint64_t k) {
    if (!indexFound_ || k >= index_->count()) return nullptr;
    if (index_->Seek(k)) return &index_->entry();
    damage_ = true;
    return nullptr;
}

bool StrongEntryReading::TakenOnwards(std::size_t k) {
    const bool onwards = lastDecoded_ >= 0 && static_cast<std::int64_t>(k) > lastDecoded_;
    lastDecoded_ = static_cast<std::int64_t>(k);
    return onwards;
}

StrongEntryReading::Restored StrongEntryReading::DecodeEntry(std::size_t k, File* destination) {
    Restored restored;
    const StrongEntry* indexed = Entry(k);
    if (!indexed) return restored;
    const StrongEntry& e = *indexed;
    const std::uint64_t end = index_->end();
    // Taken in rising order, the entries after this one are decrypted ahead while it is written out.
    Plan(e.recordOffset, end, TakenOnwards(k));
    Cursor cursor{e.recordOffset, end};
    StrongRecord raw;
    if (ParseRecord(cursor, raw) != Parsed::Record || !StrongRecordAsIndexed(raw, e, index_->storedMode())) {
        damage_ = true;
        return restored;
    }
    if (e.kind == StrongEntryKind::Folder) {
        if (cursor.at != end) {
            damage_ = true;
            return restored;
        }
        restored.data = Data::Whole;
        return restored;
    }
    bool withdrawn = false;
    restored = DecodeData(cursor, raw.length, destination, withdrawn, false);
    if (restored.data == Data::NotWritten || restored.data == Data::Damaged) return restored;
    // The entry ends where the next one begins, with the mark the index gives it.
    if (cursor.at != end || withdrawn != e.withdrawn) {
        damage_ = true;
        restored.data = Data::Damaged;
    }
    return restored;
}

bool StrongEntryReading::CheckRecord(std::size_t k) {
    const StrongEntry* indexed = Entry(k);
    if (!indexed) return false;
    const StrongEntry& e = *indexed;
    const std::uint64_t end = index_->end();
    const bool folder = e.kind == StrongEntryKind::Folder;
    const bool onwards = TakenOnwards(k);
    // The index was checked to leave room for the record before the next entry.
    const std::uint64_t recordEnd = e.recordOffset + 2 + e.name.size() + kStrongRecordFixedBytes;
    Plan(e.recordOffset, recordEnd, onwards && folder);
    Cursor cursor{e.recordOffset, end};
    StrongRecord raw;
    if (ParseRecord(cursor, raw) != Parsed::Record || !StrongRecordAsIndexed(raw, e, index_->storedMode())) {
        damage_ = true;
        return false;
    }
    if (folder) {
        if (cursor.at == end) return true;
        damage_ = true;
        return false;
    }
    // A file's end mark is the last field before the next entry: whole or withdrawn as the index
    // says. Only its chunk is decrypted, not the data between.
    Plan(end - 4, end, onwards);
    cursor.at = end - 4;
    std::uint8_t field[4];
    if (!Take(cursor, field, sizeof field)) return false;
    if (GetU32(field) == (e.withdrawn ? kStrongEntryWithdrawn : kStrongEntryWhole)) return true;
    damage_ = true;
    return false;
}

bool StrongEntryReading::ReadFilePart(std::uint64_t record, std::size_t nameBytes, std::uint64_t length,
                                      std::uint64_t end, std::uint64_t offset, std::uint8_t* out, std::size_t size,
                                      SegmentPlace& place) {
    if (phase_ != Phase::Open || offset > length || size > length - offset) return false;
    const std::uint64_t recordEnd = record + 2 + nameBytes + kStrongRecordFixedBytes;
    const bool throughFile = place.record == record && offset > 0 && offset == place.partEnd;
    if (place.record != record || place.data > offset || place.at < recordEnd) place = {record, 0, recordEnd};
    while (size > 0) {
        // The writer's cut puts every segment but the last at 64 KiB: the one offset lies in is known.
        if (writerCut_) {
            const std::uint64_t segment = offset / kStrongBlock;
            place.data = segment * kStrongBlock;
            place.at = recordEnd + segment * (kStrongBlock + 4);
        }
        const std::uint64_t left = length - place.data;
        Plan(place.at, std::min(end, throughFile ? place.at + kStrongReadAheadBytes
                                                 : place.at + 4 + std::min<std::uint64_t>(left, kStrongBlock)),
             false);
        Cursor cursor{place.at, end};
        std::uint8_t field[4];
        if (!Take(cursor, field, sizeof field)) return false;
        const std::uint32_t mark = GetU32(field);
        // A segment is never empty, never longer than the record leaves, and cut as the writer cuts.
        if (mark == 0 || mark > kStrongBlock || mark > left || (writerCut_ && mark != std::min<std::uint64_t>(left, kStrongBlock))) {
            damage_ = true;
            return false;
        }
        if (offset >= place.data + mark) {
            place.data += mark;
            place.at += 4 + mark;
            continue;
        }
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, place.data + mark - offset));
        cursor.at = place.at + 4 + (offset - place.data);
        if (!Take(cursor, out, n)) return false;
        out += n;
        offset += n;
        size -= n;
    }
    place.partEnd = offset;
    return true;
}

StrongEntryReading::Next StrongEntryReading::WalkDamaged() {
    damage_ = true;
    walkDamaged_ = true;
    return Next::Damaged;
}

StrongEntryReading::Next StrongEntryReading::WalkEnded() {
    walkEnded_ = true;
    return Next::End;
}

StrongEntryReading::Next StrongEntryReading::ReadNextEntry(StrongEntry& entry) {
    if (walkEnded_) return Next::End;
    if (walkDamaged_ || phase_ != Phase::Open || !WalkAllowed()) return Next::Damaged;
    if (walkPending_ && DecodeEntryData(nullptr).data == Data::Damaged) return Next::Damaged;
    if (const auto ended = WalkEndsHere()) return *ended;
    Cursor cursor{walkAt_, WalkEnd()};
    StrongRecord raw;
    switch (ParseRecord(cursor, raw)) {
        case Parsed::Damaged: return WalkDamaged();
        case Parsed::End: return EmptyNameEndsWalk() ? WalkEnded() : WalkDamaged();
        case Parsed::Record: break;
    }
    if (!WalkTakes(raw)) return WalkDamaged();
    entry = StrongEntryFromRecord(std::move(raw), walkAt_);
    walkAt_ = cursor.at;
    walkPending_ = true;
    walkKind_ = entry.kind;
    walkLength_ = raw.length;
    return Next::Entry;
}

StrongEntryReading::Restored StrongEntryReading::DecodeEntryData(File* destination) {
    Restored restored;
    if (!walkPending_ || walkDamaged_ || phase_ != Phase::Open) return restored;
    walkPending_ = false;
    if (walkKind_ == StrongEntryKind::Folder) {
        restored.data = Data::Whole;
        return restored;
    }
    // Read to the entry's end even when the destination refuses a write: the next record follows it.
    Cursor cursor{walkAt_, WalkEnd()};
    bool withdrawn = false;
    restored = DecodeData(cursor, walkLength_, destination, withdrawn, true);
    walkAt_ = cursor.at;
    if (restored.data == Data::Damaged) WalkDamaged();
    return restored;
}

}  // namespace rz
