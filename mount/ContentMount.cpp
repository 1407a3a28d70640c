#define FUSE_USE_VERSION 35
#include "mount/ContentMount.h"

#include <fuse_lowlevel.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

#include "core/Secrets.h"

namespace rz {

namespace {

// Nothing in a container changes while it is mounted: the kernel may keep names and attributes.
constexpr double kForever = 365.0 * 24 * 3600;

// libfuse's own messages, English and several per failure, are kept for the one line said instead.
std::string& FuseMessage() {
    static std::string message;
    return message;
}
void KeepFuseMessage(enum fuse_log_level level, const char* format, va_list args) {
    if (level > FUSE_LOG_ERR) return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    std::string& kept = FuseMessage();
    kept = line;
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == ' ')) kept.pop_back();
}

timespec TimeOf(FileTime time) {
    // FILETIME counts 100 ns from 1601; the epoch of Unix lies 11,644,473,600 s later.
    constexpr std::int64_t kUnixEpoch = 116444736000000000LL;
    const std::int64_t since = static_cast<std::int64_t>(time) - kUnixEpoch;
    std::int64_t seconds = since / 10'000'000;
    std::int64_t rest = since % 10'000'000;
    if (rest < 0) {
        rest += 10'000'000;
        --seconds;
    }
    return {static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}

// The mount's name in the list of mounts: commas separate options there.
std::string OptionEscaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == ',' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}  // namespace

struct ContentMount::State {
    State(ContainerContent& c, std::string path) : content(c), containerPath(std::move(path)) {}
    ContainerContent& content;
    std::string containerPath;
    std::string folder;
    fuse_session* session = nullptr;
    bool mounted = false;
    bool signals = false;
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    std::vector<std::uint8_t> buffer;

    fuse_ino_t InodeOf(std::uint32_t id) const { return static_cast<fuse_ino_t>(id) + FUSE_ROOT_ID; }
    // The node of an inode number, or nothing for one the mount never gave.
    std::optional<std::uint32_t> NodeOf(fuse_ino_t ino) const {
        if (ino < FUSE_ROOT_ID || ino - FUSE_ROOT_ID >= content.size()) return std::nullopt;
        return static_cast<std::uint32_t>(ino - FUSE_ROOT_ID);
    }

    void Attributes(std::uint32_t id, struct stat& st) const {
        const ContainerContent::Node& n = content.node(id);
        st = {};
        st.st_ino = InodeOf(id);
        st.st_mode = (n.folder ? S_IFDIR : S_IFREG) | n.mode;
        st.st_nlink = n.folder ? 2 : 1;
        st.st_uid = uid;
        st.st_gid = gid;
        st.st_size = static_cast<off_t>(n.length);
        st.st_blksize = 4096;
        st.st_blocks = static_cast<blkcnt_t>((n.length + 511) / 512);
        st.st_atim = TimeOf(n.times.lastAccess);
        st.st_mtim = TimeOf(n.times.lastWrite);
        st.st_ctim = st.st_mtim;
    }

    fuse_entry_param Entry(std::uint32_t id) const {
        fuse_entry_param e{};
        e.ino = InodeOf(id);
        e.attr_timeout = kForever;
        e.entry_timeout = kForever;
        Attributes(id, e.attr);
        return e;
    }
};

namespace {

ContentMount::State& StateOf(fuse_req_t req) { return *static_cast<ContentMount::State*>(fuse_req_userdata(req)); }

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    auto& s = StateOf(req);
    const auto folder = s.NodeOf(parent);
    const auto found = folder ? s.content.lookup(*folder, name) : std::nullopt;
    if (!found) {
        // A name not there stays not there: the kernel may keep that too.
        fuse_entry_param e{};
        e.entry_timeout = kForever;
        fuse_reply_entry(req, &e);
        return;
    }
    const fuse_entry_param e = s.Entry(*found);
    fuse_reply_entry(req, &e);
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    auto& s = StateOf(req);
    const auto id = s.NodeOf(ino);
    if (!id) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    struct stat st;
    s.Attributes(*id, st);
    fuse_reply_attr(req, &st, kForever);
}

