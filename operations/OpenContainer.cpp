#include "operations/OpenContainer.h"

#include "operations/Texts.h"

namespace rz {

namespace {

OpenOutcome Ended(LockerUi& ui, const std::string& text, OperationStatus status) {
    ui.messageBox(text, texts::kCaptionError, kFlagsError);
    return {std::nullopt, {status, {}}};
}

}  // namespace

OpenOutcome OpenContainer(LockerUi& ui, FileSystem& fs, const std::string& containerPath) {
    OpenedContainer c;
    c.file = fs.openRead(containerPath);
    if (!c.file) return Ended(ui, texts::ContainerNotOpened(containerPath), OperationStatus::Refused);
    c.reader = std::make_unique<ContainerReader>(*c.file);
    // No password is asked for a file that is not a container.
    if (!c.reader->CheckContainerMagic()) return Ended(ui, texts::kNotAContainer, OperationStatus::Refused);
    const auto typed = ui.askPassword();
    if (!typed) return {std::nullopt, {OperationStatus::Cancelled, {}}};
    auto table = c.reader->CheckContainerPassword(*typed);
    if (!table) return Ended(ui, texts::kWrongPassword, OperationStatus::Refused);
    c.table = *table;
    return {std::move(c), {}};
}

}  // namespace rz
