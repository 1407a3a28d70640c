// One folder tree on either backend of the file system interface, the real one or the one in
// memory. A test makes its files, folders and links and looks at them afterwards with the same
// calls on both; these use the backend's own means (std::filesystem for the real one), never the
// interface under test.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/MemoryFileSystem.h"

namespace rz::testing {

enum class Backend { Posix, Memory };
const char* BackendName(Backend backend);

class BackendTree {
public:
    using Kind = MemoryFileSystem::Kind;

    // A tree on the real file system is a new folder below base (the temporary folder when empty),
    // removed with everything in it at the end. One in memory is the folder root on a file system of
    // its own; one given the real tree's path meets the same limits of path length.
    static std::unique_ptr<BackendTree> OnRealFiles(const std::filesystem::path& base = {});
    static std::unique_ptr<BackendTree> InMemory(const std::string& root = "/rz");
    static std::unique_ptr<BackendTree> Make(Backend backend) {
        return backend == Backend::Posix ? OnRealFiles() : InMemory();
    }
    virtual ~BackendTree() = default;

    virtual Backend backend() const = 0;
    virtual FileSystem& fs() = 0;
    // The full path of relative below the tree's root, as the interface takes it; the root for "".
    virtual std::string path(const std::string& relative = "") const = 0;

    // Writes the file at relative, folders made as needed; a file there, or the one a link there
    // leads to, gets the bytes in its place. Throws when that fails, as do mkdir and link.
    virtual void write(const std::string& relative, std::string_view bytes) = 0;
    virtual void mkdir(const std::string& relative) = 0;
    virtual void link(const std::string& relative, const std::string& target) = 0;
    // Removes relative with everything below it; nothing when nothing is there.
    virtual void remove(const std::string& relative) = 0;

    // What is at relative itself, a link not followed.
    virtual Kind kind(const std::string& relative) const = 0;
    // The bytes of the regular file at relative, a link followed; none when there is none.
    virtual std::optional<std::string> read(const std::string& relative) const = 0;
    virtual std::optional<std::string> linkTarget(const std::string& relative) const = 0;
    // The names in the folder at relative, a link followed; empty when there is no folder.
    virtual std::set<std::string> names(const std::string& relative = "") const = 0;

    // Every regular file below relative, by its path below it with "/", mapped to its bytes. Links
    // are neither followed nor listed.
    std::map<std::string, std::string> files(const std::string& relative = "") const;
};

}  // namespace rz::testing
