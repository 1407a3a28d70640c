// The input of the fuzz target of the version 2 KRYX reader, shared with the program that makes its
// seeds. One byte, then
//   even: a byte n, n bytes of typed password, the container's bytes;
//   odd:  a byte of chunk changes (kV2Fuzz...), the 32 bytes of the trailer, and the stream's entries
//         and index in runs (below). The target puts the padding the writer would (unless told not
//         to) and the trailer behind them and seals the result under the password "p", chunk by
//         chunk: the way to the reader's handling of content that authenticates.
// Runs keep inputs small that span several 64 KiB chunks: the bytes A5 5A, a count c (2 bytes,
// little-endian) and a byte b stand for c times b; every other byte stands for itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rz::testing {

inline constexpr std::uint8_t kV2FuzzLastNotFlagged = 1;  // the last chunk sealed as any other
inline constexpr std::uint8_t kV2FuzzSwapFirstTwo = 2;    // the first two chunks trade places
inline constexpr std::uint8_t kV2FuzzRepeatFirst = 4;     // the first chunk once more at the end
inline constexpr std::uint8_t kV2FuzzNoPadding = 8;       // the trailer right behind the index

// Expanded streams longer than this are cut: eight chunks are enough to reach every case.
inline constexpr std::size_t kV2FuzzMaxStream = 8 * 65536;

inline std::string ExpandRuns(std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size() && out.size() < kV2FuzzMaxStream; ++i) {
        if (i + 4 < in.size() && static_cast<std::uint8_t>(in[i]) == 0xA5 && static_cast<std::uint8_t>(in[i + 1]) == 0x5A) {
            const std::size_t count = static_cast<std::uint8_t>(in[i + 2]) | static_cast<std::uint8_t>(in[i + 3]) << 8;
            out.append(count, in[i + 4]);
            i += 4;
            continue;
        }
        out += in[i];
    }
    if (out.size() > kV2FuzzMaxStream) out.resize(kV2FuzzMaxStream);
    return out;
}

inline std::string MakeRuns(std::string_view in) {
    std::string out;
    const auto run = [&](std::size_t count, char b) {
        out += "\xA5\x5A";
        out += static_cast<char>(count & 0xFF);
        out += static_cast<char>(count >> 8);
        out += b;
    };
    for (std::size_t i = 0; i < in.size();) {
        std::size_t same = 1;
        while (i + same < in.size() && in[i + same] == in[i] && same < 0xFFFF) ++same;
        if (same >= 8) {
            run(same, in[i]);
            i += same;
        } else if (static_cast<std::uint8_t>(in[i]) == 0xA5 && i + 1 < in.size() &&
                   static_cast<std::uint8_t>(in[i + 1]) == 0x5A) {
            run(1, in[i]);
            ++i;
        } else {
            out += in[i++];
        }
    }
    return out;
}

}  // namespace rz::testing
