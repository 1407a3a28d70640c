#include "core/kry/Container.h"

#include <algorithm>
#include <cstring>

#include "core/LittleEndian.h"

namespace rz {

namespace {

void PutI32(std::uint8_t* p, std::int32_t v) { PutU32(p, static_cast<std::uint32_t>(v)); }

void PutTime(std::uint8_t* p, FileTime t) { PutU64(p, t); }

std::int32_t GetI32(const std::uint8_t* p) { return static_cast<std::int32_t>(GetU32(p)); }

FileTime GetTime(const std::uint8_t* p) { return GetU64(p); }

std::uint8_t TransformNameByte(std::uint8_t b) { return static_cast<std::uint8_t>(kNameBase - b); }

// Why a source of length bytes finds no room: the entry's own limit, or only what is left of the
// container's.
EntryOutcome NoRoomFor(std::int64_t length) {
    return length > kMaxEntryLength ? EntryOutcome::EntryTooLarge : EntryOutcome::ContainerTooLarge;
}

}  // namespace

std::string TransformName(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(TransformNameByte(static_cast<std::uint8_t>(c)));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Writing

ContainerWriter::ContainerWriter(FileSystem& fs, File& container, std::int64_t containerLimit)
    : fs_(fs), container_(container), limit_(std::min(containerLimit, kMaxContainerLength)), leftOut_(container) {}

bool ContainerWriter::WriteAll(const std::uint8_t* data, std::size_t size) {
    if (!Flush()) return false;
    if (container_.write(data, size) == static_cast<std::int64_t>(size)) return true;
    broken_ = true;
    return false;
}

bool ContainerWriter::Hold(const std::uint8_t* data, std::size_t size) {
    if (held_.size() + size > kHeldBytes && !Flush()) return false;
    held_.insert(held_.end(), data, data + size);
    return true;
}

bool ContainerWriter::Flush() {
    if (held_.empty()) return true;
    const bool written = container_.write(held_.data(), held_.size()) == static_cast<std::int64_t>(held_.size());
    held_.clear();
    if (!written) broken_ = true;
    return written;
}

bool ContainerWriter::WriteContainerHeader(std::string_view password, std::int32_t entryCount) {
    table_ = BuildKeyTable(password);
    declared_ = entryCount;
    const int l = table_.length;
    std::vector<std::uint8_t> header(static_cast<std::size_t>(FirstEntryOffset(l)));
    PutU32(header.data() + kMagicOffset, kContainerMagic);
    PutI32(header.data() + kKeyLengthOffset, l * kKeyLengthUnit);
    for (int i = 0; i < l; ++i) PutI32(header.data() + kKeyValuesOffset + 4 * i, table_.values()[i]);
    PutI32(header.data() + EntryCountOffset(l), entryCount);
    if (!WriteAll(header.data(), header.size())) return false;
    end_ = static_cast<std::int64_t>(header.size());
    return true;
}

EntryOutcome ContainerWriter::Fail(std::int64_t entryStart, EntryOutcome outcome) {
    // Roll the entry back: the next one starts where this one did.
    dirty_ = true;
    if (!Flush() || !container_.seek(entryStart)) return Broken();
    return outcome;
}

EntryOutcome ContainerWriter::Broken() {
    broken_ = true;
    return EntryOutcome::ContainerNotWritten;
}

EntryOutcome ContainerWriter::WriteEntry(const std::string& lockedFolder, const std::string& relativeName) {
    const StoredName stored = ToStoredName(relativeName);
    if (stored.refused != NameRefusal::None) return RefusedNameOutcome(stored.refused);
    if (broken_) return EntryOutcome::ContainerNotWritten;
    EntrySource source;
    if (const auto ended = OpenEntrySource(fs_, lockedFolder, relativeName, leftOut_, source)) return *ended;
    FileInfo& info = source.info;

    const std::int64_t entryStart = end_;
    const auto nameBytes = static_cast<std::int64_t>(stored.name.size());
    const std::int64_t dataStart = entryStart + kEntryFixedBytes + nameBytes;
    // The most data this entry may hold: the size field's range, and the container's.
    const std::int64_t room = std::min(kMaxEntryLength, limit_ - dataStart);
    if (info.length > room) return NoRoomFor(info.length);

    const auto headerBytes = static_cast<std::size_t>(kEntryFixedBytes + nameBytes);
    // The header goes out with the first data chunk; only a very long name gets a write of its own.
    const std::size_t firstChunk = headerBytes + kBlockSize <= kIoChunk
                                       ? (kIoChunk - headerBytes) / kBlockSize * kBlockSize
                                       : 0;
    buffer_.resize(std::max(kIoChunk, headerBytes));
    std::uint8_t* header = buffer_.data();
    PutI32(header, static_cast<std::int32_t>(nameBytes));
    for (std::size_t i = 0; i < stored.name.size(); ++i)
        header[4 + i] = TransformNameByte(static_cast<std::uint8_t>(stored.name[i]));
    std::uint8_t* fixed = header + 4 + nameBytes;
    const std::int64_t sizeFieldPosition = entryStart + 4 + nameBytes;
    PutI32(fixed, static_cast<std::int32_t>(info.length * kSizeFieldFactor));
    PutTime(fixed + 4, info.times.creation);
    PutTime(fixed + 12, info.times.lastAccess);
    PutTime(fixed + 20, info.times.lastWrite);
    PutU32(fixed + 28, info.attributes);

    std::int64_t total = 0;
    std::int64_t block = 0;
    std::int64_t nextReport = kDataProgressStep;
    bool headerWritten = false;
    bool atEnd = false;
    while (!atEnd) {
        std::uint8_t* data = headerWritten ? buffer_.data() : buffer_.data() + headerBytes;
        std::size_t want = headerWritten ? kIoChunk : firstChunk;
        if (!headerWritten && want == 0) {
            if (!WriteAll(buffer_.data(), headerBytes)) return Broken();
            headerWritten = true;
            continue;
        }
        const std::int64_t got = ReadFully(*source.file, data, want, atEnd);
        if (got < 0) return Fail(entryStart);
        total += got;
        // One that claimed less than it holds (a file in /proc, one that grows) is refused at the limit.
        if (total > room) return Fail(entryStart, NoRoomFor(total));
        // Read to its end, the file must still be the one that was opened: the last chunk goes out
        // only then, so a file written to meanwhile is rolled back before it is complete.
        if (atEnd && !source.unchanged()) return Fail(entryStart);
        ScrambleBlocks(data, static_cast<std::size_t>(got), block, table_);
        block += got / static_cast<std::int64_t>(kBlockSize);
        if (!headerWritten) {
            // The whole file fit in the first chunk: its true length is known before anything goes
            // out (a file in /proc claims another).
            if (atEnd) PutI32(fixed, static_cast<std::int32_t>(total * kSizeFieldFactor));
            // A whole entry waits with the ones before it, to go out with them in one write.
            const std::size_t bytes = headerBytes + static_cast<std::size_t>(got);
            if (!(atEnd ? Hold(buffer_.data(), bytes) : WriteAll(buffer_.data(), bytes))) return Broken();
            headerWritten = true;
            if (atEnd) info.length = total;
        } else if (got > 0 && !WriteAll(data, static_cast<std::size_t>(got))) {
            return Broken();
        }
        if (total >= nextReport && total < info.length && !atEnd) {
            nextReport = total + kDataProgressStep;
            if (onData) onData(total, info.length);
        }
    }

    if (total != info.length) {
        // The file gave another length than it claimed (one in /proc, or on a file system that
        // does not keep it): the size field tells what was stored.
        std::uint8_t field[4];
        PutI32(field, static_cast<std::int32_t>(total * kSizeFieldFactor));
        if (!container_.seek(sizeFieldPosition) || !WriteAll(field, sizeof field) ||
            !container_.seek(dataStart + total))
            return Broken();
    }
    end_ = dataStart + total;
    ++written_;
    return EntryOutcome::EntryWritten;
}

bool ContainerWriter::Finish() {
    if (broken_ || !Flush()) return false;
    if (dirty_ && !container_.truncate(end_)) return false;
    if (written_ != declared_) {
        std::uint8_t field[4];
        PutI32(field, written_);
        if (!container_.seek(EntryCountOffset(table_.length)) || !WriteAll(field, sizeof field)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {
constexpr std::size_t kReadAhead = 64 * 1024;
}

ContainerReader::ContainerReader(File& container) : container_(container) {
    const std::int64_t length = container_.length();
    lengthKnown_ = length >= 0;
    length_ = std::max<std::int64_t>(length, 0);
    filePosition_ = container_.position();
}

std::int64_t ContainerReader::ReadSome(std::int64_t position, std::uint8_t* out, std::size_t size) {
    if (position != filePosition_) {
        filePosition_ = -1;
        if (!container_.seek(position)) return -1;
        filePosition_ = position;
    }
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t got = container_.read(out + done, size - done);
        if (got < 0) {
            filePosition_ = -1;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
        filePosition_ += got;
    }
    return static_cast<std::int64_t>(done);
}

bool ContainerReader::ReadAt(std::int64_t position, void* out, std::size_t size) {
    if (position < 0 || position + static_cast<std::int64_t>(size) > length_) return false;
    const std::int64_t bufferEnd = bufferStart_ + static_cast<std::int64_t>(bufferFill_);
    if (position >= bufferStart_ && position + static_cast<std::int64_t>(size) <= bufferEnd) {
        std::memcpy(out, buffer_.data() + (position - bufferStart_), size);
        return true;
    }
    if (size > kReadAhead) return ReadSome(position, static_cast<std::uint8_t*>(out), size) == static_cast<std::int64_t>(size);
    const auto ahead = static_cast<std::size_t>(std::min<std::int64_t>(kReadAhead, length_ - position));
    if (buffer_.size() < ahead) buffer_.resize(std::min<std::size_t>(kReadAhead, static_cast<std::size_t>(length_)));
    const std::int64_t got = ReadSome(position, buffer_.data(), ahead);
    bufferStart_ = position;
    bufferFill_ = got < 0 ? 0 : static_cast<std::size_t>(got);
    if (bufferFill_ < size) return false;
    std::memcpy(out, buffer_.data(), size);
    return true;
}

bool ContainerReader::ReadInt32(std::int64_t position, std::int32_t& value) {
    std::uint8_t field[4];
    if (!ReadAt(position, field, sizeof field)) return false;
    value = GetI32(field);
    return true;
}

ContainerReader::Magic ContainerReader::CheckContainerMagic() {
    // A file too short to hold the magic is no container; one whose first bytes cannot be read
    // may well be one.
    if (!lengthKnown_) return Magic::Unreadable;
    if (length_ < 4) return Magic::Missing;
    std::int32_t magic = 0;
    if (!ReadInt32(kMagicOffset, magic)) return Magic::Unreadable;
    return static_cast<std::uint32_t>(magic) == kContainerMagic ? Magic::Found : Magic::Missing;
}

ContainerReader::Password ContainerReader::CheckContainerPassword(std::string_view password, KeyTable& table) {
    std::int32_t field = 0;
    if (!ReadInt32(kKeyLengthOffset, field)) return Password::Damaged;
    const int l = KeyLength(password);
    // A zero field could only pair with an empty password, and would leave no table to unscramble with.
    if (l == 0 || field != l * kKeyLengthUnit) return Password::Refused;
    table.Clear();
    table.length = l;
    std::uint8_t values[4 * kMaxKeyLength];
    if (!ReadAt(kKeyValuesOffset, values, static_cast<std::size_t>(4 * l))) return Password::Damaged;
    for (int i = 0; i < l; ++i) table.values()[i] = GetI32(values + 4 * i);
    if (!PasswordMatches(password, table.values().data(), l)) return Password::Refused;
    table.Prepare();
    return Password::Accepted;
}

bool ContainerReader::ReadEntryCount(std::int32_t& count, std::int64_t& firstEntry) {
    std::int32_t field = 0;
    if (!ReadInt32(kKeyLengthOffset, field) || field <= 0 || field % kKeyLengthUnit != 0 ||
        field / kKeyLengthUnit > kMaxKeyLength)
        return false;
    const int l = field / kKeyLengthUnit;
    if (!ReadInt32(EntryCountOffset(l), count)) return false;
    firstEntry = FirstEntryOffset(l);
    return true;
}

bool ContainerReader::ReadEntryHeader(std::int64_t entryStart, EntryHeader& header, std::int64_t& nextEntry) {
    std::int32_t nameLength = 0;
    if (!ReadInt32(entryStart, nameLength)) return false;
    const std::int64_t n = std::max(nameLength, 0);
    const std::int64_t fixedAt = entryStart + 4 + n;
    // The whole header must lie inside the container before anything is allocated for it, and the
    // entry within the format's 2 GiB: no writer puts one beyond.
    const std::int64_t end = std::min(length_, kMaxContainerLength);
    if (fixedAt + (kEntryFixedBytes - 4) > end) return false;
    header.name.resize(static_cast<std::size_t>(n));
    if (n > 0 && !ReadAt(entryStart + 4, header.name.data(), static_cast<std::size_t>(n))) return false;
    for (char& c : header.name) c = static_cast<char>(TransformNameByte(static_cast<std::uint8_t>(c)));
    std::uint8_t fixed[kEntryFixedBytes - 4];
    if (!ReadAt(fixedAt, fixed, sizeof fixed)) return false;
    const std::int32_t sizeField = GetI32(fixed);
    if (sizeField < 0) return false;
    header.length = sizeField / kSizeFieldFactor;
    header.times = {GetTime(fixed + 4), GetTime(fixed + 12), GetTime(fixed + 20)};
    header.attributes = GetU32(fixed + 28);
    dataPosition_ = fixedAt + static_cast<std::int64_t>(sizeof fixed);
    nextEntry = dataPosition_ + header.length;
    return nextEntry <= end;
}

ContainerReader::Restored ContainerReader::DecodeEntryData(const KeyTable& table, std::int32_t length,
                                                           File* destination) {
    Restored restored;
    std::int64_t block = 0;
    std::int64_t position = dataPosition_;
    const std::int64_t total = std::max(length, 0);
    std::int64_t nextReport = kDataProgressStep;
    if (chunk_.size() < kIoChunk && static_cast<std::int64_t>(chunk_.size()) < total)
        chunk_.resize(static_cast<std::size_t>(std::min<std::int64_t>(kIoChunk, total)));
    while (restored.bytes < total) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(kIoChunk, total - restored.bytes));
        std::size_t got = 0;
        // Bytes already read ahead with the header are taken from there.
        const std::int64_t bufferEnd = bufferStart_ + static_cast<std::int64_t>(bufferFill_);
        if (position >= bufferStart_ && position < bufferEnd) {
            got = static_cast<std::size_t>(std::min<std::int64_t>(want, bufferEnd - position));
            std::memcpy(chunk_.data(), buffer_.data() + (position - bufferStart_), got);
        }
        if (got < want) {
            const std::int64_t more = ReadSome(position + static_cast<std::int64_t>(got), chunk_.data() + got, want - got);
            if (more < 0) return restored;
            got += static_cast<std::size_t>(more);
        }
        UnscrambleBlocks(chunk_.data(), got, block, table);
        if (destination && got > 0 && destination->write(chunk_.data(), got) != static_cast<std::int64_t>(got))
            return restored;  // what was written before this chunk stays counted
        restored.bytes += static_cast<std::int64_t>(got);
        position += static_cast<std::int64_t>(got);
        block += static_cast<std::int64_t>(got / kBlockSize);
        if (got < want) return restored;  // the container ended early
        if (restored.bytes >= nextReport && restored.bytes < total) {
            nextReport = restored.bytes + kDataProgressStep;
            if (onData) onData(restored.bytes, total);
        }
    }
    restored.complete = true;
    return restored;
}

bool ContainerReader::ReadPart(const KeyTable& table, std::int64_t dataStart, std::int64_t offset, std::uint8_t* out,
                               std::size_t size) {
    if (dataStart < 0 || offset < 0) return false;
    // A block is unscrambled with its counter from its first byte on: it is read from there.
    const auto block = static_cast<std::int64_t>(kBlockSize);
    const std::int64_t first = offset / block;
    const std::int64_t from = first * block;
    const std::int64_t end = offset + static_cast<std::int64_t>(size);
    if (dataStart + end > length_) return false;
    const auto bytes = static_cast<std::size_t>(end - from);
    if (chunk_.size() < bytes) chunk_.resize(bytes);
    if (ReadSome(dataStart + from, chunk_.data(), bytes) != static_cast<std::int64_t>(bytes)) return false;
    UnscrambleBlocks(chunk_.data(), bytes, first, table);
    std::memcpy(out, chunk_.data() + (offset - from), size);
    return true;
}

}  // namespace rz
