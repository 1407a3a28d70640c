// The parts of the platform layer that a page in a browser has instead of the POSIX ones: no
// signals end a page, and its new files have no temporary names to clean up.
#include <atomic>

#include "platform/FileSystem.h"

namespace rz {

const char kPathSeparator = '/';

namespace {
std::atomic<int> gHeld{0};
}  // namespace

void RemoveTemporariesOnSignals() {}
void UseNamedTemporariesOnly(bool) {}

StopsHeld::StopsHeld() { gHeld.fetch_add(1); }
StopsHeld::~StopsHeld() { gHeld.fetch_sub(1); }
bool StopsHeld::requested() { return false; }
void KeepHeldStopsForTheRun() {}

void SetNewFileSeam(NewFileMoment, void (*)()) {}

}  // namespace rz
