// The container layout of the KRYX container from version 2 on, as it lies in the plain stream:
// the record in front of each entry, a file's data in segments with its end mark, the index of every
// entry and the trailer that tells where the index is. Encoding and checking only: where the bytes
// come from (chunks, compressed blocks) is the versions' own. docs/kryx-format.md has every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/Container.h"
#include "core/StrongFormat.h"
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
