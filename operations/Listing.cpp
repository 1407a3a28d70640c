// The content listing: the names a container holds, after the same password test as unlocking.
#include <cstdint>

#include "core/Names.h"
#include "operations/OpenContainer.h"
#include "operations/Operations.h"
#include "operations/Progress.h"
#include "operations/Texts.h"

namespace rz {

OperationResult Inhaltanschauen(LockerUi& ui, FileSystem& fs, const std::string& containerPath) {
    ui.clearNames();
    auto opening = OpenContainer(ui, fs, containerPath);
    if (!opening.opened) return opening.result;

    // Only the headers are read; each entry's data is skipped (the strong format reads and checks it
    // on the way: its records lie in the encrypted stream between the data).
    const bool damaged = WalkEntries(ui, *opening.opened, [&](std::int64_t, const FormatEntry& header) {
                             ui.addName({StoredNameToUtf8(header.name), header.length, header.times});
                             return true;
                         }).damaged;
    ui.setProgress(100);
    ui.hideProgress();

    // The listing keeps the error list as it is; a break-off is told in a box of its own.
    if (damaged) ui.messageBox(texts::LineDamaged(containerPath), texts::kCaptionError, kFlagsError);
    ui.showNames();
    return {damaged ? OperationStatus::Damaged : OperationStatus::Done, {}};
}

}  // namespace rz
