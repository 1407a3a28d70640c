// The three things a user does with Rerorezu: lock a folder, unlock a container, list a container.
//
// Each operation runs from start to end inside one call and reaches the user only through
// LockerUi and the file system only through FileSystem. Every outcome is shown to the user before
// the call returns; the result only tells a front end how the run ended (the command line turns it
// into an exit status) and carries an error that escaped the operation, which the front end shows
// in its general error display.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/Secrets.h"
#include "operations/LockerUi.h"
#include "platform/FileSystem.h"

namespace rz {

enum class OperationStatus {
    Done,            // finished and reported success (lock, unlock) or showed the list (listing)
    DoneWithErrors,  // finished; some files failed and the error list was shown
    Cancelled,       // the user answered no or cancelled a dialog; nothing was changed
    Refused,         // not a container, wrong password, container not opened or not created
    Damaged,         // the container broke off before its last entry; what came before was handled
    Stopped,         // the user stopped it while it ran; the user was told what was done
    Failed,          // an error escaped the operation; escapedError says which
};

struct OperationResult {
    OperationStatus status = OperationStatus::Done;
    // For Failed: the text for the general error display, without its closing full stop
    // ("File access denied", "Das Verzeichnis kann nicht erstellt werden").
    std::string escapedError;
    // For Failed: the full path of the file or folder the error is about, for a front end that
    // names it; empty when the error concerns none. The braces keep the many {status, error}
    // results free of missing-initialiser warnings.
    std::string escapedPath{};
};

// A folder below the locked one: its relative name (platform separators) and its status (times,
// permission bits). A format that keeps folders stores it as an entry.
struct ScannedFolder {
    std::string name;
    FileInfo info;
};

// Folder scan: appends the relative name (platform separators) of every file below folder to
// dateien, depth first, in the order the file system lists entries, under the scan notice, and,
// where asked, every folder below it that holds nothing (or, with everyFolder, every folder below it)
// to emptyFolders, each after what it holds. Failed when a folder cannot be entered, with that
// folder's full path in escapedPath; dateien then keeps what was collected.
OperationResult ScanFolder(LockerUi& ui, FileSystem& fs, const std::string& folder, std::vector<std::string>& dateien,
                           std::vector<ScannedFolder>* emptyFolders = nullptr, bool everyFolder = false);

// The order a strong container holds the files of dateien (in the scan's order) in: the files of
// one name together, by path, where the first of them was found, so that they share its blocks and
// compress together; every other file where it was. A KRY container holds them in the scan's order.
std::vector<std::string> GroupedByName(const std::vector<std::string>& dateien);

// The lock operation for the folder selected in the lock tab: confirmation, container name, new
// password, scan, SaveItNow. dateien is the main window's list; empty before and after.
OperationResult Verschlsseln1Click(LockerUi& ui, FileSystem& fs, const std::string& selectedFolder,
                                   std::vector<std::string>& dateien);

// Writes the container for the names in dateien (and, in a format that keeps them, the folders:
// the empty ones, or every one where the format keeps every folder) and reports success or the
// error list.
OperationResult SaveItNow(LockerUi& ui, FileSystem& fs, const std::string& folderPath, const std::string& containerName,
                          const Secret& password, const std::vector<std::string>& dateien,
                          const std::vector<ScannedFolder>& emptyFolders = {});

// The name that stands for standard output (a new container) or standard input (one to read): "-",
// as tar and age take it. A front end gives it to the operations only where its file system has
// such streams.
inline bool IsStandardStream(const std::string& path) { return path == "-"; }

// The folder path as the lock operation uses it: a trailing separator removed unless it is a root.
std::string TrimFolderPath(const std::string& folder);

// The container name offered for a folder: "<folder>.kry", or "<root>alles.kry" for a root.
std::string DefaultContainerName(const std::string& folderPath);

// The full path of a container named name in folder (a separator only where folder lacks one).
std::string ContainerPathInFolder(const std::string& folder, const std::string& name);

// The unlock operation: destination folder, password, every entry extracted with its times. With
// names, only the entries they choose (see ChosenBy: a name as the listing shows it, or a folder and
// everything below it); a name that chooses no entry gets its line in the error list.
// With knownPassword, that password is taken and none is asked (the user gave it for the listing);
// with knownKeyFile, the container is opened with that key file (chosen for the listing).
OperationResult Entschlsseln(LockerUi& ui, FileSystem& fs, const std::string& containerPath,
                             const std::vector<std::string>& names = {}, const Secret* knownPassword = nullptr,
                             const std::string* knownKeyFile = nullptr);

// What the user can do from the content list while it is shown, with the container's password given
// once for the listing. An action left empty is not offered.
struct ContentOpening;  // see operations/ContainerContent.h

struct ContentActions {
    // Takes out the entries listed at these positions (0-based, in the order of addName), as the
    // unlock of their names does, without asking for the password again.
    std::function<OperationResult(const std::vector<std::size_t>& chosen)> extract;
    // Makes a strong container of the listed one (see ConvertContainer), offered for a KRY container.
    std::function<OperationResult()> convert;
    // Gives the listed container a new password (see ChangeContainerPassword), the old one being the
    // listing's; offered for a strong container whose password can be changed in place. The actions
    // that follow open it with the new one.
    std::function<OperationResult()> changePassword;
    // Who can open the container, for the list to say: its passwords and recipients (see
    // FormatReader::keys).
    int passwords = 1;
    int recipients = 0;
    // Opens the listed container to be read where it lies (see OpenContent), without asking for the
    // password again; the lines of what is left out name their paths below shownFolder.
    std::function<ContentOpening(const std::string& shownFolder)> open;
    // The listed container.
    std::string containerPath;
};

// The content listing: password, then every stored name into the content list, from which the user
// may take out what they pick or make a strong container of it (see ContentActions). Nothing is kept
// per entry but what the front end's list holds and, where it offers to take out chosen entries,
// each name once more, packed (8 bytes besides the name). A container the list cannot hold (see
// LockerUi::contentListMax) is refused with a box instead of the list (Refused): before the first
// name where the container gives its count in advance, else once the list is full. Taking the
// entries out, every one or those chosen by name, has no such limit.
OperationResult Inhaltanschauen(LockerUi& ui, FileSystem& fs, const std::string& containerPath);

// The password change of a strong container (the latest version): asks the old password
// (askPassword), then the new one (askNewPassword), and writes the new key slot in place, the data
// untouched; a run stopped at any moment leaves a container that opens with the old password or the
// new one. Other containers are refused in a box before any password is asked. With oldPassword
// (the content list's), it is not asked; on success the new password is left in it.
OperationResult ChangeContainerPassword(LockerUi& ui, FileSystem& fs, const std::string& containerPath,
                                        Secret* oldPassword = nullptr);

// A change of who can open a strong container besides its password change: a recipient added or
// taken out (its text, "age1…"), or the password taken out. Opened with the identities the user
// chose (LockerUi::keyChoice), else with the password asked; made as the password change is, kill-safe,
// and nothing is taken out that would leave no key or password that opens the container.
enum class KeyChange { AddRecipient, RemoveRecipient, RemovePassword };
OperationResult ChangeContainerKeys(LockerUi& ui, FileSystem& fs, const std::string& containerPath, KeyChange change,
                                    const std::string& recipient = {});

struct ConvertOptions {
    // The old container's password as given already; asked when null.
    const Secret* knownPassword = nullptr;
    // Remove the old container once the new one is on disk, read back whole and found to hold every
    // byte of the old one; kept whenever anything could not be carried over.
    bool removeOld = false;
};

// Makes a strong container of a KRY one without writing its files anywhere: opens the old
// container (password; a strong one is refused before it), asks for the new container's name (offered: the old one's with ".kryx") and
// its password, and writes every entry read from the old container into the new one as it goes,
// with its name and times. The new container takes its name only when whole; the old one stays as
// it was unless options.removeOld. What cannot be read from the old container is named in the error
// list and the rest carried over.
OperationResult ConvertContainer(LockerUi& ui, FileSystem& fs, const std::string& oldPath,
                                 const ConvertOptions& options = {});

}  // namespace rz
