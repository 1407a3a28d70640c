// Strong containers of every earlier version, made once by the program of their time and kept as
// they were written: each must open with its password and give back every name, byte, time and
// (where the version keeps them) mode and empty folder, however the format moves on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "operations/Operations.h"

namespace rz {
namespace {

using testing::ScriptedUi;
using testing::TempTree;

struct Sample {
    const char* file;
    const char* password;
    bool keepsModesAndEmptyFolders;
};

std::int64_t LastWriteSeconds(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtim.tv_sec;
}

std::uint32_t Mode(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(Samples, EveryEarlierStrongVersionStillOpensWithItsPassword) {
    // Made from a folder with Daten.bin (0..255 repeated, 66,048 bytes: it crosses a chunk),
    // Notizen/Einkauf.txt, Übersicht.md (mode 0640) and the empty folder Leer.
    const Sample samples[] = {
        {"version1.kryx", "Schl\xC3\xBCssel 1", false},  // version 1: one message stream, no index
        {"version2.kryx", "Schl\xC3\xBCssel 2", true},   // version 2: chunks, index and trailer
    };
    std::string counting;
    for (int i = 0; i < 258; ++i)
        for (int b = 0; b < 256; ++b) counting.push_back(static_cast<char>(b));
    std::map<std::string, std::string> expected = {
        {"Daten.bin", counting},
        {"Notizen/Einkauf.txt", "Milch\nBrot\n\xC3\x84pfel\n"},
        {"\xC3\x9C" "bersicht.md", "# \xC3\x9C" "bersicht\nGr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln.\n"},
    };
    const mode_t umask = ::umask(022);
    ::umask(umask);

    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.file);
        TempTree t;
        const auto container = std::filesystem::path(RZ_SAMPLES_DIR) / sample.file;
        ScriptedUi ui;
        ui.answerFolder(t.path("aus")).answerPassword(sample.password);
        ASSERT_EQ(Entschlsseln(ui, SystemFileSystem(), container.string()).status, OperationStatus::Done);
        EXPECT_EQ(testing::ReadTree(t.path("aus")), expected);
        EXPECT_EQ(LastWriteSeconds(t.path("aus/Daten.bin")), 1577836798);            // 2019-12-31 23:59:58 UTC
        EXPECT_EQ(LastWriteSeconds(t.path("aus/Notizen/Einkauf.txt")), 1614834367);  // 2021-03-04 05:06:07 UTC
        EXPECT_EQ(std::filesystem::is_directory(t.path("aus/Leer")), sample.keepsModesAndEmptyFolders);
        if (sample.keepsModesAndEmptyFolders) {
            EXPECT_EQ(LastWriteSeconds(t.path("aus/Leer")), 1577836800);  // 2020-01-01 00:00:00 UTC
            EXPECT_EQ(Mode(t.path("aus/\xC3\x9C" "bersicht.md")), 0640u & ~umask);
        }

        ScriptedUi wrong;
        wrong.answerFolder(t.path("falsch")).answerPassword("Schl\xC3\xBCssel");
        EXPECT_NE(Entschlsseln(wrong, SystemFileSystem(), container.string()).status, OperationStatus::Done);
        EXPECT_FALSE(std::filesystem::exists(t.path("falsch/Daten.bin")));
    }
}

}  // namespace
}  // namespace rz
