// Containers through pipes: "-" as the container's name is standard output for a lock and standard
// input for unlock, list and verify, as tar and age take it.
#pragma once

#include <memory>
#include <string>

#include "platform/FileSystem.h"

namespace rz::cli {

// The system's file system, with "-" standing for the standard streams. A container read from
// standard input is walked as it comes, front to back, its length not known: nothing of it is
// written anywhere, and no more of it is held than the chunk the walk is at and the one behind it.
class PipeFileSystem final : public FileSystem {
public:
    explicit PipeFileSystem(FileSystem& real) : real_(real) {}

    std::unique_ptr<NewFile> createReplacement(const std::string& path) override;
    std::unique_ptr<File> openRead(const std::string& path) override;
    Unopened whyNotOpened(const std::string& path) override { return real_.whyNotOpened(path); }
    std::unique_ptr<File> openReadBelow(const std::string& folder, const std::string& relativePath) override {
        return real_.openReadBelow(folder, relativePath);
    }
    std::unique_ptr<UpdateFile> openUpdate(const std::string& path, int* error = nullptr) override {
        return real_.openUpdate(path, error);
    }
    bool createFolders(const std::string& path) override { return real_.createFolders(path); }
    int writeRefused(const std::string& path) override { return real_.writeRefused(path); }
    bool isFolder(const std::string& path) override { return path != "-" && real_.isFolder(path); }
    bool removeFile(const std::string& path) override { return real_.removeFile(path); }
    bool removeEmptyFolder(const std::string& path) override { return real_.removeEmptyFolder(path); }
    int enterFolder(const std::string& path, std::unique_ptr<Folder>& out) override { return real_.enterFolder(path, out); }
    std::unique_ptr<Destination> openDestination(const std::string& path) override { return real_.openDestination(path); }
    FileTime now() override { return real_.now(); }
    std::uint32_t creationMask() override { return real_.creationMask(); }

private:
    FileSystem& real_;
};

}  // namespace rz::cli
