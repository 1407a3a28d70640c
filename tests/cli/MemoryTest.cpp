// kry list and kry verify in memory that does not grow with the number of entries: the peak resident
// size of the built kry on containers of few and of very many entries, the index intact or lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "KryProcess.h"
#include "ManyEntries.h"
#include "TempTree.h"

namespace rz::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized =
    __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// What more entries may cost in all: a few bytes per entry would be more.
constexpr long kSlackKiB = 8 * 1024;

// The most memory kry held resident at once while it ran args (VmHWM, read as it stops on its way
// out: the memory of kry alone, not of the test that started it); 0 where it could not be read.
// run gets its exit status and output.
long PeakKiB(const std::vector<std::string>& args, KryRun& run) {
    long peak = 0;
    run = RunKryStoppedAtExit(args, "geheim\n", "", [&](pid_t pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
    });
    return peak;
}

TEST(KryMemory, ListAndVerifyHoldTheSameMemoryForAThousandEntriesAndForAMillion) {
    // A sanitizer keeps freed memory aside for a while: there the peak tells nothing.
    if (kSanitized) GTEST_SKIP() << "the peak resident size is the sanitizer's";
    struct Case {
        int version;
        bool index;
        std::uint64_t many;  // version 2 takes 97 bytes per entry on the disk: fewer there
    };
    const Case cases[] = {{3, true, 1'000'000}, {3, false, 1'000'000}, {2, true, 300'000}, {2, false, 300'000}};
    TempTree t;
    for (const Case& c : cases) {
        const auto make = [&](std::uint64_t count) {
            const std::string path = t.path(std::to_string(count) + ".kryx");
            t.write(std::to_string(count) + ".kryx", c.version == 3 ? ManyFoldersV3("geheim", count, c.index)
                                                                     : ManyFoldersV2("geheim", count, c.index));
            return path;
        };
        const std::string few = make(1000);
        const std::string many = make(c.many);
        for (const std::string command : {"list", "verify"}) {
            SCOPED_TRACE(::testing::Message() << "kry " << command << ", version " << c.version
                                              << (c.index ? ", index intact" : ", index lost"));
            KryRun small, large;
            const long fewKiB = PeakKiB({command, few, "--password-stdin"}, small);
            const long manyKiB = PeakKiB({command, many, "--password-stdin"}, large);
            // Every entry is read: whole, or the index lost and the walk read to its end.
            EXPECT_EQ(small.status, c.index ? 0 : 2) << small.err;
            EXPECT_EQ(large.status, c.index ? 0 : 2) << large.err;
            if (command == std::string("list")) {
                EXPECT_EQ(std::count(large.out.begin(), large.out.end(), '\n'), static_cast<long>(c.many));
            }
            EXPECT_GT(fewKiB, 0);
            EXPECT_LT(manyKiB, fewKiB + kSlackKiB) << manyKiB << " KiB for " << c.many << " entries, " << fewKiB
                                                   << " KiB for 1000";
        }
    }
}

TEST(KryMemory, AContainerOnStandardInputIsListedInTheSameMemoryForOneMiBAndForSixtyFour) {
    // Walked as it comes, never held: neither in memory nor in a file of its own.
    if (kSanitized) GTEST_SKIP() << "the peak resident size is the sanitizer's";
    TempTree t;
    const KryRun key = RunKry({"key", "new", "-o", "ich.txt"}, "", t.path());
    ASSERT_EQ(key.status, 0) << key.err;
    const std::size_t at = key.err.find("age1");
    ASSERT_NE(at, std::string::npos) << key.err;
    const std::string recipient = key.err.substr(at, key.err.find('\n', at) - at);
    std::string noise;
    std::uint64_t x = 88172645463325252ULL;
    const auto container = [&](std::size_t mib) {
        // Bytes that do not compress: the container is as large as they are.
        while (noise.size() < (mib << 20)) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            noise.append(reinterpret_cast<const char*>(&x), sizeof x);
        }
        t.write("Daten/zufall.bin", noise.substr(0, mib << 20));
        const KryRun lock = RunKry({"lock", "Daten", "-r", recipient, "-o", "-", "-q"}, "", t.path());
        EXPECT_EQ(lock.status, 0) << lock.err;
        EXPECT_GT(lock.out.size(), mib << 20);
        return lock.out;
    };
    const auto peak = [&](const std::string& input, KryRun& run) {
        long kib = 0;
        run = RunKryStoppedAtExit({"list", "-", "-i", "ich.txt"}, input, t.path(), [&](pid_t pid) {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmHWM:", 0) == 0) kib = std::stol(line.substr(6));
        });
        return kib;
    };
    KryRun small, large;
    const long smallKiB = peak(container(1), small);
    const long largeKiB = peak(container(64), large);
    EXPECT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(large.status, 0) << large.err;
    EXPECT_EQ(large.out, "zufall.bin\n");
    EXPECT_GT(smallKiB, 0);
    EXPECT_LT(largeKiB, smallKiB + kSlackKiB) << largeKiB << " KiB for 64 MiB, " << smallKiB << " KiB for 1 MiB";
}

}  // namespace
}  // namespace rz::testing
