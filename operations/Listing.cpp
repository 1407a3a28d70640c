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
    ContainerReader& reader = *opening.opened->reader;

    ui.showProgress();
    ui.setProgress(0);
    bool damaged = false;
    std::int32_t count = 0;
    std::int64_t next = 0;
    if (!reader.ReadEntryCount(count, next)) damaged = true;
    for (std::int32_t k = 0; !damaged && k < count; ++k) {
        EntryHeader header;
        // Only the headers are read; each entry's data is skipped.
        if (!reader.ReadEntryHeader(next, header, next)) {
            damaged = true;
            break;
        }
        ui.addName({StoredNameToUtf8(header.name), header.length, header.times});
        ui.letOnePendingMessageThrough(PendingWindow::Progress);
        ui.setProgress(ProgressAfter(k, count));
    }
    ui.setProgress(100);
    ui.hideProgress();

    // The listing keeps the error list as it is; a break-off is told in a box of its own.
    if (damaged) ui.messageBox(texts::LineDamaged(containerPath), texts::kCaptionError, kFlagsError);
    ui.showNames();
    return {damaged ? OperationStatus::Damaged : OperationStatus::Done, {}};
}

}  // namespace rz
