// A LockerUi for tests: answers from a script and records every call, in order, as one text line.
//
// Lines: "box <caption> <flags> <text>", "save <default name>", "newpassword", "password",
// "password or key file" (the dialog of a container that keys open too),
// "folder <initial folder>", "overwrite <question>", "notice show|hide", "wait <text>", "wait hide",
// "progress show|hide|<position>", "pending scan|progress", "errors clear|show", "error <line>",
// "names clear|show", "name <name>". Asking the error count is not recorded.
// While the content list is shown, the scripted uses of it run in order (see useNames).
//
// Message boxes other than questions (flags 68) answer OK by themselves; every other question
// takes the next scripted answer of its kind. A question with no answer left fails the test (and
// is answered as cancelled); answers still unused when the script is destroyed fail it too.
// A scripted password is kept as a Secret from the start, and the text it was given as is wiped,
// as a user interface does with what was typed.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "operations/LockerUi.h"

namespace rz::testing {

class ScriptedUi final : public LockerUi {
public:
    ScriptedUi() = default;
    ~ScriptedUi() override;
    ScriptedUi(const ScriptedUi&) = delete;
    ScriptedUi& operator=(const ScriptedUi&) = delete;

    // The script. std::nullopt cancels the dialog.
    ScriptedUi& answerBox(int result);
    ScriptedUi& answerSave(std::optional<std::string> path);
    ScriptedUi& answerNewPassword(std::optional<std::string> password);
    ScriptedUi& answerPassword(std::optional<std::string> password);
    // The next password dialog is answered with a key file instead: only one that offers it can be.
    ScriptedUi& answerKeyFile(std::string path);
    ScriptedUi& answerFolder(std::optional<std::string> folder);
    ScriptedUi& answerOverwrite(int result);
    // What the user does with the next content list shown, before closing it: runs the actions it
    // offers, through this same script.
    ScriptedUi& useNames(std::function<void(const ContentActions&)> use);
    // The keys the user gave for the run (see LockerUi::keyChoice); none by default.
    ScriptedUi& giveKeys(KeyChoice keys) {
        keys_ = std::move(keys);
        return *this;
    }
    // The most rows the content list holds, one per entry here (a million by default); nothing for a
    // front end that keeps no list, as a terminal.
    ScriptedUi& listAtMost(std::optional<std::int64_t> entries) {
        listMax_ = entries;
        return *this;
    }
    // The user asks the operation to stop from the moment now() first answers true (asked whenever the
    // operation asks whether to stop); a signal held back counts as ever.
    ScriptedUi& stopWhen(std::function<bool()> now) {
        stopWhen_ = std::move(now);
        return *this;
    }
    // Writes every message box and error line to standard error as it comes, for a test whose
    // process ends before it can look at the log.
    ScriptedUi& echoTold() {
        echoTold_ = true;
        return *this;
    }

    // Every call so far, one line each.
    const std::vector<std::string>& log() const { return log_; }
    // The log without the "pending ..." lines, for tests about what the user sees.
    std::vector<std::string> shown() const;
    // The current error list and name list.
    const std::vector<std::string>& errors() const { return errors_; }
    const std::vector<ListedEntry>& names() const { return names_; }
    // Whether the scan notice or the progress window is visible now.
    bool noticeVisible() const { return notice_; }
    bool progressVisible() const { return progress_; }

    KeyChoice keyChoice() const override { return keys_; }
    int messageBox(const std::string& text, const std::string& caption, int flags) override;
    std::optional<std::string> chooseContainerName(const std::string& defaultName) override;
    std::optional<Secret> askNewPassword() override;
    std::optional<Secret> askPassword() override;
    std::optional<Secret> askPasswordOrKeyFile(std::string& keyFile) override;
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
    bool stopRequested() override;
    void clearErrors() override;
    void addError(const std::string& line) override;
    int errorCount() override { return static_cast<int>(errors_.size()); }
    void showErrors() override;
    void clearNames() override;
    bool addName(const ListedEntry& entry) override;
    void showNames(const ContentActions& actions) override;
    std::optional<std::int64_t> contentListMax() const override { return listMax_; }

private:
    template <typename Answer>
    std::optional<Answer> Take(std::deque<std::optional<Answer>>& answers, const char* what);
    int TakeResult(std::deque<int>& answers, const char* what);
    void Told() const;

    std::deque<int> boxes_;
    std::deque<std::optional<std::string>> saves_;
    std::deque<std::optional<Secret>> newPasswords_;
    std::deque<std::optional<Secret>> passwords_;
    KeyChoice keys_;
    std::deque<std::string> keyFiles_;  // beside each password answer: a key file chosen, or empty
    std::deque<std::optional<std::string>> folders_;
    std::deque<int> overwrites_;
    std::deque<std::function<void(const ContentActions&)>> nameUses_;

    std::vector<std::string> log_;
    std::vector<std::string> errors_;
    std::vector<ListedEntry> names_;
    bool notice_ = false;
    bool progress_ = false;
    bool echoTold_ = false;
    std::function<bool()> stopWhen_;
    bool stopped_ = false;
    std::optional<std::int64_t> listMax_ = 1'000'000;
};

}  // namespace rz::testing
