// The user interface of kry: the operations' questions answered from the command line and the
// terminal, their messages on standard error, the content list on standard output.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "operations/LockerUi.h"

namespace rz::cli {

struct TerminalUiSettings {
    bool quiet = false;              // no progress, no success messages
    bool passwordFromStdin = false;  // the password is the first line of standard input
    OverwritePolicy overwrite = OverwritePolicy::Ask;
    bool longList = false;           // names with size and last write time
    std::string containerName;       // the answer to the save dialog; empty: the name offered
    bool replace = false;            // an existing file of the container's name is replaced unasked
    bool strong = false;             // the name offered is that of a strong container (.kryx)
    bool converting = false;         // two containers, two passwords: the prompts say which is which
    bool changingPassword = false;   // the old password, then the new one: the prompts say which is which
    std::string destination;         // the answer to the folder dialog
    bool inputIsTerminal = false;    // questions can be asked on standard input
    bool statusOnTerminal = false;   // standard error is a terminal: draw the scan notice and progress
    KeyChoice keys;                  // -r, -R, -i, --password
};

class TerminalUi final : public LockerUi {
public:
    TerminalUi(TerminalUiSettings settings, std::FILE* out);

    // Whether a password can be had at all: from standard input, or typed on a terminal.
    bool canAskPassword() const { return settings_.passwordFromStdin || settings_.inputIsTerminal; }

    // An error line of kry itself, "kry: " in front.
    void reportError(const std::string& text);

    int messageBox(const std::string& text, const std::string& caption, int flags) override;
    std::optional<std::string> chooseContainerName(const std::string& defaultName) override;
    KeyChoice keyChoice() const override { return settings_.keys; }
    std::optional<Secret> askNewPassword() override;
    std::optional<Secret> askPassword() override;
    std::optional<std::string> chooseDestinationFolder(const std::string& initialFolder) override;
    int askOverwrite(const std::string& question) override;
    void showScanNotice() override;
    void hideScanNotice() override;
    void showWaitNotice(const std::string& text) override;
    void hideWaitNotice() override;
    void showProgress() override;
    void setProgress(int position) override;
    void hideProgress() override;
    void letOnePendingMessageThrough(PendingWindow window) override;
    void clearErrors() override;
    void addError(const std::string& line) override;
    int errorCount() override;
    void showErrors() override;
    void clearNames() override;
    bool addName(const ListedEntry& entry) override;
    void showNames(const ContentActions& actions) override;

private:
    std::optional<Secret> PasswordFromStdin();
    void WriteStatus(const std::string& text);
    void ClearStatus();
    void RedrawStatus();
    // One answer of a question on the terminal: typed as its letter or its word, in any case.
    struct Answer {
        const char* letter;
        const char* word;
        int result;
    };
    // Asks until one of answers is typed; nothing at the end of input.
    std::optional<int> Ask(const std::string& question, const std::vector<Answer>& answers);

    TerminalUiSettings settings_;
    std::FILE* out_;
    std::string status_;    // the status line as last drawn; empty when none is shown
    int position_ = -1;     // the progress position drawn, -1 while no progress is shown
    std::vector<std::string> errors_;
    // The names go to the terminal the status line is drawn on.
    bool namesOnStatusTerminal_ = false;
};

// Text from a container or a path made safe for a terminal: control characters become "?", so a
// stored name can neither move the cursor nor break the one-name-per-line output.
std::string Printable(const std::string& text);

// A stored name as kry list shows it: "/" between folders, and control characters escaped as GNU
// tar shows them ("\n", "\t", "\033", the C1 control U+009B as "\302\233"), so that every name
// stays on one line and cannot steer the terminal, and a backslash always begins an escape.
std::string ListedName(const std::string& name);

// A name as the user typed it after kry list showed it: its escapes turned back into the bytes they
// stand for ("\n", "\033", ...), so that every listed name chooses its entry. A backslash that
// begins no escape is kept.
std::string UnlistedName(const std::string& listed);

// A FILETIME as local time, ISO 8601 ("2024-03-01T14:05:09").
std::string LocalTimeText(FileTime time);

}  // namespace rz::cli
