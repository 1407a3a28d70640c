// The password change of a strong container: the old password, then the new one; only a key slot
// is written, never the data (see ChangeStrongPassword).
#include "core/StrongContainerV3.h"
#include "operations/Operations.h"
#include "operations/Texts.h"

namespace rz {

namespace {

OperationResult Told(LockerUi& ui, const std::string& text, OperationStatus status) {
    ui.messageBox(text, texts::kCaptionError, kFlagsError);
    return {status, {}};
}

}  // namespace

OperationResult ChangeContainerPassword(LockerUi& ui, FileSystem& fs, const std::string& containerPath,
                                        Secret* oldPassword) {
    const std::unique_ptr<UpdateFile> file = fs.openUpdate(containerPath);
    if (!file) return Told(ui, texts::ContainerNotOpened(containerPath), OperationStatus::Refused);
    const int version = StrongContainerVersion(*file);
    if (version < 0) return Told(ui, texts::ContainerNotOpened(containerPath), OperationStatus::Refused);
    // A KRY container, or a strong one of an earlier version, has no key slot: its password is its key.
    if (version == 0) {
        std::uint8_t magic[4] = {};
        const bool kry = file->seek(0) && file->read(magic, sizeof magic) == sizeof magic && magic[0] == 0xCA &&
                         magic[1] == 0xFF && magic[2] == 0 && magic[3] == 0;
        return Told(ui, kry ? texts::kPasswordNotChangeable : texts::kNotAContainer, OperationStatus::Refused);
    }
    if (version < kStrongVersion3) return Told(ui, texts::kPasswordNotChangeable, OperationStatus::Refused);
    if (version > kStrongVersion3) return Told(ui, texts::kLaterVersion, OperationStatus::Refused);

    std::optional<Secret> asked;
    if (!oldPassword) {
        asked = ui.askPassword();
        if (!asked) return {OperationStatus::Cancelled, {}};
    }
    const Secret& old = oldPassword ? *oldPassword : *asked;
    std::optional<Secret> given;
    const auto askNew = [&] {
        given = ui.askNewPassword();
        return given;
    };
    switch (ChangeStrongPassword(*file, old.view(), askNew)) {
        case PasswordChange::Changed:
            if (oldPassword && given) *oldPassword = std::move(*given);
            ui.messageBox(texts::kPasswordChanged, texts::kCaptionSuccess, kFlagsInfo);
            return {OperationStatus::Done, {}};
        case PasswordChange::Refused: return Told(ui, texts::kWrongPassword, OperationStatus::Refused);
        case PasswordChange::Damaged: return Told(ui, texts::LineDamaged(containerPath), OperationStatus::Damaged);
        case PasswordChange::NoKey: return {OperationStatus::Failed, texts::kNoMemoryForKey};
        case PasswordChange::Cancelled: return {OperationStatus::Cancelled, {}};
        case PasswordChange::NotWritten:
            return Told(ui, texts::PasswordNotChanged(containerPath), OperationStatus::Refused);
    }
    return {OperationStatus::Failed, {}};
}

}  // namespace rz
