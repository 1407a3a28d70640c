#include "operations/FileFinisher.h"

#include <cerrno>
#include <system_error>

#include "operations/BriefLock.h"
#include "platform/Threads.h"

namespace rz {

namespace {

// Whether file has the permission bits of mode now. A file system that keeps no modes may take one
// without a word and keep its own (exFAT through FUSE shows every file as 0777); one that cannot
// say is taken at its word.
bool ModeTook(NewFile& file, std::uint32_t mode) {
    FileInfo info;
    return !file.info(info) || (info.mode & 0777) == (mode & 0777);
}

}  // namespace

FileFinisher::Outcome FileFinisher::NotWrittenFor(int error) {
    return error == ENOSPC || error == EDQUOT ? Outcome::NoSpace : Outcome::NotWritten;
}

FileFinisher::Outcome FileFinisher::Failed(int error) {
    const Outcome outcome = NotWrittenFor(error);
    int none = 0;
    if (outcome == Outcome::NoSpace) spaceError_.compare_exchange_strong(none, error);
    return outcome;
}

FileFinisher::~FileFinisher() {
    if (!thread_.joinable()) {
        // Never started: what is left is finished here.
        while (finished_.load(std::memory_order_relaxed) < handed_) FinishNext();
        return;
    }
    {
        const auto lock = LockBriefly(mutex_);
        ending_ = true;
    }
    work_.notify_one();
    thread_.join();
    // The thread ends once every file is finished: no flush is left.
    {
        const auto lock = LockBriefly(mutex_);
        flushersEnding_ = true;
    }
    flushWork_.notify_all();
    for (std::thread& flusher : flushers_) flusher.join();
}

std::string FileFinisher::spareBuffer() {
    const auto lock = LockBriefly(mutex_);
    return spares_.take();
}

void FileFinisher::handPart(NewFile& file, std::string bytes) { Part(file, std::move(bytes), 0); }

void FileFinisher::handZeros(NewFile& file, std::int64_t zeros) { Part(file, {}, zeros); }

void FileFinisher::Part(NewFile& file, std::string bytes, std::int64_t zeros) {
    if (files_.empty() && parts_ > 0) {
        // The parts of this file already written are let go at once: a very large file would
        // otherwise keep a job for each of its parts until it is finished.
        const auto lock = LockBriefly(mutex_);
        while (parts_ > 0 && finished_.load(std::memory_order_relaxed) > taken_) {
            jobs_.pop_front();
            ++taken_;
            --parts_;
        }
    }
    ++parts_;
    Push({nullptr, &file, std::move(bytes), zeros, {}, false, true, Outcome::Done, std::nullopt});
}

void FileFinisher::hand(std::unique_ptr<NewFile> file, std::string bytes, const FileTimes& times,
                        std::optional<std::uint32_t> mode) {
    files_.push_back(parts_ + 1);
    parts_ = 0;
    NewFile* target = file.get();
    Push({std::move(file), target, std::move(bytes), 0, times, true, true, Outcome::Done, mode});
}

void FileFinisher::drop(std::unique_ptr<NewFile> file, Outcome why) {
    files_.push_back(parts_ + 1);
    parts_ = 0;
    NewFile* target = file.get();
    Push({std::move(file), target, {}, 0, {}, true, false, why, std::nullopt});
}

void FileFinisher::Push(Job job) {
    bytes_.fetch_add(job.bytes.size(), std::memory_order_relaxed);
    bool wake;
    {
        const auto lock = LockBriefly(mutex_);
        ++handed_;
        jobs_.push_back(std::move(job));
        wake = idle_ && handed_ - finished_.load(std::memory_order_relaxed) >= kWakeAfter;
    }
    // A thread at work takes the next job by itself; one that waits is woken for a few jobs at
    // once, which spares both threads a switch for every file.
    if (wake) work_.notify_one();
    // The thread is started only once there is work enough to share: a run of a few small files is
    // done sooner without one, each awaited file finished by the caller itself. Without threads the
    // caller finishes every file so.
    if (!thread_.joinable() && ThreadsAvailable() && (handed_ - finished_.load(std::memory_order_relaxed) >= kWakeAfter ||
                                bytes_.load(std::memory_order_relaxed) >= kStartBytes))
        thread_ = std::thread([this] { Run(); });
}

bool FileFinisher::Awaited() const {
    return finished_.load(std::memory_order_acquire) >= awaitedJobs_ &&
           bytes_.load(std::memory_order_acquire) <= awaitedBytes_;
}

void FileFinisher::Await() {
    if (!thread_.joinable()) {
        while (!Awaited()) FinishNext();
        awaitedJobs_ = 0;
        awaitedBytes_ = SIZE_MAX;
        return;
    }
    auto lock = LockBriefly(mutex_);
    if (!Awaited()) {
        if (idle_) work_.notify_one();
        progressed_.wait(lock, [this] { return Awaited(); });
    }
    awaitedJobs_ = 0;
    awaitedBytes_ = SIZE_MAX;
}

void FileFinisher::awaitFinished(std::size_t n) {
    if (finished_.load(std::memory_order_acquire) - taken_ >= n) return;
    {
        const auto lock = LockBriefly(mutex_);
        awaitedJobs_ = taken_ + n;
    }
    Await();
}

void FileFinisher::awaitBytes(std::size_t limit) {
    if (bytes_.load(std::memory_order_acquire) <= limit) return;
    {
        const auto lock = LockBriefly(mutex_);
        awaitedBytes_ = limit;
    }
    Await();
}

FileFinisher::Outcome FileFinisher::takeOldest() {
    const std::size_t n = files_.front();
    files_.pop_front();
    awaitFinished(n);
    Outcome outcome = Outcome::Done;
    std::unique_ptr<NewFile> closed;  // let go of outside the lock
    {
        const auto lock = LockBriefly(mutex_);
        for (std::size_t i = 0; i < n; ++i) {
            outcome = jobs_.front().outcome;
            if (jobs_.front().file) closed = std::move(jobs_.front().file);
            jobs_.pop_front();
        }
        taken_ += n;
    }
    return outcome;
}

std::size_t FileFinisher::Work(Job& job, bool ahead) {
    if (job.target != current_) {
        current_ = job.target;
        failed_ = false;
        failedError_ = 0;
    }
    const std::size_t size = job.bytes.size();
    errno = 0;
    if (!failed_ && size > 0 && job.target->write(job.bytes.data(), size) != static_cast<std::int64_t>(size)) {
        failed_ = true;
        failedError_ = errno;
    }
    if (!failed_ && job.zeros > 0 && !job.target->writeZeros(job.zeros)) {
        failed_ = true;
        failedError_ = errno;
    }
    if (job.last) {
        if (!job.keep) {
            // The caller's reason stands.
        } else if (failed_) {
            job.outcome = Failed(failedError_);
        } else {
            // The mode last of all, once nothing is written any more, and read back; a file system
            // that keeps none keeps the file all the same. A failure to set the times is not
            // reported.
            job.modeSet = !job.mode || (job.file->setMode(*job.mode) && ModeTook(*job.file, *job.mode));
            job.file->setTimes(job.times);
            job.place = true;
            // One that replaces a file is on the disk before it takes the name, so that a power cut
            // leaves one of the two whole.
            if (FileInfo replaced; job.file->replaced(replaced) && !(ahead && StartFlush(job))) {
                errno = 0;
                job.flush = job.file->flush() ? Flush::Done : Flush::Failed;
                job.error = errno;
            }
        }
        current_ = nullptr;
    }
    return size;
}

void FileFinisher::Complete(Job& job) {
    if (!job.last) return;
    if (job.place) {
        if (job.flush == Flush::Failed) job.outcome = Failed(job.error);
        else job.outcome = !job.file->commit() ? Outcome::NotPlaced : job.modeSet ? Outcome::Done : Outcome::DoneWithoutMode;
    }
    // Closed here, and destroyed by the thread that made it: memory freed on another thread than
    // the one that took it makes both wait for the allocator. One not committed leaves nothing
    // behind.
    job.file->close();
}

bool FileFinisher::StartFlush(Job& job) {
    const auto lock = LockBriefly(mutex_);
    if (flushers_.empty()) {
        for (int i = 0; i < kFlushers; ++i) {
            try {
                flushers_.emplace_back([this] { FlushFiles(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    if (flushers_.empty()) return false;
    job.flush = Flush::Pending;
    toFlush_.push_back(&job);
    flushWork_.notify_one();
    return true;
}

void FileFinisher::FlushFiles() {
    std::unique_lock lock(mutex_);
    for (;;) {
        flushWork_.wait(lock, [this] { return flushersEnding_ || !toFlush_.empty(); });
        if (toFlush_.empty()) return;
        Job& job = *toFlush_.front();
        toFlush_.pop_front();
        lock.unlock();
        errno = 0;
        const bool flushed = job.file->flush();
        const int error = errno;
        lock.lock();
        job.flush = flushed ? Flush::Done : Flush::Failed;
        job.error = error;
        // The thread may be waiting for just this file, to name it.
        work_.notify_one();
    }
}

void FileFinisher::FinishNext() {
    Job& job = jobs_[finished_.load(std::memory_order_relaxed) - taken_];
    const std::size_t size = Work(job, false);
    spares_.keep(job.bytes);
    Complete(job);
    ++worked_;
    finished_.fetch_add(1, std::memory_order_release);
    bytes_.fetch_sub(size, std::memory_order_release);
}

void FileFinisher::Run() {
    auto lock = LockBriefly(mutex_);
    // The caller is woken only once what it waits for has come.
    const auto tell = [this] {
        if ((awaitedJobs_ != 0 || awaitedBytes_ != SIZE_MAX) && Awaited()) progressed_.notify_one();
    };
    for (;;) {
        // The oldest job worked takes its name as soon as its flush is done, and the ones after it
        // in their turn; meanwhile the next ones are written.
        const std::size_t finished = finished_.load(std::memory_order_relaxed);
        if (finished < worked_ && Ready(jobs_[finished - taken_])) {
            Job& job = jobs_[finished - taken_];
            lock.unlock();
            Complete(job);
            RelockBriefly(lock);
            finished_.fetch_add(1, std::memory_order_release);
            tell();
            continue;
        }
        if (worked_ < handed_) {
            Job& job = jobs_[worked_ - taken_];
            lock.unlock();
            const std::size_t size = Work(job, true);
            std::string written = std::move(job.bytes);
            RelockBriefly(lock);
            spares_.keep(written);
            ++worked_;
            bytes_.fetch_sub(size, std::memory_order_release);
            tell();
            continue;
        }
        if (finished == handed_ && ending_) return;
        // Nothing to write: woken for new jobs, or by a flusher.
        idle_ = true;
        work_.wait(lock);
        idle_ = false;
    }
}

}  // namespace rz
