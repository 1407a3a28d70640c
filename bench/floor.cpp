// The least work that locking or unlocking a tree asks of the kernel, as a yardstick for bench/compare.
//
//   bench_floor read TREE THREADS         opens every regular file below TREE, reads it to its end into a
//                                         1 MiB buffer and closes it; prints "FILES BYTES"
//   bench_floor pack TREE PACK            writes PACK: a list of every regular file below TREE (path
//                                         relative to TREE, size, access and modification times, offset),
//                                         then the bytes of all of them one after the other
//   bench_floor unpack PACK DEST THREADS  reads the list of PACK into memory and creates its files below
//                                         DEST: the file's folder (mkdir -p, once for a run of files in
//                                         the same folder), open O_CREAT|O_WRONLY, the bytes read from
//                                         PACK (pread, 1 MiB at a time) and written, futimens, close;
//                                         prints "FILES BYTES"
//   bench_floor unpack PACK DEST THREADS whole
//                                         the same, but each file as one that appears whole or not at
//                                         all: an unnamed file in its folder (O_TMPFILE), written, its
//                                         times set, then linked under its name (linkat) and closed
//
// So read is what any lock must do before it writes anything (it writes no container), and unpack
// what any unlock must do: read one file holding the bytes and create the files with their times
// (nothing decrypted, nothing checked, nothing flushed to disk). pack is not timed; it makes the input
// of unpack. Folders are walked with their descriptors (openat), and created files are opened by
// their path relative to DEST. With THREADS 2, the entries at the top of TREE, folders and files
// alike, are split between two threads in listing order (the first, third, ... to one, the rest to
// the other); PACK keeps that order and the top-level entry of each file, so unpack splits the same
// way. Only regular files and folders are followed; anything else is left out, as empty folders are
// by unpack.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBuffer = 1 << 20;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

struct Totals {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

bool IsFolder(int dir, const dirent* d) {
    if (d->d_type != DT_UNKNOWN) return d->d_type == DT_DIR;
    struct stat st;
    return ::fstatat(dir, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(int dir, const dirent* d) {
    if (d->d_type != DT_UNKNOWN) return d->d_type == DT_REG;
    struct stat st;
    return ::fstatat(dir, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// The names in folder dir, in listing order, without "." and "..".
std::vector<std::string> Names(int dir) {
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!listing) Fail("cannot list a folder");
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(listing))
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) names.emplace_back(d->d_name);
    ::closedir(listing);
    return names;
}

// --- read ---------------------------------------------------------------------------------------

void ReadFile(int dir, const char* name, std::vector<char>& buffer, Totals& totals) {
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) Fail(std::string("cannot open ") + name);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail(std::string("cannot read ") + name);
        if (n == 0) break;
        totals.bytes += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    ++totals.files;
}

// Reads every file below the folder fd, which it closes.
void ReadFolder(int fd, std::vector<char>& buffer, Totals& totals) {
    DIR* listing = ::fdopendir(fd);
    if (!listing) Fail("cannot list a folder");
    const int dir = ::dirfd(listing);
    while (const dirent* d = ::readdir(listing)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        if (IsFolder(dir, d)) {
            const int sub = ::openat(dir, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) Fail(std::string("cannot open the folder ") + d->d_name);
            ReadFolder(sub, buffer, totals);
        } else if (IsFile(dir, d)) {
            ReadFile(dir, d->d_name, buffer, totals);
        }
    }
    ::closedir(listing);
}

Totals Read(const char* tree, int threads) {
    const int top = ::open(tree, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) Fail(std::string("cannot open ") + tree);
    const std::vector<std::string> names = Names(top);
    std::vector<Totals> totals(static_cast<std::size_t>(threads));
    const auto share = [&](int which) {
        std::vector<char> buffer(kBuffer);
        for (std::size_t i = static_cast<std::size_t>(which); i < names.size(); i += static_cast<std::size_t>(threads)) {
            struct stat st;
            if (::fstatat(top, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) Fail("cannot look at " + names[i]);
            if (S_ISDIR(st.st_mode)) {
                const int sub = ::openat(top, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub < 0) Fail("cannot open the folder " + names[i]);
                ReadFolder(sub, buffer, totals[static_cast<std::size_t>(which)]);
            } else if (S_ISREG(st.st_mode)) {
                ReadFile(top, names[i].c_str(), buffer, totals[static_cast<std::size_t>(which)]);
            }
        }
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t) others.emplace_back(share, t);
    share(0);
    for (auto& t : others) t.join();
    ::close(top);
    Totals sum;
    for (const auto& t : totals) sum.files += t.files, sum.bytes += t.bytes;
    return sum;
}

// --- pack and unpack ----------------------------------------------------------------------------

// One file of a pack. A pack holds the count of its files, then for each this head followed by the
// path's bytes, then the bytes of all files.
struct RecordHead {
    std::uint64_t offset = 0;  // of the file's bytes in the pack
    std::uint64_t size = 0;
    std::int64_t times[4] = {};  // access seconds, nanoseconds, modification seconds, nanoseconds
    std::uint32_t top = 0;      // index of the top-level entry the file is under
    std::uint32_t pathLength = 0;
};

struct Record {
    RecordHead head;
    std::string path;  // relative to the tree, with '/'
};

Record MakeRecord(const struct stat& st, std::string path, std::uint32_t top) {
    Record r;
    r.head.size = static_cast<std::uint64_t>(st.st_size);
    r.head.times[0] = st.st_atim.tv_sec, r.head.times[1] = st.st_atim.tv_nsec;
    r.head.times[2] = st.st_mtim.tv_sec, r.head.times[3] = st.st_mtim.tv_nsec;
    r.head.top = top;
    r.head.pathLength = static_cast<std::uint32_t>(path.size());
    r.path = std::move(path);
    return r;
}

void Collect(int fd, const std::string& prefix, std::uint32_t top, std::vector<Record>& records) {
    DIR* listing = ::fdopendir(fd);
    if (!listing) Fail("cannot list " + prefix);
    const int dir = ::dirfd(listing);
    while (const dirent* d = ::readdir(listing)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
        const std::string path = prefix + d->d_name;
        struct stat st;
        if (::fstatat(dir, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) Fail("cannot look at " + path);
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dir, d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) Fail("cannot open the folder " + path);
            Collect(sub, path + "/", top, records);
        } else if (S_ISREG(st.st_mode)) {
            records.push_back(MakeRecord(st, path, top));
        }
    }
    ::closedir(listing);
}

void Pack(const char* tree, const char* pack) {
    const int top = ::open(tree, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) Fail(std::string("cannot open ") + tree);
    std::vector<Record> records;
    const std::vector<std::string> names = Names(top);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The top-level entries go through Collect as the only name of a folder of their own.
        struct stat st;
        if (::fstatat(top, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) Fail("cannot look at " + names[i]);
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(top, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) Fail("cannot open the folder " + names[i]);
            Collect(sub, names[i] + "/", static_cast<std::uint32_t>(i), records);
        } else if (S_ISREG(st.st_mode)) {
            records.push_back(MakeRecord(st, names[i], static_cast<std::uint32_t>(i)));
        }
    }
    std::uint64_t offset = sizeof(std::uint64_t);
    for (const auto& r : records) offset += sizeof r.head + r.head.pathLength;
    for (auto& r : records) r.head.offset = offset, offset += r.head.size;

