// Locking a mutex that two threads hold only for moments while they hand work over.
#pragma once

#include <mutex>

namespace rz {

// A thread that finds the mutex taken tries again for a while before it sleeps: being put to sleep
// and woken costs far more than waiting for the other thread to let go.
inline void RelockBriefly(std::unique_lock<std::mutex>& lock) {
    constexpr int kSpins = 200;
    for (int i = 0; i < kSpins; ++i) {
        if (lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    lock.lock();
}

inline std::unique_lock<std::mutex> LockBriefly(std::mutex& mutex) {
    std::unique_lock lock(mutex, std::defer_lock);
    RelockBriefly(lock);
    return lock;
}

}  // namespace rz
