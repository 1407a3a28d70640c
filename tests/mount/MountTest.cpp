// kry mount through the kernel: the tree a mount shows is the one kry unlock makes, byte for byte
// and in its sizes, times, modes and folders, for every format and version; reads at the edges of
// blocks and chunks; damage that costs one file; writes refused; no byte of a file written anywhere
// but to the FUSE device; the mount taken away by a signal, by kry umount, and after a kill.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KryProcess.h"
#include "Support.h"
#include "TempTree.h"
#include "mount/ContentMount.h"
#include "operations/Texts.h"

namespace rz {
namespace {

using namespace std::chrono_literals;
using testing::RunKry;
using testing::TempTree;

const std::string kPassword = "Pa\xC3\x9Fwort 1";

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes that zstd compresses and that differ at every place: a wrong offset shows.
std::string Counting(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 1;
    for (std::size_t i = 0; i < size; ++i) {
        if (i % 7 == 0) x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>((i % 64 < 48) ? 'a' + (i / 4096) % 26 : (x >> 16) & 0xFF);
    }
    return bytes;
}

// Waits up to limit for cond; false when it did not come.
// Whether folder opens: a mount whose process ended answers ENOTCONN (its attributes the kernel
// may still give from what it keeps).
int Opens(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

template <typename Cond>
bool Within(std::chrono::milliseconds limit, Cond&& cond) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// kry mount -f (or what runs it: strace) as a child process, the password on its standard input,
// its standard error kept in a file; taken away at the end, whatever the test did.
class Mount {
public:
    Mount(const std::string& container, const std::string& folder, const std::string& password,
          const std::string& errors, std::vector<std::string> before = {}, std::vector<std::string> after = {})
        : folder_(folder) {
        int in[2];
        if (::pipe(in) != 0) return;
        // LeakSanitizer cannot look at a process that strace holds: it would end it with status 1.
        const bool traced = !before.empty();
        std::vector<std::string> args = std::move(before);
        for (const char* a : {KRY_PATH, "mount", "-f"}) args.push_back(a);
        args.push_back(container);
        args.push_back(folder);
        args.push_back("--password-stdin");
        args.insert(args.end(), after.begin(), after.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            if (traced) {
                const char* asan = std::getenv("ASAN_OPTIONS");
                ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
            }
            // German, as every kry of the tests speaks (KryProcess).
            ::setenv("LANG", "de_DE.UTF-8", 1);
            for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) ::unsetenv(name);
            ::dup2(in[0], STDIN_FILENO);
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            ::dup2(err, STDOUT_FILENO);
            ::close(in[1]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        const std::string line = password + "\n";
        if (::write(in[1], line.data(), line.size()) < 0) ADD_FAILURE() << "the password could not be given";
        ::close(in[1]);
        // Mounted and answering: a mount point a killed process left is listed as a mount too.
        up_ = Within(20s, [&] { return IsContentMount(folder_) && Opens(folder_) == 0; });
        if (!up_) ADD_FAILURE() << "the mount of " << container << " did not appear at " << folder << " within 20 s";
    }
    ~Mount() {
        if (pid_ <= 0) return;
        if (status_ < 0 && IsContentMount(folder_)) ::kill(pid_, SIGTERM);
        if (wait(10s) < 0) ::kill(pid_, SIGKILL), wait(5s);
        if (IsContentMount(folder_)) Unmount(folder_, true);
    }
    bool up() const { return up_; }
    pid_t pid() const { return pid_; }
    // The exit status once the process ended, or -1 when it did not within limit.
    int wait(std::chrono::milliseconds limit) {
        if (status_ >= 0) return status_;
        int status = 0;
        const bool ended = Within(limit, [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
        if (!ended) return -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }

private:
    std::string folder_;
    pid_t pid_ = -1;
    bool up_ = false;
    int status_ = -1;
};

struct Item {
    char type = 0;
    std::uint64_t size = 0;
    mode_t mode = 0;
    std::int64_t mtime = 0;  // nanoseconds
    std::string bytes;
    bool operator==(const Item&) const = default;
};

// Every file and folder below root by its relative path; folders' times only where kept.
std::map<std::string, Item> Tree(const std::filesystem::path& root, bool folderTimes) {
    std::map<std::string, Item> tree;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        struct stat st {};
        EXPECT_EQ(::lstat(e.path().c_str(), &st), 0) << e.path();
        Item item;
        item.type = S_ISDIR(st.st_mode) ? 'd' : S_ISREG(st.st_mode) ? 'f' : '?';
        item.mode = st.st_mode & 07777;
        if (item.type == 'f') {
            item.size = static_cast<std::uint64_t>(st.st_size);
            item.bytes = FileBytes(e.path());
        }
        if (item.type == 'f' || folderTimes) item.mtime = st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
        tree[std::filesystem::relative(e.path(), root).string()] = std::move(item);
    }
    return tree;
}

// A tree of a few files and folders, one large enough to cross a compressed block (4 MiB).
void MakeSource(TempTree& t) {
    t.write("src/a.txt", "hallo\n");
    t.write("src/Ordner/gross.bin", Counting(5'000'000));
    t.write("src/Ordner/tief/leer", "");
    t.write("src/\xC3\x9C" "bersicht.md", "# \xC3\x9C" "bersicht\n");
    t.mkdir("src/Leer");
    std::filesystem::permissions(t.path("src/Ordner/gross.bin"), std::filesystem::perms(0640));
    std::filesystem::permissions(t.path("src/Ordner/tief"), std::filesystem::perms(0750));
    testing::SetTimes(t.path("src/a.txt"), testing::ToFileTime(1600000000, 0), testing::ToFileTime(1600000000, 123400));
}

// line stands in what kry said, once.
void ExpectSaidOnce(const std::string& said, const std::string& line) {
    const auto first = said.find(line);
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(line, first + 1), std::string::npos) << said;
}

void RequireFuse() {
    // A machine without FUSE fails here: the tests are meant to run, not to be passed over.
    ASSERT_EQ(::access("/dev/fuse", R_OK | W_OK), 0) << "/dev/fuse is missing: mount tests cannot run";
}

void Lock(TempTree& t, const std::string& name, std::vector<std::string> options = {}) {
    std::vector<std::string> args{"lock", t.path("src"), "-o", t.path(name), "--password-stdin", "-q"};
    args.insert(args.end(), options.begin(), options.end());
    ASSERT_EQ(RunKry(args, kPassword + "\n").status, 0) << name;
}

TEST(Mount, ShowsTheTreeUnlockMakesForEveryFormatAndVersion) {
    RequireFuse();
    TempTree t;
    MakeSource(t);
    Lock(t, "c.kry");
    Lock(t, "c.kryx");
    // The trailer lies in the last chunk: a byte changed there loses the index, and both unlock
    // and the mount walk the container from its start.
    std::filesystem::copy_file(t.path("c.kryx"), t.path("walked.kryx"));
    {
        std::fstream f(t.path("walked.kryx"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(-1, std::ios::end);
        const char last = static_cast<char>(f.get());
        f.seekp(-1, std::ios::end);
        f.put(static_cast<char>(last ^ 1));
    }
    // A container that a key opens, not a password: mounted with the key file, as unlocked.
    ASSERT_EQ(RunKry({"key", "new", "-o", t.path("schluessel.txt")}).status, 0);
    std::string recipient;
    {
        std::ifstream key(t.path("schluessel.txt"));
        for (std::string line; std::getline(key, line);)
            if (line.rfind("# public key: ", 0) == 0) recipient = line.substr(14);
    }
    ASSERT_FALSE(recipient.empty());
    ASSERT_EQ(RunKry({"lock", t.path("src"), "-o", t.path("key.kryx"), "-r", recipient, "-q"}).status, 0);
    struct Case {
        std::string container, password;
        bool folderTimes;  // the format keeps every folder, with its times
        std::string file;  // a file of the tree read in parts
        std::vector<std::string> keys = {};
    };
    const std::string samples = RZ_SAMPLES_DIR;
    const Case cases[] = {
        {t.path("key.kryx"), "", true, "Ordner/gross.bin", {"-i", t.path("schluessel.txt")}},
        {t.path("c.kry"), kPassword, false, "Ordner/gross.bin"},
        {t.path("c.kryx"), kPassword, true, "Ordner/gross.bin"},
        {t.path("walked.kryx"), kPassword, false, "\xC3\x9C" "bersicht.md"},
        {samples + "/version1.kryx", "Schl\xC3\xBCssel 1", false, "Daten.bin"},
        {samples + "/version2.kryx", "Schl\xC3\xBCssel 2", false, "Daten.bin"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container);
        const std::string out = t.path("aus" + std::to_string(n)), at = t.path("offen" + std::to_string(n));
        ++n;
        std::filesystem::create_directories(at);
        std::vector<std::string> unlock{"unlock", c.container, "-C", out, "--password-stdin", "-q"};
        unlock.insert(unlock.end(), c.keys.begin(), c.keys.end());
        RunKry(unlock, c.password + "\n");
        Mount mount(c.container, at, c.password, t.path("fehler"), {}, c.keys);
        ASSERT_TRUE(mount.up());
        const auto unlocked = Tree(out, c.folderTimes);
        ASSERT_FALSE(unlocked.empty());
        EXPECT_EQ(Tree(at, c.folderTimes), unlocked);

        // Parts that begin and end at a 4 KiB block (KRY), a 64 KiB segment or chunk, a 4 MiB
        // compressed block, and the file's end.
        const std::string whole = FileBytes(out + "/" + c.file);
        const int fd = ::open((at + "/" + c.file).c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const std::pair<std::uint64_t, std::size_t> parts[] = {
            {0, 1}, {4095, 2}, {8191, 4098}, {65535, 2}, {65536, 65536}, {65530, 131100},
            {4194303, 3}, {4194304 - 70000, 140000}, {whole.size() - 1, 1}, {whole.size() - 10, 100},
        };
        for (const auto& [offset, size] : parts) {
            if (offset >= whole.size()) continue;
            std::string part(size, '\0');
            const ssize_t got = ::pread(fd, part.data(), size, static_cast<off_t>(offset));
            const std::size_t expected = std::min<std::size_t>(size, whole.size() - offset);
            ASSERT_EQ(got, static_cast<ssize_t>(expected)) << "at " << offset;
            part.resize(expected);
            EXPECT_EQ(part, whole.substr(offset, expected)) << "at " << offset;
        }
        ::close(fd);
    }
}

TEST(Mount, ADamagedChunkFailsItsFileAloneAndIsSaidOnce) {
    RequireFuse();
    TempTree t;
    std::string random(9'000'000, '\0');
    std::ifstream("/dev/urandom", std::ios::binary).read(random.data(), static_cast<std::streamsize>(random.size()));
    t.write("src/a_gross", random);
    t.write("src/b_klein", "klein\n");
    Lock(t, "c.kryx");
    {
        // A byte of the 21st chunk: within the first file's first megabytes.
        std::fstream f(t.path("c.kryx"), std::ios::in | std::ios::out | std::ios::binary);
        const std::streamoff at = 320 + 20 * 65552 + 100;
        f.seekg(at);
        const char byte = static_cast<char>(f.get());
        f.seekp(at);
        f.put(static_cast<char>(byte ^ 1));
    }
    std::filesystem::create_directories(t.path("offen"));
    Mount mount(t.path("c.kryx"), t.path("offen"), kPassword, t.path("fehler"));
    ASSERT_TRUE(mount.up());
    for (int i = 0; i < 2; ++i) {
        const int fd = ::open(t.path("offen/a_gross").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::string part(65536, '\0');
        errno = 0;
        EXPECT_EQ(::pread(fd, part.data(), 4096, 1'320'000), -1);
        EXPECT_EQ(errno, EIO);
        // Bytes far from the damage are read.
        ASSERT_EQ(::pread(fd, part.data(), part.size(), 8'500'000), 65536);
        EXPECT_EQ(part, random.substr(8'500'000, 65536));
        ::close(fd);
    }
    EXPECT_EQ(FileBytes(t.path("offen/b_klein")), "klein\n");
    EXPECT_TRUE(std::filesystem::exists(t.path("offen/a_gross")));
    ::kill(mount.pid(), SIGTERM);
    EXPECT_EQ(mount.wait(10s), 0) << "kry mount did not end within 10 s of SIGTERM";
    ExpectSaidOnce(FileBytes(t.path("fehler")), texts::LineDamaged(t.path("c.kryx")));
}

TEST(Mount, NamesUnlockWouldNotMakeAreLeftOutAndSaid) {
    RequireFuse();
    TempTree t;
    const std::string bytes = testing::MakeContainer(
        kPassword, {{"gut.txt", "erste"}, {"..\\b\xC3\xB6se.txt", "x"}, {"gut.txt", "zweite"}, {"gut.txt\\unter", "y"}});
    t.write("c.kry", bytes);
    std::filesystem::create_directories(t.path("offen"));
    Mount mount(t.path("c.kry"), t.path("offen"), kPassword, t.path("fehler"));
    ASSERT_TRUE(mount.up());
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(t.path("offen"))) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"gut.txt"});
    EXPECT_EQ(FileBytes(t.path("offen/gut.txt")), "erste");
    const std::string said = FileBytes(t.path("fehler"));
    for (const std::string& line : {texts::LineNotCreated(t.path("offen") + "/../b\xC3\xB6se.txt"),
                                    texts::LineNameTwin(t.path("offen") + "/gut.txt"),
                                    texts::LineNotCreated(t.path("offen") + "/gut.txt/unter")})
        EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
}

TEST(Mount, RefusesEveryChangeAsReadOnly) {
    RequireFuse();
    TempTree t;
    MakeSource(t);
    Lock(t, "c.kryx");
    std::filesystem::create_directories(t.path("offen"));
    Mount mount(t.path("c.kryx"), t.path("offen"), kPassword, t.path("fehler"));
    ASSERT_TRUE(mount.up());
    const std::string a = t.path("offen/a.txt"), folder = t.path("offen/Ordner");
    const std::pair<const char*, std::function<int()>> changes[] = {
        {"open for writing", [&] { return ::open(a.c_str(), O_WRONLY); }},
        {"create", [&] { return ::open((folder + "/neu").c_str(), O_WRONLY | O_CREAT, 0600); }},
        {"mkdir", [&] { return ::mkdir((folder + "/neu").c_str(), 0700); }},
        {"rename", [&] { return ::rename(a.c_str(), (folder + "/b.txt").c_str()); }},
        {"unlink", [&] { return ::unlink(a.c_str()); }},
        {"truncate", [&] { return ::truncate(a.c_str(), 0); }},
        {"chmod", [&] { return ::chmod(a.c_str(), 0777); }},
        {"symlink", [&] { return ::symlink("a.txt", (folder + "/l").c_str()); }},
    };
    for (const auto& [what, change] : changes) {
        errno = 0;
        EXPECT_EQ(change(), -1) << what;
        EXPECT_EQ(errno, EROFS) << what;
    }
    EXPECT_EQ(FileBytes(a), "hallo\n");
}

TEST(Mount, WritesNoByteOfAFileAnywhereButToTheFuseDevice) {
    RequireFuse();
    ASSERT_EQ(std::system("strace -V > /dev/null 2>&1"), 0) << "strace is missing";
    TempTree t;
    const std::string marker = "KENNUNG-7f3a9c-nur-im-Rerorezu";
    t.write("src/geheim.txt", marker + "\n");
    t.write("src/gross/daten", marker + Counting(300'000));
    Lock(t, "c.kryx");
    std::filesystem::create_directories(t.path("offen"));
    const std::string log = t.path("strace.log");
    {
        Mount mount(t.path("c.kryx"), t.path("offen"), kPassword, t.path("fehler"),
                    {"strace", "-f", "-y", "-s", "200", "-e", "trace=openat,write,pwrite64,writev,pwritev,pwritev2", "-o", log});
        ASSERT_TRUE(mount.up());
        EXPECT_EQ(FileBytes(t.path("offen/geheim.txt")), marker + "\n");
        EXPECT_EQ(FileBytes(t.path("offen/gross/daten")).substr(0, marker.size()), marker);
        ASSERT_EQ(RunKry({"umount", t.path("offen")}).status, 0);
        EXPECT_EQ(mount.wait(10s), 0) << "kry mount did not end within 10 s of kry umount";
    }
    std::ifstream in(log);
    std::string line;
    int toFuse = 0;
    while (std::getline(in, line)) {
        const bool fuse = line.find("</dev/fuse>") != std::string::npos;
        if (line.find(marker) != std::string::npos) {
            EXPECT_TRUE(fuse) << line;
            toFuse += fuse;
        }
        // No file is opened to be written: the FUSE device alone.
        if (line.find("openat(") != std::string::npos &&
            (line.find("O_WRONLY") != std::string::npos || line.find("O_RDWR") != std::string::npos ||
             line.find("O_CREAT") != std::string::npos)) {
            // libfuse opens /dev/null to make sure the standard descriptors are taken.
            EXPECT_TRUE(line.find("\"/dev/fuse\"") != std::string::npos || line.find("\"/dev/null\"") != std::string::npos)
                << line;
        }
    }
    // The trace saw the bytes go out: it is no trace of nothing.
    EXPECT_GT(toFuse, 0);
}

TEST(Mount, EndsAndUnmountsOnSignalsAndKryUmount) {
    RequireFuse();
    TempTree t;
    MakeSource(t);
    Lock(t, "c.kryx");
    const std::string at = t.path("offen");
    std::filesystem::create_directories(at);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        Mount mount(t.path("c.kryx"), at, kPassword, t.path("fehler"));
        ASSERT_TRUE(mount.up());
        ::kill(mount.pid(), signal);
        EXPECT_EQ(mount.wait(10s), 0) << "kry mount did not end within 10 s of the signal";
        EXPECT_FALSE(IsContentMount(at));
    }
    // Without -f, kry returns once the tree is there, as sshfs does, and kry umount takes it away.
    ASSERT_EQ(RunKry({"mount", t.path("c.kryx"), at, "--password-stdin"}, kPassword + "\n").status, 0);
    EXPECT_TRUE(IsContentMount(at));
    EXPECT_EQ(FileBytes(at + "/a.txt"), "hallo\n");
    EXPECT_EQ(RunKry({"umount", at}).status, 0);
    EXPECT_TRUE(Within(10s, [&] { return !IsContentMount(at); })) << "the mount was still there 10 s after kry umount";
    const auto again = RunKry({"umount", at});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find(texts::NoContentMount(at)), std::string::npos) << again.err;

    // A killed mount leaves a mount point that answers nothing; kry umount clears it, and so does
    // the next kry mount there.
    for (const bool byMount : {false, true}) {
        Mount killed(t.path("c.kryx"), at, kPassword, t.path("fehler"));
        ASSERT_TRUE(killed.up());
        ::kill(killed.pid(), SIGKILL);
        killed.wait(10s);
        EXPECT_EQ(Opens(at), ENOTCONN);
        if (byMount) {
            Mount next(t.path("c.kryx"), at, kPassword, t.path("fehler"));
            ASSERT_TRUE(next.up());
            EXPECT_EQ(FileBytes(at + "/a.txt"), "hallo\n");
        } else {
            EXPECT_EQ(RunKry({"umount", at}).status, 0);
            EXPECT_EQ(Opens(at), 0);
            EXPECT_FALSE(IsContentMount(at));
        }
    }
}

// A container written to or replaced (another file renamed over its name, or its folder moved away
// and another put in its place, each time with a copy of the very same bytes) is read no more: a
// file opened after it fails, and so does a read of a file opened before, once the path has been
// looked at again (a second at most); it is said once.
TEST(Mount, AContainerChangedOrReplacedIsReadNoMore) {
    RequireFuse();
    TempTree t;
    MakeSource(t);
    Lock(t, "c.kryx");
    const std::pair<const char*, std::function<void(const std::string&)>> changes[] = {
        {"renamed over",
         [&](const std::string& container) {
             std::filesystem::copy_file(container, container + ".neu");
             std::filesystem::rename(container + ".neu", container);
         }},
        {"written to", [&](const std::string& container) { std::ofstream(container, std::ios::app) << "x"; }},
        // The held file itself is left as it was: only its path tells.
        {"its folder replaced",
         [&](const std::string& container) {
             const std::filesystem::path folder = std::filesystem::path(container).parent_path();
             std::filesystem::rename(folder, folder.string() + ".alt");
             std::filesystem::create_directories(folder);
             std::filesystem::copy_file(folder.string() + ".alt/" + std::filesystem::path(container).filename().string(),
                                        container);
         }},
    };
    const std::string at = t.path("offen");
    std::filesystem::create_directories(at);
    const std::string big = Counting(5'000'000);
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const std::string container = t.path(std::string(what).substr(0, 3) + "/c.kryx");
        std::filesystem::create_directories(t.path(std::string(what).substr(0, 3)));
        std::filesystem::copy_file(t.path("c.kryx"), container);
        Mount mount(container, at, kPassword, t.path("fehler"));
        ASSERT_TRUE(mount.up());
        const int fd = ::open((at + "/Ordner/gross.bin").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        std::string part(4096, '\0');
        ASSERT_EQ(::pread(fd, part.data(), part.size(), 0), 4096);
        EXPECT_EQ(part, big.substr(0, 4096));

        change(container);
        // A file opened now gives nothing of the old container: its first read fails.
        const int later = ::open((at + "/a.txt").c_str(), O_RDONLY);
        ASSERT_GE(later, 0);
        errno = 0;
        EXPECT_EQ(::read(later, part.data(), part.size()), -1);
        EXPECT_EQ(errno, EIO);
        ::close(later);
        std::this_thread::sleep_for(1100ms);
        errno = 0;
        EXPECT_EQ(::pread(fd, part.data(), part.size(), 4'500'000), -1);
        EXPECT_EQ(errno, EIO);
        ::close(fd);
        ::kill(mount.pid(), SIGTERM);
        EXPECT_EQ(mount.wait(10s), 0) << "kry mount did not end within 10 s of SIGTERM";
        ExpectSaidOnce(FileBytes(t.path("fehler")), "kry: " + texts::ContainerChanged(container) + "\n");
    }
}

// What stands in the way of a mount is said in one line with status 2: FUSE missing (kry started
// where /dev holds nothing but /dev/null), a folder that is not there on a file system with no
// room left; a folder on such a file system mounts all the same (a mount takes no room).
TEST(Mount, FaultsAreOneLineWithStatus2AndAFullFileSystemMountsAllTheSame) {
    RequireFuse();
    TempTree t;
    MakeSource(t);
    Lock(t, "c.kryx");
    const std::string full = t.path("voll");
    std::filesystem::create_directories(full);
    ASSERT_EQ(::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k,nr_inodes=4"), 0) << std::strerror(errno);
    struct Unmounted {
        std::string at;
        ~Unmounted() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmounted{full};
    std::filesystem::create_directories(full + "/da");
    {
        // Every byte and inode taken.
        std::ofstream fill(full + "/f", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && fill.write(block.data(), block.size()); ++i) fill.flush();
    }
    ::close(::open((full + "/g").c_str(), O_WRONLY | O_CREAT, 0600));
    errno = 0;
    EXPECT_EQ(::mkdir((full + "/neu").c_str(), 0700), -1);
    EXPECT_EQ(errno, ENOSPC) << "the file system is not full: the fixture shows nothing";

    struct Case {
        const char* what;
        std::string run;  // what runs kry
        std::string folder;
        std::string line;
    };
    const std::string kry = KRY_PATH;
    const Case cases[] = {
        {"no /dev/fuse",
         "unshare -m --propagation private sh -c 'mount -t tmpfs none /dev && mknod -m 666 /dev/null c 1 3 && "
         "exec \"$0\" \"$@\"' " + kry,
         t.path("src"), texts::kNoFuse},
        {"a folder missing on a full file system", kry, full + "/fehlt", texts::MountFolderMissing(full + "/fehlt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string err = t.path("fehler");
        const std::string command = "printf '%s\\n' '" + kPassword + "' | LANG=de_DE.UTF-8 LC_ALL= LANGUAGE= " + c.run +
                                    " mount " + t.path("c.kryx") + " " + c.folder + " --password-stdin 2> " + err;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), 2) << command;
        EXPECT_EQ(FileBytes(err), "kry: " + c.line + "\n");
    }

    Mount mount(t.path("c.kryx"), full + "/da", kPassword, t.path("fehler"));
    ASSERT_TRUE(mount.up());
    EXPECT_EQ(FileBytes(full + "/da/a.txt"), "hallo\n");
}

// A file still open keeps the container open: kry umount says so in the user's language and
// leaves the mount as it is; -z frees the folder at once and the open file reads on until closed.
TEST(Mount, AFileStillOpenIsSaidAndLazyUnmountWaitsForIt) {
    RequireFuse();
    TempTree t;
    MakeSource(t);
    Lock(t, "c.kryx");
    const std::string at = t.path("offen");
    std::filesystem::create_directories(at);
    struct Case {
        std::string locale, busy;
    };
    const Case cases[] = {
        {"LANG=de_DE.UTF-8", "kry: " + texts::MountBusy(at) +
                                 " Mit \"kry umount -z\" wird der Ordner gleich freigegeben und der Rerorezu "
                                 "geschlossen, sobald sie zu ist.\n"},
        {"LANG=C.UTF-8", "kry: The container in (" + at + ") is still in use: a file from it is open in a program. "
                         "With \"kry umount -z\" the folder is freed at once and the container closed as soon as "
                         "the file is closed.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        Mount mount(t.path("c.kryx"), at, kPassword, t.path("fehler"));
        ASSERT_TRUE(mount.up());
        const int fd = ::open((at + "/a.txt").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const auto busy = RunKry({"umount", at}, "", "", {c.locale});
        EXPECT_EQ(busy.status, 2);
        EXPECT_EQ(busy.err, c.busy);
        EXPECT_TRUE(IsContentMount(at));
        EXPECT_EQ(FileBytes(at + "/a.txt"), "hallo\n");

        EXPECT_EQ(RunKry({"umount", "-z", at}, "", "", {c.locale}).status, 0);
        EXPECT_FALSE(IsContentMount(at));
        char bytes[6] = {};
        EXPECT_EQ(::pread(fd, bytes, sizeof bytes, 0), 6);
        EXPECT_EQ(std::string(bytes, sizeof bytes), "hallo\n");
        ::close(fd);
        EXPECT_EQ(mount.wait(10s), 0) << "kry mount did not end within 10 s of its last file being closed";
    }
}

}  // namespace
}  // namespace rz
