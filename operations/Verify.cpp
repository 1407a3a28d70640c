// The container test: every entry read through to its last byte, nothing written.
#include "operations/Verify.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Names.h"
#include "operations/OpenContainer.h"
#include "operations/Progress.h"
#include "operations/Texts.h"

namespace rz {

namespace {

// Withdrawn entries the box names; it counts those beyond, so that the test keeps nothing per entry.
constexpr std::int64_t kWithdrawnNamed = 100;

}  // namespace

OperationResult VerifyContainer(LockerUi& ui, FileSystem& fs, const std::string& containerPath) {
    auto opening = OpenContainer(ui, fs, containerPath);
    if (!opening.opened) return opening.result;
    OpenedContainer& container = *opening.opened;
    FormatReader& reader = *container.reader;

    // Unset while the container is whole; otherwise the sentence that follows the "not read
    // completely" line, where one says more.
    std::optional<std::string> damage;
    // An entry is named only where it is withdrawn or damaged, its texts looked up once for the walk.
    const texts::EntryTexts entryTexts;
    // The entries the writer withdrew (files that could not be read whole when they were locked):
    // the first ones named, the rest counted.
    std::vector<std::string> withdrawn;
    std::int64_t withdrawnCount = 0;
    // The box counts files: folders are read and checked as entries, but not counted.
    std::int64_t folders = 0;
    const Walk walk = WalkEntries(ui, container, [&](std::int64_t k, const FormatEntry& header) {
        if (header.folder) ++folders;
        const auto restored = reader.DecodeEntryData(nullptr);
        const auto entry = [&] { return entryTexts.Entry(k + 1, reader.count(), ShownName(header.name)); };
        if (restored.withdrawn && ++withdrawnCount <= kWithdrawnNamed) withdrawn.push_back(entry());
        if (restored.complete || restored.withdrawn) return true;
        damage = texts::EntryIncomplete(entry());
        return false;
    });
    const std::int64_t count = walk.count.value_or(walk.read) - withdrawnCount - folders;
    if (walk.damaged) {
        // The entry after the last header read is the one that does not fit.
        damage = walk.counted ? texts::EntryDamaged(walk.read + 1, walk.count) : std::string();
    }
    // Damage the walk went on past (a damaged index) still makes the container not whole.
    if (!damage && reader.DamageFound()) damage = std::string();
    // The writer leaves nothing behind the last entry: bytes there mean a count that lost entries.
    if (const std::int64_t after = reader.BytesAfterLastEntry(); !damage && after > 0)
        damage = texts::BytesAfterLastEntry(after);
    ui.setProgress(100);
    ui.hideProgress();
    // A key slot passed over costs the password it held, not the data: said after what the walk found.
    std::string slots;
    for (const FormatReader::PassedOver& slot : reader.slotsPassedOver())
        slots += " " + texts::SlotNotUsed(SlotPassedOverText(slot));

    if (damage) {
        const std::string line = texts::LineDamaged(containerPath);
        ui.messageBox((damage->empty() ? line : line + " " + *damage) + slots, texts::kCaptionError, kFlagsError);
        return {OperationStatus::Damaged, {}};
    }
    const std::int64_t files = count > 0 ? count : 0;
    if (!withdrawn.empty()) {
        std::string named;
        for (std::size_t i = 0; i < withdrawn.size(); ++i) named += (i == 0 ? "" : ", ") + withdrawn[i];
        const std::string notStored =
            texts::NotStoredAtLock(named, std::max<std::int64_t>(withdrawnCount - kWithdrawnNamed, 0));
        ui.messageBox(texts::VerifiedIntact(files) + " " + notStored + slots, texts::kCaptionError, kFlagsError);
        return {OperationStatus::DoneWithErrors, {}};
    }
    if (!slots.empty()) {
        ui.messageBox(texts::VerifiedWhole(files) + slots, texts::kCaptionError, kFlagsError);
        return {OperationStatus::DoneWithErrors, {}};
    }
    ui.messageBox(texts::VerifiedWhole(files), texts::kCaptionSuccess, kFlagsInfo);
    return {OperationStatus::Done, {}};
}

}  // namespace rz
