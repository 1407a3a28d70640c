// A container held open to be read where it lies (a mount): the tree unlock would make of it, and
// any part of any file read on demand, decrypting and decompressing only what the part lies in.
//
// The container is opened once and held: its file handle is kept, and reads fail once the file is
// changed in place or another one takes its name (renamed over it), instead of going on with the
// old one unseen or mixing old and new. Nothing of it is written anywhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "operations/OpenContainer.h"

namespace rz {

// Whole decompressed blocks a content keeps (4 MiB each): reading a file front to back, or a few
// files by turns, decompresses each block once; and a tree read folder by folder, whose files of one
// name lie together in the container, finds most blocks it goes back to still there (bench/mount:
// /usr/share/doc read whole in 5.0 s with 4 blocks, 2.0 s with 12). 48 MiB stay below what the key
// derivation took before: the mount's peak memory does not grow.
inline constexpr std::size_t kContentCachedBlocks = 12;
// The most a container that is read front to back only (the first strong version) keeps of one
// file's data: the window a read is served from.
inline constexpr std::size_t kContentWindowBytes = std::size_t{8} << 20;

struct ContentOpening;

class ContainerContent {
public:
    struct Node {
        std::string name;  // the component as unlock names it (UTF-8); empty for the root
        std::uint32_t parent = 0;
        bool folder = false;
        std::uint64_t length = 0;
        FileTimes times;
        std::uint32_t mode = 0;  // the permission bits unlock gives it, the umask applied
        std::vector<std::uint32_t> children;  // a folder's, in the container's order
        std::int64_t entry = -1;              // a file's entry number in the walk
        EntryPlace place;
    };
    static constexpr std::uint32_t kRoot = 0;

    ~ContainerContent();
    ContainerContent(const ContainerContent&) = delete;
    ContainerContent& operator=(const ContainerContent&) = delete;

    std::size_t size() const { return nodes_.size(); }
    const Node& node(std::uint32_t id) const { return nodes_[id]; }
    // The child of folder named name, or nothing.
    std::optional<std::uint32_t> lookup(std::uint32_t folder, const std::string& name) const;

    // size bytes of file id's data from offset on into out (fewer at its end): the count, or -1 when
    // bytes on the way are damaged or cannot be read, or the container is no longer the file that
    // was opened, also at its path: written to, or another file put in its place. Its handle is asked
    // on every read; its path once a second at most, and at once for a file's first bytes. Once it
    // is not, every read fails, and onChanged, where set, is called the first time. Called from any
    // thread, one call at a time.
    std::int64_t read(std::uint32_t id, std::uint64_t offset, std::uint8_t* out, std::size_t size);
    std::function<void()> onChanged;

    // Whether damage was found: in the walk, or since, in a read. Told once through onDamage, where
    // that is set, the first time a read finds it.
    bool damaged() const;
    std::function<void()> onDamage;

private:
    friend ContentOpening OpenContent(LockerUi& ui, FileSystem& fs, const std::string& containerPath,
                                      const std::string& shownFolder, const Secret* knownPassword,
                                      const std::string* knownKeyFile);
    ContainerContent(OpenedContainer container, FileSystem& fs, std::string path);
    bool unchangedLocked(bool now);  // see read
    std::uint32_t folderFor(const std::string& relative, std::size_t end, const FileTimes& times, std::uint32_t mode);
    std::int64_t readFrontToBack(const Node& file, std::uint64_t offset, std::uint8_t* out, std::size_t size);
    void damageFound();

    OpenedContainer container_;
    FileSystem& fs_;
    std::string path_;
    FileInfo opened_;      // the container as it was opened
    bool changed_ = false;
    std::chrono::steady_clock::time_point pathChecked_;
    bool placed_ = false;  // every file's place is known: parts are read where they lie
    std::vector<Node> nodes_;
    // Keyed by the folder's number (4 bytes) and the name.
    std::unordered_map<std::string, std::uint32_t> byName_;
    mutable std::mutex mutex_;
    bool damaged_ = false;
    bool told_ = false;

    // For a container read front to back: a reader of its own, opened with the password again, the
    // entry it is at, and the window of one file's data read last.
    struct FrontToBack;
    std::unique_ptr<FrontToBack> frontToBack_;
};

struct ContentOpening {
    std::unique_ptr<ContainerContent> content;
    // Done also where entries were not shown (each said in the error list) or the container is
    // damaged; anything else when it is not to be read at all (the user has been told).
    OperationResult result;
};

// Opens the container at containerPath as unlock does (the password asked unless known; with the key
// file known for it, none: see TestPassword), walks it under the progress window and keeps its tree.
// An entry unlock would not make (an unsafe name, one that an earlier entry took, one under a file,
// one the writer withdrew) is left out and gets unlock's line in the error list, with its path below
// shownFolder (where the tree is shown); a container damaged on the way is said with the
// damaged-container line, in the error list, and keeps what was read. The error list is shown once
// the walk is over. fs outlives the content: it is asked whether the container is still there.
ContentOpening OpenContent(LockerUi& ui, FileSystem& fs, const std::string& containerPath,
                           const std::string& shownFolder, const Secret* knownPassword = nullptr,
                           const std::string* knownKeyFile = nullptr);

}  // namespace rz
