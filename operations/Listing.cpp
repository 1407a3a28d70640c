// The content listing: the names a container holds, after the same password test as unlocking.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Names.h"
#include "core/Secrets.h"
#include "operations/ContainerContent.h"
#include "operations/OpenContainer.h"
#include "operations/Operations.h"
#include "operations/Progress.h"
#include "operations/Texts.h"

namespace rz {

namespace {

// The listed names as the user chooses them, for the action that takes out chosen entries: one
// after the other in one buffer, at 8 bytes per entry besides the name itself.
class PackedNames {
public:
    void add(const std::string& name) {
        bytes_ += name;
        ends_.push_back(bytes_.size());
    }
    std::size_t size() const { return ends_.size(); }
    std::string operator[](std::size_t i) const {
        const std::size_t from = i == 0 ? 0 : ends_[i - 1];
        return bytes_.substr(from, ends_[i] - from);
    }

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
};

}  // namespace

OperationResult Inhaltanschauen(LockerUi& ui, FileSystem& fs, const std::string& containerPath) {
    ui.clearNames();
    auto opening = OpenContainer(ui, fs, containerPath);
    if (!opening.opened) return opening.result;

    // Only the headers are read; each entry's data is skipped. The strong format reads and checks it
    // on the way (its records lie in the encrypted stream between the data), and only its end tells
    // whether the entry was stored or withdrawn: an entry unlock would never produce is not listed.
    FormatReader& reader = *opening.opened->reader;
    // A front end that keeps no list gets each name as it is read, and nothing of it stays here.
    const std::optional<std::int64_t> listMax = ui.contentListMax();
    PackedNames listed;
    bool broken = false;
    bool tooMany = false;
    bool stopped = false;
    const Walk walk = WalkEntries(ui, *opening.opened, [&](std::int64_t k, const FormatEntry& header) {
        if ((stopped = ui.stopRequested())) return false;
        // A list that cannot hold every entry shows none: known before the first name where the
        // container gives its count (each entry takes a row at least), else once the list is full.
        if (const auto announced = reader.announcedCount(); listMax && k == 0 && announced && *announced > *listMax) {
            tooMany = true;
            return false;
        }
        if (header.withdrawn) return true;
        if (reader.WithdrawsEntries()) {
            const auto restored = reader.DecodeEntryData(nullptr);
            if (restored.withdrawn) return true;
            if (!restored.complete) {
                broken = true;
                return false;
            }
        }
        if (!ui.addName({StoredNameToUtf8(header.name), header.length, header.times, header.folder,
                         header.storedBytes, reader.TellsStoredBytes()})) {
            tooMany = true;
            return false;
        }
        if (listMax) listed.add(ShownName(header.name));
        return true;
    });
    if (!stopped) ui.setProgress(100);
    ui.hideProgress();
    // A listing the user stopped changed nothing and shows nothing.
    if (stopped) {
        ui.clearNames();
        opening.opened->password.clear();
        return {OperationStatus::Stopped, {}};
    }
    if (tooMany) {
        ui.clearNames();
        opening.opened->password.clear();
        ui.messageBox(texts::TooManyToList(*listMax), texts::kCaptionError, kFlagsError);
        return {OperationStatus::Refused, {}};
    }

    // The listing keeps the error list as it is; a break-off is told in a box of its own, and so are
    // bytes behind the last entry: entries the count no longer tells of may be missing.
    const bool damaged = walk.damaged || broken || reader.DamageFound();
    const bool trailing = !damaged && reader.BytesAfterLastEntry() > 0;
    if (damaged || trailing) ui.messageBox(texts::LineDamaged(containerPath), texts::kCaptionError, kFlagsError);
    // The actions open the container again with the password given for the listing, which is
    // forgotten (wiped) once the list is closed, or read the key file chosen for it again.
    Secret& password = opening.opened->password;
    const std::string& keyFile = opening.opened->keyFile;
    const bool byKey = !keyFile.empty();
    ContentActions actions;
    if (listMax) {
        actions.extract = [&](const std::vector<std::size_t>& chosen) {
            std::vector<std::string> names;
            for (const std::size_t i : chosen)
                if (i < listed.size()) names.push_back(listed[i]);
            if (names.empty()) return OperationResult{OperationStatus::Cancelled, {}};
            return byKey ? Entschlsseln(ui, fs, containerPath, names, nullptr, &keyFile)
                         : Entschlsseln(ui, fs, containerPath, names, &password);
        };
    }
    if (!opening.opened->strong)
        actions.convert = [&] { return ConvertContainer(ui, fs, containerPath, {&password, false}); };
    actions.containerPath = containerPath;
    // Opened where it lies with the password or the key file given for the listing.
    actions.open = [&](const std::string& shownFolder) {
        return byKey ? OpenContent(ui, fs, containerPath, shownFolder, nullptr, &keyFile)
                     : OpenContent(ui, fs, containerPath, shownFolder, &password);
    };
    // A password is changed by whoever knows it; a key opens no password slot.
    if (reader.PasswordChangeable() && !byKey)
        actions.changePassword = [&] { return ChangeContainerPassword(ui, fs, containerPath, &password); };
    const FormatReader::Keys keys = reader.keys();
    actions.passwords = keys.passwords;
    actions.recipients = keys.recipients;
    ui.showNames(actions);
    opening.opened->password.clear();
    if (damaged) return {OperationStatus::Damaged, {}};
    return {trailing ? OperationStatus::DoneWithErrors : OperationStatus::Done, {}};
}

}  // namespace rz
