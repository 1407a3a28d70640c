// Locks one large file of random bytes into a strong container and takes it out again, versions 1, 2
// and 3 side by side, and prints for each step the median wall time, the rate of entry data and the
// peak resident memory.
//
// Usage: bench_strong FOLDER [MiB] [ROUNDS] [STEP...]   (defaults: 1024 MiB, 3 rounds, every step)
//
// FOLDER receives the source file, both containers and the file unlocked; on a memory file system
// (/dev/shm) the figures are those of the formats and the processor, not of a disk. The steps:
//   lock      the source into a container (written, not flushed to disk)
//   list      versions 2 and 3: the header, then the index (the entries without their data)
//   verify    every byte of the entry authenticated, nothing written out
//   unlock    the entry into a file (written, not flushed to disk)
// Lock and unlock write over the files of the round before, from their start, instead of making new
// ones: on a virtual machine that hands free memory back to its host, the pages of a new 1 GiB file
// cost anything from 0.3 to 3 s to come by, which would drown what the formats do.
// Version 2 runs twice: with its worker threads (one per core), and with none, everything on the
// caller's thread. Keys are derived with libsodium's cheapest limits, a setting of the writer's
// options that only tests and benchmarks make, and the derivation is left out of every time. Each
// step runs in a child process of its own, so that its peak resident memory (getrusage of the child)
// is its own; "nothing" is a child that does no work, the floor under every figure. The rounds run
// the steps in turn, so that whatever else the machine does falls on all of them alike. Steps named
// after ROUNDS ("v2 unlock") run alone, with those they need before them, for a profiler.
#include <fcntl.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/strong/StrongContainerV1.h"
#include "core/strong/StrongContainerV2.h"
#include "core/strong/StrongContainerV3.h"

namespace {

constexpr rz::KeyDerivation kCheapest{rz::kStrongOpsMin, rz::kStrongMemMin};
const char* const kPassword = "Vergleich";

// A plain file, never flushed: the page cache takes it. One written over is cut where the writing
// ended when it is closed.
class PlainFile final : public rz::File {
public:
    PlainFile(const std::string& path, bool writing)
        : fd_(::open(path.c_str(), writing ? O_WRONLY | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0600)),
          writing_(writing) {}
    ~PlainFile() override {
        if (fd_ < 0) return;
        if (writing_) {
            const off_t end = ::lseek(fd_, 0, SEEK_CUR);
            if (end >= 0 && ::ftruncate(fd_, end) != 0) std::perror("bench_strong: ftruncate");
        }
        ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    std::int64_t read(void* data, std::size_t size) override { return ::read(fd_, data, size); }
    std::int64_t write(const void* data, std::size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, static_cast<const char*>(data) + done, size - done);
            if (n <= 0) return done > 0 ? static_cast<std::int64_t>(done) : -1;
            done += static_cast<std::size_t>(n);
        }
        return static_cast<std::int64_t>(done);
    }
    bool seek(std::int64_t position) override { return ::lseek(fd_, position, SEEK_SET) == position; }
    std::int64_t position() override { return ::lseek(fd_, 0, SEEK_CUR); }
    std::int64_t length() override {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    }
    bool truncate(std::int64_t length) override { return ::ftruncate(fd_, length) == 0; }
    bool info(rz::FileInfo& out) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return false;
        out.length = st.st_size;
        out.regular = S_ISREG(st.st_mode);
        out.device = st.st_dev;
        out.inode = st.st_ino;
        return true;
    }
    bool setTimes(const rz::FileTimes&) override { return false; }

private:
    int fd_;
    bool writing_;
};

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Each step gives the seconds its timed part took, or a negative number when it failed.
using Step = std::function<double()>;

struct Paths {
    std::string folder, v1, v2, v3, out;
};

double LockV1(const Paths& p) {
    PlainFile container(p.v1, true);
    rz::StrongWriterOptions options;
    options.keyDerivation = kCheapest;
    rz::StrongContainerWriter writer(rz::SystemFileSystem(), container, options);
    if (!container.ok() || !writer.WriteContainerHeader(kPassword)) return -1;
    const auto start = Clock::now();
    if (writer.WriteEntry(p.folder, "source.bin") != rz::EntryOutcome::EntryWritten || !writer.Finish()) return -1;
    return Since(start);
}

