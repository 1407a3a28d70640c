// The file system interface in memory, answering as the POSIX backend does on Linux.
#include "platform/MemoryFileSystem.h"

#include <cerrno>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>

#include "platform/MemoryFile.h"

namespace rz {

namespace memfs {

// Linux's limits, which the real backend meets: the bytes of one name, the bytes of a path with its
// closing NUL, and the links one lookup follows.
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kPathMax = 4096;
constexpr int kLinksMax = 40;
// The device every file here is on, and the moment the clock starts: 2024-01-01 00:00 UTC.
constexpr std::uint64_t kDevice = 0x4D454D;
constexpr FileTime kStart = 133'485'408'000'000'000;

struct Node;
using NodePtr = std::shared_ptr<Node>;
using Kind = MemoryFileSystem::Kind;

struct Node {
    Node(Kind k, std::uint64_t number) : kind(k), inode(number) {}
    const Kind kind;
    const std::uint64_t inode;
    // A file's bytes and times, and when its content or status last changed, in nanoseconds.
    std::string bytes;
    FileTimes times;
    std::uint64_t change = 0;
    std::uint32_t mode = 0644;  // permission bits, kept and told but never enforced
    // A folder's entries and the folder that holds it. A removed folder keeps no entries, and
    // nothing can be made in it or looked up below it, as in a removed folder still open.
    std::map<std::string, NodePtr, std::less<>> entries;
    std::weak_ptr<Node> parent;
    bool removed = false;
    // A link's content.
    std::string target;
};

struct Tree {
    std::mutex mutex;
    FileTime clock = kStart;
    std::uint64_t nextInode = 1;
    // Names that differ only in the case of ASCII letters are one name, as on FAT and exFAT; a
    // folder's listing shows each name as it was made.
    bool foldCase = false;
    std::uint32_t mask = 022;  // the umask
    NodePtr root;  // after the clock and the numbers, which making it takes

    Tree() : root(make(Kind::Folder)) { root->parent = root; }

    FileTime tick() { return ++clock; }
    // The clock as a change time, in nanoseconds.
    std::uint64_t changeNow() { return tick() * 100; }