    std::FILE* out = std::fopen(pack, "wb");
    if (!out) Fail(std::string("cannot create ") + pack);
    const std::uint64_t count = records.size();
    bool ok = std::fwrite(&count, sizeof count, 1, out) == 1;
    for (const auto& r : records)
        ok = ok && std::fwrite(&r.head, sizeof r.head, 1, out) == 1 &&
             std::fwrite(r.path.data(), 1, r.path.size(), out) == r.path.size();
    std::vector<char> buffer(kBuffer);
    for (const auto& r : records) {
        const int fd = ::openat(top, r.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) Fail("cannot open " + r.path);
        std::uint64_t copied = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) Fail("cannot read " + r.path);
            ok = ok && std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out) == static_cast<std::size_t>(n);
            copied += static_cast<std::uint64_t>(n);
        }
        ::close(fd);
        if (copied != r.head.size) {
            errno = 0;
            Fail(r.path + " changed while it was packed");
        }
    }
    if (std::fclose(out) != 0 || !ok) Fail(std::string("cannot write ") + pack);
    ::close(top);
}

std::vector<Record> LoadRecords(int pack) {
    std::FILE* in = ::fdopen(::dup(pack), "rb");
    if (!in) Fail("cannot read the pack");
    std::uint64_t count = 0;
    bool ok = std::fread(&count, sizeof count, 1, in) == 1;
    std::vector<Record> records(ok ? count : 0);
    for (auto& r : records) {
        ok = ok && std::fread(&r.head, sizeof r.head, 1, in) == 1;
        if (!ok) break;
        r.path.resize(r.head.pathLength);
        ok = std::fread(r.path.data(), 1, r.path.size(), in) == r.path.size();
    }
    std::fclose(in);
    if (!ok) {
        errno = 0;
        Fail("the pack is cut short");
    }
    return records;
}