double LockV2(const Paths& p, int sealers) {
    PlainFile container(p.v2, true);
    rz::StrongV2WriterOptions options;
    options.keyDerivation = kCheapest;
    options.sealers = sealers;
    rz::StrongContainerV2Writer writer(rz::SystemFileSystem(), container, options);
    if (!container.ok() || !writer.WriteContainerHeader(kPassword)) return -1;
    const auto start = Clock::now();
    if (writer.WriteEntry(p.folder, "source.bin") != rz::EntryOutcome::EntryWritten || !writer.Finish()) return -1;
    return Since(start);
}

double LockV3(const Paths& p) {
    PlainFile container(p.v3, true);
    rz::StrongV3WriterOptions options;
    options.keyDerivation = kCheapest;
    rz::StrongContainerV3Writer writer(rz::SystemFileSystem(), container, options);
    if (!container.ok() || !writer.WriteContainerHeader(kPassword)) return -1;
    const auto start = Clock::now();
    if (writer.WriteEntry(p.folder, "source.bin") != rz::EntryOutcome::EntryWritten || !writer.Finish()) return -1;
    return Since(start);
}

// Verifies (out empty) or unlocks into out.
double ReadV1(const Paths& p, const std::string& out) {
    auto container = rz::SystemFileSystem().openRead(p.v1);
    if (!container) return -1;
    rz::StrongContainerReader reader(*container);
    if (reader.CheckContainerHeader() != rz::StrongContainerReader::Header::Found ||
        reader.CheckContainerPassword(kPassword) != rz::StrongContainerReader::Password::Accepted)
        return -1;
    const auto start = Clock::now();
    std::optional<PlainFile> destination;
    if (!out.empty()) destination.emplace(out, true);
    rz::StrongEntryHeader header;
    if (reader.ReadNextEntry(header) != rz::StrongContainerReader::Next::Entry) return -1;
    if (!reader.DecodeEntryData(destination ? &*destination : nullptr).complete()) return -1;
    if (reader.ReadNextEntry(header) != rz::StrongContainerReader::Next::End) return -1;
    return Since(start);
}

// Lists (decode false), verifies (out empty) or unlocks into out, with a reader of version 2 or 3.
template <typename Reader>
double ReadIndexed(const std::string& path, bool decode, const std::string& out, int openers) {
    auto container = rz::SystemFileSystem().openRead(path);
    if (!container) return -1;
    Reader reader(*container, {openers});
    if (reader.CheckContainerHeader() != Reader::Header::Found ||
        reader.CheckContainerPassword(kPassword) != Reader::Password::Accepted)
        return -1;
    const auto start = Clock::now();
    if (reader.ReadIndex() != Reader::Index::Found || reader.count() != 1) return -1;
    if (decode) {
        std::optional<PlainFile> destination;
        if (!out.empty()) destination.emplace(out, true);
        if (!reader.DecodeEntry(0, destination ? &*destination : nullptr).complete()) return -1;
    }
    if (reader.damageFound()) return -1;
    return Since(start);
}

double ReadV2(const Paths& p, bool decode, const std::string& out, int openers) {
    return ReadIndexed<rz::StrongContainerV2Reader>(p.v2, decode, out, openers);
}
double ReadV3(const Paths& p, bool decode, const std::string& out) {
    return ReadIndexed<rz::StrongContainerV3Reader>(p.v3, decode, out, -1);
}

struct Measured {
    double seconds = -1;
    double cpu = 0;  // user and system time of the whole child
    long peakKiB = 0;
};

