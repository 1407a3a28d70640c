// Files with holes: read as their bytes without the holes being read, and extracted files written
// with holes where their blocks are zeros, their length kept.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "TempTree.h"
#include "platform/FileSystem.h"

namespace rz {
namespace {

using testing::PatternBytes;
using testing::TempTree;

constexpr std::int64_t kMiB = 1 << 20;

// The bytes the disk has given path: its blocks of 512.
std::int64_t Allocated(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

// Whether the file system of folder leaves holes where nothing was written.
bool HasHoles(const TempTree& t) {
    const std::string probe = t.path("probe");
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool holes = fd >= 0 && ::ftruncate(fd, kMiB) == 0 && Allocated(probe) < kMiB;
    if (fd >= 0) ::close(fd);
    ::unlink(probe.c_str());
    return holes;
}

// Makes path length bytes long with pieces of data at their offsets and holes everywhere else;
// the whole file as it reads.
std::string MakeWithHoles(const std::string& path, std::int64_t length,
                          const std::vector<std::pair<std::int64_t, std::string>>& pieces) {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    for (const auto& [at, data] : pieces) {
        EXPECT_EQ(::pwrite(fd, data.data(), data.size(), at), static_cast<ssize_t>(data.size()));
        bytes.replace(static_cast<std::size_t>(at), data.size(), data);
    }
    EXPECT_EQ(::ftruncate(fd, length), 0);
    ::close(fd);
    return bytes;
}

// Reads file to its end, size bytes a read.
std::string ReadAll(File& file, std::size_t size) {
    std::string bytes;
    std::string buffer(size, 'x');
    for (;;) {
        const std::int64_t n = file.read(buffer.data(), buffer.size());
        if (n <= 0) {
            EXPECT_EQ(n, 0);
            return bytes;
        }
        bytes.append(buffer, 0, static_cast<std::size_t>(n));
    }
}

// Data at the very start and the very end, and a piece across a block boundary in between: a file
// read in any size of read gives its bytes, the holes as zeros, and ends where it ends.
TEST(Holes, AFileWithHolesReadsAsItsBytesInReadsOfAnySize) {
    TempTree t;
    if (!HasHoles(t)) GTEST_SKIP() << "the file system of " << t.path() << " has no holes";
    const std::string path = t.path("loch");
    const std::int64_t length = 3 * kMiB + 11;
    const std::string expected =
        MakeWithHoles(path, length, {{0, "Anfang"}, {kMiB + 4090, PatternBytes(70000, 1)}, {length - 4, "Ende"}});

    for (const std::size_t size : {std::size_t{1} << 16, std::size_t{4095}, std::size_t{kMiB + 3}, std::size_t{7}}) {
        SCOPED_TRACE(size);
        const auto file = SystemFileSystem().openRead(path);
        ASSERT_TRUE(file);
        EXPECT_TRUE(ReadAll(*file, size) == expected);
        EXPECT_EQ(file->position(), length);
    }

    // From anywhere: in a hole, in data, at and beyond the end.
    const auto file = SystemFileSystem().openRead(path);
    ASSERT_TRUE(file);
    for (const std::int64_t at : {std::int64_t{500000}, kMiB + 5000, std::int64_t{3}, length - 2, length, length + 9}) {
        SCOPED_TRACE(at);
        ASSERT_TRUE(file->seek(at));
        EXPECT_EQ(file->position(), at);
        const std::string rest = ReadAll(*file, 65536);
        EXPECT_TRUE(rest == (at < length ? expected.substr(static_cast<std::size_t>(at)) : std::string()));
    }
}

// What an extracted file's writes hold comes back byte for byte, whatever their sizes; the whole
// blocks of zeros among them become holes, also at its end, where the file keeps its length.
TEST(Holes, WholeBlocksOfZerosInAnExtractedFileBecomeHoles) {
    TempTree t;
    if (!HasHoles(t)) GTEST_SKIP() << "the file system of " << t.path() << " has no holes";
    t.mkdir("Ziel");
    const std::int64_t length = 4 * kMiB + 100;
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, std::string>> pieces;
        std::int64_t mostAllocated;  // at most this many bytes on the disk
    };
    const Case cases[] = {
        {"start and end", {{0, "A"}, {length - 1, "Z"}}, 64 << 10},
        {"only zeros", {}, 64 << 10},
        {"start, then zeros to the end", {{0, PatternBytes(5000, 2)}}, 64 << 10},
        {"zeros, a piece across a block boundary", {{2 * kMiB - 10, "ueber die Grenze"}}, 64 << 10},
        {"data everywhere", {{0, PatternBytes(static_cast<std::size_t>(length), 3)}}, length + (64 << 10)},
    };
    const auto destination = SystemFileSystem().openDestination(t.path("Ziel"));
    ASSERT_TRUE(destination);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes(static_cast<std::size_t>(length), '\0');
        for (const auto& [at, data] : c.pieces) bytes.replace(static_cast<std::size_t>(at), data.size(), data);
        auto file = destination->createNew(c.name);
        ASSERT_TRUE(file);
        // Writes of an odd size, so that blocks of zeros start and end inside them.
        for (std::size_t at = 0; at < bytes.size(); at += 100'003) {
            const std::size_t n = std::min<std::size_t>(100'003, bytes.size() - at);
            ASSERT_EQ(file->write(bytes.data() + at, n), static_cast<std::int64_t>(n));
        }
        EXPECT_EQ(file->length(), length);
        ASSERT_TRUE(file->commit());
        file.reset();
        EXPECT_TRUE(testing::ReadFile(t.path("Ziel/") + c.name) == bytes);
        EXPECT_LE(Allocated(t.path("Ziel/") + c.name), c.mostAllocated);
    }
}

}  // namespace
}  // namespace rz
