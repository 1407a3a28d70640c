// Secrets in memory: a password grows, moves and is cut without a copy left anywhere in the
// process, and lives in locked memory left out of core dumps, as a key table does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>

#include "MemoryScan.h"
#include "core/Secrets.h"
#include "core/kry/KeyTable.h"

namespace rz {
namespace {

using testing::Hidden;
using testing::kHideKey;

// 300 bytes that are nowhere in the process in the clear.
Hidden Pattern() {
    Hidden hidden(300);
    for (std::size_t i = 0; i < hidden.size(); ++i)
        hidden[i] = static_cast<std::uint8_t>((i * 37 + 11) ^ (i >> 3) ^ kHideKey ^ 0x5C);
    return hidden;
}

// Bytes 100 to 199 of the pattern: what a block that held them keeps after it was freed without
// being wiped (the allocator's own pointers take only its first bytes), also a block of 256 bytes
// that a secret grew through on its way to 300.
constexpr std::size_t kFragmentAt = 100;
const std::vector<Hidden> kSearched = [] {
    const Hidden pattern = Pattern();
    return std::vector<Hidden>{Hidden(pattern.begin() + kFragmentAt, pattern.begin() + 200)};
}();

// Where the scan finds that fragment.
std::vector<std::uint64_t> FoundAt() {
    std::vector<std::uint64_t> at;
    for (const testing::MemoryFinding& f : testing::ScanMemory(0, kSearched).found) at.push_back(f.address);
    return at;
}

std::uint64_t FragmentOf(const void* data) { return reinterpret_cast<std::uint64_t>(data) + kFragmentAt; }

Secret PatternSecret() {
    // Byte by byte, so that it grows from nothing through several blocks.
    Secret secret;
    for (const std::uint8_t b : Pattern()) secret.push_back(static_cast<char>(b ^ kHideKey));
    return secret;
}

// The sanitizers take mlock for a call that does nothing (they would have to lock their shadow
// memory too): there the memory is only left out of dumps.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RZ_SANITIZED 1
#endif
#endif
#ifdef RZ_SANITIZED
constexpr bool kLocking = false;
#else
constexpr bool kLocking = true;
#endif

// The flags and locked size the kernel gives the mapping that holds address.
struct Mapping {
    bool found = false;
    bool leftOutOfDumps = false;  // VmFlags "dd": MADV_DONTDUMP
    long lockedKiB = 0;
};

Mapping MappingOf(const void* address) {
    const auto a = reinterpret_cast<std::uint64_t>(address);
    Mapping m;
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uint64_t start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " ", &start, &end) == 2) {
            inside = a >= start && a < end;
            m.found = m.found || inside;
            continue;
        }
        if (!inside) continue;
        if (line.rfind("Locked:", 0) == 0) m.lockedKiB = std::stol(line.substr(7));
        if (line.rfind("VmFlags:", 0) == 0) m.leftOutOfDumps = (line + " ").find(" dd ") != std::string::npos;
    }
    return m;
}

TEST(Secret, GrowsMovesAndCopiesWithoutACopyLeftBehind) {
    ASSERT_TRUE(FoundAt().empty());
    Secret grown = PatternSecret();
    ASSERT_GE(grown.capacity(), Pattern().size());
    // Only the block it lives in now: every smaller one it grew through was wiped.
    EXPECT_EQ(FoundAt(), std::vector<std::uint64_t>{FragmentOf(grown.data())});

    const char* block = grown.data();
    Secret moved = std::move(grown);
    EXPECT_EQ(moved.data(), block);
    EXPECT_TRUE(grown.empty());
    EXPECT_EQ(grown.capacity(), 0u);
    {
        const Secret copy = moved;
        EXPECT_NE(copy.data(), moved.data());
        EXPECT_TRUE(copy == moved);
        EXPECT_EQ(FoundAt().size(), 2u);
    }
    EXPECT_EQ(FoundAt(), std::vector<std::uint64_t>{FragmentOf(moved.data())});

    // Assigned over, the old bytes go too.
    moved = Secret("anders");
    EXPECT_TRUE(FoundAt().empty());
    EXPECT_EQ(moved.view(), "anders");
}

