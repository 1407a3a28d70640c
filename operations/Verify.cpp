// The container test: every entry read through to its last byte, nothing written.
#include "operations/Verify.h"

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

// state: "vollständig", or "unversehrt" when entries were withdrawn.
std::string Whole(const char* state, std::int64_t count) {
    return std::string("Der Rerorezu ist ") + state + ": " + std::to_string(count) +
           (count == 1 ? " Datei wurde" : " Dateien wurden") + " ohne Fehler gelesen.";
}

// "Eintrag K von N", or "Eintrag K" where the container gives its count only at its end.
std::string EntryNumber(std::int64_t k, const std::optional<std::int64_t>& count) {
    std::string text = " Eintrag " + std::to_string(k);
    if (count) text += " von " + std::to_string(*count);
    return text;
}

}  // namespace

OperationResult VerifyContainer(LockerUi& ui, FileSystem& fs, const std::string& containerPath) {
    auto opening = OpenContainer(ui, fs, containerPath);
    if (!opening.opened) return opening.result;
    OpenedContainer& container = *opening.opened;
    FormatReader& reader = *container.reader;

    // Unset while the container is whole; otherwise what follows the "not read completely" line.
    std::optional<std::string> damage;
    // The entries the writer withdrew (files that could not be read whole when they were locked):
    // the first ones named, the rest counted.
    std::vector<std::string> withdrawn;
    std::int64_t withdrawnCount = 0;
    // The box counts files: folders are read and checked as entries, but not counted.
    std::int64_t folders = 0;
    const Walk walk = WalkEntries(ui, container, [&](std::int64_t k, const FormatEntry& header) {
        if (header.folder) ++folders;
        const auto restored = reader.DecodeEntryData(nullptr);
        const std::string entry = EntryNumber(k + 1, reader.count()) + " (" + ShownName(header.name) + ")";
        if (restored.withdrawn && ++withdrawnCount <= kWithdrawnNamed) withdrawn.push_back(entry);
        if (restored.complete || restored.withdrawn) return true;
        damage = entry + " ist unvollständig.";
        return false;
    });
    const std::int64_t count = walk.count.value_or(walk.read) - withdrawnCount - folders;
    if (walk.damaged) {
        // The entry after the last header read is the one that does not fit.
        damage = walk.counted ? EntryNumber(walk.read + 1, walk.count) + " ist beschädigt." : std::string();
    }
    // Damage the walk went on past (a damaged index) still makes the container not whole.
    if (!damage && reader.DamageFound()) damage = std::string();
    // The writer leaves nothing behind the last entry: bytes there mean a count that lost entries.
    if (const std::int64_t after = reader.BytesAfterLastEntry(); !damage && after > 0)
        damage = after == 1 ? std::string(" Hinter dem letzten Eintrag folgt 1 Byte, das zu keinem Eintrag gehört.")
                            : " Hinter dem letzten Eintrag folgen " + std::to_string(after) +
                                  " Bytes, die zu keinem Eintrag gehören.";
    ui.setProgress(100);
    ui.hideProgress();
    // A key slot passed over costs the password it held, not the data: said after what the walk found.
    std::string slots;
    for (const FormatReader::PassedOver& slot : reader.slotsPassedOver())
        slots += " " + texts::SlotNotUsed(SlotPassedOverText(slot));

    if (damage) {
        ui.messageBox(texts::LineDamaged(containerPath) + *damage + slots, texts::kCaptionError, kFlagsError);
        return {OperationStatus::Damaged, {}};
    }
    if (!withdrawn.empty()) {
        std::string text = Whole("unversehrt", count > 0 ? count : 0) + " Beim Einschließen nicht gespeichert:";
        for (std::size_t i = 0; i < withdrawn.size(); ++i) text += (i == 0 ? "" : ",") + withdrawn[i];
        if (withdrawnCount > kWithdrawnNamed) text += texts::AndMoreWithdrawn(withdrawnCount - kWithdrawnNamed);
        ui.messageBox(text + "." + slots, texts::kCaptionError, kFlagsError);
        return {OperationStatus::DoneWithErrors, {}};
    }
    if (!slots.empty()) {
        ui.messageBox(Whole("vollständig", count > 0 ? count : 0) + slots, texts::kCaptionError, kFlagsError);
        return {OperationStatus::DoneWithErrors, {}};
    }
    ui.messageBox(Whole("vollständig", count > 0 ? count : 0), texts::kCaptionSuccess, kFlagsInfo);
    return {OperationStatus::Done, {}};
}

}  // namespace rz
