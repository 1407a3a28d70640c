#include "operations/FileFinisher.h"

namespace rz {

FileFinisher::~FileFinisher() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    work_.notify_one();
    thread_.join();
}

std::string FileFinisher::spareBuffer() {
    if (spares_.empty()) return {};
    std::string spare = std::move(spares_.back());
    spares_.pop_back();
    spare.clear();
    return spare;
}

void FileFinisher::hand(std::unique_ptr<NewFile> file, std::string bytes, const FileTimes& times) {
    bytes_ += bytes.size();
    bool wake;
    {
        const std::lock_guard lock(mutex_);
        ++handed_;
        jobs_.push_back({std::move(file), std::move(bytes), times});
        wake = idle_ && handed_ - finished_.load(std::memory_order_relaxed) >= kWakeAfter;
    }
    // A thread at work takes the next job by itself; one that waits is woken for a few jobs at
    // once, which spares both threads a switch for every file.
    if (wake) work_.notify_one();
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void FileFinisher::awaitFinished(std::size_t n) {
    if (finished() >= n) return;
    std::unique_lock lock(mutex_);
    wanted_ = taken_ + n;
    if (idle_) work_.notify_one();
    progressed_.wait(lock, [&] { return finished_.load(std::memory_order_acquire) >= wanted_; });
    wanted_ = 0;
}

FileFinisher::Outcome FileFinisher::takeOldest() {
    awaitFinished(1);
    Job job;
    {
        const std::lock_guard lock(mutex_);
        job = std::move(jobs_.front());
        jobs_.pop_front();
        ++taken_;
    }
    bytes_ -= job.bytes.size();
    // Two buffers keep the allocations down; more would only hold memory.
    if (spares_.size() < 2) spares_.push_back(std::move(job.bytes));
    return job.outcome;
}

void FileFinisher::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (finished_.load(std::memory_order_relaxed) == handed_) {
            if (ending_) return;
            idle_ = true;
            work_.wait(lock);
            idle_ = false;
        }
        Job& job = jobs_[finished_.load(std::memory_order_relaxed) - taken_];
        lock.unlock();
        job.outcome = Finish(job);
        job.file.reset();
        lock.lock();
        finished_.fetch_add(1, std::memory_order_release);
        if (wanted_ != 0 && finished_.load(std::memory_order_relaxed) >= wanted_) progressed_.notify_one();
    }
}

FileFinisher::Outcome FileFinisher::Finish(Job& job) {
    const auto size = static_cast<std::int64_t>(job.bytes.size());
    if (size > 0 && job.file->write(job.bytes.data(), job.bytes.size()) != size) return Outcome::NotWritten;
    // A failure to set the times is not reported.
    job.file->setTimes(job.times);
    return job.file->commit() ? Outcome::Done : Outcome::NotPlaced;
}

}  // namespace rz
