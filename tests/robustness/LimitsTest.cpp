#include <gtest/gtest.h>

#include <filesystem>

#include "FaultyFileSystem.h"
#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "core/Container.h"
#include "operations/Operations.h"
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
// (the file itself is small, and a file is stored as it reads).
TEST(Limits, AFileLongerThanTheSizeFieldHoldsGetsItsLineAndTheOthersAreStored) {
    struct Case {
        const char* what;
        std::int64_t sparse;    // real length of big.bin, made with ftruncate; 0: 40 real bytes
        std::int64_t reported;  // length the platform layer reports for big.bin; -1: the real one
        bool refused;
    };
    const Case cases[] = {
        {"sparse file one byte over", kMaxEntryLength + 1, -1, true},
        {"reported one byte over", 0, kMaxEntryLength + 1, true},
        {"reported at the limit", 0, kMaxEntryLength, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree t;
        t.write("Daten/a.txt", "vorher");
        t.write("Daten/big.bin", std::string(40, 'b'));
        t.write("Daten/z.txt", "nachher");
        if (c.sparse > 0) std::filesystem::resize_file(t.path("Daten/big.bin"), static_cast<std::uintmax_t>(c.sparse));
        FaultyFileSystem fs;
        if (c.reported >= 0) fs.fakeLength("big.bin", c.reported);
        ScriptedUi ui;
        ui.answerBox(kResultYes).answerSave(t.path("d.kry")).answerNewPassword(kPassword);
        std::vector<std::string> dateien;

        const auto result = Verschlsseln1Click(ui, fs, t.path("Daten"), dateien);

        const auto content = ReadContainer(t.read("d.kry"), kPassword);
        ASSERT_TRUE(content.ok);
        std::map<std::string, std::string> stored;
        for (std::size_t i = 0; i < content.headers.size(); ++i) stored[content.headers[i].name] = content.data[i];
        if (c.refused) {
            EXPECT_EQ(result.status, OperationStatus::DoneWithErrors);
            EXPECT_EQ(ui.errors(), std::vector<std::string>{"Datei (" + t.path("Daten/big.bin") +
                                                            ") konnte nicht verschlüsselt werden."});
            EXPECT_EQ(stored, (std::map<std::string, std::string>{{"a.txt", "vorher"}, {"z.txt", "nachher"}}));
        } else {
            EXPECT_EQ(result.status, OperationStatus::Done);
            EXPECT_TRUE(ui.errors().empty());
            EXPECT_EQ(stored.at("big.bin"), std::string(40, 'b'));
            EXPECT_EQ(stored.size(), 3u);
        }
    }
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
    EXPECT_EQ(writer.WriteEntry(t.path(), "gross.bin"), EntryOutcome::DataIncomplete);
    EXPECT_EQ(writer.WriteEntry(t.path(), "waechst.bin"), EntryOutcome::DataIncomplete);
    EXPECT_EQ(writer.WriteEntry(t.path(), "b.txt"), EntryOutcome::EntryWritten);
    EXPECT_EQ(writer.WriteEntry(t.path(), "leer.txt"), EntryOutcome::DataIncomplete);  // not even its header fits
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
