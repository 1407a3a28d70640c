/*
 * Creates a fresh folder under the system temporary directory, lets tests write and read files
 * relative to it, and removes the whole tree when destroyed. ReadTree, ReadFile and PatternBytes
 * read trees back and make test contents.
 */
#include "TempTree.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rz::testing {

TempTree::TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rz-test-XXXXXX").string();
    // mkdtemp fills in the Xs in place and creates the folder with mode 0700; failure throws, so
    // no TempTree exists without its folder.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

TempTree::~TempTree() {
    std::error_code ec;
    // The error_code overload keeps removal failures from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
}

std::string TempTree::path(const std::string& relative) const {
    return relative.empty() ? root_.string() : (root_ / relative).string();
}

void TempTree::write(const std::string& relative, const std::string& bytes) const {
    const auto full = root_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + full.string());
}

void TempTree::mkdir(const std::string& relative) const { std::filesystem::create_directories(root_ / relative); }

std::string TempTree::read(const std::string& relative) const { return ReadFile(root_ / relative); }

bool TempTree::exists(const std::string& relative) const {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symlink counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(root_ / relative, ec));
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::map<std::string, std::string> ReadTree(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // Symlinks are left out even when they point at regular files.
        if (entry.is_regular_file() && !entry.is_symlink())
            files[std::filesystem::relative(entry.path(), root).generic_string()] = ReadFile(entry.path());
    }
    return files;
}

std::string PatternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // The same size and seed always give the same bytes; each byte is the low byte of the xorshift
    // state after one step.
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

}  // namespace rz::testing
