// The password change of a strong container: the old password, then the new one; only a key slot
// is written, never the data (see ChangeStrongPassword). Other programs are held off the container
// for the moments its slots are read and written (see ContainerHold).
#include "core/strong/StrongContainerV3.h"
#include "operations/Beside.h"
#include "operations/ContainerHold.h"
#include "operations/Keys.h"
#include "operations/Formats.h"
#include "operations/OpenContainer.h"
#include "operations/Operations.h"
#include "operations/Texts.h"

namespace rz {

namespace {

OperationResult Told(LockerUi& ui, const std::string& text, OperationStatus status) {
    ui.messageBox(text, texts::kCaptionError, kFlagsError);
    return {status, {}};
}

// What a file is, as far as a password change goes: the box for one whose password cannot be
// changed, or nothing for a strong container of the latest version (damaged or not).
std::optional<OperationResult> NotChangeable(LockerUi& ui, const std::string& path, const Recognition& recognition) {
    switch (recognition.what) {
        case Recognised::Kry: return Told(ui, texts::kPasswordNotChangeable, OperationStatus::Refused);
        case Recognised::Missing: return Told(ui, texts::kNotAContainer, OperationStatus::Refused);
        case Recognised::Unsupported: return Told(ui, texts::kLaterVersion, OperationStatus::Refused);
        case Recognised::Unreadable: return Told(ui, texts::PasswordFileNotRead(path), OperationStatus::Refused);
        // A password is changed in a file, never in a pipe.
        case Recognised::OnlyFromFile: return Told(ui, texts::kOnlyFromFile, OperationStatus::Refused);
        // A damaged one is told as damaged whatever its version, as a listing tells it.
        case Recognised::StrongDamaged: return Told(ui, texts::LineDamaged(path), OperationStatus::Damaged);
        // One of an earlier version has no key slot: its password is its key.
        case Recognised::Strong:
            if (!recognition.reader->PasswordChangeable())
                return Told(ui, texts::kPasswordNotChangeable, OperationStatus::Refused);
            return std::nullopt;
    }
    return Told(ui, texts::kNotAContainer, OperationStatus::Refused);
}

// As a lock never replaces a file without write permission, a password change never writes one,
// also where the system would let it (as root).
bool ReadOnly(File& file) {
    FileInfo info;
    return file.info(info) && (info.mode & 0222) == 0;
}

// A file that could not be opened to be written, named as what it is where it can be read, and why.
OperationResult NotOpened(LockerUi& ui, FileSystem& fs, const std::string& path, int error) {
    const std::unique_ptr<File> file = fs.openRead(path);
    const Recognition recognition = file ? RecognizeContainer(*file) : Recognition{Recognised::Unreadable, nullptr};
    if (recognition.what != Recognised::Unreadable && recognition.what != Recognised::StrongDamaged)
        if (auto told = NotChangeable(ui, path, recognition)) return *told;
    const bool container = recognition.reader && recognition.reader->PasswordChangeable();
    if (container && ReadOnly(*file)) return Told(ui, texts::PasswordReadOnly(path), OperationStatus::Refused);
    return Told(ui, texts::PasswordFileNotOpened(path, container, texts::WhyNotOpened(error)), OperationStatus::Refused);
}

std::string ChangedText(const PasswordChangeReport& report) {
    const int slot = static_cast<int>(report.slot) + 1;
    switch (report.replaced) {
        case KeySlotState::Empty: return texts::kPasswordChanged;
        case KeySlotState::Password:
        case KeySlotState::Refused: return texts::PasswordChangedOverSecond(slot);
        case KeySlotState::Damaged: return texts::PasswordChangedRepaired(slot);
        case KeySlotState::Unknown: return texts::PasswordChangedOverUnknown(slot);
        case KeySlotState::Recipient: break;
    }
    return texts::kPasswordChanged;
}

// A change that wrote and did not end as made: which password opens the container now.
std::string NotChangedText(const std::string& path, const PasswordChangeReport& report) {
    const std::string& why =
        report.outcome == PasswordChange::Unverified ? texts::kPasswordNotReadBack : texts::kPasswordNotWritten;
    std::string text;
    switch (report.opens) {
        case PasswordsOpening::Old: text = texts::PasswordOpensOld(path, why); break;
        case PasswordsOpening::New: text = texts::PasswordOpensNew(path, why); break;
        case PasswordsOpening::Both: text = texts::PasswordOpensBoth(path, why); break;
        case PasswordsOpening::Neither: text = texts::PasswordOpensNeither(path, why); break;
        case PasswordsOpening::Unknown: return texts::PasswordNotChanged(path);
    }
    if (!report.dataAsItWas) text += " " + texts::kLineDataStartDamaged;
    return text;
}

// Whether path still leads to the open file.
bool StillNamed(FileSystem& fs, const std::string& path, File& opened) {
    FileInfo held, named;
    const std::unique_ptr<File> atName = fs.openRead(path);
    return opened.info(held) && atName && atName->info(named) && named.sameFileAs(held);
}

// The box of a change that was made; hadPassword: the container had a password before (one
// that had none got its first, and no old one stopped opening it).
std::string MadeText(SlotChange::Kind kind, const PasswordChangeReport& report, bool hadPassword) {
    switch (kind) {
        case SlotChange::Kind::NewPassword: return hadPassword ? ChangedText(report) : texts::kPasswordAdded;
        case SlotChange::Kind::AddRecipient: return texts::kRecipientAdded;
        case SlotChange::Kind::RemoveRecipient: return texts::kRecipientRemoved;
        case SlotChange::Kind::RemovePassword: return texts::kPasswordRemoved;
    }
    return ChangedText(report);
}

// A change of the container's slots: a new password, or a recipient or the password added or
// taken out (SlotChange). It opens with oldPassword where given, the identities the user chose,
// or a password asked.
OperationResult ChangeSlots(LockerUi& ui, FileSystem& fs, const std::string& containerPath, Secret* oldPassword,
                            SlotChange::Kind kind, const std::string& recipientText) {
    SlotChange slotChange;
    slotChange.kind = kind;
    if (kind == SlotChange::Kind::AddRecipient || kind == SlotChange::Kind::RemoveRecipient) {
        const auto recipient = ChosenRecipient(ui, recipientText);
        if (!recipient) return {OperationStatus::Refused, {}};
        slotChange.recipient = *recipient;
    }
    int error = 0;
    const std::unique_ptr<UpdateFile> file = fs.openUpdate(containerPath, &error);
    if (!file) return NotOpened(ui, fs, containerPath, error);
    ContainerHold hold(ui, *file);
    if (!hold.take(FileLock::Shared)) return Told(ui, texts::PasswordBusy(containerPath), OperationStatus::Refused);
    const Recognition recognition = RecognizeContainer(*file);
    hold.release();
    if (auto told = NotChangeable(ui, containerPath, recognition)) return *told;
    if (ReadOnly(*file)) return Told(ui, texts::PasswordReadOnly(containerPath), OperationStatus::Refused);
    const bool hadPassword = recognition.reader->keys().passwords > 0;

    std::vector<std::unique_ptr<X25519Identity>> identities;
    const KeyChoice choice = ui.keyChoice();
    const bool withIdentities = !oldPassword && !choice.identityFiles.empty();
    if (withIdentities && !ChosenIdentities(ui, fs, choice, identities)) return {OperationStatus::Refused, {}};
    std::optional<Secret> asked;
    if (!oldPassword && !withIdentities) {
        asked = ui.askPassword();
        if (!asked) return {OperationStatus::Cancelled, {}};
    }
    std::optional<Secret> given;
    // Held shared while the slots are read, exclusively while they are written, and only while the
    // file is still the container of its name.
    bool moved = false;
    PasswordChangeHold holding;
    // The change runs beside the operation's thread, for its keys take their time; what it asks of
    // the user, the new password and a notice while another program holds the file, is asked here.
    Beside beside(ui);
    const auto askNew = [&] {
        beside.onCaller([&] { given = ui.askChangedPassword(); });
        return given;
    };
    holding.take = [&](bool exclusive) {
        bool taken = false;
        beside.onCaller([&] {
            taken = hold.take(exclusive ? FileLock::Exclusive : FileLock::Shared);
            moved = taken && exclusive && !StillNamed(fs, containerPath, *file);
            if (moved) hold.release();
        });
        return taken && !moved;
    };
    holding.release = [&] { beside.onCaller([&] { hold.release(); }); };
    slotChange.newPassword = askNew;
    const auto change = [&](const Secret& old) {
        PasswordChangeReport report;
        StrongOpener opener{old.view()};
        if (withIdentities) opener.identities = &identities;
        beside.run([&] { report = ChangeStrongSlots(*file, opener, slotChange, NewContainerKeyDerivation(), &holding); });
        return report;
    };
    const Secret none;
    PasswordChangeReport report = change(oldPassword ? *oldPassword : asked ? *asked : none);
    // The content list's password no longer opens the container: it was changed elsewhere while the
    // list was open. Nobody typed it wrong; the current one is asked for.
    if (oldPassword && report.outcome == PasswordChange::Refused) {
        ui.messageBox(texts::PasswordChangedMeanwhile(containerPath), texts::kCaptionQuestion, kFlagsInfo);
        asked = ui.askPassword();
        if (!asked) return {OperationStatus::Cancelled, {}};
        report = change(*asked);
        // Accepted, it is the list's password from now on, also where no new one follows.
        if (report.outcome == PasswordChange::Cancelled) *oldPassword = std::move(*asked);
    }
    // The content list opens the container again with the password that opens it now.
    if (oldPassword && given &&
        (report.outcome == PasswordChange::Changed || report.opens == PasswordsOpening::New))
        *oldPassword = std::move(*given);
    switch (report.outcome) {
        case PasswordChange::Changed:
            ui.messageBox(MadeText(kind, report, hadPassword), texts::kCaptionSuccess, kFlagsInfo);
            return {OperationStatus::Done, {}};
        case PasswordChange::Refused:
            if (withIdentities) return Told(ui, texts::kNoIdentityOpens, OperationStatus::Refused);
            return Told(ui, WrongPasswordText(*recognition.reader), OperationStatus::Refused);
        case PasswordChange::NoFreeSlot: return Told(ui, texts::kNoFreeSlot, OperationStatus::Refused);
        case PasswordChange::AlreadyThere: return Told(ui, texts::kRecipientAlreadyThere, OperationStatus::Refused);
        case PasswordChange::NotThere:
            return Told(ui, kind == SlotChange::Kind::RemovePassword ? texts::kNoPasswordThere : texts::kRecipientNotThere,
                        OperationStatus::Refused);
        case PasswordChange::LastKey: return Told(ui, texts::kLastKey, OperationStatus::Refused);
        case PasswordChange::Damaged: return Told(ui, texts::LineDamaged(containerPath), OperationStatus::Damaged);
        case PasswordChange::NoKey: return {OperationStatus::Failed, texts::kNoMemoryForKey};
        case PasswordChange::Cancelled: return {OperationStatus::Cancelled, {}};
        case PasswordChange::NotHeld:
            return Told(ui, moved ? texts::PasswordContainerMoved(containerPath) : texts::PasswordBusy(containerPath),
                        OperationStatus::Refused);
        case PasswordChange::Overtaken: return Told(ui, texts::PasswordOvertaken(containerPath), OperationStatus::Refused);
        case PasswordChange::NotWritten:
        case PasswordChange::Unverified:
            return Told(ui, NotChangedText(containerPath, report), OperationStatus::Refused);
    }
    return {OperationStatus::Failed, {}};
}

}  // namespace

OperationResult ChangeContainerPassword(LockerUi& ui, FileSystem& fs, const std::string& containerPath,
                                        Secret* oldPassword) {
    return ChangeSlots(ui, fs, containerPath, oldPassword, SlotChange::Kind::NewPassword, {});
}

OperationResult ChangeContainerKeys(LockerUi& ui, FileSystem& fs, const std::string& containerPath, KeyChange change,
                                    const std::string& recipient) {
    switch (change) {
        case KeyChange::AddRecipient:
            return ChangeSlots(ui, fs, containerPath, nullptr, SlotChange::Kind::AddRecipient, recipient);
        case KeyChange::RemoveRecipient:
            return ChangeSlots(ui, fs, containerPath, nullptr, SlotChange::Kind::RemoveRecipient, recipient);
        case KeyChange::RemovePassword: break;
    }
    return ChangeSlots(ui, fs, containerPath, nullptr, SlotChange::Kind::RemovePassword, {});
}

}  // namespace rz