    NodePtr make(Kind kind) {
        auto node = std::make_shared<Node>(kind, nextInode++);
        if (kind == Kind::Folder) node->mode = 0755;
        const FileTime t = tick();
        node->times = {t, t, t};
        node->change = t * 100;
        return node;
    }
    NodePtr makeIn(const NodePtr& folder, std::string_view name, Kind kind) {
        NodePtr node = make(kind);
        if (kind == Kind::Folder) node->parent = folder;
        folder->entries.emplace(std::string(name), node);
        return node;
    }
    // Content or status changed now.
    void touch(Node& file, bool content) {
        const FileTime t = tick();
        if (content) file.times.lastWrite = t;
        file.change = t * 100;
    }
};

namespace {

// A path as the system reads it: up to its first NUL byte.
std::string_view AsSystemReadsIt(std::string_view path) { return path.substr(0, path.find('\0')); }

std::string_view BaseName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A name as a folder that ignores the case of ASCII letters compares it.
std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// The entry of folder that has name, as the tree compares names.
auto FindEntry(const Tree& tree, Node& folder, std::string_view name) {
    if (!tree.foldCase) return folder.entries.find(name);
    const std::string folded = Folded(name);
    for (auto it = folder.entries.begin(); it != folder.entries.end(); ++it)
        if (Folded(it->first) == folded) return it;
    return folder.entries.end();
}

// One name looked up in folder, without following a link: the node, or null with error set.
NodePtr Step(const Tree& tree, const NodePtr& folder, std::string_view name, int& error) {
    error = 0;
    if (name.size() > kNameMax) {
        error = ENAMETOOLONG;
        return nullptr;
    }
    if (folder->removed) {
        error = ENOENT;
        return nullptr;
    }
    if (name == ".") return folder;
    if (name == "..") {
        NodePtr parent = folder->parent.lock();
        if (!parent) error = ENOENT;
        return parent;
    }
    const auto it = FindEntry(tree, *folder, name);
    if (it != folder->entries.end()) return it->second;
    error = ENOENT;
    return nullptr;
}

struct Lookup {
    int error = 0;
    NodePtr folder;    // the folder that holds the last component
    std::string name;  // the last component; empty for the root
    NodePtr node;      // what has that name; null when nothing has
};

// Looks path up from start (from the root when it is absolute), as the system does: every
// component but the last must lead to a folder, links followed; the last is followed when
// followLast, or when the path ends with a separator, and must then be a folder. A missing last
// component is no error: node is null.
Lookup Walk(Tree& tree, const NodePtr& start, std::string_view path, bool followLast, int& links) {
    Lookup out;
    if (path.empty()) {
        out.error = ENOENT;
        return out;
    }
    if (path.size() >= kPathMax) {
        out.error = ENAMETOOLONG;
        return out;
    }
    NodePtr current = path.front() == '/' ? tree.root : start;
    const bool trailing = path.back() == '/';
    std::size_t at = path.find_first_not_of('/');
    if (at == std::string_view::npos) {
        out.folder = current;
        out.node = current;
        return out;
    }
    for (;;) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, end - at);
        at = path.find_first_not_of('/', end);
        const bool last = at == std::string_view::npos;
        int error = 0;
        NodePtr next = Step(tree, current, part, error);
        if (error == ENAMETOOLONG || (error != 0 && !last)) {
            out.error = error;
            return out;
        }
        if (next && next->kind == Kind::Link && (!last || followLast || trailing)) {
            if (++links > kLinksMax) {
                out.error = ELOOP;
                return out;
            }
            Lookup reached = Walk(tree, current, next->target, true, links);
            if (reached.error != 0) return reached;
            if (last) {
                if (trailing && reached.node && reached.node->kind != Kind::Folder) reached.error = ENOTDIR;
                return reached;
            }
            next = reached.node;
            if (!next) {
                out.error = ENOENT;
                return out;
            }
        }
        if (last) {
            if (trailing && next && next->kind != Kind::Folder) out.error = ENOTDIR;
            out.folder = current;
            out.name = part;
            out.node = std::move(next);
            return out;
        }
        if (next->kind != Kind::Folder) {
            out.error = ENOTDIR;
            return out;
        }
        current = std::move(next);
    }
}

Lookup Walk(Tree& tree, std::string_view path, bool followLast) {
    int links = 0;
    return Walk(tree, tree.root, path, followLast, links);
}

// Makes a new file's name: false when it cannot be made in folder (removed, or the name too long
// or not a plain name).
bool NameCanBeMade(const Node& folder, std::string_view name) {
    return !folder.removed && !name.empty() && name.size() <= kNameMax && name != "." && name != "..";
}

// An open file, as a plain File or as a NewFile: it stays the same file whatever later takes its
// name, as an open descriptor does.
template <typename Base>
class MemoryFileOf : public Base {
public:
    // name: the path it was opened by, for the attribute a leading dot gives.
    MemoryFileOf(std::shared_ptr<Tree> tree, NodePtr node, std::string_view name, bool writable)
        : tree_(std::move(tree)), node_(std::move(node)), hidden_(BaseName(name).starts_with('.')),
          writable_(writable) {}

