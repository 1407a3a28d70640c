#include "operations/ContainerHold.h"

#include <thread>

#include "operations/Texts.h"

namespace rz {

bool ContainerHold::take(FileLock kind, std::chrono::milliseconds wait) {
    release();
    Locked locked = file_.lock(kind);
    if (locked == Locked::Busy) {
        // The other program's holds last moments (a few writes and flushes); one that lasts longer
        // is told, and waited for as long as a user would.
        constexpr auto kPoll = std::chrono::milliseconds(50);
        const auto until = std::chrono::steady_clock::now() + wait;
        ui_.showWaitNotice(texts::kWaitingForContainer);
        while (locked == Locked::Busy && std::chrono::steady_clock::now() < until) {
            ui_.letOnePendingMessageThrough(PendingWindow::ScanNotice);
            std::this_thread::sleep_for(kPoll);
            locked = file_.lock(kind);
        }
        ui_.hideWaitNotice();
    }
    held_ = locked == Locked::Held;
    return locked != Locked::Busy;
}

void ContainerHold::release() {
    if (held_) file_.unlock();
    held_ = false;
}

}  // namespace rz
