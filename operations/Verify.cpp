// The container test: every entry read through to its last byte, nothing written.
#include "operations/Verify.h"

#include <cstdint>
#include <optional>
#include <string>

#include "core/Names.h"
#include "operations/OpenContainer.h"
#include "operations/Progress.h"
#include "operations/Texts.h"

namespace rz {

namespace {

std::string Whole(std::int32_t count) {
    return "Der Rerorezu ist vollständig: " + std::to_string(count) +
           (count == 1 ? " Datei wurde" : " Dateien wurden") + " ohne Fehler gelesen.";
}

}  // namespace

OperationResult VerifyContainer(LockerUi& ui, FileSystem& fs, const std::string& containerPath) {
    auto opening = OpenContainer(ui, fs, containerPath);
    if (!opening.opened) return opening.result;
    OpenedContainer& container = *opening.opened;
    ContainerReader& reader = *container.reader;

    // Unset while the container is whole; otherwise what follows the "not read completely" line.
    std::optional<std::string> damage;
    const Walk walk = WalkEntries(ui, container, [&](std::int32_t k, std::int32_t count, const EntryHeader& header) {
        if (reader.DecodeEntryData(container.table, header.length, nullptr).complete) return true;
        damage = " Eintrag " + std::to_string(k + 1) + " von " + std::to_string(count) + " (" +
                 StoredNameToUtf8(header.name) + ") ist unvollständig.";
        return false;
    });
    const std::int32_t count = walk.count;
    if (walk.damaged) {
        // The entry after the last header read is the one that does not fit.
        damage = walk.counted ? " Eintrag " + std::to_string(walk.read + 1) + " von " + std::to_string(count) +
                                    " ist beschädigt."
                              : std::string();
    }
    const std::int64_t next = walk.end;
    // The writer leaves nothing behind the last entry: bytes there mean a count that lost entries.
    if (!damage && next < reader.containerLength()) {
        damage = " Hinter dem letzten Eintrag folgen " + std::to_string(reader.containerLength() - next) +
                 " Bytes, die zu keinem Eintrag gehören.";
    }
    ui.setProgress(100);
    ui.hideProgress();

    if (damage) {
        ui.messageBox(texts::LineDamaged(containerPath) + *damage, texts::kCaptionError, kFlagsError);
        return {OperationStatus::Damaged, {}};
    }
    ui.messageBox(Whole(count > 0 ? count : 0), texts::kCaptionSuccess, kFlagsInfo);
    return {OperationStatus::Done, {}};
}

}  // namespace rz
