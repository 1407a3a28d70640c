// Containers of very many entries, built from the format's own pieces (StrongSealV2.h,
// StrongSealV3.h): empty folders with one-byte names, the shortest entry there is, so that whatever
// a reader keeps per entry shows in its memory. Version 3 compresses the folders' records to almost
// nothing; version 2 takes their full size.
#pragma once

#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "StrongSealV3.h"

namespace rz::testing {

// Entry k is named "a" to "z" in turn.
inline std::string ManyName(std::uint64_t k) { return std::string(1, static_cast<char>('a' + k % 26)); }
inline std::string ManyRecord(std::uint64_t k) { return V2Record(ManyName(k), 1, 0); }
inline const std::uint64_t kManyRecordBytes = ManyRecord(0).size();

// The stream of count such folders, from byte at on, size bytes of it: it repeats every 26 records.
inline std::string ManyEntriesFrom(std::uint64_t at, std::size_t size) {
    static const std::string cycle = [] {
        std::string c;
        for (std::uint64_t k = 0; k < 26; ++k) c += ManyRecord(k);
        return c;
    }();
    std::string out;
    out.reserve(size + cycle.size());
    out = cycle.substr(at % cycle.size());
    while (out.size() < size) out += cycle;
    out.resize(size);
    return out;
}

inline std::string ManyIndex(std::uint64_t count) {
    std::string index;
    index.reserve(count * (kStrongIndexFixedBytes + 1));
    for (std::uint64_t k = 0; k < count; ++k) index += V2IndexRecord(k * kManyRecordBytes, 1, 0, 0, ManyName(k));
    return index;
}

// zstd's fastest level, as a frame's stored bytes.
inline std::string ManyCompressed(std::string_view plain) {
    std::string out(ZSTD_compressBound(plain.size()), '\0');
    const std::size_t n = ZSTD_compress(out.data(), out.size(), plain.data(), plain.size(), 1);
    out.resize(ZSTD_isError(n) ? 0 : n);
    return out;
}

// A version 3 container under password holding count empty folders. With index, the index lists
// them all; without, the trailer counts one entry more than the index lists, so that the index does
// not hold together while every frame is whole: a walk reads every entry up to the index's frame.
inline std::string ManyFoldersV3(std::string_view password, std::uint64_t count, bool index) {
    const std::uint64_t stream = count * kManyRecordBytes;
    std::string plain;
    std::string blocks;
    for (std::uint64_t at = 0; at < stream; at += kV3Block) {
        const std::string stored = ManyCompressed(ManyEntriesFrom(at, std::min<std::uint64_t>(kV3Block, stream - at)));
        plain += V3FrameHeader(std::min<std::uint64_t>(kV3Block, stream - at), stored.size(), kV3Zstd, kV3Entries) + stored;
        blocks += V3BlockRecord(stored.size(), kV3Zstd);
    }
    const std::string listed = V3IndexHead(stream, blocks.size() / 8) + blocks + (index ? ManyIndex(count) : "");
    const std::string stored = ManyCompressed(listed);
    const std::size_t indexAt = plain.size();
    plain += V3FrameHeader(listed.size(), stored.size(), kV3Zstd, kV3Index) + stored;
    const std::size_t indexLength = plain.size() - indexAt;
    plain.append(V2Padding(plain.size()), '\0');
    plain += V3Trailer(indexAt, indexLength, index ? count : count + 1);
    return SealV3(password, plain);
}

// The same in version 2, whose stream is not compressed: 97 bytes per entry.
inline std::string ManyFoldersV2(std::string_view password, std::uint64_t count, bool index) {
    V2Stream s;
    s.entries = ManyEntriesFrom(0, count * kManyRecordBytes);
    s.index = ManyIndex(count);
    s.count = index ? count : count + 1;
    return SealV2(password, s.Plain()).bytes();
}

}  // namespace rz::testing
