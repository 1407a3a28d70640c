// What the locker operations need of a user interface.
//
// The lock, unlock and listing operations reach the user only through this class. The desktop
// program implements it with its windows, the command line with the terminal, and tests with a
// script that records every call. All calls come from the thread that runs the operation; every
// method returns only when the user has answered (modal), except the notice and progress calls,
// which return at once. Texts are UTF-8 and are shown exactly as given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Secrets.h"
#include "platform/FileSystem.h"

namespace rz {

// Message box flags, as the program has always passed them.
inline constexpr int kFlagsError = 16;     // OK button, error icon
inline constexpr int kFlagsInfo = 64;      // OK button, information icon
inline constexpr int kFlagsQuestion = 68;  // "&Ja" and "&Nein", information icon

// Modal results.
inline constexpr int kResultOk = 1;
inline constexpr int kResultCancel = 2;  // also the close box
inline constexpr int kResultNone = 3;    // "&Keine"
inline constexpr int kResultAll = 5;     // "&Alle"
inline constexpr int kResultYes = 6;     // "&Ja"
inline constexpr int kResultNo = 7;      // "&Nein"

struct ContentActions;  // what the content list offers; see operations/Operations.h

// The window whose one pending message an operation lets through between files.
enum class PendingWindow { ScanNotice, Progress };

// One entry as the listing hands it over: the stored name and what the command line may show.
struct ListedEntry {
    std::string name;  // as stored, backslashes between components, converted to UTF-8
    std::int64_t length = 0;
    FileTimes times;
    bool folder = false;  // a folder the container keeps (in the strong format)
    // What it takes in the container, where the format tells it (compressed).
    std::optional<std::int64_t> stored = std::nullopt;
    // The container tells what its entries take, though maybe not of this one (a folder).
    bool storedTold = false;
};

// The keys a user gave beside or instead of a password: recipients a new strong container is
// locked for (texts and files of them), identity files a container is opened with (no password is
// asked then), and whether a password goes beside the recipients.
struct KeyChoice {
    std::vector<std::string> recipients;      // "age1…"
    std::vector<std::string> recipientFiles;  // one recipient a line, "#" comments
    std::vector<std::string> identityFiles;   // "AGE-SECRET-KEY-1…" lines
    bool password = false;
};

class LockerUi {
public:
    virtual ~LockerUi() = default;

    // The keys the user gave for this run; none by default (a password is asked).
    virtual KeyChoice keyChoice() const { return {}; }

    // A modal message box. flags is kFlagsError, kFlagsInfo or kFlagsQuestion. Returns the button
    // pressed: kResultYes or kResultNo for a question, kResultOk otherwise. Callers treat every
    // answer other than kResultYes as no.
    virtual int messageBox(const std::string& text, const std::string& caption, int flags) = 0;

    // The save dialog for a new container, starting with defaultName as its file name. Returns the
    // full path the user accepted (the dialog has already asked before an existing file is
    // replaced), or nothing when cancelled.
    virtual std::optional<std::string> chooseContainerName(const std::string& defaultName) = 0;

    // The save dialog for a strong container made of the container at oldPath, starting with
    // defaultName. A front end that can check the name while the dialog is open does so before it
    // asks anything else: the name gets ".kryx" where it lacks it, a name of the old container
    // itself is refused with its box and the dialog comes back. The operation checks the name it
    // gets all the same; by default this is chooseContainerName.
    virtual std::optional<std::string> chooseStrongContainerName(const std::string& defaultName,
                                                                 const std::string& oldPath) {
        (void)oldPath;
        return chooseContainerName(defaultName);
    }

    // The new-password dialog, both fields emptied first. Returns the password once both entries
    // agree and are not empty (the dialog enforces that itself), or nothing when cancelled. The
    // password goes from where it was typed straight into the Secret: whatever else held it on
    // the way is wiped before this returns.
    virtual std::optional<Secret> askNewPassword() = 0;

