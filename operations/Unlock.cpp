// The unlock operation: every entry of a container extracted below the chosen folder, with its
// times, asking before an existing file is replaced.
#include <cstdint>
#include <memory>

#include "core/Names.h"
#include "operations/OpenContainer.h"
#include "operations/Operations.h"
#include "operations/Progress.h"
#include "operations/Texts.h"

namespace rz {

namespace {

// The folder part of path including its last separator; empty when it has none.
std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of(kPathSeparator);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A typed destination that is not absolute is meant relative to the container, not to wherever
// the program happens to run.
std::string ResolveDestination(const std::string& chosen, const std::string& containerFolder) {
    if (chosen.front() == kPathSeparator || containerFolder.empty()) return chosen;
    return JoinPath(containerFolder, chosen);
}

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

}  // namespace

OperationResult Entschlsseln(LockerUi& ui, FileSystem& fs, const std::string& containerPath) {
    ui.clearErrors();
    int remembered = 0;

    const std::string containerFolder = FolderOf(containerPath);
    const auto chosen = ui.chooseDestinationFolder(containerFolder);
    if (!chosen) return {OperationStatus::Cancelled, {}};
    if (chosen->empty()) return {OperationStatus::Failed, texts::kDestinationNotCreated};
    const std::string destinationPath = ResolveDestination(*chosen, containerFolder);
    // A failure here shows later, as the line of every file that cannot be created.
    fs.createFolders(destinationPath);

    auto opening = OpenContainer(ui, fs, containerPath);
    if (!opening.opened) return opening.result;
    OpenedContainer& container = *opening.opened;
    FormatReader& reader = *container.reader;
    // Everything is created through this handle, which never follows a link out of the folder.
    const std::unique_ptr<Destination> destination = fs.openDestination(destinationPath);
    FileInfo self;
    const bool selfKnown = container.file->info(self);

    const bool damaged = WalkEntries(ui, container, [&](std::int64_t, const FormatEntry& header) {
        const std::string name = StoredNameToUtf8(header.name);
        const std::string target = ShownTarget(destinationPath, name);
        const auto relative = SafeRelativePath(name);
        if (!relative) {
            ui.addError(texts::LineNotCreated(target));
            return true;
        }
        const auto slash = relative->find_last_of('/');
        // The folders are made also for a file that is then left alone.
        if (destination && slash != std::string::npos) destination->createFolders(relative->substr(0, slash));
        const bool exists = destination && destination->probe(*relative);
        if (exists && remembered != kResultAll && remembered != kResultNone)
            remembered = ui.askOverwrite(texts::OverwriteQuestion(target));
        if (exists && remembered != kResultYes && remembered != kResultAll) return true;
        // The file is written out of sight and takes its name only when it is whole; a file it
        // replaces is never written to.
        std::unique_ptr<NewFile> file;
        if (destination) file = exists ? destination->create(*relative) : destination->createNew(*relative);
        // An entry never takes the place of the container it is read from.
        if (FileInfo replaced; file && selfKnown && file->replaced(replaced) && replaced.sameFileAs(self)) file.reset();
        if (!file) {
            ui.addError(texts::LineNotCreated(target));
            return true;
        }
        const auto restored = reader.DecodeEntryData(file.get());
        if (!restored.complete) {
            // Nothing is left under the name, and a file there keeps its content.
            ui.addError(texts::LineNotDecrypted(target));
            return true;
        }
        // A failure to set the times is not reported.
        file->setTimes(header.times);
        if (!file->commit()) ui.addError(texts::LineNotCreated(target));
        return true;
    }).damaged;
    if (damaged) ui.addError(texts::LineDamaged(containerPath));
    ui.setProgress(100);
    ui.hideProgress();

    if (ui.errorCount() == 0) {
        ui.messageBox(texts::kUnlockSuccess, texts::kCaptionSuccess, kFlagsInfo);
        return {OperationStatus::Done, {}};
    }
    ui.showErrors();
    return {damaged ? OperationStatus::Damaged : OperationStatus::DoneWithErrors, {}};
}

}  // namespace rz
