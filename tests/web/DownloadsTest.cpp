// What an unlock into the collection of downloads hands out: one file as itself, several as a zip
// that unzip and bsdtar take whole, with UTF-8 names, times and permission bits; ZIP64 where the
// entries are too many for the plain end record.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "TempTree.h"
#include "platform/BrowserFileSystem.h"
#include "web/Downloads.h"
#include "web/Zip.h"

namespace rz {
namespace {

using testing::TempTree;

// Keeps parts in memory and writes each download into a folder.
class DiskHost final : public BrowserHost {
public:
    explicit DiskHost(std::string folder) : folder_(std::move(folder)) {}
    std::int64_t read(int, std::int64_t, void*, std::size_t) override { return -1; }
    int keep(const void* data, std::size_t size) override {
        parts_[next_] = std::string(static_cast<const char*>(data), size);
        return next_++;
    }
    void forget(int part) override { parts_.erase(part); }
    bool download(const std::string& name, const std::vector<int>& parts) override {
        std::ofstream out(folder_ + "/" + name, std::ios::binary);
        for (const int id : parts) {
            out << parts_.at(id);
            parts_.erase(id);
        }
        return static_cast<bool>(out);
    }
    Found folderProbe(const std::string&) override { return Found::Unknown; }
    bool folderMakeFolder(const std::string&) override { return false; }
    int folderCreate(const std::string&) override { return -1; }
    bool folderWrite(int, const void*, std::size_t) override { return false; }
    bool folderCommit(int, bool) override { return false; }
    void folderAbort(int) override {}
    std::size_t held() const { return parts_.size(); }

private:
    std::string folder_;
    std::map<int, std::string> parts_;
    int next_ = 1;
};

constexpr FileTime kTime = 132'500'000'000'000'000;  // 2020-11-16, a whole second

// Files made through the collection as an unlock makes them.
void Make(BrowserFileSystem& fs, const std::map<std::string, std::string>& files, const std::string& emptyFolder = "") {
    fs.setDestination("Downloads", BrowserFileSystem::DestinationKind::Downloads);
    auto destination = fs.openDestination("Downloads");
    ASSERT_TRUE(destination);
    for (const auto& [path, bytes] : files) {
        auto file = destination->createNew(path);
        ASSERT_TRUE(file) << path;
        ASSERT_EQ(file->write(bytes.data(), bytes.size()), static_cast<std::int64_t>(bytes.size()));
        ASSERT_TRUE(file->setMode(0750));
        ASSERT_TRUE(file->setTimes({kTime, kTime, kTime}));
        ASSERT_TRUE(file->commit());
    }
    if (!emptyFolder.empty()) {
        ASSERT_EQ(destination->finishFolder(emptyFolder, {kTime, kTime, kTime}, 0700), Destination::FolderDone::Made);
    }
}

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TEST(Downloads, SeveralFilesAndAFolderComeOutAsOneZipThatUnzipAndBsdtarTakeWhole) {
    TempTree t;
    DiskHost host(t.path());
    BrowserFileSystem fs(host);
    const std::map<std::string, std::string> files = {
        {"Briefe/an Oma.txt", "Liebe Oma"},
        {"Grüße €.txt", std::string(3 << 20, 'x') + "Ende"},  // several parts
        {"leer", ""},
    };
    Make(fs, files, "Leer/innen");
    ASSERT_TRUE(HandOutDownloads(host, fs.takeDownloads(), "daten.zip"));
    EXPECT_EQ(host.held(), 0u);
    const std::string zip = t.path("daten.zip");
    ASSERT_EQ(Shell("unzip -t " + zip), 0);
    for (const char* tool : {"unzip -q -d OUT", "mkdir OUT && bsdtar -x -C OUT -f"}) {
        SCOPED_TRACE(tool);
        const std::string out = t.path(std::string("aus-") + tool[0]);
        std::string command = tool;
        command.replace(command.find("OUT"), 3, out);
        if (command.find("OUT") != std::string::npos) command.replace(command.find("OUT"), 3, out);
        ASSERT_EQ(Shell(command + " " + zip), 0);
        EXPECT_EQ(testing::ReadTree(out), files);
        EXPECT_TRUE(std::filesystem::is_directory(out + "/Leer/innen"));
        struct stat st{};
        ASSERT_EQ(::stat((out + "/Grüße €.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, static_cast<time_t>(kTime / 10'000'000 - 11644473600LL));
        EXPECT_EQ(st.st_mode & 0777, 0750u);
    }
}

TEST(Downloads, OneFileComesOutAsItself) {
    TempTree t;
    DiskHost host(t.path());
    BrowserFileSystem fs(host);
    Make(fs, {{"Briefe/an Oma.txt", "Liebe Oma"}});
    ASSERT_TRUE(HandOutDownloads(host, fs.takeDownloads(), "daten.zip"));
    EXPECT_EQ(testing::ReadFile(t.path("an Oma.txt")), "Liebe Oma");
    EXPECT_FALSE(t.exists("daten.zip"));
}

TEST(Downloads, MoreEntriesThanThePlainEndRecordCountsTakeZip64) {
    TempTree t;
    DiskHost host(t.path());
    BrowserFileSystem fs(host);
    std::map<std::string, std::string> files;
    for (int i = 0; i < 70'000; ++i) files["d" + std::to_string(i % 7) + "/f" + std::to_string(i)] = "";
    files["d0/x"] = "inhalt";
    Make(fs, files);
    ASSERT_TRUE(HandOutDownloads(host, fs.takeDownloads(), "viele.zip"));
    ASSERT_EQ(Shell("unzip -t " + t.path("viele.zip")), 0);
    ASSERT_EQ(Shell("mkdir " + t.path("aus") + " && bsdtar -x -C " + t.path("aus") + " -f " + t.path("viele.zip")), 0);
    EXPECT_EQ(testing::ReadTree(t.path("aus")).size(), files.size());
}

// What the collection refuses, as a disk would: a name taken (by this run, as everything collected
// is), a file where a folder is; a name that differs only in letter case is a name of its own, which
// the archive keeps beside the other.
TEST(Downloads, TheCollectionAnswersProbesAsTheFileSystemsTheArchiveGoesTo) {
    TempTree t;
    DiskHost host(t.path());
    BrowserFileSystem fs(host);
    Make(fs, {{"Briefe/a.txt", "a"}, {"b", "b"}});
    auto d = fs.openDestination("Downloads");
    const struct {
        const char* path;
        Destination::Found found;
    } cases[] = {
        {"Briefe/a.txt", Destination::Found::Made},
        {"Briefe/A.TXT", Destination::Found::Nothing},
        {"Briefe", Destination::Found::Unknown},
        {"b/c", Destination::Found::Unknown},
        {"../x", Destination::Found::Unknown},
        {"/abs", Destination::Found::Unknown},
        {"Briefe/neu.txt", Destination::Found::Nothing},
    };
    for (const auto& c : cases) EXPECT_EQ(d->probe(c.path), c.found) << c.path;
    EXPECT_FALSE(d->createNew("../x"));
    auto again = d->createNew("b");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->commit());
    auto replacing = d->create("b");
    ASSERT_TRUE(replacing);
    replacing->write("neu", 3);
    EXPECT_TRUE(replacing->commit());
    const auto taken = fs.takeDownloads();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken.back().path, "b");
    EXPECT_EQ(taken.back().length, 3u);
    EXPECT_EQ(taken.back().crc32, Crc32(0, "neu", 3));
}

// The local time of the DOS fields, worked out past 2038 (where the page's 32-bit time_t ends) and
// past 2100 (no leap day); times the fields cannot hold are clamped.
TEST(Downloads, TheZipsDosTimeIsTheLocalTimeAlsoAfter2038) {
    const char* const before = std::getenv("TZ");
    const std::string kept = before ? before : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    const auto unix = [](std::int64_t seconds) { return static_cast<FileTime>((seconds + 11644473600LL) * 10'000'000); };
    const struct {
        std::int64_t utc;
        unsigned year, month, day, hour, minute, second;
    } cases[] = {
        {1'615'000'000, 2021, 3, 6, 4, 6, 40},     // 2021-03-06 03:06:40 UTC, winter time
        {2'224'756'800, 2040, 7, 1, 14, 0, 0},     // 2040-07-01 12:00:00 UTC, summer time
        {4'107'542'400, 2100, 3, 1, 1, 0, 0},      // 2100-03-01 00:00:00 UTC, after no 29 February
        {4'354'819'199, 2107, 12, 31, 23, 59, 58},  // past the fields' last second: clamped
        {100'000'000, 1980, 1, 1, 0, 0, 0},        // 1973: before their first day
    };
    for (const auto& c : cases) {
        ZipFrame frame;
        const std::string header = frame.localHeader({"a", false, 0, 0, {unix(c.utc), unix(c.utc), unix(c.utc)}, 0644});
        const auto field = [&](std::size_t at) {
            return static_cast<unsigned>(static_cast<unsigned char>(header[at]) | static_cast<unsigned char>(header[at + 1]) << 8);
        };
        const unsigned time = field(10), date = field(12);
        EXPECT_EQ((date >> 9) + 1980, c.year) << c.utc;
        EXPECT_EQ((date >> 5) & 15, c.month) << c.utc;
        EXPECT_EQ(date & 31, c.day) << c.utc;
        EXPECT_EQ(time >> 11, c.hour) << c.utc;
        EXPECT_EQ((time >> 5) & 63, c.minute) << c.utc;
        EXPECT_EQ((time & 31) * 2, c.second) << c.utc;
    }
    if (before) ::setenv("TZ", kept.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

TEST(Downloads, Crc32GivesTheCheckValueOfTheStandard) {
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
    const std::string long_(1000, 'q');
    EXPECT_EQ(Crc32(Crc32(0, long_.data(), 333), long_.data() + 333, 667), Crc32(0, long_.data(), 1000));
}

}  // namespace
}  // namespace rz
