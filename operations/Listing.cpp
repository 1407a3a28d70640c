// The content listing: the names a container holds, after the same password test as unlocking.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/Names.h"
#include "core/Secrets.h"
#include "operations/OpenContainer.h"
#include "operations/Operations.h"
#include "operations/Progress.h"
#include "operations/Texts.h"

namespace rz {

namespace {

// Stored names in the order of their folders: a folder before what it holds, and all it holds
// together, as the separator sorts before every other byte.
bool ByFolder(std::string_view a, std::string_view b) {
    const auto rank = [](char c) { return c == '\\' ? 0 : static_cast<unsigned char>(c) + 1; };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return rank(x) < rank(y); });
}

}  // namespace

OperationResult Inhaltanschauen(LockerUi& ui, FileSystem& fs, const std::string& containerPath) {
    ui.clearNames();
    auto opening = OpenContainer(ui, fs, containerPath);
    if (!opening.opened) return opening.result;

    // Only the headers are read; each entry's data is skipped. The strong format reads and checks it
    // on the way (its records lie in the encrypted stream between the data), and only its end tells
    // whether the entry was stored or withdrawn: an entry unlock would never produce is not listed.
    FormatReader& reader = *opening.opened->reader;
    // The names as the user chooses them, in listing order.
    std::vector<std::string> listed;
    // A container is listed as it is stored, in the scan's order, each name as it is read; one that
    // holds files of one name together is listed by folder once it is read.
    const bool byFolder = reader.ListedByFolder();
    std::vector<std::pair<std::string, ListedEntry>> found;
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
        ListedEntry entry{StoredNameToUtf8(header.name), header.length, header.times, header.folder,
                          header.storedBytes};
        if (byFolder) {
            found.emplace_back(header.name, std::move(entry));
            return true;
        }
        ui.addName(entry);
        listed.push_back(ShownName(header.name));
        return true;
    });
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return ByFolder(a.first, b.first); });
    for (const auto& [name, entry] : found) {
        ui.addName(entry);
        listed.push_back(ShownName(name));
    }
    found.clear();
    ui.setProgress(100);
    ui.hideProgress();

    // The listing keeps the error list as it is; a break-off is told in a box of its own, and so are
    // bytes behind the last entry: entries the count no longer tells of may be missing.
    const bool damaged = walk.damaged || broken || reader.DamageFound();
    const bool trailing = !damaged && reader.BytesAfterLastEntry() > 0;
    if (damaged || trailing) ui.messageBox(texts::LineDamaged(containerPath), texts::kCaptionError, kFlagsError);
    // The actions open the container again with the password given for the listing, which is
    // forgotten (wiped) once the list is closed.
    Secret& password = opening.opened->password;
    ContentActions actions;
    actions.extract = [&](const std::vector<std::size_t>& chosen) {
        std::vector<std::string> names;
        for (const std::size_t i : chosen)
            if (i < listed.size()) names.push_back(listed[i]);
        if (names.empty()) return OperationResult{OperationStatus::Cancelled, {}};
        return Entschlsseln(ui, fs, containerPath, names, &password);
    };
    if (!opening.opened->strong)
        actions.convert = [&] { return ConvertContainer(ui, fs, containerPath, {&password, false}); };
    if (reader.PasswordChangeable())
        actions.changePassword = [&] { return ChangeContainerPassword(ui, fs, containerPath, &password); };
    ui.showNames(actions);
    opening.opened->password.clear();
    if (damaged) return {OperationStatus::Damaged, {}};
    return {trailing ? OperationStatus::DoneWithErrors : OperationStatus::Done, {}};
}

}  // namespace rz
