/*
 * Runs work on a worker thread while the calling thread keeps the front end alive: run() calls
 * ui_.working() about every 15 ms and runs any call the worker hands over through onCaller(). Both
 * threads share one Shared block on run()'s stack. The worker posts a pointer to its call and
 * waits for called; the caller runs it and sets called. shared_ points at that block only while
 * run() runs work beside.
 */
#include "operations/Beside.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/Threads.h"

namespace rz {

namespace {

// How often the front end gets its turn while the work goes on.
constexpr std::chrono::milliseconds kTurn{15};

}  // namespace

struct Beside::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    // Points at onCaller's argument, which stays alive because onCaller waits until called is set.
    const std::function<void()>* call = nullptr;  // waits to be run on the operation's thread
    bool called = false;
    std::exception_ptr error;
    // Set on run()'s thread, so onCaller from that thread runs its call at once rather than
    // waiting on itself.
    std::thread::id caller = std::this_thread::get_id();
};

void Beside::run(const std::function<void()>& work) {
    if (!ThreadsAvailable()) {
        work();
        return;
    }
    Shared shared;
    shared_ = &shared;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            shared.error = std::current_exception();
        }
        const std::lock_guard lock(shared.mutex);
        shared.done = true;
        shared.changed.notify_all();
    });
    std::unique_lock lock(shared.mutex);
    while (!shared.done) {
        if (shared.call) {
            const std::function<void()>* call = shared.call;
            lock.unlock();
            // A question comes without the notice of the work before it.
            ui_.workDone();
            (*call)();
            lock.lock();
            shared.call = nullptr;
            shared.called = true;
            shared.changed.notify_all();
            continue;
        }
        lock.unlock();
        ui_.working();
        lock.lock();
        // Wakes early when the work ends or a call is posted, else after kTurn to paint again.
        shared.changed.wait_for(lock, kTurn, [&] { return shared.done || shared.call; });
    }
    lock.unlock();
    // Joined before shared leaves scope, since the worker still touches it.
    worker.join();
    shared_ = nullptr;
    ui_.workDone();
    if (shared.error) std::rethrow_exception(shared.error);
}

void Beside::onCaller(const std::function<void()>& call) {
    if (!shared_ || std::this_thread::get_id() == shared_->caller) {
        call();
        return;
    }
    std::unique_lock lock(shared_->mutex);
    shared_->call = &call;
    shared_->called = false;
    shared_->changed.notify_all();
    shared_->changed.wait(lock, [&] { return shared_->called; });
}

}  // namespace rz