    std::int64_t read(void* data, std::size_t size) override {
        const std::lock_guard lock(tree_->mutex);
        if (!node_) return -1;
        return ReadBytesAt(node_->bytes, position_, data, size);
    }
    std::int64_t write(const void* data, std::size_t size) override {
        const std::lock_guard lock(tree_->mutex);
        if (!node_ || !writable_) return -1;
        if (size == 0) return 0;
        try {
            const std::int64_t n = WriteBytesAt(node_->bytes, position_, data, size);
            tree_->touch(*node_, true);
            return n;
        } catch (const std::exception&) {
            // Beyond what memory holds: as a full disk.
            return -1;
        }
    }
    bool seek(std::int64_t position) override {
        if (position < 0) return false;
        position_ = static_cast<std::size_t>(position);
        return true;
    }
    std::int64_t position() override { return static_cast<std::int64_t>(position_); }
    std::int64_t length() override {
        const std::lock_guard lock(tree_->mutex);
        return node_ ? static_cast<std::int64_t>(node_->bytes.size()) : -1;
    }
    bool truncate(std::int64_t length) override {
        const std::lock_guard lock(tree_->mutex);
        if (!node_ || !writable_ || length < 0) return false;
        try {
            node_->bytes.resize(static_cast<std::size_t>(length));
        } catch (const std::exception&) {
            return false;
        }
        tree_->touch(*node_, true);
        return true;
    }
    bool info(FileInfo& out) override {
        const std::lock_guard lock(tree_->mutex);
        if (!node_) return false;
        out.length = static_cast<std::int64_t>(node_->bytes.size());
        out.times = node_->times;
        out.attributes = kAttrArchive | (hidden_ ? kAttrHidden : 0);
        out.regular = true;
        out.device = kDevice;
        out.inode = node_->inode;
        out.change = node_->change;
        out.mode = node_->mode;
        return true;
    }
    // As on Linux: the creation time stays.
    bool setTimes(const FileTimes& times) override {
        const std::lock_guard lock(tree_->mutex);
        if (!node_) return false;
        node_->times.lastAccess = times.lastAccess;
        node_->times.lastWrite = times.lastWrite;
        tree_->touch(*node_, false);
        return true;
    }

protected:
    std::shared_ptr<Tree> tree_;
    NodePtr node_;  // null once closed

private:
    std::size_t position_ = 0;
    const bool hidden_;
    const bool writable_;
};

class MemoryNewFile final : public MemoryFileOf<NewFile> {
public:
    // existing: the file it is to replace, when there is one; commit() then puts it in that file's
    // place while the name still has it, and otherwise only while nothing has the name. mode: the
    // mode it gets at commit() unless setMode() gave one.
    MemoryNewFile(std::shared_ptr<Tree> tree, NodePtr file, NodePtr folder, std::string name, const NodePtr& existing,
                  std::uint32_t mode)
        : MemoryFileOf<NewFile>(std::move(tree), std::move(file), name, true), folder_(std::move(folder)),
          name_(std::move(name)), mode_(mode) {
        node_->mode = 0600;
        if (existing) {
            replaced_.device = kDevice;
            replaced_.inode = existing->inode;
            replacedKnown_ = true;
            mode_ = existing->mode & 0777;
        }
    }

    bool commit() override {
        const std::lock_guard lock(tree_->mutex);
        if (committed_) return true;
        if (!node_ || !NameCanBeMade(*folder_, name_)) return false;
        if (!modeGiven_) node_->mode = mode_;
        const auto there = FindEntry(*tree_, *folder_, name_);
        if (there == folder_->entries.end()) {
            folder_->entries.emplace(name_, node_);
        } else {
            // Only the file it was made to replace; anything that took the name since stays.
            if (!replacedKnown_ || there->second->inode != replaced_.inode) return false;
            there->second = node_;
        }
        tree_->touch(*node_, false);
        committed_ = true;
        return true;
    }
    bool flush() override { return node_ != nullptr; }
    bool replaced(FileInfo& out) override {
        if (replacedKnown_) out = replaced_;
        return replacedKnown_;
    }
    bool setMode(std::uint32_t mode) override {
        const std::lock_guard lock(tree_->mutex);
        if (!node_) return false;
        modeGiven_ = true;
        node_->mode = mode & 0777;
        tree_->touch(*node_, false);
        return true;
    }
    void close() override {
        const std::lock_guard lock(tree_->mutex);
        node_.reset();
    }

private:
    NodePtr folder_;
    std::string name_;
    std::uint32_t mode_;
    bool modeGiven_ = false;
    bool committed_ = false;
    bool replacedKnown_ = false;
    FileInfo replaced_;
};

class MemoryFolder final : public Folder {
public:
    MemoryFolder(std::shared_ptr<Tree> tree, NodePtr node) : tree_(std::move(tree)), node_(std::move(node)) {}

