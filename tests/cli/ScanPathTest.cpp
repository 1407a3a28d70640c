// The folder a failed scan names, in process: kry puts it in front of the error text, while the
// desktop shows the error text alone, as it always has.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "FaultyFileSystem.h"
#include "ScriptedUi.h"
#include "TempTree.h"
#include "operations/Operations.h"

namespace rz::testing {
namespace {

TEST(ScanPath, AFolderThatCannotBeEnteredIsNamedByItsFullPath) {
    TempTree t;
    t.write("Daten/a.txt", "a");
    t.write("Daten/Briefe/b.txt", "b");
    t.write("Daten/Briefe/2003/brief1.doc", "1");
    struct Case {
        const char* what;
        Fault fault;
        std::string folder;  // as the lock is given it
        std::string path;    // the folder the result names
        const char* error;
    };
    const Case cases[] = {
        {"two levels down", {.call = Call::Enter, .path = "/2003", .error = EACCES}, t.path("Daten"),
         t.path("Daten/Briefe/2003"), "File access denied"},
        {"one level down", {.call = Call::Enter, .path = "/Briefe", .error = ENOENT}, t.path("Daten"),
         t.path("Daten/Briefe"), "File not found"},
        {"the chosen folder", {.call = Call::EnterFolder, .path = "/Daten", .error = EACCES}, t.path("Daten"),
         t.path("Daten"), "File access denied"},
        // The lock drops the separator at the end before it scans; the path is spelled as it then is.
        {"the chosen folder, given with a separator at the end", {.call = Call::Enter, .path = "/Briefe", .error = EACCES},
         t.path("Daten") + "/", t.path("Daten/Briefe"), "File access denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyFileSystem fs;
        fs.add(c.fault);
        ScriptedUi ui;
        ui.answerBox(kResultYes).answerSave(t.path("Daten.kry")).answerNewPassword("pw");
        std::vector<std::string> dateien;

        const OperationResult result = Verschlsseln1Click(ui, fs, c.folder, dateien);

        EXPECT_EQ(result.status, OperationStatus::Failed);
        EXPECT_EQ(result.escapedPath, c.path);
        // What the desktop shows: the scan's text as before, no path in it.
        EXPECT_EQ(result.escapedError, c.error);
        EXPECT_FALSE(t.exists("Daten.kry"));
    }
}

// Below a root the path has a single separator, not "//name".
TEST(ScanPath, AFolderBelowTheRootIsNamedWithOneSeparator) {
    FaultyFileSystem fs;
    fs.add({.call = Call::Enter, .path = "", .error = EACCES});
    ScriptedUi ui;
    std::vector<std::string> dateien;

    const OperationResult result = ScanFolder(ui, fs, "/", dateien);

    ASSERT_EQ(result.status, OperationStatus::Failed);
    EXPECT_EQ(result.escapedPath.rfind('/'), 0u) << result.escapedPath;
    EXPECT_GT(result.escapedPath.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(result.escapedPath)) << result.escapedPath;
}

}  // namespace
}  // namespace rz::testing
