#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "FaultyFileSystem.h"
#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "core/kry/Container.h"
#include "operations/Operations.h"
#include "operations/Texts.h"
#include "platform/MemoryFile.h"

namespace rz {
namespace {

using testing::FaultyFileSystem;
using testing::ReadContainer;
using testing::ScriptedUi;
using testing::TempTree;

const std::string kPassword = "Grenze";

// The size field holds 3 x length in a signed 32-bit field: 715,827,882 bytes is the most. A sparse
// file takes the real path; a length reported through the platform layer pins the exact boundary
// (the file itself is small, and a file is stored as it reads). The line of the first file over the
// limit is followed by one that names the limit and the format without it, once per lock.
TEST(Limits, AFileLongerThanTheSizeFieldHoldsGetsItsLineAndTheOthersAreStored) {
    struct Case {
        const char* what;
        std::int64_t sparse;                            // real length of big.bin, made with ftruncate; 0: 40 bytes
        std::map<std::string, std::int64_t> reported;   // lengths the platform layer reports
        std::set<std::string> refused;
    };
    const Case cases[] = {
        {"sparse file one byte over", kMaxEntryLength + 1, {}, {"big.bin"}},
        {"reported one byte over", 0, {{"big.bin", kMaxEntryLength + 1}}, {"big.bin"}},
        {"reported at the limit", 0, {{"big.bin", kMaxEntryLength}}, {}},
        {"two files over", 0, {{"big.bin", kMaxEntryLength + 1}, {"a.txt", std::int64_t{1} << 33}}, {"big.bin", "a.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree t;
        t.write("Daten/a.txt", "vorher");
        t.write("Daten/big.bin", std::string(40, 'b'));
        t.write("Daten/z.txt", "nachher");
        if (c.sparse > 0) std::filesystem::resize_file(t.path("Daten/big.bin"), static_cast<std::uintmax_t>(c.sparse));
        FaultyFileSystem fs;
        for (const auto& [name, length] : c.reported) fs.fakeLength(name, length);
        ScriptedUi ui;
        ui.answerBox(kResultYes).answerSave(t.path("d.kry")).answerNewPassword(kPassword);
        std::vector<std::string> dateien;

        const auto result = Verschlsseln1Click(ui, fs, t.path("Daten"), dateien);

        const auto content = ReadContainer(t.read("d.kry"), kPassword);
        ASSERT_TRUE(content.ok);
        std::map<std::string, std::string> stored;
        for (std::size_t i = 0; i < content.headers.size(); ++i) stored[content.headers[i].name] = content.data[i];
        std::vector<std::string> lines;
        std::map<std::string, std::string> expected = {{"a.txt", "vorher"}, {"big.bin", std::string(40, 'b')},
                                                       {"z.txt", "nachher"}};
        for (const auto& name : testing::WalkInListingOrder(t.path("Daten"))) {
            if (!c.refused.contains(name)) continue;
            lines.push_back("Datei (" + t.path("Daten/" + name) + ") konnte nicht verschlüsselt werden.");
            if (lines.size() == 1) lines.push_back(texts::kLineKryEntryLimit);
            expected.erase(name);
        }
        EXPECT_EQ(result.status, c.refused.empty() ? OperationStatus::Done : OperationStatus::DoneWithErrors);
        if (!lines.empty()) lines.push_back(texts::LineMadeAnyway(t.path("d.kry"), static_cast<std::int64_t>(expected.size())));
        EXPECT_EQ(ui.errors(), lines);
        EXPECT_EQ(stored, expected);
    }
}

// Files that read as zeros, of any length, and a container that only counts what is written to it:
// a lock that reaches 2^31 bytes without a disk or memory to hold them.
class CountedFiles final : public SourceFileSystem {
public:
    explicit CountedFiles(std::map<std::string, std::int64_t> lengths) : lengths_(std::move(lengths)) {}
    std::int64_t written() const { return *written_; }

    std::unique_ptr<File> openRead(const std::string& path) override {
        const auto slash = path.rfind('/');
        const auto found = lengths_.find(path.substr(slash + 1));
        if (found == lengths_.end()) return nullptr;
        FileInfo info;
        info.length = found->second;
        info.times = {kTime, kTime, kTime};
        info.attributes = kAttrArchive;
        info.regular = true;
        info.device = 1;
        info.inode = static_cast<std::uint64_t>(std::distance(lengths_.begin(), found)) + 2;
        return std::make_unique<Zeros>(info);
    }
    std::unique_ptr<NewFile> createReplacement(const std::string&) override {
        return std::make_unique<Counter>(written_);
    }
    FileTime now() override { return kTime; }

private:
    static constexpr FileTime kTime = 133'000'000'000'000'000;

    class Zeros final : public StreamFile {
    public:
        explicit Zeros(const FileInfo& info) : info_(info) {}
        std::int64_t read(void* data, std::size_t size) override {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(size, info_.length - at_));
            std::memset(data, 0, n);
            at_ += static_cast<std::int64_t>(n);
            return static_cast<std::int64_t>(n);
        }
        std::int64_t length() override { return info_.length; }
        bool info(FileInfo& out) override {
            out = info_;
            return true;
        }

    private:
        FileInfo info_;
        std::int64_t at_ = 0;
    };

    class Counter final : public NewFile {
    public:
        explicit Counter(std::shared_ptr<std::int64_t> length) : length_(std::move(length)) {}
        std::int64_t read(void*, std::size_t) override { return -1; }
        std::int64_t write(const void*, std::size_t size) override {
            at_ += static_cast<std::int64_t>(size);
            *length_ = std::max(*length_, at_);
            return static_cast<std::int64_t>(size);
        }
        bool seek(std::int64_t position) override {
            at_ = position;
            return true;
        }
        std::int64_t position() override { return at_; }
        std::int64_t length() override { return *length_; }
        bool truncate(std::int64_t length) override {
            *length_ = length;
            return true;
        }
        bool info(FileInfo& out) override {
            out = FileInfo{};
            out.length = *length_;
            out.device = 1;
            out.inode = 1;
            return true;
        }
        bool setTimes(const FileTimes&) override { return true; }
        bool commit() override { return true; }
        bool flush() override { return true; }
        bool replaced(FileInfo&) override { return false; }
        bool setMode(std::uint32_t) override { return true; }
        void close() override {}

    private:
        std::shared_ptr<std::int64_t> length_;
        std::int64_t at_ = 0;
    };

    std::map<std::string, std::int64_t> lengths_;
    std::shared_ptr<std::int64_t> written_ = std::make_shared<std::int64_t>(0);
};

// Two files of the most an entry holds fill a container to within one such file of 2^31 bytes: a
// third is refused for the container's limit, a longer one for the entry's, each line followed the
// first time by the line that names that limit; a small file still goes in after them.
TEST(Limits, EachLimitIsNamedOnceAfterTheFirstFileItCosts) {
    const std::vector<std::string> names = {"a.bin", "b.bin", "c.bin", "d.bin", "e.txt", "f.bin", "g.bin"};
    CountedFiles fs({{"a.bin", kMaxEntryLength},
                     {"b.bin", kMaxEntryLength},
                     {"c.bin", kMaxEntryLength},
                     {"d.bin", kMaxEntryLength + 1},
                     {"e.txt", 10},
                     {"f.bin", kMaxEntryLength},
                     {"g.bin", kMaxEntryLength + 1}});
    ScriptedUi ui;

    EXPECT_EQ(SaveItNow(ui, fs, "/v", "/v.kry", Secret(kPassword), names).status, OperationStatus::DoneWithErrors);

    const auto line = [](const char* name) { return "Datei (/v/" + std::string(name) + ") konnte nicht verschlüsselt werden."; };
    EXPECT_EQ(ui.errors(), (std::vector<std::string>{line("c.bin"), texts::kLineKryContainerLimit, line("d.bin"),
                                                     texts::kLineKryEntryLimit, line("f.bin"), line("g.bin"),
                                                     texts::LineMadeAnyway("/v.kry", 3)}));
    const std::int64_t header = FirstEntryOffset(static_cast<int>(kPassword.size()));
    EXPECT_EQ(fs.written(), header + 3 * (kEntryFixedBytes + 5) + 2 * kMaxEntryLength + 10);
    EXPECT_LT(fs.written(), kMaxContainerLength);
}

// A container file that remembers the furthest byte ever written to it.
class WatchedFile final : public File {
public:
    MemoryFile bytes;
    std::int64_t furthest = 0;

    std::int64_t read(void* data, std::size_t size) override { return bytes.read(data, size); }
    std::int64_t write(const void* data, std::size_t size) override {
        furthest = std::max(furthest, bytes.position() + static_cast<std::int64_t>(size));
        return bytes.write(data, size);
    }
    bool seek(std::int64_t position) override { return bytes.seek(position); }
    std::int64_t position() override { return bytes.position(); }
    std::int64_t length() override { return bytes.length(); }
    bool truncate(std::int64_t length) override { return bytes.truncate(length); }
    bool info(FileInfo& out) override { return bytes.info(out); }
    bool setTimes(const FileTimes& times) override { return bytes.setTimes(times); }
};

// The same rule as for 2^31 bytes, tried on a container limit that a test can reach: an entry that
// would cross it is refused or rolled back, the ones that fit still go in, up to the last byte.
TEST(Limits, TheContainerIsNeverWrittenPastItsLimit) {
    TempTree t;
    t.write("a.txt", std::string(1000, 'a'));
    t.write("gross.bin", std::string(5000, 'g'));
    t.write("waechst.bin", std::string(5000, 'w'));  // reported as 10 bytes: grows while it is read
    t.write("b.txt", std::string(1000, 'b'));
    t.write("leer.txt", "");
    const std::int64_t header = FirstEntryOffset(static_cast<int>(kPassword.size()));
    auto entry = [](const std::string& name, std::int64_t length) {
        return kEntryFixedBytes + static_cast<std::int64_t>(name.size()) + length;
    };
    const std::int64_t limit = header + entry("a.txt", 1000) + entry("b.txt", 1000);
    FaultyFileSystem fs;
    fs.fakeLength("waechst.bin", 10);
    WatchedFile container;
    ContainerWriter writer(fs, container, limit);
    ASSERT_TRUE(writer.WriteContainerHeader(kPassword, 5));

    EXPECT_EQ(writer.WriteEntry(t.path(), "a.txt"), EntryOutcome::EntryWritten);
    EXPECT_EQ(writer.WriteEntry(t.path(), "gross.bin"), EntryOutcome::ContainerTooLarge);
    EXPECT_EQ(writer.WriteEntry(t.path(), "waechst.bin"), EntryOutcome::ContainerTooLarge);
    EXPECT_EQ(writer.WriteEntry(t.path(), "b.txt"), EntryOutcome::EntryWritten);
    EXPECT_EQ(writer.WriteEntry(t.path(), "leer.txt"), EntryOutcome::ContainerTooLarge);  // not even its header fits
    ASSERT_TRUE(writer.Finish());

    EXPECT_LE(container.furthest, limit);
    EXPECT_EQ(container.length(), limit);
    const auto content = ReadContainer(container.bytes.bytes(), kPassword);
    ASSERT_TRUE(content.ok);
    ASSERT_EQ(content.headers.size(), 2u);
    EXPECT_EQ(content.headers[0].name, "a.txt");
    EXPECT_EQ(content.data[1], std::string(1000, 'b'));
}

}  // namespace
}  // namespace rz
