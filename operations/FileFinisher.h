// New files finished on a second thread: their bytes written, their times set and their name given,
// while the caller reads on. Files are finished, and their outcomes taken, in the order they were
// handed over, so that they appear on the disk in that order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"

namespace rz {

class FileFinisher {
public:
    enum class Outcome {
        Done,
        NotWritten,  // a write failed or fell short; nothing was left under the name
        NotPlaced,   // the file is whole but could not take its name
    };

    FileFinisher() = default;
    // Finishes every file handed over, then ends the thread.
    ~FileFinisher();
    FileFinisher(const FileFinisher&) = delete;
    FileFinisher& operator=(const FileFinisher&) = delete;

    // A buffer for the bytes of the next file, one a finished file no longer needs where there is one.
    std::string spareBuffer();
    // Hands file over with its bytes and times. The thread starts with the first file.
    void hand(std::unique_ptr<NewFile> file, std::string bytes, const FileTimes& times);

    // Files handed over whose outcome is not taken yet, and their bytes together.
    std::size_t files() const { return handed_ - taken_; }
    std::size_t bytes() const { return bytes_; }
    // How many of them are finished.
    std::size_t finished() const { return finished_.load(std::memory_order_acquire) - taken_; }
    // Waits until at least n of them are finished (n at most files()).
    void awaitFinished(std::size_t n);
    // The outcome of the oldest of them, after waiting for it to be finished. There must be one.
    Outcome takeOldest();

private:
    struct Job {
        std::unique_ptr<NewFile> file;
        std::string bytes;
        FileTimes times;
        Outcome outcome = Outcome::Done;
    };

    static constexpr std::size_t kWakeAfter = 8;

    void Run();
    static Outcome Finish(Job& job);

    std::mutex mutex_;
    std::condition_variable work_;        // the thread waits here for a job
    std::condition_variable progressed_;  // the caller waits here for finished jobs
    // Handed over, outcome not taken. Only the caller adds and removes jobs, under the mutex; it
    // removes only finished ones, so the thread's job stays in place while it works on it.
    std::deque<Job> jobs_;
    // Counts since the start: handed_ and taken_ only the caller changes (under the mutex, as the
    // thread reads them), finished_ only the thread.
    std::size_t handed_ = 0;
    std::size_t taken_ = 0;
    std::atomic<std::size_t> finished_{0};
    std::size_t bytes_ = 0;       // of the jobs not taken
    std::size_t wanted_ = 0;      // the caller waits until finished_ reaches it; 0 when it does not
    bool idle_ = false;           // the thread waits for a job
    bool ending_ = false;
    std::vector<std::string> spares_;
    std::thread thread_;
};

}  // namespace rz
