#include <gtest/gtest.h>

#include <filesystem>

#include "ScriptedUi.h"
#include "Support.h"
#include "TempTree.h"
#include "operations/Operations.h"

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

}  // namespace
}  // namespace rz