// Runs step in a child process: its time comes back through a pipe, its peak memory with its end.
Measured InChild(const Step& step) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const double seconds = step();
        const ssize_t written = ::write(fds[1], &seconds, sizeof seconds);
        ::_exit(written == sizeof seconds ? 0 : 1);
    }
    ::close(fds[1]);
    Measured m;
    if (pid < 0 || ::read(fds[0], &m.seconds, sizeof m.seconds) != sizeof m.seconds) m.seconds = -1;
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        m.peakKiB = usage.ru_maxrss;
        m.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [MiB] [ROUNDS]\n", argv[0]);
        return 64;
    }
    Paths p;
    p.folder = argv[1];
    p.v1 = rz::JoinPath(p.folder, "bench-v1.kryx");
    p.v2 = rz::JoinPath(p.folder, "bench-v2.kryx");
    p.v3 = rz::JoinPath(p.folder, "bench-v3.kryx");
    p.out = rz::JoinPath(p.folder, "bench-out.bin");
    const std::int64_t mib = argc > 2 ? std::atoll(argv[2]) : 1024;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::string source = rz::JoinPath(p.folder, "source.bin");
    {
        PlainFile file(source, true);
        // Random bytes: what a photo, a video or an archive is to the compression of version 3.
        std::vector<std::uint8_t> chunk(1 << 20);
        if (!rz::StrongCryptoReady()) return 2;
        for (std::int64_t i = 0; i < mib; ++i)
            if (randombytes_buf(chunk.data(), chunk.size()), !file.ok() ||
                file.write(chunk.data(), chunk.size()) != static_cast<std::int64_t>(chunk.size())) {
                std::fprintf(stderr, "bench_strong: cannot write %s\n", source.c_str());
                return 2;
            }
    }

    std::vector<std::pair<std::string, Step>> steps = {
        {"nothing", [] { return 0.0; }},
        {"v1 lock", [&] { return LockV1(p); }},
        {"v1 verify", [&] { return ReadV1(p, ""); }},
        {"v1 unlock", [&] { return ReadV1(p, p.out); }},
        {"v2 lock, caller only", [&] { return LockV2(p, 0); }},
        {"v2 lock", [&] { return LockV2(p, -1); }},
        {"v2 list", [&] { return ReadV2(p, false, "", -1); }},
        {"v2 verify, caller only", [&] { return ReadV2(p, true, "", 0); }},
        {"v2 verify", [&] { return ReadV2(p, true, "", -1); }},
        {"v2 unlock, caller only", [&] { return ReadV2(p, true, p.out, 0); }},
        {"v2 unlock", [&] { return ReadV2(p, true, p.out, -1); }},
        {"v3 lock", [&] { return LockV3(p); }},
        {"v3 list", [&] { return ReadV3(p, false, ""); }},
        {"v3 verify", [&] { return ReadV3(p, true, ""); }},
        {"v3 unlock", [&] { return ReadV3(p, true, p.out); }},
    };
    if (argc > 4) {
        // The steps asked for, and the lock each reading step needs before it.
        const std::vector<std::string> asked(argv + 4, argv + argc);
        const auto wanted = [&](const std::string& name) {
            for (const std::string& a : asked) {
                if (name == a) return true;
                if (name == a.substr(0, 2) + " lock" && a.find(" lock") == std::string::npos) return true;
            }
            return false;
        };
        std::erase_if(steps, [&](const auto& step) { return step.first != "nothing" && !wanted(step.first); });
    }
    std::map<std::string, std::vector<double>> times, cpus;
    std::map<std::string, long> peaks;
    for (int round = 0; round < rounds; ++round) {
        for (const auto& [name, step] : steps) {
            const Measured m = InChild(step);
            if (m.seconds < 0) {
                std::fprintf(stderr, "bench_strong: %s failed\n", name.c_str());
                return 2;
            }
            times[name].push_back(m.seconds);
            cpus[name].push_back(m.cpu);
            peaks[name] = std::max(peaks[name], m.peakKiB);
        }
    }
    for (const char* file : {p.v1.c_str(), p.v2.c_str(), p.v3.c_str(), p.out.c_str(), source.c_str()}) ::unlink(file);

    // The CPU time covers the whole child, key derivation and opening included; it tells how many
    // cores a step kept busy (and how much of the machine others took, when it is well below).
    std::printf("entry of %lld MiB, %d rounds, %u cores; medians of the timed part, entry data per second,\n"
                "CPU time of the whole step (user and system), peak resident memory\n",
                static_cast<long long>(mib), rounds, std::thread::hardware_concurrency());
    std::printf("%-24s %9s %8s %9s %10s\n", "step", "seconds", "GiB/s", "CPU s", "peak MiB");
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (const auto& [name, step] : steps) {
        const double seconds = median(times[name]);
        const double rate = seconds > 0 ? static_cast<double>(mib) / 1024.0 / seconds : 0;
        const bool data = name != "nothing" && name.find("list") == std::string::npos;
        std::printf("%-24s %9.3f %8s %9.3f %10.1f\n", name.c_str(), seconds,
                    data ? std::to_string(rate).substr(0, 4).c_str() : "-", median(cpus[name]),
                    static_cast<double>(peaks[name]) / 1024.0);
    }
    return 0;
}
