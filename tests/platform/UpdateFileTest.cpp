// Files opened to be changed in place, and the advisory locks of open files, on the real file system.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "TempTree.h"
#include "platform/FileSystem.h"

namespace rz {
namespace {

using testing::TempTree;

// Each open file is a holder of its own, also two in one process, and closing one lets go of its lock.
TEST(UpdateFile, OpenFilesHoldTheLockAsFlockHoldsIt) {
    TempTree t;
    t.write("c", "0123456789");
    FileSystem& fs = SystemFileSystem();
    auto reader = fs.openRead(t.path("c"));
    auto changer = fs.openUpdate(t.path("c"));
    ASSERT_TRUE(reader && changer);
    EXPECT_EQ(reader->lock(FileLock::Shared), Locked::Held);
    EXPECT_EQ(changer->lock(FileLock::Shared), Locked::Held);
    EXPECT_EQ(changer->lock(FileLock::Exclusive), Locked::Busy);
    reader->unlock();
    EXPECT_EQ(changer->lock(FileLock::Exclusive), Locked::Held);
    EXPECT_EQ(reader->lock(FileLock::Shared), Locked::Busy);
    changer.reset();
    EXPECT_EQ(reader->lock(FileLock::Exclusive), Locked::Held);
}

TEST(UpdateFile, WhatIsWrittenReadsBackFromTheDiskAndAFileNotOpenedSaysWhy) {
    TempTree t;
    t.write("c", "0123456789");
    t.mkdir("Ordner");
    ASSERT_EQ(::mkfifo(t.path("Rohr").c_str(), 0600), 0);
    FileSystem& fs = SystemFileSystem();
    int error = 0;
    auto file = fs.openUpdate(t.path("c"), &error);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->seek(3));
    ASSERT_EQ(file->write("abc", 3), 3);
    char back[10] = {};
    ASSERT_TRUE(file->readFromDisk(0, back, sizeof back));
    EXPECT_EQ(std::string(back, sizeof back), "012abc6789");
    EXPECT_FALSE(file->readFromDisk(8, back, 3));

    for (const auto& [name, code] : {std::pair{"fehlt", ENOENT}, {"Ordner", EISDIR}, {"Rohr", EINVAL}}) {
        SCOPED_TRACE(name);
        error = 0;
        EXPECT_FALSE(fs.openUpdate(t.path(name), &error));
        EXPECT_EQ(error, code);
    }
}

}  // namespace
}  // namespace rz
