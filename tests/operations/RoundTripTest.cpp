#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "operations/Operations.h"
#include "platform/MemoryFileSystem.h"

namespace rz {
namespace {

using testing::ScriptedUi;
using testing::TempTree;
namespace fs = std::filesystem;

// Copies up to limit regular files of from, with their folders and last write times, into to.
std::size_t CopyRealFiles(const fs::path& from, const fs::path& to, std::size_t limit) {
    std::size_t copied = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(from, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator() && copied < limit; it.increment(ec)) {
        if (ec) break;
        if (it->is_symlink() || !it->is_regular_file()) continue;
        const fs::path target = to / fs::relative(it->path(), from);
        fs::create_directories(target.parent_path());
        if (!fs::copy_file(it->path(), target, ec)) continue;
        fs::last_write_time(target, fs::last_write_time(it->path()));
        ++copied;
    }
    return copied;
}

TEST(RoundTrip, ARealFolderTreeComesBackByteForByteWithItsLastWriteTimes) {
    TempTree t;
    const fs::path source = t.root() / "doc";
    const std::size_t files = CopyRealFiles("/usr/share/doc", source, 400);
    if (files < 100) GTEST_SKIP() << "too few files under /usr/share/doc to copy";
    const std::string container = t.path("doc.kry");
    const std::string password(300, 'k');  // longer than the 256 characters that take part

    ScriptedUi lock;
    lock.answerBox(kResultYes).answerSave(container).answerNewPassword(password);
    std::vector<std::string> dateien;
    ASSERT_EQ(Verschlsseln1Click(lock, SystemFileSystem(), source.string(), dateien).status, OperationStatus::Done);

    ScriptedUi list;
    list.answerPassword(password);
    ASSERT_EQ(Inhaltanschauen(list, SystemFileSystem(), container).status, OperationStatus::Done);
    EXPECT_EQ(list.names().size(), files);

    ScriptedUi unlock;
    unlock.answerFolder(t.path("zurueck")).answerPassword(password);
    ASSERT_EQ(Entschlsseln(unlock, SystemFileSystem(), container).status, OperationStatus::Done);

    const fs::path back = t.root() / "zurueck";
    const auto original = testing::ReadTree(source);
    EXPECT_EQ(original.size(), files);
    EXPECT_TRUE(testing::ReadTree(back) == original) << "contents differ";
    for (const auto& [name, bytes] : original)
        EXPECT_EQ(testing::TimesOf(back / name).lastWrite, testing::TimesOf(source / name).lastWrite) << name;
}

// The bytes the disk has given path: its blocks of 512.
std::int64_t Allocated(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

// Makes path length bytes long with pieces of data at their offsets and holes everywhere else.
void MakeWithHoles(const fs::path& path, std::int64_t length,
                   const std::vector<std::pair<std::int64_t, std::string>>& pieces) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (const auto& [at, data] : pieces)
        EXPECT_EQ(::pwrite(fd, data.data(), data.size(), at), static_cast<ssize_t>(data.size()));
    EXPECT_EQ(::ftruncate(fd, length), 0);
    ::close(fd);
}

// A file with holes comes back with its bytes, in far fewer blocks than its length, in both formats:
// one with data at its very start and its very end, one that is a hole and nothing else. A file of
// data, even with a block of zeros in its middle, comes back as it was.
TEST(RoundTrip, FilesWithHolesComeBackWithTheirBytesAndTheirHoles) {
    TempTree t;
    constexpr std::int64_t kMiB = 1 << 20;
    const fs::path source = t.root() / "Daten";
    fs::create_directory(source);
    const std::int64_t length = 64 * kMiB + 5;
    MakeWithHoles(source / "loch.bin", length,
                  {{0, "Anfang"}, {20 * kMiB + 3, testing::PatternBytes(100000, 1)}, {length - 4, "Ende"}});
    MakeWithHoles(source / "nur-loch.bin", 16 * kMiB, {});
    std::string data = testing::PatternBytes(3 * kMiB, 2);
    data.replace(kMiB, 64 << 10, std::string(64 << 10, '\0'));
    t.write("Daten/daten.bin", data);
    if (Allocated(source / "loch.bin") >= length) GTEST_SKIP() << "the file system of " << t.path() << " has no holes";
    const auto original = testing::ReadTree(source);
    testing::CheapKeyDerivation cheap;

    for (const std::string container : {"c.kry", "c.kryx"}) {
        SCOPED_TRACE(container);
        ASSERT_TRUE(testing::LockFolder(SystemFileSystem(), source.string(), t.path(container), "Loecher"));
        const fs::path back = t.root() / ("zurueck-" + container);
        ScriptedUi unlock;
        unlock.answerFolder(back.string()).answerPassword("Loecher");
        ASSERT_EQ(Entschlsseln(unlock, SystemFileSystem(), t.path(container)).status, OperationStatus::Done);

        EXPECT_TRUE(testing::ReadTree(back) == original) << "contents differ";
        EXPECT_LT(Allocated(back / "loch.bin"), kMiB);
        EXPECT_LT(Allocated(back / "nur-loch.bin"), 64 << 10);
    }
}

// Where a file system has no holes (this one in memory), runs of zeros come back as zeros all the
// same, at the start, inside and at the end of a file.
TEST(RoundTrip, ZerosComeBackAsZerosWhereTheFileSystemHasNoHoles) {
    std::string bytes(1 << 20, '\0');
    bytes.replace(300000, 5000, testing::PatternBytes(5000, 3));
    bytes.replace(700000, 1, "x");
    testing::CheapKeyDerivation cheap;
    for (const std::string container : {"/c.kry", "/c.kryx"}) {
        SCOPED_TRACE(container);
        MemoryFileSystem fs;
        ASSERT_TRUE(fs.createFolders("/Daten"));
        ASSERT_TRUE(fs.writeFile("/Daten/nullen.bin", bytes));
        ASSERT_TRUE(testing::LockFolder(fs, "/Daten", container, "Nullen"));
        ScriptedUi unlock;
        unlock.answerFolder("/zurueck").answerPassword("Nullen");
        ASSERT_EQ(Entschlsseln(unlock, fs, container).status, OperationStatus::Done);
        EXPECT_TRUE(fs.fileBytes("/zurueck/nullen.bin") == bytes);
    }
}

}  // namespace
}  // namespace rz
