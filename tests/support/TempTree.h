// Temporary folders for tests: made fresh, filled with files, compared, removed at the end.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace rz::testing {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::string path(const std::string& relative = "") const;

    // Writes relative (folders created as needed) with the given bytes.
    void write(const std::string& relative, const std::string& bytes) const;
    void mkdir(const std::string& relative) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;

private:
    std::filesystem::path root_;
};

// Every regular file below root, by its relative path with "/", mapped to its content.
std::map<std::string, std::string> ReadTree(const std::filesystem::path& root);

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Bytes that differ from file to file: a pattern seeded by seed.
std::string PatternBytes(std::size_t size, unsigned seed);

}  // namespace rz::testing
