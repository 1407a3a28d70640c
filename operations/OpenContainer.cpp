#include "operations/OpenContainer.h"

#include "operations/Beside.h"
#include "operations/ContainerHold.h"
#include "operations/Keys.h"
#include "operations/Texts.h"

namespace rz {

namespace {

OpenOutcome Ended(LockerUi& ui, const std::string& text, OperationStatus status) {
    ui.messageBox(text, texts::kCaptionError, kFlagsError);
    return {std::nullopt, {status, {}}};
}

}  // namespace

// The target path as the user reads it: the name's components below the destination with the
// platform separator. A NUL byte would cut the line short in a front end, so it is shown as U+FFFD.
std::string ShownTarget(const std::string& destination, const std::string& name) {
    std::string shown;
    for (const char c : name) {
        if (c == kStoredSeparator) shown += kPathSeparator;
        else if (c == '\0') shown += "\xEF\xBF\xBD";
        else shown += c;
    }
    return JoinPath(destination, shown);
}

// The mode a file or folder comes back with: the stored permission bits less the umask. The sticky
// bit is never restored, so a folder that had it, which let others add files only under its
// protection, lets no one but its owner write.
std::uint32_t RestoredMode(std::uint32_t stored, std::uint32_t mask) {
    std::uint32_t mode = stored & 0777 & ~mask;
    if (stored & 01000) mode &= ~std::uint32_t{022};
    return mode;
}

std::string SlotPassedOverText(const FormatReader::PassedOver& slot) {
    switch (slot.why) {
        case FormatReader::SlotPassedOver::Damaged: return texts::SlotDamaged(slot.number);
        case FormatReader::SlotPassedOver::Unknown: return texts::SlotUnknown(slot.number);
        case FormatReader::SlotPassedOver::Refused: return texts::SlotRefused(slot.number);
    }
    return texts::SlotDamaged(slot.number);
}

std::string WrongPasswordText(const FormatReader& reader) {
    std::string text = texts::kWrongPassword;
    for (const FormatReader::PassedOver& slot : reader.slotsPassedOver())
        text += " " + texts::SlotNotTried(SlotPassedOverText(slot));
    return text;
}

OpenOutcome RecognisedContainer(LockerUi& ui, FileSystem& fs, const std::string& containerPath, bool kryOnly) {
    OpenedContainer c;
    c.fs = &fs;
    // The box names the file as the kind its name says it is.
    const bool strongName = FormatForName(containerPath) == ContainerFormat::Strong;
    c.file = fs.openRead(containerPath);
    if (!c.file) return Ended(ui, texts::ContainerNotOpened(containerPath, strongName), OperationStatus::Refused);
    // No password is asked for a file that is not a container; one whose first bytes cannot be read
    // is not called that. The header and key slots are read while no password change writes them.
    ContainerHold hold(ui, *c.file);
    if (!hold.take(FileLock::Shared)) return Ended(ui, texts::ContainerBusy(containerPath), OperationStatus::Refused);
    Recognition recognition = RecognizeContainer(*c.file);
    hold.release();
    switch (recognition.what) {
        case Recognised::Kry:
        case Recognised::Strong:
        case Recognised::StrongDamaged: break;
        case Recognised::Missing: return Ended(ui, texts::kNotAContainer, OperationStatus::Refused);
        // Said in so many words: the file is no stranger, only this program is too old for it.
        case Recognised::Unsupported: return Ended(ui, texts::kLaterVersion, OperationStatus::Refused);
        case Recognised::Unreadable:
            return Ended(ui, texts::ContainerNotOpened(containerPath, strongName), OperationStatus::Refused);
        case Recognised::OnlyFromFile: return Ended(ui, texts::kOnlyFromFile, OperationStatus::Refused);
    }
    c.reader = std::move(recognition.reader);
    c.strong = recognition.what != Recognised::Kry;
    if (kryOnly && c.strong) return Ended(ui, texts::kAlreadyStrong, OperationStatus::Refused);
    return {std::move(c), {}};
}

namespace {

// Opens c with the identities of choice's files: no password is asked.
OperationResult OpenedByKeys(LockerUi& ui, OpenedContainer& c, const KeyChoice& choice) {
    std::vector<std::unique_ptr<X25519Identity>> identities;
    if (!ChosenIdentities(ui, *c.fs, choice, identities)) return {OperationStatus::Refused, {}};
    switch (c.reader->CheckIdentities(identities)) {
        case FormatReader::Password::Accepted: return {};
        case FormatReader::Password::Damaged: c.damaged = true; return {};
        case FormatReader::Password::Refused:
        case FormatReader::Password::NoKey:
            ui.messageBox(texts::kNoIdentityOpens, texts::kCaptionError, kFlagsError);
            return {OperationStatus::Refused, {}};
    }
    return {};
}

}  // namespace

OperationResult TestPassword(LockerUi& ui, OpenedContainer& c, const Secret* knownPassword,
                             const std::string* knownKeyFile) {
    // Identities given open the container without a password, and none is asked where they do not:
    // those of the run (kry -i), or the key file chosen for the listing the action comes from.
    KeyChoice choice = ui.keyChoice();
    if (knownKeyFile) choice.identityFiles = {*knownKeyFile};
    if (!choice.identityFiles.empty() && !knownPassword) {
        OperationResult opened = OpenedByKeys(ui, c, choice);
        if (opened.status == OperationStatus::Done && knownKeyFile) c.keyFile = *knownKeyFile;
        return opened;
    }
    std::optional<Secret> asked;
    if (!knownPassword) {
        // A container that recipients' keys open offers a key file in the password dialog.
        std::string keyFile;
        asked = c.reader->keys().recipients > 0 ? ui.askPasswordOrKeyFile(keyFile) : ui.askPassword();
        if (!asked) return {OperationStatus::Cancelled, {}};
        if (!keyFile.empty()) {
            asked->clear();
            choice.identityFiles = {keyFile};
            OperationResult opened = OpenedByKeys(ui, c, choice);
            if (opened.status == OperationStatus::Done) c.keyFile = keyFile;
            return opened;
        }
    }
    const Secret& typed = knownPassword ? *knownPassword : *asked;
    // A strong container's key takes a second or so to derive: the windows stay painted meanwhile.
    FormatReader::Password tested = FormatReader::Password::Refused;
    Beside(ui).run([&] { tested = c.reader->CheckPassword(typed); });
    switch (tested) {
        case FormatReader::Password::Accepted: break;
        case FormatReader::Password::Damaged: c.damaged = true; break;
        case FormatReader::Password::Refused:
            ui.messageBox(WrongPasswordText(*c.reader), texts::kCaptionError, kFlagsError);
            return {OperationStatus::Refused, {}};
        case FormatReader::Password::NoKey: return {OperationStatus::Failed, texts::kNoMemoryForKey};
    }
    if (asked) c.password = std::move(*asked);
    else c.password = typed;
    return {};
}

OpenOutcome OpenContainer(LockerUi& ui, FileSystem& fs, const std::string& containerPath,
                          const Secret* knownPassword, bool kryOnly) {
    OpenOutcome opening = RecognisedContainer(ui, fs, containerPath, kryOnly);
    if (!opening.opened) return opening;
    if (OperationResult tested = TestPassword(ui, *opening.opened, knownPassword);
        tested.status != OperationStatus::Done)
        return {std::nullopt, tested};
    return opening;
}

}  // namespace rz
