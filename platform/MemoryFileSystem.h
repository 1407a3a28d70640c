// A file system held in memory, behind the same interface as the real one: for fuzzing, where the
// disk would make every run many times slower, and for tests that need no disk.
//
// It holds folders, regular files with their bytes and times, and symbolic links, and answers every
// call the way the POSIX backend does on Linux: the same links followed or refused, the same names
// too long (255 bytes a name, 4096 a path), the same new files that stay out of sight until
// commit() and leave the old file in place until then, the same refusals (a missing folder, a
// name taken, a folder where a file is to go). What it leaves out, no caller can tell apart from a
// quiet disk:
//   - owners and permissions: every file and folder can be read, written and searched, as for root;
//   - devices, pipes and sockets;
//   - other programs: nothing changes in it but through its own calls;
//   - the last access time moves only by setTimes(), as on a file system mounted with noatime.
// Listings come in the byte order of the names, and time is a clock of its own that starts at
// 2024-01-01 and moves one tick (100 ns) at each call that changes something or asks for the time:
// the same calls give the same results, run after run.
//
// Paths are absolute or taken from the root; the separator is '/'. All calls may come from any
// thread (an unlock finishes files on a second one, a lock reads ahead on one).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace rz {

namespace memfs {
struct Tree;
}

class MemoryFileSystem final : public FileSystem {
public:
    MemoryFileSystem();
    ~MemoryFileSystem() override;
    MemoryFileSystem(const MemoryFileSystem&) = delete;
    MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

    std::unique_ptr<NewFile> createReplacement(const std::string& path) override;
    std::unique_ptr<File> openRead(const std::string& path) override;
    Unopened whyNotOpened(const std::string& path) override;
    std::unique_ptr<File> openReadBelow(const std::string& folder, const std::string& relativePath) override;
    bool createFolders(const std::string& path) override;
    bool isFolder(const std::string& path) override;
    bool removeFile(const std::string& path) override;
    int enterFolder(const std::string& path, std::unique_ptr<Folder>& out) override;
    std::unique_ptr<Destination> openDestination(const std::string& path) override;
    FileTime now() override;
    std::uint32_t creationMask() override;

    // The umask the files and folders made through the interface are made with (022 at first).
    void setCreationMask(std::uint32_t mask);
    // Makes names that differ only in the case of ASCII letters one name, as FAT and exFAT do.
    void foldCase(bool on);

    // What a test does with the system's own tools around the interface: making files, links and
    // folders directly, and looking at them afterwards. Links are followed where those tools follow
    // them.

    // Writes bytes to path as a program that opens it for writing: a file there, or the one a link
    // there leads to, gets them in its place; otherwise a new file is made. False when the folder is
    // missing or path is a folder.
    bool writeFile(const std::string& path, std::string_view bytes);
    // A symbolic link at path holding target as it is given. False when the name is taken or the
    // folder is missing.
    bool makeLink(const std::string& path, const std::string& target);
    // Removes what is at path, with everything below it; a link itself, not what it leads to. False
    // when nothing is there.
    bool remove(const std::string& path);
    // Gives the file or folder at path (a link followed) the permission bits of mode (07777), as
    // chmod does. False when nothing is there.
    bool setMode(const std::string& path, std::uint32_t mode);

    enum class Kind { Missing, File, Folder, Link };
    // What is at path itself; a link there is not followed.
    Kind kind(const std::string& path) const;
    // The bytes of the file at path, or of the file a link there leads to; none when there is none.
    std::optional<std::string> fileBytes(const std::string& path) const;
    // What the link at path holds; none when path is not a link.
    std::optional<std::string> linkTarget(const std::string& path) const;
    // The names in the folder at path (or in the one a link there leads to), in byte order; none
    // when there is no folder.
    std::optional<std::vector<std::string>> names(const std::string& path) const;

private:
    // Shared with every file, folder and destination handed out, which may outlive this object.
    std::shared_ptr<memfs::Tree> tree_;
};

}  // namespace rz
