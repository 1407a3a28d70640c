// Whether this process may start threads of its own.
//
// The operations and the strong format do work beside the caller on threads where they can (chunks
// sealed and opened, files read ahead and finished). A process that has none to give (a page in a
// browser that is not cross-origin isolated) says so once, before any operation runs; every place
// that would start a thread asks first and does the work on the caller's thread instead.
#pragma once

namespace rz {

// True unless set otherwise.
bool ThreadsAvailable();
void SetThreadsAvailable(bool available);

}  // namespace rz
