// Looking through a process's memory for a secret without holding the secret in the clear: the
// bytes searched for are kept XOR-ed with kHideKey and compared as they are read, so that the
// search never finds itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace rz::testing {

inline constexpr std::uint8_t kHideKey = 0xA5;

using Hidden = std::vector<std::uint8_t>;

// A literal hidden at compile time: the literal itself never reaches the binary.
template <std::size_t N>
consteval std::array<std::uint8_t, N - 1> Hide(const char (&text)[N]) {
    std::array<std::uint8_t, N - 1> hidden{};
    for (std::size_t i = 0; i + 1 < N; ++i) hidden[i] = static_cast<std::uint8_t>(text[i]) ^ kHideKey;
    return hidden;
}

// The Windows-1252 form of hidden UTF-8 text whose characters all lie below U+0100, still hidden.
Hidden HiddenLatin1(const Hidden& utf8);

// Each of the patterns cut in two halves, first halves and second halves in turn: a copy left in a
// freed block has lost its first bytes to the allocator's own pointers, but not its second half.
std::vector<Hidden> Halves(const std::vector<Hidden>& patterns);

// The bytes in the clear, for handing to the program under test; the caller wipes them.
std::string Reveal(const Hidden& hidden);

struct MemoryFinding {
    std::size_t pattern = 0;  // which of the patterns
    std::uint64_t address = 0;
    std::string region;       // its line of /proc/PID/maps
};

struct MemoryScan {
    std::uint64_t bytesRead = 0;
    int regionsSkipped = 0;  // not readable, or too large to be anything but reserved address space
    std::vector<MemoryFinding> found;
};

// Reads every readable mapping of process pid (0: this process) through /proc/PID/mem and looks
// for each hidden pattern in it. A region that cannot be read is skipped, and so is one of more
// than 1 GiB (sanitizers' shadow memory: reserved, hardly any of it present). In this process the
// read buffer is a mapping of its own, left out, and wiped after every read.
MemoryScan ScanMemory(pid_t pid, const std::vector<Hidden>& patterns);

// The findings, one line each, for a failure message.
std::string Describe(const MemoryScan& scan);

}  // namespace rz::testing