    // Never through a link, as the real backend enters with O_NOFOLLOW.
    int enter(const std::string& name, std::unique_ptr<Folder>& out) override {
        const std::lock_guard lock(tree_->mutex);
        int links = 0;
        const Lookup at = Walk(*tree_, node_, AsSystemReadsIt(name), false, links);
        if (at.error != 0) return at.error;
        if (!at.node) return ENOENT;
        if (at.node->kind != Kind::Folder) return ENOTDIR;
        out = std::make_unique<MemoryFolder>(tree_, at.node);
        return 0;
    }
    bool startListing() override {
        const std::lock_guard lock(tree_->mutex);
        listing_.clear();
        for (const auto& [name, node] : node_->entries)
            listing_.push_back({name, node->kind == Kind::Folder ? FolderEntry::Kind::Folder : FolderEntry::Kind::File});
        next_ = 0;
        listed_ = true;
        return true;
    }
    bool next(FolderEntry& entry) override {
        if (!listed_ || next_ == listing_.size()) return false;
        entry = listing_[next_++];
        return true;
    }
    bool broken() const override { return false; }
    bool info(FileInfo& out) override {
        const std::lock_guard lock(tree_->mutex);
        out = {};
        out.times = node_->times;
        out.mode = node_->mode;
        out.attributes = kAttrDirectory;
        out.device = kDevice;
        out.inode = node_->inode;
        out.change = node_->change;
        return true;
    }

private:
    std::shared_ptr<Tree> tree_;
    NodePtr node_;
    // The entries as they were when the listing started.
    std::vector<FolderEntry> listing_;
    std::size_t next_ = 0;
    bool listed_ = false;
};

// The components of a relative path below a folder, or none where it could lead elsewhere:
// absolute, or with a "." or ".." component.
std::optional<std::vector<std::string_view>> Components(std::string_view relative) {
    relative = AsSystemReadsIt(relative);
    if (!relative.empty() && relative.front() == '/') return std::nullopt;
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', at), relative.size());
        const std::string_view part = relative.substr(at, end - at);
        if (part == "." || part == "..") return std::nullopt;
        if (!part.empty()) parts.push_back(part);
        at = end + 1;
    }
    return parts;
}

class MemoryDestination final : public Destination {
public:
    MemoryDestination(std::shared_ptr<Tree> tree, NodePtr root) : tree_(std::move(tree)), root_(std::move(root)) {}

    bool createFolders(const std::string& relativeFolder) override {
        const std::lock_guard lock(tree_->mutex);
        return OpenFolder(relativeFolder, true) != nullptr;
    }

    Found probe(const std::string& relativePath) override {
        const std::lock_guard lock(tree_->mutex);
        std::string_view last;
        const NodePtr folder = FolderOf(relativePath, last);
        if (!folder) return Found::Unknown;
        int error = 0;
        const NodePtr node = Step(*tree_, folder, last, error);
        if (error != 0) return error == ENOENT ? Found::Nothing : Found::Unknown;
        if (node->kind == Kind::Folder) return Found::Nothing;
        const std::string normal = Normal(relativePath);
        if (madeExact_.count(normal)) return Found::Made;
        // Found under a name only a file made here matches, in other cases, and not listed as spelled.
        if (madeFolded_.count(CaseFolded(normal)) && !folder->entries.count(last)) return Found::Twin;
        return Found::Something;
    }

    std::unique_ptr<NewFile> createNew(const std::string& relativePath) override {
        const std::lock_guard lock(tree_->mutex);
        std::string_view last;
        const NodePtr folder = FolderOf(relativePath, last);
        if (!folder || folder->removed) return nullptr;
        GivenOut(relativePath);
        return std::make_unique<MemoryNewFile>(tree_, tree_->make(Kind::File), folder, std::string(last), nullptr,
                                               0666 & ~tree_->mask);
    }

    // Only a regular file is replaced: a link, a folder stays as it is.
    std::unique_ptr<NewFile> create(const std::string& relativePath) override {
        const std::lock_guard lock(tree_->mutex);
        std::string_view last;
        const NodePtr folder = FolderOf(relativePath, last);
        if (!folder || folder->removed) return nullptr;
        int error = 0;
        const NodePtr existing = Step(*tree_, folder, last, error);
        if (error != 0 && error != ENOENT) return nullptr;
        if (existing && existing->kind != Kind::File) return nullptr;
        GivenOut(relativePath);
        return std::make_unique<MemoryNewFile>(tree_, tree_->make(Kind::File), folder, std::string(last), existing,
                                               0666 & ~tree_->mask);
    }

    FolderDone finishFolder(const std::string& relativeFolder, const FileTimes& times, std::uint32_t mode) override {
        const std::lock_guard lock(tree_->mutex);
        const NodePtr folder = OpenFolder(relativeFolder, true);
        if (!folder || folder == root_) return FolderDone::NotMade;
        if (!madeFolders_.count(folder->inode)) return FolderDone::Kept;
        folder->times.lastAccess = times.lastAccess;
        folder->times.lastWrite = times.lastWrite;
        folder->mode = mode & 0777;
        tree_->touch(*folder, false);
        return FolderDone::Made;
    }

private:
    // The path as made names are remembered: its components joined by single separators.
    static std::string Normal(std::string_view relative) {
        std::string normal;
        for (const std::string_view part : Components(relative).value_or(std::vector<std::string_view>{})) {
            if (!normal.empty()) normal += '/';
            normal += part;
        }
        return normal;
    }