TEST(Secret, WhatIsCutOffOrClearedIsWipedAtOnce) {
    Secret secret("Geheimnis");
    const std::size_t capacity = secret.capacity();
    secret.pop_back();
    secret.resize(3);
    EXPECT_EQ(secret.view(), "Geh");
    EXPECT_TRUE(std::all_of(secret.data() + 3, secret.data() + 9, [](char c) { return c == 0; }));
    secret.resize(5);
    EXPECT_EQ(secret.view(), std::string_view("Geh\0\0", 5));

    Secret whole = PatternSecret();
    const char* block = whole.data();
    whole.clear();
    EXPECT_TRUE(whole.empty());
    EXPECT_TRUE(FoundAt().empty());
    // The block stays for what comes next.
    whole.push_back('x');
    EXPECT_EQ(whole.data(), block);
    EXPECT_EQ(secret.capacity(), capacity);
}

TEST(Secret, ComparesBytesAndLengths) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    for (const Case& c : std::vector<Case>{{"", "", true},
                                           {"abc", "abc", true},
                                           {"abc", "abd", false},
                                           {"abc", "ab", false},
                                           {std::string_view("a\0b", 3), std::string_view("a\0c", 3), false}})
        EXPECT_EQ(Secret(c.a) == Secret(c.b), c.equal) << c.a << " / " << c.b;
}

TEST(Secret, PasswordsAndKeyTablesLiveInLockedMemoryLeftOutOfCoreDumps) {
    const Secret password("Sesam, öffne dich");
    const KeyTable table = BuildKeyTable(password.view());
    const KeyTable copied = table;
    for (const void* held : {static_cast<const void*>(password.data()), static_cast<const void*>(table.values().data()),
                             static_cast<const void*>(table.stream().data()),
                             static_cast<const void*>(copied.values().data())}) {
        const Mapping m = MappingOf(held);
        ASSERT_TRUE(m.found);
        EXPECT_TRUE(m.leftOutOfDumps);
        if (kLocking) {
            EXPECT_GT(m.lockedKiB, 0);
        }
    }
    EXPECT_NE(table.values().data(), copied.values().data());
    EXPECT_TRUE(std::equal(table.values().begin(), table.values().end(), copied.values().begin()));
}

TEST(GrowWiped, KeepsTheBytesAndWipesTheBlockItLeaves) {
    const Hidden pattern = Pattern();
    std::vector<std::uint8_t> buffer;
    buffer.reserve(pattern.size());
    for (const std::uint8_t b : pattern) buffer.push_back(b ^ kHideKey);
    GrowWiped(buffer, 4 * pattern.size());
    ASSERT_EQ(buffer.size(), 4 * pattern.size());
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), buffer.begin(),
                           [](std::uint8_t h, std::uint8_t b) { return (h ^ kHideKey) == b; }));
    EXPECT_EQ(FoundAt(), std::vector<std::uint64_t>{FragmentOf(buffer.data())});
    std::fill(buffer.begin(), buffer.end(), 0);
    EXPECT_TRUE(FoundAt().empty());
}

TEST(WipeBuffer, WipesWhatABufferCutDownStillHoldsBeyondItsSize) {
    const Hidden pattern = Pattern();
    std::vector<std::uint8_t> buffer;
    buffer.reserve(pattern.size());
    for (const std::uint8_t b : pattern) buffer.push_back(b ^ kHideKey);
    GrowWiped(buffer, 10);
    ASSERT_EQ(buffer.size(), 10u);
    EXPECT_EQ(FoundAt(), std::vector<std::uint64_t>{FragmentOf(buffer.data())});
    WipeBuffer(buffer);
    EXPECT_TRUE(FoundAt().empty());
}

}  // namespace
}  // namespace rz
