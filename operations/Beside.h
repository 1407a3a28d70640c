// Work that keeps the operation's thread for a second or more without asking the user anything (a
// key derived from a password), done on a thread of its own, so that a front end that paints its
// windows on the operation's thread keeps them painted meanwhile (LockerUi::working).
#pragma once

#include <functional>

#include "operations/LockerUi.h"

namespace rz {

class Beside {
public:
    explicit Beside(LockerUi& ui) : ui_(ui) {}

    // Runs work and returns once it is done; an exception it throws comes out here. Where this
    // process starts no threads, work runs on this one.
    void run(const std::function<void()>& work);

    // From within work: runs call (a question to the user, a notice) on the operation's thread and
    // returns once it has; on that thread itself, at once.
    void onCaller(const std::function<void()>& call);

private:
    struct Shared;
    LockerUi& ui_;
    Shared* shared_ = nullptr;  // while run() runs work beside
};

}  // namespace rz
