// The files a lock is about to read, opened on a second thread a few files ahead and the small ones
// read whole there, so that the lock's own thread only scrambles and writes. Everything else goes
// to the file system beneath.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "operations/SpareBuffers.h"
#include "platform/FileSystem.h"

namespace rz {

class ReadAheadFileSystem final : public FileSystem {
public:
    // Files up to this length are read whole ahead; a longer one is only opened, and read by the
    // lock's own thread, which moves the progress bar through it.
    static constexpr std::int64_t kWholeUpTo = 256 * 1024;

    // The files are each of names below folder, in the order the lock opens them (openReadBelow); it
    // may leave some out, but opens none out of order. names must outlive this.
    ReadAheadFileSystem(FileSystem& real, const std::string& folder, const std::vector<std::string>& names);
    ~ReadAheadFileSystem() override;
    ReadAheadFileSystem(const ReadAheadFileSystem&) = delete;
    ReadAheadFileSystem& operator=(const ReadAheadFileSystem&) = delete;

    // From now on, a read of a file opened ahead beyond its first bytes fails once stopped() says
    // so: the user asked the lock to stop, and a large file is not read to its end first.
    void stopWhen(std::function<bool()> stopped) { stopped_ = std::move(stopped); }

    std::unique_ptr<File> openReadBelow(const std::string& folder, const std::string& relativePath) override;
    Unopened whyNotOpened(const std::string& path) override { return real_.whyNotOpened(path); }

    std::unique_ptr<File> openRead(const std::string& path) override { return real_.openRead(path); }
    std::unique_ptr<NewFile> createReplacement(const std::string& path) override { return real_.createReplacement(path); }
    bool createFolders(const std::string& path) override { return real_.createFolders(path); }
    bool isFolder(const std::string& path) override { return real_.isFolder(path); }
    bool removeFile(const std::string& path) override { return real_.removeFile(path); }
    bool removeEmptyFolder(const std::string& path) override { return real_.removeEmptyFolder(path); }
    int enterFolder(const std::string& path, std::unique_ptr<Folder>& out) override { return real_.enterFolder(path, out); }
    std::unique_ptr<Destination> openDestination(const std::string& path) override {
        return real_.openDestination(path);
    }
    FileTime now() override { return real_.now(); }
    std::uint32_t creationMask() override { return real_.creationMask(); }

    // A file opened ahead, and what became of it.
    struct Opened {
        std::size_t index = 0;  // in names
        std::unique_ptr<File> file;
        bool opened = false;
        bool infoRead = false;
        FileInfo info;        // as it was opened
        std::string head;     // its first bytes, all of them when whole
        bool whole = false;   // head holds everything up to the end
        bool failed = false;  // a read failed after head
    };

private:
    class Ahead;
    // At most this many files wait ahead; the lock, when it has to wait, waits for a few at once.
    static constexpr std::size_t kAheadFiles = 32;
    static constexpr std::size_t kAheadBytes = 4 << 20;
    static constexpr std::size_t kWakeAfter = 8;

    void Run();
    // Whether the thread may go on: room ahead, or the end. Under the mutex.
    bool Room() const;
    // Gives back the buffer of a file the lock is through with, to be filled again.
    void GiveBack(std::string head);

    FileSystem& real_;
    const std::string folder_;
    const std::vector<std::string>& names_;
    std::function<bool()> stopped_;

    std::mutex mutex_;
    std::condition_variable room_;    // the thread waits here while enough is ahead
    std::condition_variable opened_;  // the lock waits here for the next file
    // Opened and not yet taken, in order: a ring of kAheadFiles places, so that nothing is
    // allocated on one thread and freed on the other as files go round.
    std::vector<Opened> ring_;
    std::size_t first_ = 0;  // where the oldest is
    std::size_t count_ = 0;
    std::size_t aheadBytes_ = 0;
    std::size_t done_ = 0;    // names the thread has been through
    std::size_t wanted_ = 0;  // the lock waits until this many are ahead; 0 when it does not
    bool threadWaits_ = false;
    bool ending_ = false;
    // Buffers given back, for the thread to fill again: at most what may wait ahead.
    SpareBuffers spares_{kAheadFiles + 1, kAheadBytes};
    std::thread thread_;
};

}  // namespace rz
