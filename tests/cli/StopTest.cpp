// kry lock stopped at several points, by each signal it handles and by SIGKILL: the container it
// would have replaced stays byte for byte as it was, and nothing is left beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "KryProcess.h"
#include "TempTree.h"

namespace rz::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How much kry has written of the file it has open for writing in folder (the container being
// made: unnamed, or under a hidden name), or -1 when it has none open there.
std::int64_t BytesBeingWritten(int pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (error || target.rfind(folder + "/", 0) != 0) continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
        std::string key;
        unsigned long flags = 0;
        while (info >> key)
            if (key == "flags:" && info >> std::oct >> flags) break;
        if ((flags & O_ACCMODE) != O_RDWR) continue;
        struct stat st;
        if (::stat(entry.path().c_str(), &st) == 0) return st.st_size;
    }
    return -1;
}

// Whether the file system of folder has unnamed files; without them, a SIGKILL can leave the
// hidden name of the container being written.
bool HasUnnamedFiles(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDWR | O_TMPFILE, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

TEST(KryStop, AStoppedLockLeavesTheContainerItWouldReplaceAsItWas) {
    TempTree tree;
    // 96 MiB in twelve files: long enough a lock to be caught at each point.
    for (unsigned i = 0; i < 12; ++i) tree.write("Daten/f" + std::to_string(i), PatternBytes(8 << 20, i));
    ASSERT_EQ(RunKry({"lock", "Daten", "--password-stdin", "-q"}, "alt\n", tree.path()).status, 0);
    const std::string old = tree.read("Daten.kry");
    ASSERT_GT(old.size(), 96u << 20);
    const bool unnamed = HasUnnamedFiles(tree.path());

    struct Point {
        const char* what;
        std::int64_t written;  // -1: before the password has been typed
    };
    const Point points[] = {
        {"while it waits for the password", -1},
        {"after 1 MiB of the container", 1 << 20},
        {"after 40 MiB", 40 << 20},
        {"after 72 MiB", 72 << 20},
    };
    // How kry is stopped: by a signal it handles (removing a hidden name first), or by SIGKILL.
    struct Stop {
        int sig;
        bool handled;
    };
    const Stop stops[] = {{SIGTERM, true}, {SIGINT, true}, {SIGHUP, true}, {SIGKILL, false}};
    for (const auto& [sig, handled] : stops) {
        for (const Point& point : points) {
            SCOPED_TRACE(std::string(strsignal(sig)) + ", " + point.what);
            KryChild kry({"lock", "Daten", "--replace", "--password-stdin", "-q"}, tree.path());
            if (point.written < 0) {
                // Give it the time to reach the prompt; a signal before that proves nothing more.
                std::this_thread::sleep_for(100ms);
            } else {
                kry.type("neu\n");
                const auto end = std::chrono::steady_clock::now() + 20s;
                while (BytesBeingWritten(kry.pid(), tree.path()) < point.written) {
                    ASSERT_LT(std::chrono::steady_clock::now(), end)
                        << "kry did not reach " << point.written << " bytes of the container within 20 s";
                    ASSERT_EQ(kry.wait(0ms), -1) << "kry ended before it reached " << point.written << " bytes";
                    std::this_thread::sleep_for(200us);
                }
            }
            ASSERT_EQ(::kill(kry.pid(), sig), 0);
            const int status = kry.wait(10s);
            ASSERT_NE(status, -1) << "kry did not end within 10 s of the signal";
            EXPECT_EQ(status, 128 + sig) << "kry was not stopped by the signal";

            EXPECT_TRUE(tree.read("Daten.kry") == old) << "the old container changed";
            std::set<std::string> left;
            for (const auto& e : fs::directory_iterator(tree.root())) left.insert(e.path().filename().string());
            // Without unnamed files, SIGKILL gives no chance to remove the hidden name.
            if (!unnamed && !handled) std::erase_if(left, [](const std::string& n) { return n.rfind(".Daten.kry.", 0) == 0; });
            EXPECT_EQ(left, (std::set<std::string>{"Daten", "Daten.kry"}));
        }
    }
}

}  // namespace
}  // namespace rz::testing