void OpenDir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    auto& s = StateOf(req);
    const auto id = s.NodeOf(ino);
    if (!id) fuse_reply_err(req, ENOENT);
    else if (!s.content.node(*id).folder) fuse_reply_err(req, ENOTDIR);
    else {
        fi->cache_readdir = 1;
        fi->keep_cache = 1;
        fuse_reply_open(req, fi);
    }
}

// A folder's entries from offset on: "." and ".." first, then its children in the container's
// order. With plus, each with its attributes, so that a listing needs no lookup of each name.
void ListFolder(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, bool plus) {
    auto& s = StateOf(req);
    const auto id = s.NodeOf(ino);
    if (!id || !s.content.node(*id).folder) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    const ContainerContent::Node& folder = s.content.node(*id);
    std::vector<char> out(size);
    std::size_t used = 0;
    for (auto i = static_cast<std::size_t>(std::max<off_t>(offset, 0)); i < folder.children.size() + 2; ++i) {
        const std::uint32_t child = i == 0 ? *id : i == 1 ? folder.parent : folder.children[i - 2];
        const char* name = i == 0 ? "." : i == 1 ? ".." : s.content.node(child).name.c_str();
        std::size_t added = 0;
        if (plus) {
            fuse_entry_param e = s.Entry(child);
            // "." and ".." are not looked up by the kernel: they take no count.
            if (i < 2) e.ino = 0, e.attr.st_ino = s.InodeOf(child);
            added = fuse_add_direntry_plus(req, out.data() + used, size - used, name, &e, static_cast<off_t>(i + 1));
        } else {
            struct stat st{};
            st.st_ino = s.InodeOf(child);
            st.st_mode = s.content.node(child).folder ? S_IFDIR : S_IFREG;
            added = fuse_add_direntry(req, out.data() + used, size - used, name, &st, static_cast<off_t>(i + 1));
        }
        if (added > size - used) break;
        used += added;
    }
    fuse_reply_buf(req, out.data(), used);
}

void ReadDir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
    ListFolder(req, ino, size, offset, false);
}
void ReadDirPlus(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
    ListFolder(req, ino, size, offset, true);
}

void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    auto& s = StateOf(req);
    const auto id = s.NodeOf(ino);
    if (!id) fuse_reply_err(req, ENOENT);
    else if (s.content.node(*id).folder) fuse_reply_err(req, EISDIR);
    else if ((fi->flags & O_ACCMODE) != O_RDONLY) fuse_reply_err(req, EROFS);
    // A file needs nothing opened: told so, the kernel opens every file itself from then on, and
    // keeps its pages as it would with keep_cache. That spares two round trips a file, the open and
    // the release (bench/mount's tree of /usr/share/doc read whole: 2.0 s before, 1.4 s after). A
    // container replaced meanwhile is found at the file's first read instead.
    else fuse_reply_err(req, ENOSYS);
}

void Read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
    auto& s = StateOf(req);
    const auto id = s.NodeOf(ino);
    if (!id || offset < 0) {
        fuse_reply_err(req, EINVAL);
        return;
    }
    if (s.buffer.size() < size) GrowWiped(s.buffer, size);
    if (s.buffer.size() < size) s.buffer.resize(size);
    const std::int64_t got = s.content.read(*id, static_cast<std::uint64_t>(offset), s.buffer.data(), size);
    if (got < 0) fuse_reply_err(req, EIO);
    else fuse_reply_buf(req, reinterpret_cast<const char*>(s.buffer.data()), static_cast<std::size_t>(got));
    // The plain bytes do not stay in the buffer after they are handed on.
    WipeMemory(s.buffer.data(), static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
}

void StatFs(fuse_req_t req, fuse_ino_t) {
    auto& s = StateOf(req);
    struct statvfs st{};
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < s.content.size(); ++i) bytes += s.content.node(static_cast<std::uint32_t>(i)).length;
    st.f_bsize = 4096;
    st.f_frsize = 4096;
    st.f_blocks = (bytes + 4095) / 4096;
    st.f_files = s.content.size();
    st.f_namemax = 255;
    fuse_reply_statfs(req, &st);
}

