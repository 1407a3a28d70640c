/*
 * Searches a process's memory for patterns that stay XOR-ed until the compare itself. ScanMemory
 * lists the regions first. It then reads each readable region through the mem file in 1 MiB
 * windows into one anonymous buffer, keeps up to 16 matches and wipes the buffer after every read.
 * HiddenLatin1 and Halves derive more patterns to search for, and Describe formats the matches.
 */
#include "MemoryScan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace rz::testing {

namespace {

constexpr std::size_t kWindow = std::size_t{1} << 20;
constexpr std::uint64_t kLargestRegion = std::uint64_t{1} << 30;
constexpr std::size_t kFindingsKept = 16;

struct Region {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool readable = false;
    std::string line;
};

std::vector<Region> Regions(const std::string& proc) {
    // Read whole before the scan starts: the scan's own allocations must not change what is listed.
    std::vector<Region> regions;
    std::ifstream maps(proc + "/maps");
    for (std::string line; std::getline(maps, line);) {
        Region r;
        char perms[5] = {};
        // A line whose range and permissions do not parse is left out; perms[0] is 'r' for a
        // readable mapping.
        if (std::sscanf(line.c_str(), "%" SCNx64 "-%" SCNx64 " %4s", &r.start, &r.end, perms) != 3) continue;
        r.readable = perms[0] == 'r';
        r.line = std::move(line);
        regions.push_back(std::move(r));
    }
    return regions;
}

}  // namespace

Hidden HiddenLatin1(const Hidden& utf8) {
    Hidden out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(utf8[i] ^ kHideKey);
        if (b < 0x80 || i + 1 == utf8.size()) {
            out.push_back(utf8[i]);
            continue;
        }
        const auto next = static_cast<std::uint8_t>(utf8[++i] ^ kHideKey);
        // A two-byte sequence becomes one byte of its code point, hidden again: C3 BC gives (3 <<
        // 6) | 0x3C = 0xFC.
        out.push_back(static_cast<std::uint8_t>((((b & 0x1F) << 6) | (next & 0x3F)) ^ kHideKey));
    }
    return out;
}

std::vector<Hidden> Halves(const std::vector<Hidden>& patterns) {
    std::vector<Hidden> halves;
    for (const Hidden& p : patterns) {
        // An odd length gives the extra byte to the second half, so 7 bytes split 3 and 4; an
        // empty pattern gives two empty halves, which ScanMemory passes over.
        const auto middle = p.begin() + static_cast<std::ptrdiff_t>(p.size() / 2);
        halves.emplace_back(p.begin(), middle);
        halves.emplace_back(middle, p.end());
    }
    return halves;
}

std::string Reveal(const Hidden& hidden) {
    std::string plain(hidden.size(), '\0');
    for (std::size_t i = 0; i < hidden.size(); ++i) plain[i] = static_cast<char>(hidden[i] ^ kHideKey);
    return plain;
}

MemoryScan ScanMemory(pid_t pid, const std::vector<Hidden>& patterns) {
    MemoryScan scan;
    const std::string proc = pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(pid);
    const std::vector<Region> regions = Regions(proc);
    // Starting at 1 keeps longest - 1 from wrapping when there are no patterns or all are empty.
    std::size_t longest = 1;
    for (const Hidden& p : patterns) longest = std::max(longest, p.size());

    const int mem = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) return scan;
    const std::size_t bufferSize = kWindow + longest;
    // A mapping of its own, so that in this process the region holding it can be recognised and
    // left out.
    void* mapped = ::mmap(nullptr, bufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        ::close(mem);
        return scan;
    }
    auto* buffer = static_cast<std::uint8_t*>(mapped);
    const auto own = reinterpret_cast<std::uintptr_t>(buffer);

    for (const Region& r : regions) {
        if (!r.readable || r.end - r.start > kLargestRegion) {
            ++scan.regionsSkipped;
            continue;
        }
        // This region is passed over without being counted as skipped.
        if (pid == 0 && own >= r.start && own < r.end) continue;
        for (std::uint64_t at = r.start; at < r.end;) {
            // Each window reads the bytes a pattern starting in it may reach into the next.
            const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, r.end - at));
            // With a 10-byte longest pattern and a 3 MiB region, the first two windows each read 1
            // MiB + 9 bytes; the last reads only 1 MiB, since the region ends there.
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(step + longest - 1, r.end - at));
            const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(at));
            // A failed or empty read gives up the rest of the region, counted once as skipped.
            if (got <= 0) {
                ++scan.regionsSkipped;
                break;
            }
            const auto n = static_cast<std::size_t>(got);
            scan.bytesRead += std::min(n, step);
            for (std::size_t k = 0; k < patterns.size(); ++k) {
                const Hidden& p = patterns[k];
                if (p.empty() || n < p.size()) continue;
                const auto first = static_cast<std::uint8_t>(p[0] ^ kHideKey);
                // Only starts inside this window's step are tried, so a match in the overlap is
                // found once, by the next window; in the last window of that example, starts is 1
                // MiB - 9.
                const std::size_t starts = std::min(step, n - p.size() + 1);
                for (std::size_t i = 0; i < starts; ++i) {
                    const void* hit = std::memchr(buffer + i, first, starts - i);
                    if (!hit) break;
                    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - buffer);
                    std::size_t same = 1;
                    while (same < p.size() && (buffer[i + same] ^ kHideKey) == p[same]) ++same;
                    // Bytes are compared in hidden form; only the first 16 full matches are kept,
                    // each with its address in the scanned process.
                    if (same == p.size() && scan.found.size() < kFindingsKept) scan.found.push_back({k, at + i, r.line});
                }
            }
            ::explicit_bzero(buffer, n);
            at += step;
        }
    }
    ::munmap(mapped, bufferSize);
    ::close(mem);
    return scan;
}

std::string Describe(const MemoryScan& scan) {
    std::string text;
    for (const MemoryFinding& f : scan.found) {
        char address[32];
        std::snprintf(address, sizeof address, "0x%" PRIx64, f.address);
        // The number after "form" is the pattern's index in the list given to ScanMemory.
        text += "form " + std::to_string(f.pattern) + " at " + address + " in " + f.region + "\n";
    }
    return text;
}

}  // namespace rz::testing
