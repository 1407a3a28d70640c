// The password's key table and the byte scrambling of container data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/Secrets.h"

namespace rz {

inline constexpr int kMaxKeyLength = 256;          // characters of a password that take part
inline constexpr std::int32_t kKeyLengthUnit = 354;  // key-length field = L * 354
inline constexpr std::int32_t kKeyBase = 589431;     // K(i) = (589431 - i*i) * b(i)
inline constexpr std::size_t kBlockSize = 4096;
inline constexpr std::int32_t kBlockCounterStep = 2291;  // block k is scrambled with 2291 * (k + 1)

// The password's key table. It is the password, multiplied: its values and stream live in secret
// memory (see core/Secrets.h), wiped when the table goes. A moved-from table may only be assigned
// to or destroyed.
class KeyTable {
public:
    KeyTable();
    KeyTable(const KeyTable& other);
    KeyTable(KeyTable&& other) noexcept = default;
    KeyTable& operator=(const KeyTable& other);
    KeyTable& operator=(KeyTable&& other) noexcept = default;
    ~KeyTable() = default;

    // Slots 0 to length - 1 hold the values of password positions 1 to length; the rest stay zero.
    std::span<std::int32_t, kMaxKeyLength> values() { return slots_->values; }
    std::span<const std::int32_t, kMaxKeyLength> values() const { return slots_->values; }
    // stream[m] is the low byte of values[m % length], long enough that any block, whatever slot it
    // starts at, reads its 4096 key bytes in one run. Filled by Prepare().
    std::span<const std::uint8_t, kMaxKeyLength + kBlockSize> stream() const { return slots_->stream; }

    int length = 0;

    // Derives stream from values and length (1 to 256).
    void Prepare();
    // Every value and stream byte wiped, length 0.
    void Clear();

private:
    struct Slots : InSecretMemory {
        std::array<std::int32_t, kMaxKeyLength> values{};
        std::array<std::uint8_t, kMaxKeyLength + kBlockSize> stream{};
    };
    std::unique_ptr<Slots> slots_;
};

// The bytes a new container's key table is built from, for a password typed as UTF-8: its
// Windows-1252 bytes when every character has one, so that the container opens on German Windows
// (which stores the password in its ANSI code page), else its UTF-8 bytes. Only the first 256 of
// these bytes take part.
Secret PasswordBytes(std::string_view typed);

// The forms a typed password is tried in when a container is opened: its Windows-1252 bytes first
// where there are such, then its UTF-8 bytes (containers locked before passwords took the
// Windows-1252 form). One form for a password of ASCII characters only.
std::vector<Secret> PasswordCandidates(std::string_view typed);

// The table for a new container. The password is never empty here.
KeyTable BuildKeyTable(std::string_view password);

// The block counter of block k (counted from 0) of an entry.
constexpr std::int32_t BlockCounter(std::int64_t blockIndex) {
    return static_cast<std::int32_t>(kBlockCounterStep * (blockIndex + 1));
}

// Transform size bytes (at most one block) in place with block counter t.
void ScrambleBlock(std::uint8_t* block, std::size_t size, std::int32_t t, const KeyTable& table);
void UnscrambleBlock(std::uint8_t* block, std::size_t size, std::int32_t t, const KeyTable& table);

// Transform a run of consecutive blocks that starts at block firstBlock of an entry; every block
// but the last is full.
void ScrambleBlocks(std::uint8_t* data, std::size_t size, std::int64_t firstBlock, const KeyTable& table);
void UnscrambleBlocks(std::uint8_t* data, std::size_t size, std::int64_t firstBlock, const KeyTable& table);

// The password stored in count key values (count 0 to 256).
Secret RebuildPassword(const std::int32_t* values, int count);

// Characters of typed that take part: min(length, 256).
int KeyLength(std::string_view typed);

// The key-length field a container must hold for the typed password.
inline std::int32_t KeyLengthField(std::string_view typed) { return KeyLength(typed) * kKeyLengthUnit; }

// The password test once the key-length field has matched: the values rebuilt into characters
// equal the first characters of the typed password, byte for byte.
bool PasswordMatches(std::string_view typed, const std::int32_t* values, int count);

}  // namespace rz
