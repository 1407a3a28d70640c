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
    // No password is asked for a file that is not a container; one whose first bytes cannot be read
    // is not called that.
    switch (c.reader->CheckContainerMagic()) {
        case ContainerReader::Magic::Found: break;
        case ContainerReader::Magic::Missing: return Ended(ui, texts::kNotAContainer, OperationStatus::Refused);
        case ContainerReader::Magic::Unreadable:
            return Ended(ui, texts::ContainerNotOpened(containerPath), OperationStatus::Refused);
    }
    const auto typed = ui.askPassword();
    if (!typed) return {std::nullopt, {OperationStatus::Cancelled, {}}};
    // At most one form of the password has the length the key-length field asks for, so at most
    // one is tested against the key values.
    bool refused = true;
    for (const std::string& form : PasswordCandidates(*typed)) {
        const auto outcome = c.reader->CheckContainerPassword(form, c.table);
        if (outcome == ContainerReader::Password::Refused) continue;
        refused = false;
        c.damaged = outcome == ContainerReader::Password::Damaged;
        break;
    }
    if (refused) return Ended(ui, texts::kWrongPassword, OperationStatus::Refused);
    return {std::move(c), {}};
}

}  // namespace rz
