// A container held against a password change in another program.
//
// A password change rewrites key slots in place. While it writes them it holds the container's
// advisory lock exclusively; whoever reads the slots (to open the container) holds it shared while
// it reads them, and a lock or conversion that puts another file in the container's place or
// removes it holds it shared while it does, so that no change is lost in a file that is gone. Each
// holds it for moments only, never while the user is asked anything. A file system that keeps no
// such locks stops none of them.
#pragma once

#include <chrono>

#include "operations/LockerUi.h"
#include "platform/FileSystem.h"

namespace rz {

// How long another program's hold is waited for before the operation ends and says why.
inline constexpr std::chrono::seconds kContainerWait{30};

class ContainerHold {
public:
    ContainerHold(LockerUi& ui, File& file) : ui_(ui), file_(file) {}
    ~ContainerHold() { release(); }
    ContainerHold(const ContainerHold&) = delete;
    ContainerHold& operator=(const ContainerHold&) = delete;

    // Takes the hold of kind, waiting while another program's stands in the way (the wait notice
    // shown meanwhile). True when held, or where the file system keeps no such locks; false when
    // another program still held it after wait: nothing is held then.
    bool take(FileLock kind, std::chrono::milliseconds wait = kContainerWait);
    void release();

private:
    LockerUi& ui_;
    File& file_;
    bool held_ = false;
};

}  // namespace rz
