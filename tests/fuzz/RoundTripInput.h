// How the round-trip fuzz target reads its input as a small folder tree and a password.
//
// Input: one password byte p, then the password, then up to kMaxItems items until the input ends.
//   p < 0xF8: a password of 1 + p % 40 bytes; p >= 0xF8: 256 + (p - 0xF8) bytes, longer than the
//   part that takes effect. Bytes missing at the end of the input are filled with 'p'.
// Item: a kind byte k, then 1 + (k & 3) name bytes, then for a file the content's bytes.
//   k & 4: an empty folder at that path instead of a file.
//   (k >> 3) & 7, the content of a file:
//     0 empty; 1 one length byte n and n literal bytes; 2 two length bytes (little-endian, at most
//     kMaxLiteral) and that many literal bytes; 3 two size bytes and a seed byte: a pattern;
//     4 one byte e: a pattern around a block edge, 4096 * (1 + e % 4) + (e / 4) % 3 - 1 bytes;
//     5 one byte e: a pattern of kIoChunk + e - 128 bytes, around the I/O chunk;
//     6 two size bytes s: a pattern of 4 * s bytes; 7 as 1.
//   A name byte b picks kNames[b & 63] with the suffix kSuffixes[b >> 6].
// Files beyond kMaxTreeBytes in all are made empty, so that one input stays fast.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/kry/Container.h"

namespace rz::fuzz {

inline constexpr std::size_t kMaxItems = 12;
inline constexpr std::size_t kMaxLiteral = 8192;
inline constexpr std::size_t kMaxTreeBytes = 320 * 1024;

// Component names a Linux file system takes: valid UTF-8, no "/" or "\", never "." or "..", at
// most 255 bytes with any suffix. Some look like drives or carry control characters on purpose.
inline const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = {
        "a", "b", "c", "A", "B", "Daten", "Briefe", "x y", "\xC3\xA4", "\xC3\x84rger", "\xC3\x9F", "\xE2\x82\xACuro",
        "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80", ".hidden", "..x", "x..", "...", "-", "_", "#1", "%20",
        "'q'", "\"dq\"", "$HOME", "~", "*", "?", "[a]", "{b}", "a\tb", "\x01" "ctl", "\x1B[31m", "\r\n", "  ", "x ",
        "-rf", "con", "nul", "aux", "lpt1", "a:b", "C:", "a|b", "<>", "&", ";", "=", "+", ",", "@", "!", "^",
        "`", "0", "00", "1e3", "\xC2\x85" "c1", "\xEF\xBF\xBD", std::string(250, 'l'), "kry", ".kry", "n", "m",
    };
    return names;
}
inline const char* const kSuffixes[4] = {"", "1", ".txt", ".kry"};

struct TreeItem {
    std::vector<std::string> components;
    bool folder = false;
    std::string content;
};

struct TreeInput {
    std::string password;
    std::vector<TreeItem> items;
};

// Bytes that differ from file to file: a slice, chosen by seed, of one pseudo-random stream that
// is made once (making it anew for every input would cost more than the round trip itself).
inline std::string Pattern(std::size_t size, unsigned seed) {
    static const std::string stream = [] {
        std::string bytes(kMaxTreeBytes + 65536, '\0');
        std::uint32_t x = 12345;
        for (auto& c : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        return bytes;
    }();
    return stream.substr(seed * 257u % 65536u, std::min(size, kMaxTreeBytes));
}

class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    unsigned twoBytes() {
        const unsigned low = byte();
        return low | unsigned{byte()} << 8;
    }
    std::string bytes(std::size_t n) {
        const std::size_t take = std::min(n, size_ - std::min(at_, size_));
        std::string out(reinterpret_cast<const char*>(data_) + at_, take);
        at_ += take;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

inline TreeInput DecodeTreeInput(const std::uint8_t* data, std::size_t size) {
    InputReader in(data, size);
    TreeInput tree;
    const std::uint8_t p = in.byte();
    const std::size_t passwordLength = p < 0xF8 ? 1 + p % 40 : 256 + (p - 0xF8);
    tree.password = in.bytes(passwordLength);
    tree.password.resize(passwordLength, 'p');

    std::size_t total = 0;
    while (!in.atEnd() && tree.items.size() < kMaxItems) {
        const std::uint8_t kind = in.byte();
        TreeItem item;
        item.folder = (kind & 4) != 0;
        for (int i = 0; i <= (kind & 3); ++i) {
            const std::uint8_t b = in.byte();
            item.components.push_back(Names()[b & 63] + kSuffixes[b >> 6]);
        }
        if (!item.folder) {
            // Sizes are decided before a pattern is made, so that a pattern over the limit costs nothing.
            std::size_t patternSize = 0;
            unsigned seed = 0;
            switch ((kind >> 3) & 7) {
                case 0: break;
                case 2: item.content = in.bytes(std::min<std::size_t>(in.twoBytes(), kMaxLiteral)); break;
                case 3:
                    patternSize = in.twoBytes();
                    seed = in.byte();
                    break;
                case 4:
                    seed = in.byte();
                    patternSize = 4096 * (1 + seed % 4) + (seed / 4) % 3 - 1;
                    break;
                case 5:
                    seed = in.byte();
                    patternSize = kIoChunk + seed - 128;
                    break;
                case 6:
                    seed = in.twoBytes();
                    patternSize = 4 * std::size_t{seed};
                    break;
                default: item.content = in.bytes(in.byte()); break;
            }
            const std::size_t itemSize = patternSize + item.content.size();
            if (total + itemSize > kMaxTreeBytes) item.content.clear();
            else if (patternSize > 0) item.content = Pattern(patternSize, seed);
            total += item.content.size();
        }
        tree.items.push_back(std::move(item));
    }
    return tree;
}

}  // namespace rz::fuzz