    // askNewPassword for a container that has a password already: the new one of a password change,
    // which a front end asks for as such. By default askNewPassword.
    virtual std::optional<Secret> askChangedPassword() { return askNewPassword(); }

    // The password dialog of an existing container, its field emptied before and after. Returns
    // the typed text (which may be empty), or nothing when cancelled; held as askNewPassword's.
    virtual std::optional<Secret> askPassword() = 0;

    // The password dialog of a container that recipients' keys open too: as askPassword, and the
    // user may choose a key file (an identity) instead, whose path goes into keyFile (the password
    // is then empty). The file is read by the operation, only while it opens the container. By
    // default askPassword, with no key file.
    virtual std::optional<Secret> askPasswordOrKeyFile(std::string& keyFile) {
        keyFile.clear();
        return askPassword();
    }

    // The destination folder dialog, opening on initialFolder. Returns the chosen path as typed or
    // selected (it may not exist yet, and may be empty or relative), or nothing when cancelled.
    virtual std::optional<std::string> chooseDestinationFolder(const std::string& initialFolder) = 0;

    // The overwrite question for one existing file. Returns kResultYes, kResultNo, kResultAll,
    // kResultNone, or kResultCancel for the close box.
    virtual int askOverwrite(const std::string& question) = 0;

    // The borderless notice "Dateistruktur wird eingelesen..." shown while the folder is scanned.
    virtual void showScanNotice() = 0;
    virtual void hideScanNotice() = 0;

    // A notice that the operation waits for another program to let go of a container (one that
    // changes its password), with text, until hideWaitNotice(). By default nothing is shown.
    virtual void showWaitNotice(const std::string& text) { (void)text; }
    virtual void hideWaitNotice() {}

    // The progress window, 0 to 100.
    virtual void showProgress() = 0;
    virtual void setProgress(int position) = 0;
    virtual void hideProgress() = 0;

    // Whether the user asked the running operation to stop (the progress window's "Abbrechen"; a
    // signal held back while a container takes its name). The operations ask between
    // files and within a large one, leave the rest undone as a failed run leaves it (no container, no
    // part of a file) and say what was done. By default only a signal held back (see StopsHeld).
    virtual bool stopRequested() { return StopsHeld::requested(); }

    // Work beside the operation's thread that asks nothing of the user for a second or more (a key
    // derived from a password): working() is called every few milliseconds until it ends, then
    // workDone(), which also comes before a question the work asks on the way. A front end that
    // paints its windows on the operation's thread keeps them painted there and may show that
    // something goes on. By default nothing is done.
    virtual void working() {}
    virtual void workDone() {}

    // Takes at most one pending message of the given window from the queue and handles it, without
    // taking user input meant for other windows. Does nothing when none is pending.
    virtual void letOnePendingMessageThrough(PendingWindow window) = 0;

    // The error list: one line per file that failed; shown modally at the end of an operation.
    virtual void clearErrors() = 0;
    virtual void addError(const std::string& line) = 0;
    virtual int errorCount() = 0;
    virtual void showErrors() = 0;

    // The content list of a container, emptied at the start of a listing and shown modally at its end.
    // While it is shown, the user may run the actions it offers (each a whole operation through this
    // same interface), as often as they like, before it is closed.
    // addName is false when the list holds no more: the listing then ends, and the list is emptied
    // and not shown (see contentListMax).
    virtual void clearNames() = 0;
    virtual bool addName(const ListedEntry& entry) = 0;
    virtual void showNames(const ContentActions& actions) = 0;

    // The most rows this front end's content list holds, each entry one and each folder above
    // entries one more, as the rows cost memory; or nothing where it holds none (a terminal): there
    // each name is to go out as addName hands it over, and the list offers no taking out of chosen
    // entries. A container the list cannot hold is not listed, and the user is told so in a box.
    virtual std::optional<std::int64_t> contentListMax() const { return std::nullopt; }
};

}  // namespace rz
