// Checking a container without extracting it.
#pragma once

#include <optional>
#include <string>

#include "operations/LockerUi.h"
#include "operations/Operations.h"
#include "platform/FileSystem.h"

namespace rz {

// The container test: opens the container and tests the password as the listing does, then reads
// every entry's header and data, writing nothing. A KRY container is checked against its own
// length; bytes behind the last entry count as damage too: a container written in one piece ends
// there. A strong container is authenticated to its last byte.
// Reports the first damaged entry in an error box, or a success box when the whole container
// could be read. Done when whole, Damaged when not; Refused and Cancelled as in the listing.
// Entries withdrawn when it was locked, and key slots passed over (damaged, say), are named in an
// error box after the entries read: DoneWithErrors where that is all.
OperationResult VerifyContainer(LockerUi& ui, FileSystem& fs, const std::string& containerPath);

}  // namespace rz
