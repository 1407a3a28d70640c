// Locks one large file into a container and reads it back, then prints the peak resident memory.
// Usage: bench_big_entry FOLDER [MiB]   (FOLDER receives the source, the container and the copy)
// The default, 682 MiB, is the largest whole number of MiB one entry can hold (715,827,882 bytes).
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/kry/Container.h"

// The run has three scoped phases in order: write the source, lock it into big.kry (timed), then
// read it back into big.out (timed). Each block ends before the next one opens the same file.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [MiB]\n", argv[0]);
        // 64 is the exit status for a usage error. Every later failure returns 2 through fail.
        return 64;
    }
    const std::string folder = argv[1];
    // atoll gives 0 for text that is not a number, so such an argument makes an empty source.
    const std::int64_t mib = argc > 2 ? std::atoll(argv[2]) : 682;
    const auto fail = [](const char* what) {
        std::fprintf(stderr, "bench_big_entry: %s\n", what);
        return 2;
    };
    auto& fs = rz::SystemFileSystem();

    {
        auto source = fs.createReplacement(rz::JoinPath(folder, "big.bin"));
        if (!source) return fail("cannot create the source file");
        std::vector<std::uint8_t> chunk(1 << 20);
        // Each byte of the 1 MiB chunk is i*131+7 cut to 8 bits. For example, i=1 gives 138 and
        // i=2 gives 269-256=13. The same chunk is then written mib times.
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 131 + 7);
        for (std::int64_t i = 0; i < mib; ++i)
            if (source->write(chunk.data(), chunk.size()) != static_cast<std::int64_t>(chunk.size()))
                return fail("cannot write the source file");
        // Each write must return the full chunk length, so a short write ends the run before
        // commit.
        if (!source->commit()) return fail("cannot write the source file");
    }

    const auto start = std::chrono::steady_clock::now();
    {
        auto container = fs.createReplacement(rz::JoinPath(folder, "big.kry"));
        if (!container) return fail("cannot create the container");
        rz::ContainerWriter writer(fs, *container);
        if (!writer.WriteContainerHeader("benchmark", 1)) return fail("cannot create the container");
        // Any outcome other than EntryWritten, or a failed Finish, ends the run before the
        // container is committed.
        if (writer.WriteEntry(folder, "big.bin") != rz::EntryOutcome::EntryWritten || !writer.Finish())
            return fail("the entry was not stored (longer than an entry can hold?)");
        if (!container->commit()) return fail("cannot write the container");
    }
    const auto written = std::chrono::steady_clock::now();
    std::int64_t restored = 0;
    {
        auto container = fs.openRead(rz::JoinPath(folder, "big.kry"));
        rz::ContainerReader reader(*container);
        rz::KeyTable table;
        std::int32_t count = 0;
        std::int64_t next = 0;
        rz::EntryHeader header;
        // The three reads run left to right and stop at the first failure. next is filled by the
        // count read, then moved past the first header, and only that first entry is decoded.
        if (reader.CheckContainerPassword("benchmark", table) != rz::ContainerReader::Password::Accepted ||
            !reader.ReadEntryCount(count, next) || !reader.ReadEntryHeader(next, header, next))
            return fail("cannot read the container back");
        auto copy = fs.createReplacement(rz::JoinPath(folder, "big.out"));
        if (!copy) return fail("cannot create the copy");
        // The copy counts as whole only when complete is set and its commit succeeds. r.bytes is
        // the count printed as restored.
        const auto r = reader.DecodeEntryData(table, header.length, copy.get());
        if (!r.complete || !copy->commit()) return fail("the entry did not come back whole");
        restored = r.bytes;
    }
    const auto read = std::chrono::steady_clock::now();

    // ru_maxrss is the peak resident set, which Linux reports in KiB, the unit printed below.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    std::printf("entry %lld MiB: write %.2f s, read %.2f s, restored %lld bytes, peak resident %ld KiB\n",
                static_cast<long long>(mib), seconds(start, written), seconds(written, read),
                static_cast<long long>(restored), usage.ru_maxrss);
    return 0;
}
