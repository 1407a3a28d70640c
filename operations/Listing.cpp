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

    // Only the headers are read; each entry's data is skipped. The strong format reads and checks it
    // on the way (its records lie in the encrypted stream between the data), and only its end tells
    // whether the entry was stored or withdrawn: an entry unlock would never produce is not listed.
    FormatReader& reader = *opening.opened->reader;
    bool broken = false;
    const Walk walk = WalkEntries(ui, *opening.opened, [&](std::int64_t, const FormatEntry& header) {
        if (header.withdrawn) return true;
        if (reader.WithdrawsEntries()) {
            const auto restored = reader.DecodeEntryData(nullptr);
            if (restored.withdrawn) return true;
            if (!restored.complete) {
                broken = true;
                return false;
            }
        }
        ui.addName({StoredNameToUtf8(header.name), header.length, header.times});
        return true;
    });
    ui.setProgress(100);
    ui.hideProgress();

    // The listing keeps the error list as it is; a break-off is told in a box of its own, and so are
    // bytes behind the last entry: entries the count no longer tells of may be missing.
    const bool damaged = walk.damaged || broken || reader.DamageFound();
    const bool trailing = !damaged && reader.BytesAfterLastEntry() > 0;
    if (damaged || trailing) ui.messageBox(texts::LineDamaged(containerPath), texts::kCaptionError, kFlagsError);
    ui.showNames();
    if (damaged) return {OperationStatus::Damaged, {}};
    return {trailing ? OperationStatus::DoneWithErrors : OperationStatus::Done, {}};
}

}  // namespace rz
