// The ctest entries single_thread.* run this suite with RZ_TEST_NO_THREADS set: every operation as
// a process without threads of its own runs it (a page in a browser).
#include <cstdlib>

#include "platform/Threads.h"

namespace {
const bool gSwitched = [] {
    if (std::getenv("RZ_TEST_NO_THREADS")) rz::SetThreadsAvailable(false);
    return true;
}();
}  // namespace
