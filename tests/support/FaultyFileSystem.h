// A file system for tests: passes every call to a real one and fails the calls it is told to.
//
// Tests run as root and cannot count on file modes; instead they name a call to fail ("the 3rd
// read of a.txt", "every open of b.doc", "the 57th call of any kind") and check what follows.
#pragma once

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace rz::testing {

enum class Call {
    CreateReplacement, OpenRead, CreateFolders, IsFolder, EnterFolder, OpenDestination,
    Read, Write, Seek, Position, Length, Truncate, Info, SetTimes,
    Enter, StartListing, Next,
    DestCreateFolders, DestCreateNew, DestProbe, DestCreate,
    Commit,
    SetMode, FolderInfo, DestFinishFolder,
    RemoveFile, Flush, OpenUpdate, WriteRefused,
    Lock, ReadFromDisk,
};

const char* CallName(Call call);

struct Fault {
    Call call;
    // The nth matching call fails (1-based); 0: every matching call.
    int nth = 1;
    // Only calls whose path or name contains this text match ("" matches all).
    std::string path;
    // For Write: transfer half of the bytes instead of failing. For Read: return half (a short read
    // before the end, as files in /proc and on FUSE give).
    bool shortTransfer = false;
    // The system error code of a failing EnterFolder, Enter or OpenUpdate. A failing Lock answers
    // Busy for EWOULDBLOCK (another program holds the file), Unsupported for any other.
    int error = EACCES;
    // For Write and Flush: the system error code the failure leaves in errno (ENOSPC: the disk is
    // full); none by default.
    int writeError = 0;
    // For Write of a file opened to update: the write goes through, and the disk also takes this
    // many zero bytes behind it (within the file's length), as a file system that writes whole
    // sectors wrongly; the cache still shows what was there, so only readFromDisk() sees them.
    std::size_t spill = 0;
    // For SetMode: the call is answered as done, and the file gets this mode instead, as on a file
    // system that keeps a mode of its own (exFAT through FUSE).
    std::optional<std::uint32_t> keptMode = std::nullopt;
};

class FaultyFileSystem final : public FileSystem {
public:
    explicit FaultyFileSystem(FileSystem& real = SystemFileSystem()) : real_(real) {}

    void add(Fault fault) { faults_.push_back({std::move(fault), 0}); }
    // Fails the k-th call of any kind (1-based), for sweeps over every call an operation makes.
    void failCallNumber(long k) { failNumber_ = k; }
    // Files whose path contains key report this length from info(), whatever their real length.
    void fakeLength(const std::string& key, std::int64_t length) { fakeLengths_[key] = length; }
    // Files and folders whose path contains key may not be read, as for a user without the right to:
    // a file does not open, a folder cannot be listed, and whyNotOpened() says so.
    void denyReading(const std::string& key) { denied_.push_back(key); }
    bool Denied(const std::string& path) const;

    // Called on every call before it is made, with its path; lets a test act at a given moment of
    // an operation (the first read of a file, say).
    void observe(std::function<void(Call, const std::string& path)> observer) { observer_ = std::move(observer); }

    // The first call matching call and path (as a fault matches) waits until a call matching
    // untilCall and untilPath has been made (not at all if it has been), or 10 seconds have passed.
    // So a test can keep one thread back while another goes on.
    void hold(Call call, std::string path, Call untilCall, std::string untilPath);
    // Whether the held call waited, and was let go by its call, not by the time.
    bool heldAndLetGo();

    long calls() const { return calls_; }
    // One line per injected failure: "Read a.txt".
    const std::vector<std::string>& injected() const { return injected_; }

    // Counts the call and tells whether it is to fail. Calls come from more than one thread (an
    // unlock finishes small files on a second one); they are counted, and observed, one at a time.
    bool ShouldFail(Call call, const std::string& path, Fault* matched = nullptr);
    std::int64_t FakeLength(const std::string& path) const;

    std::unique_ptr<NewFile> createReplacement(const std::string& path) override;
    std::unique_ptr<File> openRead(const std::string& path) override;
    Unopened whyNotOpened(const std::string& path) override;
    // Fails as openRead() of the joined path, and opens as the real one does (folder by folder where
    // the path is too long).
    std::unique_ptr<File> openReadBelow(const std::string& folder, const std::string& relativePath) override;
    std::unique_ptr<UpdateFile> openUpdate(const std::string& path, int* error = nullptr) override;
    bool createFolders(const std::string& path) override;
    bool isFolder(const std::string& path) override;
    // A WriteRefused fault makes the folder refuse this user's new files with its error code.
    int writeRefused(const std::string& path) override;
    bool removeFile(const std::string& path) override;
    bool removeEmptyFolder(const std::string& path) override { return real_.removeEmptyFolder(path); }
    int enterFolder(const std::string& path, std::unique_ptr<Folder>& out) override;
    std::unique_ptr<Destination> openDestination(const std::string& path) override;
    FileTime now() override { return real_.now(); }
    std::uint32_t creationMask() override { return real_.creationMask(); }

private:
    struct Rule {
        Fault fault;
        int seen;
    };
    FileSystem& real_;
    std::vector<Rule> faults_;
    long failNumber_ = 0;
    long calls_ = 0;
    std::vector<std::string> injected_;
    std::map<std::string, std::int64_t> fakeLengths_;
    std::vector<std::string> denied_;
    std::function<void(Call, const std::string&)> observer_;
    std::recursive_mutex mutex_;

    struct HoldRule {
        Call call;
        std::string path;
        Call untilCall;
        std::string untilPath;
        bool held = false;
        bool letGo = false;
        bool timedOut = false;
    };
    // Waits for the hold when the call is the held one; lets it go when it is the awaited one.
    void WaitIfHeld(Call call, const std::string& path);
    std::optional<HoldRule> hold_;
    std::mutex holdMutex_;
    std::condition_variable letGo_;
};

}  // namespace rz::testing
