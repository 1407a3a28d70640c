// New files finished on a second thread: their bytes written, their times set and their name given,
// while the caller reads on. The thread starts once there is enough work to share; until then the
// caller finishes each file itself when it waits for it. A small file is handed over whole; a large one in parts as they are
// made, and then itself. Files are finished, and their outcomes taken, in the order they were
// handed over, so that they appear on the disk in that order. A file that replaces another is
// flushed to disk before it takes the other's place: on threads of their own, many files at once,
// while the thread writes the next ones, since the disk takes many flushes together in the time of
// one.
#pragma once

#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "operations/SpareBuffers.h"
#include "platform/FileSystem.h"

namespace rz {

class FileFinisher {
public:
    enum class Outcome {
        Done,
        DoneWithoutMode,  // done, but the file system would not take the mode it was to have, or
                          // kept another
        Dropped,          // dropped by the caller (its data was not read whole); nothing has its name
        NotWritten,       // a write or the flush failed or fell short; nothing has its name
        NotPlaced,        // the file is whole but could not take its name
        NoSpace,          // as NotWritten, for want of space: the disk is full, or the user's quota
    };

    FileFinisher() = default;
    // Finishes everything handed over, then ends the thread.
    ~FileFinisher();
    FileFinisher(const FileFinisher&) = delete;
    FileFinisher& operator=(const FileFinisher&) = delete;

    // A buffer for bytes to hand over, one the thread no longer needs where there is one.
    std::string spareBuffer();
    // The next part of file's bytes, or a run of that many zeros, handed on as its length. The file
    // itself follows, by hand() or drop().
    void handPart(NewFile& file, std::string bytes);
    void handZeros(NewFile& file, std::int64_t zeros);
    // Hands file over with its (last) bytes, times and, where given, mode: once written, it gets
    // them, the mode last, and its name.
    void hand(std::unique_ptr<NewFile> file, std::string bytes, const FileTimes& times,
              std::optional<std::uint32_t> mode = std::nullopt);
    // Hands over a file whose parts are not to be kept: it goes unnamed once they are written, with
    // the outcome why (Dropped, NotWritten or NoSpace).
    void drop(std::unique_ptr<NewFile> file, Outcome why = Outcome::Dropped);
    // NotWritten, or NoSpace where the system's error code says so.
    static Outcome NotWrittenFor(int error);
    // The error code of the first write or flush that failed for want of space (ENOSPC, EDQUOT);
    // 0 while none has.
    int spaceError() const { return spaceError_.load(); }

    // Parts and files handed over and not taken yet.
    std::size_t waiting() const { return handed_ - taken_; }
    // Whether the oldest file not taken yet is finished.
    bool oldestFinished() const { return !files_.empty() && finished_.load(std::memory_order_acquire) - taken_ >= files_.front(); }
    // Waits until the first n of what is waiting are finished (n at most waiting()).
    void awaitFinished(std::size_t n);
    // Waits until at most limit bytes are still to be written.
    void awaitBytes(std::size_t limit);
    // The outcome of the oldest file not taken yet, after waiting for it. There must be one.
    Outcome takeOldest();

private:
    enum class Flush { None, Pending, Done, Failed };
    struct Job {
        std::unique_ptr<NewFile> file;  // with the file's last job only
        NewFile* target = nullptr;
        std::string bytes;
        std::int64_t zeros = 0;  // after the bytes
        FileTimes times;
        bool last = false;
        bool keep = true;
        Outcome outcome = Outcome::Done;  // of a file not kept: why, set by the caller
        std::optional<std::uint32_t> mode;
        // Of a last job, once worked: the file is whole and takes its name at its turn.
        bool place = false;
        bool modeSet = true;
        Flush flush = Flush::None;  // under the mutex while a flusher has it
        int error = 0;              // the system's error code of a failed write or flush
    };
    static constexpr std::size_t kWakeAfter = 8;
    // Bytes waiting that start the thread even for fewer jobs: a large file's parts.
    static constexpr std::size_t kStartBytes = 1 << 20;

    // Threads that flush files which replace others. They wait for the disk, not for a core, and the
    // more flushes it takes together, the less each costs.
    static constexpr int kFlushers = 64;

    void Part(NewFile& file, std::string bytes, std::int64_t zeros);
    void Push(Job job);
    void Run();
    // Writes one job's bytes, and for a file's last job gives it its mode and times and, where it
    // replaces a file, flushes it: on a flusher when ahead (the thread), else at once. Gives the
    // bytes it took.
    std::size_t Work(Job& job, bool ahead);
    // Whether a worked job can be completed: not waiting for its flush. Under the mutex.
    static bool Ready(const Job& job) { return job.flush != Flush::Pending; }
    // Gives a file's last job its name and outcome, and lets go of the file.
    void Complete(Job& job);
    // Hands job's file to a flusher; false where none can be started.
    bool StartFlush(Job& job);
    void FlushFiles();
    // The oldest unfinished job, done by the caller while there is no thread.
    void FinishNext();
    // NotWrittenFor(error), the error kept where it is the first for want of space.
    Outcome Failed(int error);
    // Whether what the caller waits for has come; under the mutex.
    bool Awaited() const;
    void Await();

    std::mutex mutex_;
    std::condition_variable work_;        // the thread waits here for a job
    std::condition_variable progressed_;  // the caller waits here
    // Handed over, not taken. Only the caller adds and removes jobs, under the mutex; it removes
    // only finished ones, so the thread's job stays in place while it works on it.
    std::deque<Job> jobs_;
    // Counts since the start: handed_ and taken_ only the caller changes (under the mutex, as the
    // thread reads them), finished_ only the thread.
    std::size_t handed_ = 0;
    std::size_t taken_ = 0;
    std::atomic<std::size_t> finished_{0};
    // Jobs written (and their files' flushes started), only ever ahead of those finished: changed
    // by the thread, or by the caller before the thread is started, under the mutex.
    std::size_t worked_ = 0;
    std::atomic<std::size_t> bytes_{0};  // handed over, not yet written
    std::deque<std::size_t> files_;      // the caller's: jobs of each file not taken, oldest first
    std::size_t parts_ = 0;              // the caller's: parts handed since the last file
    // What the caller waits for: so many jobs finished, or the bytes down to so many.
    std::size_t awaitedJobs_ = 0;  // 0: none
    std::size_t awaitedBytes_ = SIZE_MAX;  // SIZE_MAX: none
    // The file being written and whether a write to it fell short: of the thread, or of the caller
    // before the thread is started.
    NewFile* current_ = nullptr;
    bool failed_ = false;
    int failedError_ = 0;
    std::atomic<int> spaceError_{0};
    bool idle_ = false;  // the thread waits for a job
    bool ending_ = false;
    // Files to flush, oldest first, for the flushers; they report on work_.
    std::deque<Job*> toFlush_;
    std::condition_variable flushWork_;
    std::vector<std::thread> flushers_;
    bool flushersEnding_ = false;
    // Enough for the small files under way and a couple of a large file's parts; more would only
    // raise the peak.
    SpareBuffers spares_{48, 2 << 20};
    std::thread thread_;
};

}  // namespace rz