const fuse_lowlevel_ops kOperations = [] {
    fuse_lowlevel_ops ops{};
    ops.lookup = Lookup;
    ops.getattr = GetAttr;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.readdirplus = ReadDirPlus;
    ops.open = Open;
    ops.read = Read;
    ops.statfs = StatFs;
    return ops;
}();

}  // namespace

ContentMount::ContentMount(ContainerContent& content, std::string containerPath)
    : state_(std::make_unique<State>(content, std::move(containerPath))) {}

ContentMount::~ContentMount() {
    if (!state_->session) return;
    if (state_->signals) fuse_remove_signal_handlers(state_->session);
    if (state_->mounted) fuse_session_unmount(state_->session);
    fuse_session_destroy(state_->session);
    WipeBuffer(state_->buffer);
}

std::string ContentMount::mount(const std::string& folder) {
    State& s = *state_;
    s.folder = folder;
    fuse_set_log_func(KeepFuseMessage);
    FuseMessage().clear();
    const std::string options = "ro,default_permissions,subtype=kry,fsname=" + OptionEscaped(s.containerPath);
    const char* argv[] = {"kry", "-o", options.c_str(), nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    s.session = fuse_session_new(&args, &kOperations, sizeof kOperations, &s);
    // What libfuse added to the arguments while it read them is its copy to free.
    fuse_opt_free_args(&args);
    if (!s.session) return FuseMessage().empty() ? std::string("FUSE") : FuseMessage();
    if (fuse_session_mount(s.session, folder.c_str()) != 0) {
        fuse_session_destroy(s.session);
        s.session = nullptr;
        return FuseMessage().empty() ? std::string(std::strerror(errno)) : FuseMessage();
    }
    s.mounted = true;
    return {};
}

void ContentMount::catchSignals() {
    if (!state_->session) return;
    // libfuse takes only signals whose handling is the default.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    state_->signals = fuse_set_signal_handlers(state_->session) == 0;
}

void ContentMount::serve() {
    State& s = *state_;
    if (!s.session) return;
    fuse_session_loop(s.session);
    if (s.signals) {
        fuse_remove_signal_handlers(s.session);
        s.signals = false;
    }
    fuse_session_unmount(s.session);
    s.mounted = false;
}

void ContentMount::stop() {
    if (state_->session) fuse_session_exit(state_->session);
}

bool FuseDeviceThere() { return ::access("/dev/fuse", R_OK | W_OK) == 0; }

bool IsContentMount(const std::string& folder) {
    // /proc/self/mountinfo: the fifth field is the mount point (octal escapes for spaces and the
    // like), the type follows the " - " separator.
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        std::string unescaped;
        for (std::size_t i = 0; i < point.size(); ++i) {
            if (point[i] == '\\' && i + 3 < point.size()) {
                unescaped += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
                i += 3;
            } else {
                unescaped += point[i];
            }
        }
        const auto dash = line.find(" - ");
        if (unescaped == folder && dash != std::string::npos && line.compare(dash + 3, 9, "fuse.kry ") == 0) return true;
    }
    return false;
}

Unmounted Unmount(const std::string& folder, bool lazy, std::string* reason) {
    if (::geteuid() == 0) {
        if (::umount2(folder.c_str(), lazy ? MNT_DETACH : 0) == 0) return Unmounted::Done;
        const int error = errno;
        if (reason) *reason = std::strerror(error);
        return error == EBUSY ? Unmounted::Busy : error == EINVAL ? Unmounted::NotMounted : Unmounted::Failed;
    }
    // fusermount3 says why on its standard error: taken through a pipe.
    int pipe[2];
    if (::pipe(pipe) != 0) return Unmounted::Failed;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    std::vector<const char*> argv{"fusermount3", "-u"};
    if (lazy) argv.push_back("-z");
    argv.push_back("--");
    argv.push_back(folder.c_str());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "fusermount3", &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string said;
    char buffer[256];
    for (ssize_t got; spawned == 0 && (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
    ::close(pipe[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child) {
        if (reason) *reason = std::strerror(spawned != 0 ? spawned : errno);
        return Unmounted::Failed;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Unmounted::Done;
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    if (reason) *reason = said;
    return said.find("busy") != std::string::npos ? Unmounted::Busy : Unmounted::Failed;
}

}  // namespace rz
