#include "core/KeyTable.h"

#include <algorithm>
#include <cstring>

#include "core/Names.h"

namespace rz {

void KeyTable::Prepare() {
    // The low bytes of the values once, then the stream so far copied behind itself: each copy
    // starts at a multiple of the length, so every byte lands on its own slot's value.
    const auto l = static_cast<std::size_t>(length);
    for (std::size_t m = 0; m < l; ++m) stream[m] = static_cast<std::uint8_t>(values[m]);
    for (std::size_t filled = l; filled < stream.size(); filled *= 2)
        std::memcpy(stream.data() + filled, stream.data(), std::min(filled, stream.size() - filled));
}

int KeyLength(std::string_view typed) {
    return static_cast<int>(std::min<std::size_t>(typed.size(), kMaxKeyLength));
}

std::string PasswordBytes(std::string_view typed) {
    if (auto windows = Utf8ToWindows1252(typed)) return *std::move(windows);
    return std::string(typed);
}

std::vector<std::string> PasswordCandidates(std::string_view typed) {
    std::vector<std::string> forms{PasswordBytes(typed)};
    if (forms.front() != typed) forms.emplace_back(typed);
    return forms;
}

KeyTable BuildKeyTable(std::string_view password) {
    KeyTable table;
    table.length = KeyLength(password);
    for (int i = 1; i <= table.length; ++i) {
        const auto b = static_cast<std::int32_t>(static_cast<unsigned char>(password[i - 1]));
        table.values[i - 1] = (kKeyBase - i * i) * b;
    }
    if (table.length > 0) table.Prepare();
    return table;
}

namespace {

// Slot of the first byte of a block: (t + 0) mod L, taken in 64 bits so no counter can wrap.
std::size_t FirstSlot(std::int32_t t, int length) {
    const std::int64_t l = length;
    return static_cast<std::size_t>(((static_cast<std::int64_t>(t) % l) + l) % l);
}

// The kernels: plain loops over bytes that the compiler vectorises, on x86 built once more for AVX2
// and picked at load time where the processor has it (other processors have no such clone). Not
// under ThreadSanitizer, whose checks in the picking code would run before the sanitizer itself is
// set up.
#if defined(__SANITIZE_THREAD__)
#define RZ_KERNEL
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RZ_KERNEL
#endif
#endif
#if !defined(RZ_KERNEL) && (defined(__x86_64__) || defined(__i386__))
#define RZ_KERNEL [[gnu::target_clones("avx2", "default")]]
#endif
#ifndef RZ_KERNEL
#define RZ_KERNEL
#endif

RZ_KERNEL void SubtractKey(std::uint8_t* __restrict block, const std::uint8_t* __restrict key, std::size_t size,
                           std::uint8_t shift) {
    for (std::size_t j = 0; j < size; ++j) block[j] = static_cast<std::uint8_t>(block[j] - key[j] + shift);
}

RZ_KERNEL void AddKey(std::uint8_t* __restrict block, const std::uint8_t* __restrict key, std::size_t size,
                      std::uint8_t shift) {
    for (std::size_t j = 0; j < size; ++j) block[j] = static_cast<std::uint8_t>(block[j] + key[j] - shift);
}

}  // namespace

// The key index of byte j is (t + j) mod L, so one block reads the stream from its first slot on,
// and x' = x - K + t needs no division per byte.
void ScrambleBlock(std::uint8_t* block, std::size_t size, std::int32_t t, const KeyTable& table) {
    SubtractKey(block, table.stream.data() + FirstSlot(t, table.length), std::min(size, kBlockSize),
                static_cast<std::uint8_t>(t));
}

void UnscrambleBlock(std::uint8_t* block, std::size_t size, std::int32_t t, const KeyTable& table) {
    AddKey(block, table.stream.data() + FirstSlot(t, table.length), std::min(size, kBlockSize),
           static_cast<std::uint8_t>(t));
}

void ScrambleBlocks(std::uint8_t* data, std::size_t size, std::int64_t firstBlock, const KeyTable& table) {
    for (std::size_t off = 0; off < size; off += kBlockSize, ++firstBlock)
        ScrambleBlock(data + off, std::min(kBlockSize, size - off), BlockCounter(firstBlock), table);
}

void UnscrambleBlocks(std::uint8_t* data, std::size_t size, std::int64_t firstBlock, const KeyTable& table) {
    for (std::size_t off = 0; off < size; off += kBlockSize, ++firstBlock)
        UnscrambleBlock(data + off, std::min(kBlockSize, size - off), BlockCounter(firstBlock), table);
}

std::string RebuildPassword(const std::int32_t* values, int count) {
    std::string password(static_cast<std::size_t>(std::max(count, 0)), '\0');
    for (int i = 1; i <= count; ++i) {
        const std::int32_t q = values[i - 1] / (kKeyBase - i * i);
        password[i - 1] = static_cast<char>(static_cast<std::uint8_t>(q));
    }
    return password;
}

bool PasswordMatches(std::string_view typed, const std::int32_t* values, int count) {
    if (count != KeyLength(typed)) return false;
    return RebuildPassword(values, count) == typed.substr(0, static_cast<std::size_t>(count));
}

}  // namespace rz
