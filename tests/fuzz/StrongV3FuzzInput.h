// The input of the fuzz target of the version 3 KRYX reader, shared with the program that makes its
// seeds. One byte, whose bit 1 (kV3FuzzWorkers) has the reader open chunks and decompress blocks on
// worker threads beside its caller's (two, as on the development machine; else none), then by its
// bit 0
//   even: a byte n, n bytes of typed password, the container's bytes. With bit 2
//         (kV3FuzzChangePassword) the password is also changed, on a copy.
//   odd:  the head below and the sections of a plain stream; the target lays out the frames, the
//         index, the padding and the trailer from them and seals the result under the password "p",
//         chunk by chunk: the way to the reader's handling of content that authenticates.
// Head: a byte of changes (kV3Fuzz... below), a byte of damage (not 0: one byte of the chunk at
// place (damage - 1) modulo the number of chunks is flipped once it is sealed), a count change (a
// signed byte added to the number of index records the trailer gives), a byte of methods (two bits
// for each of the blocks 0 to 2 from the lowest, the highest two for the index frame; kV3Fuzz...
// Method below) and 32 bytes of trailer, taken only with kV3FuzzOwnTrailer.
// Sections, each ended by kV3FuzzSeparator (the last needs none), in runs as in StrongV2FuzzInput.h:
//   0  the stream of entries, cut into blocks of 4 MiB
//   1  the index records that follow the index's head and block list (kV3FuzzOwnIndex: the
//      whole plain index)
//   2-4  for block 0 to 2: its stored bytes (kV3FuzzRawZstd) or its whole frame (kV3FuzzOwnFrame)
//   5  the same for the index frame
//   6  bytes put between the last block's frame and the index's
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "StrongV2FuzzInput.h"

namespace rz::testing {

// The first byte.
inline constexpr std::uint8_t kV3FuzzSealed = 1;
inline constexpr std::uint8_t kV3FuzzWorkers = 2;
inline constexpr std::uint8_t kV3FuzzChangePassword = 4;

// The byte of changes.
inline constexpr std::uint8_t kV3FuzzLastNotFlagged = 1;  // the last chunk sealed as any other
inline constexpr std::uint8_t kV3FuzzSwapFirstTwo = 2;    // the first two chunks trade places
inline constexpr std::uint8_t kV3FuzzRepeatFirst = 4;     // the first chunk once more at the end
inline constexpr std::uint8_t kV3FuzzNoPadding = 8;       // the trailer right behind the index frame
inline constexpr std::uint8_t kV3FuzzOwnIndex = 16;       // section 1 is the whole plain index
inline constexpr std::uint8_t kV3FuzzOwnTrailer = 32;     // the head's trailer, not the one laid out

// How a frame is made, two bits of the byte of methods each.
inline constexpr std::uint8_t kV3FuzzStored = 0;      // its plain bytes as they are
inline constexpr std::uint8_t kV3FuzzCompressed = 1;  // compressed with zstd by the target
inline constexpr std::uint8_t kV3FuzzRawZstd = 2;     // a zstd frame whose stored bytes are its section
inline constexpr std::uint8_t kV3FuzzOwnFrame = 3;    // its section is the whole frame, header and all

inline constexpr std::size_t kV3FuzzHead = 4 + 32;
inline constexpr std::size_t kV3FuzzSections = 7;
inline constexpr std::size_t kV3FuzzEntries = 0, kV3FuzzIndexRecords = 1, kV3FuzzRawBlocks = 2, kV3FuzzRawIndex = 5,
                             kV3FuzzBetween = 6;
// A run of no bytes, which MakeRuns never writes.
inline constexpr std::string_view kV3FuzzSeparator{"\xA5\x5A\x00\x00", 4};
// Three blocks reach every case of the blocks read ahead; the other sections stay small.
inline constexpr std::size_t kV3FuzzMaxEntries = 3 * (std::size_t{4} << 20);
inline constexpr std::size_t kV3FuzzMaxSection = std::size_t{1} << 20;

struct V3FuzzInput {
    std::uint8_t changes = 0;
    std::uint8_t damage = 0;
    std::int8_t countChange = 0;
    std::uint8_t methods = 0;
    std::string_view trailer;
    std::array<std::string_view, kV3FuzzSections> sections{};
    // How block b (0 to 2), or the index frame (3), is made.
    std::uint8_t method(std::size_t b) const { return (methods >> (2 * b)) & 3; }
};

// The head and sections of a sealed input (after its first byte); false when it is too short.
inline bool SplitV3FuzzInput(std::string_view in, V3FuzzInput& out) {
    if (in.size() < kV3FuzzHead) return false;
    out = V3FuzzInput{};
    out.changes = static_cast<std::uint8_t>(in[0]);
    out.damage = static_cast<std::uint8_t>(in[1]);
    out.countChange = static_cast<std::int8_t>(in[2]);
    out.methods = static_cast<std::uint8_t>(in[3]);
    out.trailer = in.substr(4, 32);
    in.remove_prefix(kV3FuzzHead);
    for (std::size_t s = 0; s < kV3FuzzSections && !in.empty(); ++s) {
        // memmem, so that the fuzzer learns the separator from the comparison.
        const void* found = ::memmem(in.data(), in.size(), kV3FuzzSeparator.data(), kV3FuzzSeparator.size());
        const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - in.data()) : in.size();
        out.sections[s] = in.substr(0, end);
        in.remove_prefix(found ? end + kV3FuzzSeparator.size() : end);
    }
    return true;
}

// A sealed input of the sections given in plain bytes (those not given are empty), the first byte
// included.
inline std::string JoinV3FuzzInput(std::uint8_t first, std::uint8_t changes, std::uint8_t methods, std::string_view trailer,
                                   const std::array<std::string, kV3FuzzSections>& sections) {
    std::string out;
    out += static_cast<char>(first);
    out += static_cast<char>(changes);
    out += '\0';  // no damage
    out += '\0';  // the count as laid out
    out += static_cast<char>(methods);
    out += std::string(trailer).append(32, '\0').substr(0, 32);
    std::size_t last = kV3FuzzSections;
    while (last > 0 && sections[last - 1].empty()) --last;
    for (std::size_t s = 0; s < last; ++s) {
        if (s > 0) out += kV3FuzzSeparator;
        out += MakeRuns(sections[s]);
    }
    return out;
}

}  // namespace rz::testing
