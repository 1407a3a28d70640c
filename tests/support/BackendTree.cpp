/*
 * Gives tests one folder tree on either backend. PosixTree makes a fresh folder with mkdtemp,
 * works on it through std::filesystem and removes it with everything in it when destroyed.
 * MemoryTree owns a MemoryFileSystem and passes each call to it, with the path joined below its
 * root. files() uses only the virtual names, kind and read calls, so it walks both backends the
 * same way.
 */
#include "BackendTree.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "TempTree.h"

namespace rz::testing {

namespace fs = std::filesystem;

// Any value other than Posix is named "Memory".
const char* BackendName(Backend backend) { return backend == Backend::Posix ? "Posix" : "Memory"; }

namespace {

class PosixTree final : public BackendTree {
public:
    explicit PosixTree(const fs::path& base) {
        // mkdtemp overwrites the six X's in place in this buffer, so root_ takes the changed
        // string and each tree gets a folder of its own.
        std::string pattern = ((base.empty() ? fs::temp_directory_path() : base) / "rz-tree-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no folder for a tree below " + base.string());
        root_ = pattern;
    }
    // The error_code overload keeps the destructor from throwing when removal fails.
    ~PosixTree() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    Backend backend() const override { return Backend::Posix; }
    FileSystem& fs() override { return SystemFileSystem(); }
    // The empty case returns the root itself rather than root_ / "", which would end in a
    // separator.
    std::string path(const std::string& relative) const override {
        return relative.empty() ? root_.string() : (root_ / relative).string();
    }

    void write(const std::string& relative, std::string_view bytes) override {
        const fs::path full = root_ / relative;
        // Throws when the folders cannot be made. For "a/b.txt" this makes root/a; for a name with
        // no folder, the parent is the root, which already exists.
        fs::create_directories(full.parent_path());
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The stream state after the write also covers a file that never opened.
        if (!out) throw std::runtime_error("cannot write " + full.string());
    }
    void mkdir(const std::string& relative) override { fs::create_directories(root_ / relative); }
    void link(const std::string& relative, const std::string& target) override {
        // The target is stored as given, not resolved against the root. The throwing overload
        // fails when something already exists at the link's place.
        fs::create_symlink(target, root_ / relative);
    }
    void remove(const std::string& relative) override {
        std::error_code ec;
        fs::remove_all(root_ / relative, ec);
    }

    Kind kind(const std::string& relative) const override {
        std::error_code ec;
        // symlink_status does not follow a link. On error the status type is not_found or none, so
        // anything unreachable reads as Missing.
        const auto status = fs::symlink_status(root_ / relative, ec);
        switch (status.type()) {
            case fs::file_type::not_found:
            case fs::file_type::none: return Kind::Missing;
            case fs::file_type::symlink: return Kind::Link;
            case fs::file_type::directory: return Kind::Folder;
            // Regular files and every other non-folder type, such as a FIFO or socket, count as
            // File.
            default: return Kind::File;
        }
    }
    std::optional<std::string> read(const std::string& relative) const override {
        std::error_code ec;
        // is_regular_file follows links, so a link to a regular file reads that file's bytes.
        if (!fs::is_regular_file(root_ / relative, ec)) return std::nullopt;
        return ReadFile(root_ / relative);
    }
    std::optional<std::string> linkTarget(const std::string& relative) const override {
        std::error_code ec;
        const fs::path target = fs::read_symlink(root_ / relative, ec);
        if (ec) return std::nullopt;
        return target.string();
    }
    std::set<std::string> names(const std::string& relative) const override {
        std::set<std::string> names;
        std::error_code ec;
        // When the folder cannot be opened, the iterator starts at its end and the set stays
        // empty.
        for (const auto& entry : fs::directory_iterator(root_ / relative, ec)) names.insert(entry.path().filename().string());
        return names;
    }

private:
    fs::path root_;
};

class MemoryTree final : public BackendTree {
public:
    // Creates the root so that paths below it can be written; throws if that fails.
    explicit MemoryTree(std::string root) : root_(std::move(root)) { mkdir(""); }

    Backend backend() const override { return Backend::Memory; }
    FileSystem& fs() override { return fs_; }
    std::string path(const std::string& relative) const override {
        return relative.empty() ? root_ : root_ + "/" + relative;
    }

    void write(const std::string& relative, std::string_view bytes) override {
        const std::string full = path(relative);
        // Tries the plain write first, and makes folders only when that fails.
        if (fs_.writeFile(full, bytes)) return;
        // Its folder is missing, or something else is in the way.
        fs_.createFolders(full.substr(0, full.find_last_of('/')));
        if (!fs_.writeFile(full, bytes)) throw std::runtime_error("cannot write " + full);
    }
    void mkdir(const std::string& relative) override {
        if (!fs_.createFolders(path(relative))) throw std::runtime_error("cannot make " + path(relative));
    }
    void link(const std::string& relative, const std::string& target) override {
        if (!fs_.makeLink(path(relative), target)) throw std::runtime_error("cannot link " + path(relative));
    }
    // Removing nothing is not an error here, so the result is dropped.
    void remove(const std::string& relative) override { fs_.remove(path(relative)); }

    Kind kind(const std::string& relative) const override { return fs_.kind(path(relative)); }
    std::optional<std::string> read(const std::string& relative) const override { return fs_.fileBytes(path(relative)); }
    std::optional<std::string> linkTarget(const std::string& relative) const override {
        return fs_.linkTarget(path(relative));
    }
    std::set<std::string> names(const std::string& relative) const override {
        const auto names = fs_.names(path(relative));
        // No folder (nullopt) gives an empty set, as on the real backend.
        return names ? std::set<std::string>(names->begin(), names->end()) : std::set<std::string>{};
    }

private:
    std::string root_;
    MemoryFileSystem fs_;
};

}  // namespace

std::unique_ptr<BackendTree> BackendTree::OnRealFiles(const fs::path& base) { return std::make_unique<PosixTree>(base); }

std::unique_ptr<BackendTree> BackendTree::InMemory(const std::string& root) { return std::make_unique<MemoryTree>(root); }

std::map<std::string, std::string> BackendTree::files(const std::string& relative) const {
    std::map<std::string, std::string> found;
    // The lambda takes itself as self, since a lambda cannot name itself. folder is the path below
    // the tree's root, and prefix is the path below relative. For relative "out" and the file
    // out/a/b.txt, folder is "out/a", prefix is "a/" and the key is "a/b.txt".
    const auto walk = [&](const auto& self, const std::string& folder, const std::string& prefix) -> void {
        for (const auto& name : names(folder)) {
            const std::string below = folder.empty() ? name : folder + "/" + name;
            switch (kind(below)) {
                // kind() does not follow links, so a link to a folder is not entered.
                case Kind::Folder: self(self, below, prefix + name + "/"); break;
                case Kind::File:
                    // A file that cannot be read is left out of the map.
                    if (auto bytes = read(below)) found[prefix + name] = std::move(*bytes);
                    break;
                // Links and anything Missing are skipped.
                default: break;
            }
        }
    };
    walk(walk, relative, "");
    return found;
}

}  // namespace rz::testing