// mkdir -p of path below dir.
void MakeFolders(int dir, const std::string& path) {
    if (::mkdirat(dir, path.c_str(), 0777) == 0 || errno == EEXIST) return;
    const auto slash = path.find_last_of('/');
    if (errno != ENOENT || slash == std::string::npos) Fail("cannot create the folder " + path);
    MakeFolders(dir, path.substr(0, slash));
    if (::mkdirat(dir, path.c_str(), 0777) != 0 && errno != EEXIST) Fail("cannot create the folder " + path);
}

// Creates r's file: by its path below dest or, whole, unnamed in folder (its folder, open) and then
// linked there as leaf.
void CreateFile(int dest, int folder, const char* leaf, bool whole, int pack, const Record& r,
                std::vector<char>& buffer) {
    const int fd = whole ? ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                         : ::openat(dest, r.path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) Fail("cannot create " + r.path);
    std::uint64_t done = 0;
    while (done < r.head.size) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), r.head.size - done));
        const ssize_t n = ::pread(pack, buffer.data(), want, static_cast<off_t>(r.head.offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("cannot read the bytes of " + r.path);
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(fd, buffer.data() + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) Fail("cannot write " + r.path);
            written += w;
        }
        done += static_cast<std::uint64_t>(n);
    }
    const timespec times[2] = {{r.head.times[0], r.head.times[1]}, {r.head.times[2], r.head.times[3]}};
    if (::futimens(fd, times) != 0) Fail("cannot set the times of " + r.path);
    if (whole && ::linkat(fd, "", folder, leaf, AT_EMPTY_PATH) != 0) Fail("cannot link " + r.path);
    if (::close(fd) != 0) Fail("cannot write " + r.path);
}

Totals Unpack(const char* packPath, const char* destination, int threads, bool whole) {
    const int pack = ::open(packPath, O_RDONLY | O_CLOEXEC);
    if (pack < 0) Fail(std::string("cannot open ") + packPath);
    const std::vector<Record> records = LoadRecords(pack);
    if (::mkdir(destination, 0777) != 0 && errno != EEXIST) Fail(std::string("cannot create ") + destination);
    const int dest = ::open(destination, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dest < 0) Fail(std::string("cannot open ") + destination);
    std::vector<Totals> totals(static_cast<std::size_t>(threads));
    const auto share = [&](int which) {
        std::vector<char> buffer(kBuffer);
        std::string made;  // the folder made last, for the files that follow in it
        int folder = dest;  // with whole, that folder open
        Totals& mine = totals[static_cast<std::size_t>(which)];
        for (const auto& r : records) {
            if (r.head.top % static_cast<std::uint32_t>(threads) != static_cast<std::uint32_t>(which)) continue;
            const auto slash = r.path.find_last_of('/');
            if (slash != std::string::npos && r.path.compare(0, slash, made) != 0) {
                made = r.path.substr(0, slash);
                MakeFolders(dest, made);
                if (whole) {
                    if (folder != dest) ::close(folder);
                    folder = ::openat(dest, made.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    if (folder < 0) Fail("cannot open the folder " + made);
                }
            } else if (slash == std::string::npos && folder != dest) {
                ::close(folder);
                folder = dest;
                made.clear();
            }
            const char* leaf = r.path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
            CreateFile(dest, folder, leaf, whole, pack, r, buffer);
            ++mine.files;
            mine.bytes += r.head.size;
        }
        if (folder != dest) ::close(folder);
    };
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t) others.emplace_back(share, t);
    share(0);
    for (auto& t : others) t.join();
    ::close(dest);
    ::close(pack);
    Totals sum;
    for (const auto& t : totals) sum.files += t.files, sum.bytes += t.bytes;
    return sum;
}

int Threads(const char* text) {
    const int threads = std::atoi(text);
    if (threads < 1 || threads > 64) {
        std::fprintf(stderr, "bench_floor: THREADS is 1 to 64\n");
        std::exit(64);
    }
    return threads;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    Totals totals;
    if (what == "read" && argc == 4) {
        totals = Read(argv[2], Threads(argv[3]));
    } else if (what == "pack" && argc == 4) {
        Pack(argv[2], argv[3]);
        return 0;
    } else if (what == "unpack" && (argc == 5 || (argc == 6 && std::string(argv[5]) == "whole"))) {
        totals = Unpack(argv[2], argv[3], Threads(argv[4]), argc == 6);
    } else {
        std::fprintf(stderr,
                     "usage: bench_floor read TREE THREADS | pack TREE PACK | unpack PACK DEST THREADS [whole]\n");
        return 64;
    }
    std::printf("%llu %llu\n", static_cast<unsigned long long>(totals.files),
                static_cast<unsigned long long>(totals.bytes));
    return 0;
}