    void GivenOut(std::string_view relativePath) {
        const std::string normal = Normal(relativePath);
        madeFolded_.insert(CaseFolded(normal));
        madeExact_.insert(normal);
    }

    // The folder that holds relativePath, with its last component in last; null when the path ends
    // in a separator, leads elsewhere or its folder cannot be reached. Reached a component at a
    // time, a path may be longer than any the system takes whole.
    NodePtr FolderOf(std::string_view relativePath, std::string_view& last) {
        relativePath = AsSystemReadsIt(relativePath);
        const auto slash = relativePath.find_last_of('/');
        last = slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1);
        if (last.empty() || last == "." || last == ".." || slash == 0) return nullptr;
        return OpenFolder(slash == std::string_view::npos ? std::string_view() : relativePath.substr(0, slash), false);
    }

    // The folder relativeFolder below the destination, reached one component at a time and never
    // through a link or a ".."; missing folders are made when asked. Null on failure.
    NodePtr OpenFolder(std::string_view relativeFolder, bool create) {
        const auto parts = Components(relativeFolder);
        if (!parts) return nullptr;
        NodePtr folder = root_;
        for (const std::string_view part : *parts) {
            int error = 0;
            NodePtr next = Step(*tree_, folder, part, error);
            if (!next && error == ENOENT && create && NameCanBeMade(*folder, part)) {
                next = tree_->makeIn(folder, part, Kind::Folder);
                next->mode = 0777 & ~tree_->mask;
                madeFolders_.insert(next->inode);
            }
            if (!next || next->kind != Kind::Folder) return nullptr;
            folder = std::move(next);
        }
        return folder;
    }

    std::shared_ptr<Tree> tree_;
    NodePtr root_;
    // The folders made here (their inodes), and the files given out here, as spelled and
    // case-folded.
    std::set<std::uint64_t> madeFolders_;
    std::set<std::string, std::less<>> madeExact_;
    std::set<std::string, std::less<>> madeFolded_;
};

// Takes what is at node out of the tree, and everything below it.
void MarkRemoved(Node& node) {
    if (node.kind != Kind::Folder) return;
    node.removed = true;
    for (auto& [name, child] : node.entries) MarkRemoved(*child);
    node.entries.clear();
}

}  // namespace

}  // namespace memfs

using memfs::Kind;
using memfs::Lookup;
using memfs::NodePtr;

MemoryFileSystem::MemoryFileSystem() : tree_(std::make_shared<memfs::Tree>()) {}

MemoryFileSystem::~MemoryFileSystem() = default;

std::unique_ptr<NewFile> MemoryFileSystem::createReplacement(const std::string& path) {
    const std::string_view p = memfs::AsSystemReadsIt(path);
    const std::lock_guard lock(tree_->mutex);
    // A path that ends in a separator names no file to make.
    if (p.empty() || p.back() == '/') return nullptr;
    Lookup at = memfs::Walk(*tree_, p, false);
    if (at.error != 0) return nullptr;
    // A link at path stays; the file it leads to is replaced, when there is one.
    if (at.node && at.node->kind == Kind::Link) {
        at = memfs::Walk(*tree_, p, true);
        if (at.error != 0 || !at.node) return nullptr;
    }
    if (at.node && at.node->kind != Kind::File) return nullptr;
    if (at.folder->removed) return nullptr;
    // A file that replaces none is its owner's alone.
    return std::make_unique<memfs::MemoryNewFile>(tree_, tree_->make(Kind::File), at.folder, at.name, at.node, 0600);
}

std::unique_ptr<File> MemoryFileSystem::openRead(const std::string& path) {
    const std::string_view p = memfs::AsSystemReadsIt(path);
    const std::lock_guard lock(tree_->mutex);
    const Lookup at = memfs::Walk(*tree_, p, true);
    if (at.error != 0 || !at.node || at.node->kind != Kind::File) return nullptr;
    return std::make_unique<memfs::MemoryFileOf<File>>(tree_, at.node, p, false);
}

