// The input of the fuzz target of the version 2 KRYX reader, shared with the program that makes its
// seeds. One byte, whose bit 1 (kV2FuzzWorkers) has the reader decrypt on a worker thread beside
// its caller's, where it reads far enough ahead to start one (else it decrypts on its caller's
// thread alone, which spares the input a thread's start and end), then by its bit 0
//   even: a byte n, n bytes of typed password, the container's bytes;
//   odd:  a byte of chunk changes (kV2Fuzz...), the 32 bytes of the trailer, and the stream's entries
//         and index in runs (below). The target puts the padding the writer would (unless told not
//         to) and the trailer behind them and seals the result under the password "p", chunk by
//         chunk: the way to the reader's handling of content that authenticates.
// Runs keep inputs small that span several 64 KiB chunks: the bytes A5 5A, a count c (2 bytes,
// little-endian) and a byte b stand for c times b; every other byte stands for itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace rz::testing {

// The first byte.
inline constexpr std::uint8_t kV2FuzzSealed = 1;
inline constexpr std::uint8_t kV2FuzzWorkers = 2;

// The byte of chunk changes.
inline constexpr std::uint8_t kV2FuzzLastNotFlagged = 1;  // the last chunk sealed as any other
inline constexpr std::uint8_t kV2FuzzSwapFirstTwo = 2;    // the first two chunks trade places
inline constexpr std::uint8_t kV2FuzzRepeatFirst = 4;     // the first chunk once more at the end
inline constexpr std::uint8_t kV2FuzzNoPadding = 8;       // the trailer right behind the index

// Expanded streams longer than this are cut: eight chunks are enough to reach every case.
inline constexpr std::size_t kV2FuzzMaxStream = 8 * 65536;

// Expands in into out (emptied first, its capacity kept), at most max bytes: the bytes between runs
// go over in one piece each, so that an input of a few runs costs no more than the bytes it stands
// for.
inline void ExpandRuns(std::string_view in, std::string& out, std::size_t max = kV2FuzzMaxStream) {
    out.clear();
    std::size_t i = 0;
    while (i < in.size() && out.size() < max) {
        std::size_t run = i;
        while (run + 4 < in.size() &&
               !(static_cast<std::uint8_t>(in[run]) == 0xA5 && static_cast<std::uint8_t>(in[run + 1]) == 0x5A)) {
            const auto next = static_cast<const char*>(std::memchr(in.data() + run + 1, 0xA5, in.size() - run - 1));
            run = next ? static_cast<std::size_t>(next - in.data()) : in.size();
        }
        if (run + 4 >= in.size()) run = in.size();
        out.append(in.data() + i, std::min(run - i, max - out.size()));
        if (run == in.size()) break;
        const std::size_t count = static_cast<std::uint8_t>(in[run + 2]) | static_cast<std::uint8_t>(in[run + 3]) << 8;
        out.append(std::min(count, max - out.size()), in[run + 4]);
        i = run + 5;
    }
}

inline std::string ExpandRuns(std::string_view in, std::size_t max = kV2FuzzMaxStream) {
    std::string out;
    ExpandRuns(in, out, max);
    return out;
}

// The runs of in. They never hold A5 5A 00 00 (a run of no bytes), which the version 3 input takes
// as the end of a section: no run's count has A5 for its high byte, and a 5A right behind a run of
// A5 goes as a run of its own.
inline std::string MakeRuns(std::string_view in) {
    std::string out;
    bool afterA5 = false;  // the last thing written was a run of A5
    const auto run = [&](std::size_t count, char b) {
        out += "\xA5\x5A";
        out += static_cast<char>(count & 0xFF);
        out += static_cast<char>(count >> 8);
        out += b;
        afterA5 = static_cast<std::uint8_t>(b) == 0xA5;
    };
    for (std::size_t i = 0; i < in.size();) {
        std::size_t same = 1;
        while (i + same < in.size() && in[i + same] == in[i] && same < 0xA4FF) ++same;
        const auto b = static_cast<std::uint8_t>(in[i]);
        if (same >= 8) {
            run(same, in[i]);
            i += same;
        } else if ((b == 0xA5 && i + 1 < in.size() && static_cast<std::uint8_t>(in[i + 1]) == 0x5A) ||
                   (b == 0x5A && afterA5)) {
            run(1, in[i]);
            ++i;
        } else {
            out += in[i++];
            afterA5 = false;
        }
    }
    return out;
}

}  // namespace rz::testing
