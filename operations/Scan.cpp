// The folder scan: every file below the chosen folder, depth first, in the order the file system
// lists them. It walks with folder handles, so the process's current directory never moves and no
// path grows longer than one name at a time.
#include <memory>
#include <vector>

#include "operations/Operations.h"

namespace rz {

namespace {

// Hides the scan notice on every way out of the scan.
class ScanNotice {
public:
    explicit ScanNotice(LockerUi& ui) : ui_(ui) { ui_.showScanNotice(); }
    ~ScanNotice() { ui_.hideScanNotice(); }
    ScanNotice(const ScanNotice&) = delete;
    ScanNotice& operator=(const ScanNotice&) = delete;

private:
    LockerUi& ui_;
};

struct Level {
    std::unique_ptr<Folder> folder;
    std::string prefix;  // relative path of this folder with a trailing separator; empty at the top
    bool empty = true;   // no entry has been listed in it
};

}  // namespace

OperationResult ScanFolder(LockerUi& ui, FileSystem& fs, const std::string& folder, std::vector<std::string>& dateien,
                           std::vector<ScannedFolder>* emptyFolders, bool everyFolder) {
    ScanNotice notice(ui);

    std::unique_ptr<Folder> top;
    if (const int error = fs.enterFolder(folder, top); error != 0)
        return {OperationStatus::Failed, systemErrorText(error), folder};
    // A folder that cannot be listed, or whose listing breaks off, is handed on under its own name:
    // opening it as a file fails, so the error list names it and no success is reported for files
    // that were never seen.
    if (!top->startListing()) {
        dateien.emplace_back();
        return {};
    }

    // One level per folder on the way down; the walk is iterative so that depth is bounded by the
    // handles the system grants, not by the stack.
    std::vector<Level> levels;
    levels.push_back({std::move(top), {}});
    while (!levels.empty()) {
        Level& level = levels.back();
        FolderEntry entry;
        if (!level.folder->next(entry)) {
            const std::string name = level.prefix.empty() ? level.prefix : level.prefix.substr(0, level.prefix.size() - 1);
            if (level.folder->broken()) {
                dateien.push_back(name);
            } else if ((level.empty || everyFolder) && !name.empty() && emptyFolders) {
                // Its status is read while it is still held; one that cannot be read is not kept.
                if (ScannedFolder empty{name, {}}; level.folder->info(empty.info)) emptyFolders->push_back(std::move(empty));
            }
            levels.pop_back();
            ui.letOnePendingMessageThrough(PendingWindow::ScanNotice);
            // A scan of many folders takes a while: the user may stop it, at a folder's end.
            if (ui.stopRequested()) return {OperationStatus::Stopped, {}};
            continue;
        }
        level.empty = false;
        if (entry.kind == FolderEntry::Kind::File) {
            dateien.push_back(level.prefix + entry.name);
            continue;
        }
        std::unique_ptr<Folder> sub;
        if (const int error = level.folder->enter(entry.name, sub); error != 0)
            return {OperationStatus::Failed, systemErrorText(error), JoinPath(folder, level.prefix + entry.name)};
        if (!sub->startListing()) {
            dateien.push_back(level.prefix + entry.name);
            continue;
        }
        std::string prefix = level.prefix + entry.name + kPathSeparator;
        levels.push_back({std::move(sub), std::move(prefix)});
    }
    return {};
}

}  // namespace rz