Unopened MemoryFileSystem::whyNotOpened(const std::string& path) {
    const std::string_view p = memfs::AsSystemReadsIt(path);
    const std::lock_guard lock(tree_->mutex);
    Unopened why;
    const Lookup here = memfs::Walk(*tree_, p, false);
    if (here.error != 0 || !here.node) return why;
    why.link = here.node->kind == Kind::Link;
    const Lookup at = why.link ? memfs::Walk(*tree_, p, true) : here;
    if (at.error == ENOENT || at.error == ENOTDIR || at.error == ELOOP || (at.error == 0 && !at.node))
        why.what = Unopened::What::Nowhere;
    else if (at.error == 0)
        why.what = at.node->kind == Kind::Folder ? Unopened::What::Folder : Unopened::What::File;
    return why;
}

std::unique_ptr<File> MemoryFileSystem::openReadBelow(const std::string& folder, const std::string& relativePath) {
    const std::string path = JoinPath(folder, relativePath);
    if (memfs::AsSystemReadsIt(path).size() < memfs::kPathMax) return openRead(path);
    // As the real backend does: from the folder one folder at a time, never through a link.
    const auto parts = memfs::Components(relativePath);
    if (!parts || parts->empty()) return nullptr;
    const std::lock_guard lock(tree_->mutex);
    const Lookup at = memfs::Walk(*tree_, memfs::AsSystemReadsIt(folder), true);
    if (at.error != 0 || !at.node || at.node->kind != Kind::Folder) return nullptr;
    NodePtr current = at.node;
    for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
        int error = 0;
        current = memfs::Step(*tree_, current, (*parts)[i], error);
        if (!current || current->kind != Kind::Folder) return nullptr;
    }
    int links = 0;
    const Lookup file = memfs::Walk(*tree_, current, parts->back(), true, links);
    if (file.error != 0 || !file.node || file.node->kind != Kind::File) return nullptr;
    return std::make_unique<memfs::MemoryFileOf<File>>(tree_, file.node, path, false);
}

bool MemoryFileSystem::createFolders(const std::string& path) {
    const std::string_view p = memfs::AsSystemReadsIt(path);
    if (p.empty()) return false;
    {
        const std::lock_guard lock(tree_->mutex);
        // Each leading part in turn, as mkdir takes it: a name already there, whatever it is or
        // leads to, is left as it is.
        for (std::size_t i = 1; i <= p.size(); ++i) {
            if (i < p.size() && p[i] != '/') continue;
            const Lookup at = memfs::Walk(*tree_, p.substr(0, p.find_last_not_of('/', i - 1) + 1), false);
            if (at.error == 0 && !at.node && memfs::NameCanBeMade(*at.folder, at.name))
                tree_->makeIn(at.folder, at.name, Kind::Folder);
        }
    }
    return isFolder(path);
}

bool MemoryFileSystem::isFolder(const std::string& path) {
    const std::string_view p = memfs::AsSystemReadsIt(path);
    const std::lock_guard lock(tree_->mutex);
    const Lookup at = memfs::Walk(*tree_, p, true);
    return at.error == 0 && at.node && at.node->kind == Kind::Folder;
}

int MemoryFileSystem::enterFolder(const std::string& path, std::unique_ptr<Folder>& out) {
    const std::string_view p = memfs::AsSystemReadsIt(path);
    const std::lock_guard lock(tree_->mutex);
    // The chosen folder itself may be reached through a link.
    const Lookup at = memfs::Walk(*tree_, p, true);
    if (at.error != 0) return at.error;
    if (!at.node) return ENOENT;
    if (at.node->kind != Kind::Folder) return ENOTDIR;
    out = std::make_unique<memfs::MemoryFolder>(tree_, at.node);
    return 0;
}

std::unique_ptr<Destination> MemoryFileSystem::openDestination(const std::string& path) {
    const std::string_view p = memfs::AsSystemReadsIt(path);
    const std::lock_guard lock(tree_->mutex);
    const Lookup at = memfs::Walk(*tree_, p, true);
    if (at.error != 0 || !at.node || at.node->kind != Kind::Folder) return nullptr;
    return std::make_unique<memfs::MemoryDestination>(tree_, at.node);
}

FileTime MemoryFileSystem::now() {
    const std::lock_guard lock(tree_->mutex);
    return tree_->tick();
}

std::uint32_t MemoryFileSystem::creationMask() {
    const std::lock_guard lock(tree_->mutex);
    return tree_->mask;
}

void MemoryFileSystem::setCreationMask(std::uint32_t mask) {
    const std::lock_guard lock(tree_->mutex);
    tree_->mask = mask & 0777;
}

void MemoryFileSystem::foldCase(bool on) {
    const std::lock_guard lock(tree_->mutex);
    tree_->foldCase = on;
}

