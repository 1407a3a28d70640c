/*
 * Tests the key table built from a password and the block scrambling that uses it. BuildKeyTable
 * turns up to 256 password bytes into integer values, RebuildPassword and PasswordMatches work
 * back from those values, and KeyLengthField gives the stored length. ScrambleBlocks and
 * UnscrambleBlocks are held against ReferenceScramble and against each other.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/kry/KeyTable.h"

namespace rz {
namespace {

// The per-byte rule written out plainly, to hold the table-driven code against.
std::uint8_t ReferenceScramble(std::uint8_t x, std::int32_t t, std::size_t j, const KeyTable& table) {
    // The slot runs on from the block counter t by the offset j, summed in 64 bits and wrapped at
    // the table length; e.g. t = 2291, j = 0, length 7 gives slot 2291 mod 7 = 2.
    const auto idx = static_cast<std::size_t>((static_cast<std::int64_t>(t) + static_cast<std::int64_t>(j)) % table.length);
    // Only the low eight bits are kept, so only the low byte of the value and of t matter.
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(x) - table.values()[idx] + t);
}

TEST(KeyTable, ValuesFollowTheFormulaAndStayInRange) {
    const std::string password(256, '\xFF');
    const KeyTable table = BuildKeyTable(password);
    EXPECT_EQ(table.length, 256);
    // With every byte 0xFF each value is its position's multiplier times 255; the multiplier falls
    // from 589430 at the first position to 523895 at the last.
    EXPECT_EQ(table.values()[0], 589430 * 255);    // multiplier for i = 1
    EXPECT_EQ(table.values()[255], 523895 * 255);  // multiplier for i = 256
    EXPECT_EQ(table.values()[0], 150'304'650);     // the largest value any password gives
    for (int v : table.values()) EXPECT_GT(v, 0);
}

TEST(KeyTable, OnlyTheFirst256CharactersTakePart) {
    const std::string longer = std::string(256, 'x') + "tail";
    const KeyTable table = BuildKeyTable(longer);
    EXPECT_EQ(table.length, 256);
    EXPECT_EQ(RebuildPassword(table.values().data(), table.length).view(), std::string(256, 'x'));
    // The field is 354 per character, counting at most 256: 256 * 354 = 90,624.
    EXPECT_EQ(KeyLengthField("a"), 354);
    EXPECT_EQ(KeyLengthField(longer), 90'624);
    EXPECT_EQ(KeyLengthField(""), 0);
}

TEST(KeyTable, RebuildGivesBackEveryByteValueAtEveryPosition) {
    // Shifts 0, 37, ..., 222 give seven passwords, each holding every byte value once, at a
    // different position each time.
    for (int shift = 0; shift < 256; shift += 37) {
        std::string password(256, '\0');
        for (int i = 0; i < 256; ++i) password[i] = static_cast<char>((i + shift) & 0xFF);
        const KeyTable table = BuildKeyTable(password);
        EXPECT_EQ(RebuildPassword(table.values().data(), table.length).view(), password);
    }
}

struct PasswordCase {
    const char* what;
    std::string stored;
    std::string typed;
    bool accepted;
};

TEST(KeyTable, PasswordTest) {
    const std::string p256(256, 'k');
    const std::string p300 = std::string(256, 'q') + std::string(44, 'r');
    const std::vector<PasswordCase> cases = {
        {"one character", "a", "a", true},
        {"256 characters", p256, p256, true},
        {"300 characters, same", p300, p300, true},
        {"300 stored, other tail typed", p300, std::string(256, 'q') + "zzz", true},
        {"300 stored, first 256 typed", p300, std::string(256, 'q'), true},
        {"prefix", "geheim", "geh", false},
        {"longer", "geheim", "geheim!", false},
        {"case change", "Geheim", "geheim", false},
        {"byte above 127", "s\xE4ge", "s\xE4ge", true},
        {"other byte above 127", "s\xE4ge", "s\xC4ge", false},
        {"one character differs at the end", p256, std::string(255, 'k') + "K", false},
    };
    for (const auto& c : cases) {
        const KeyTable table = BuildKeyTable(c.stored);
        // A typed password passes only when its length field equals the stored table's and its
        // bytes match the table, so only the first 256 characters of either side count.
        const bool lengthFits = KeyLengthField(c.typed) == table.length * kKeyLengthUnit;
        const bool accepted = lengthFits && PasswordMatches(c.typed, table.values().data(), table.length);
        EXPECT_EQ(accepted, c.accepted) << c.what;
    }
}

TEST(Scramble, CounterAndShiftOfTheFirstBlocks) {
    EXPECT_EQ(BlockCounter(0), 2291);
    EXPECT_EQ(BlockCounter(1), 4582);
    EXPECT_EQ(BlockCounter(2), 6873);
    EXPECT_EQ(BlockCounter(3), 9164);
    // The low byte is the shift a block's bytes get: 2291 mod 256 = 243, falling by 13 per block.
    EXPECT_EQ(BlockCounter(0) % 256, 243);
    EXPECT_EQ(BlockCounter(1) % 256, 230);
    EXPECT_EQ(BlockCounter(2) % 256, 217);
    EXPECT_EQ(BlockCounter(3) % 256, 204);
}

TEST(Scramble, ZeroByteAtASlotWhoseLowByteIs10IsStoredAsE3) {
    // One-character password whose value ends in 0x10: (589430 * b) mod 256 == 0x10.
    int b = 1;
    while (static_cast<std::uint8_t>(589430 * b) != 0x10) ++b;
    // The slot's low byte is 0x10 and block 0's counter ends in 0xF3, so a zero byte becomes 0x00
    // - 0x10 + 0xF3 = 0xE3.
    const KeyTable table = BuildKeyTable(std::string(1, static_cast<char>(b)));
    std::uint8_t block[kBlockSize] = {};
    ScrambleBlock(block, kBlockSize, BlockCounter(0), table);
    EXPECT_EQ(block[0], 0xE3);
    UnscrambleBlock(block, kBlockSize, BlockCounter(0), table);
    EXPECT_EQ(block[0], 0x00);
}

TEST(Scramble, MatchesThePerByteRuleForEveryKeyLengthAndBlock) {
    // A fixed seed makes every run alike; the data ends 123 bytes into a fourth block, so a short
    // last block is covered.
    std::mt19937 rng(7);
    for (int length : {1, 2, 3, 7, 100, 255, 256}) {
        std::string password(static_cast<std::size_t>(length), '\0');
        for (auto& c : password) c = static_cast<char>(1 + rng() % 255);
        const KeyTable table = BuildKeyTable(password);
        std::vector<std::uint8_t> data(3 * kBlockSize + 123);
        for (auto& x : data) x = static_cast<std::uint8_t>(rng());
        std::vector<std::uint8_t> scrambled = data;
        ScrambleBlocks(scrambled.data(), scrambled.size(), 0, table);
        for (std::size_t i = 0; i < data.size(); ++i) {
            const auto block = static_cast<std::int64_t>(i / kBlockSize);
            ASSERT_EQ(scrambled[i], ReferenceScramble(data[i], BlockCounter(block), i % kBlockSize, table))
                << "L=" << length << " offset " << i;
        }
        UnscrambleBlocks(scrambled.data(), scrambled.size(), 0, table);
        EXPECT_EQ(scrambled, data) << "L=" << length;
    }
}

TEST(Scramble, SecondBlockStartsItsKeyIndexAfresh) {
    // The first byte of block 1 uses slot (4582 mod L), not the slot after block 0's last byte.
    const KeyTable table = BuildKeyTable("abcdefg");  // L = 7
    std::vector<std::uint8_t> data(kBlockSize + 1, 0);
    ScrambleBlocks(data.data(), data.size(), 0, table);
    const std::int32_t t = 4582;
    // The data is zero and the offset 0, so the byte is t minus the slot's value; 4582 mod 7 = 4,
    // whereas running on from block 0 would give (2291 + 4096) mod 7 = 3.
    EXPECT_EQ(data[kBlockSize], static_cast<std::uint8_t>(-table.values()[t % 7] + t));
    EXPECT_NE(t % 7, (2291 + 4096) % 7);
}

}  // namespace
}  // namespace rz
