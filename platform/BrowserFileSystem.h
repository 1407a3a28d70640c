// The files of a page in a browser, behind the same interface as the disk's.
//
// A page reaches no file on its own: the user picks files or a folder (a file input, a drop), and
// the page reads them; what it makes goes out as downloads, or into a folder the user picked where
// the browser lets a page write one. BrowserHost is what the page does for this backend; the backend
// itself holds what the operations expect of a file system on top of it:
//   - picked files form a tree of their own (the path each was picked under, "/" between folders),
//     read where they lie, never copied whole;
//   - a new container goes into the file the user picked to save it in, where the browser lets a
//     page write one, and takes it when whole; else it becomes a download once it is whole (commit),
//     and until then nothing is offered;
//   - a picked container whose file the browser lets the page write (a file picked through
//     Chromium's file picker) can be changed in place: its password;
//   - an unlock writes into the destination the user chose: a picked folder (its files take their
//     names only when whole, as on the disk), or a collection of downloads that the front end hands
//     out at the end of the run (see takeDownloads), one file as itself or several as one archive.
// No permission bits are kept by a picked folder; times are kept only in the collection.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace rz {

class BrowserHost {
public:
    virtual ~BrowserHost() = default;

    // Up to size bytes of picked file input from offset on; the count (0 at its end), or -1.
    virtual std::int64_t read(int input, std::int64_t offset, void* data, std::size_t size) = 0;

    // Bytes the page keeps for a download to come (where it likes: memory, or the disk behind a
    // Blob). The id, or -1.
    virtual int keep(const void* data, std::size_t size) = 0;
    virtual void forget(int part) = 0;
    // Offers the parts, in this order, as one download of this name, and lets go of them.
    virtual bool download(const std::string& name, const std::vector<int>& parts) = 0;

    // The folder the user picked to write into. relative: "/" between components. FileInOtherCase:
    // no file of this very name, but the folder takes it for a file whose name differs only in
    // letter case (a file system that does not tell them apart).
    enum class Found { Nothing = 0, File = 1, Folder = 2, Unknown = 3, FileInOtherCase = 4 };
    virtual Found folderProbe(const std::string& relative) = 0;
    virtual bool folderMakeFolder(const std::string& relative) = 0;
    // A new file that takes the name only at folderCommit (replacing what is there when replace is
    // set, else only while nothing is), and leaves nothing at folderAbort. An id, or -1.
    virtual int folderCreate(const std::string& relative) = 0;
    virtual bool folderWrite(int file, const void* data, std::size_t size) = 0;
    virtual bool folderCommit(int file, bool replace) = 0;
    virtual void folderAbort(int file) = 0;

    // The file the user picked to save a new container of this name in, where the browser lets a
    // page write one: an id for folderWrite, folderCommit and folderAbort (the container is written
    // there as it is made and takes the file only when whole); kNoSaveTarget where there is none (it
    // goes out as a download), another negative value where the file could not be opened.
    static constexpr int kNoSaveTarget = -1;
    virtual int saveCreate(const std::string& name) {
        (void)name;
        return kNoSaveTarget;
    }

    // The picked file input opened to be changed in place, where the browser gave the page a handle
    // that writes it: an id for updateWrite, updateFlush and updateClose; kNoUpdate where it gave
    // none (a file input, a drop, a browser without one), kUpdateRefused where the user did not let
    // the page write the file.
    static constexpr int kNoUpdate = -1;
    static constexpr int kUpdateRefused = -2;
    virtual int updateOpen(int input) {
        (void)input;
        return kNoUpdate;
    }
    // Writes at offset. The browser writes into a copy of the file that takes the file's place only
    // at updateFlush; until then the input reads as it was.
    virtual bool updateWrite(int file, std::int64_t offset, const void* data, std::size_t size) {
        (void)file, (void)offset, (void)data, (void)size;
        return false;
    }
    // Puts the copy in the file's place, whole or not at all; from then on the input reads as the
    // file is now. False when that failed: the file is as it was before the writes since the last
    // flush.
    virtual bool updateFlush(int file) {
        (void)file;
        return false;
    }
    // Done with the file; what was written since the last flush is given up.
    virtual void updateClose(int file) { (void)file; }
};

// A file the run made for the collection of downloads.
struct DownloadedFile {
    std::string path;  // relative, "/" between components
    bool folder = false;
    std::vector<int> parts;
    std::uint64_t length = 0;
    std::uint32_t crc32 = 0;  // of its bytes
    FileTimes times;
    std::uint32_t mode = 0644;
};

class BrowserFileSystem final : public FileSystem {
public:
    explicit BrowserFileSystem(BrowserHost& host);
    ~BrowserFileSystem() override;

    // A picked file: where it stands in the tree ("Daten/Briefe/a.txt" for a file of a picked
    // folder Daten, "daten.kry" for a single file), its length and last write time. The folders
    // above it come with it.
    void addInput(const std::string& path, int input, std::int64_t length, FileTime lastWrite);
    // A picked folder that holds nothing (a dropped folder tells of those; a picked one does not).
    void addFolder(const std::string& path);
    // Forgets every picked file.
    void clearInputs();

    enum class DestinationKind { Folder, Downloads };
    // Where openDestination(path) writes, as the user chose it.
    void setDestination(const std::string& path, DestinationKind kind);
    // The files and folders the collection of downloads received in this run, in the order they
    // were finished, and forgets them (their parts are the caller's now).
    std::vector<DownloadedFile> takeDownloads();
    // Forgets what the collection holds, and lets its parts go.
    void dropDownloads();

    std::unique_ptr<NewFile> createReplacement(const std::string& path) override;
    std::unique_ptr<File> openRead(const std::string& path) override;
    // A picked file, where the page was given a handle that writes it (see BrowserHost::updateOpen):
    // each flush puts what was written into the file whole, never a part of it.
    std::unique_ptr<UpdateFile> openUpdate(const std::string& path, int* error = nullptr) override;
    bool createFolders(const std::string& path) override;
    bool isFolder(const std::string& path) override;
    bool removeFile(const std::string&) override { return false; }
    int enterFolder(const std::string& path, std::unique_ptr<Folder>& out) override;
    std::unique_ptr<Destination> openDestination(const std::string& path) override;
    FileTime now() override;
    std::uint32_t creationMask() override { return 022; }

    struct Input {
        int id = -1;
        std::int64_t length = 0;
        FileTime lastWrite = 0;
    };
    struct Tree {
        std::map<std::string, Input> files;        // by path
        std::map<std::string, std::vector<std::pair<std::string, bool>>> listing;  // folder: names, folder?
    };
    struct Collection;

private:
    // Puts path into the tree with the folders above it; false for a path no tree holds.
    bool place(const std::string& path, bool isFolder);

    BrowserHost& host_;
    Tree tree_;
    std::string destination_;
    DestinationKind kind_ = DestinationKind::Downloads;
    std::unique_ptr<Collection> collection_;
};

// The CRC-32 (ISO 3309, as zip and gzip take it) of size bytes, going on from crc.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace rz