bool MemoryFileSystem::writeFile(const std::string& path, std::string_view bytes) {
    const std::string_view p = memfs::AsSystemReadsIt(path);
    const std::lock_guard lock(tree_->mutex);
    if (p.empty() || p.back() == '/') return false;
    // A link is followed also where it leads nowhere yet: the file is made there.
    const Lookup at = memfs::Walk(*tree_, p, true);
    if (at.error != 0) return false;
    NodePtr file = at.node;
    if (!file) {
        if (!memfs::NameCanBeMade(*at.folder, at.name)) return false;
        file = tree_->makeIn(at.folder, at.name, Kind::File);
    }
    if (file->kind != Kind::File) return false;
    file->bytes.assign(bytes);
    tree_->touch(*file, true);
    return true;
}

bool MemoryFileSystem::makeLink(const std::string& path, const std::string& target) {
    const std::string_view p = memfs::AsSystemReadsIt(path);
    const std::string_view t = memfs::AsSystemReadsIt(target);
    const std::lock_guard lock(tree_->mutex);
    if (t.empty() || p.empty() || p.back() == '/') return false;
    const Lookup at = memfs::Walk(*tree_, p, false);
    if (at.error != 0 || at.node || !memfs::NameCanBeMade(*at.folder, at.name)) return false;
    tree_->makeIn(at.folder, at.name, Kind::Link)->target = t;
    return true;
}

bool MemoryFileSystem::removeFile(const std::string& path) {
    const std::string_view p = memfs::AsSystemReadsIt(path);
    const std::lock_guard lock(tree_->mutex);
    const Lookup at = memfs::Walk(*tree_, p, false);
    if (at.error != 0 || !at.node || at.node->kind == Kind::Folder) return false;
    memfs::MarkRemoved(*at.node);
    at.folder->entries.erase(memfs::FindEntry(*tree_, *at.folder, at.name));
    return true;
}

bool MemoryFileSystem::remove(const std::string& path) {
    const std::string_view p = memfs::AsSystemReadsIt(path);
    const std::lock_guard lock(tree_->mutex);
    const Lookup at = memfs::Walk(*tree_, p, false);
    if (at.error != 0 || !at.node || at.name.empty() || at.name == "." || at.name == "..") return false;
    memfs::MarkRemoved(*at.node);
    at.folder->entries.erase(memfs::FindEntry(*tree_, *at.folder, at.name));
    return true;
}

bool MemoryFileSystem::setMode(const std::string& path, std::uint32_t mode) {
    const std::lock_guard lock(tree_->mutex);
    const Lookup at = memfs::Walk(*tree_, memfs::AsSystemReadsIt(path), true);
    if (at.error != 0 || !at.node) return false;
    at.node->mode = mode & 07777;
    tree_->touch(*at.node, false);
    return true;
}

MemoryFileSystem::Kind MemoryFileSystem::kind(const std::string& path) const {
    const std::lock_guard lock(tree_->mutex);
    const Lookup at = memfs::Walk(*tree_, memfs::AsSystemReadsIt(path), false);
    return at.error == 0 && at.node ? at.node->kind : Kind::Missing;
}

std::optional<std::string> MemoryFileSystem::fileBytes(const std::string& path) const {
    const std::lock_guard lock(tree_->mutex);
    const Lookup at = memfs::Walk(*tree_, memfs::AsSystemReadsIt(path), true);
    if (at.error != 0 || !at.node || at.node->kind != Kind::File) return std::nullopt;
    return at.node->bytes;
}

std::optional<std::string> MemoryFileSystem::linkTarget(const std::string& path) const {
    const std::lock_guard lock(tree_->mutex);
    const Lookup at = memfs::Walk(*tree_, memfs::AsSystemReadsIt(path), false);
    if (at.error != 0 || !at.node || at.node->kind != Kind::Link) return std::nullopt;
    return at.node->target;
}

std::optional<std::vector<std::string>> MemoryFileSystem::names(const std::string& path) const {
    const std::lock_guard lock(tree_->mutex);
    const Lookup at = memfs::Walk(*tree_, memfs::AsSystemReadsIt(path), true);
    if (at.error != 0 || !at.node || at.node->kind != Kind::Folder) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(at.node->entries.size());
    for (const auto& entry : at.node->entries) names.push_back(entry.first);
    return names;
}

}  // namespace rz
