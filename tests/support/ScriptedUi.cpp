/*
 * Plays a scripted user for the operations under test. Each answer call queues a dialog answer
 * beforehand, and the matching LockerUi call takes it in order while appending one line to log_.
 * Password and key-file answers share one queue, with keyFiles_ running beside it so that each
 * password dialog takes one entry from both. Windows that only show state record it in log_ and in
 * flags or lists that tests read back.
 */
#include "ScriptedUi.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "operations/Operations.h"

namespace rz::testing {

namespace {

// Copies the password into a Secret and wipes the string's buffer; nullopt stays nullopt, meaning
// a cancelled dialog.
std::optional<Secret> Kept(std::optional<std::string> password) {
    if (!password) return std::nullopt;
    Secret kept(*password);
    WipeMemory(password->data(), password->size());
    return kept;
}

}  // namespace

ScriptedUi::~ScriptedUi() {
    // keyFiles_ is left out, since each of its entries is taken together with a password answer
    // already counted here.
    const std::size_t unused = boxes_.size() + saves_.size() + newPasswords_.size() + passwords_.size() +
                               folders_.size() + overwrites_.size() + nameUses_.size();
    if (unused > 0) ADD_FAILURE() << unused << " scripted answer(s) never asked for";
}

ScriptedUi& ScriptedUi::answerBox(int result) {
    boxes_.push_back(result);
    return *this;
}
ScriptedUi& ScriptedUi::answerSave(std::optional<std::string> path) {
    saves_.push_back(std::move(path));
    return *this;
}
ScriptedUi& ScriptedUi::answerNewPassword(std::optional<std::string> password) {
    newPasswords_.push_back(Kept(std::move(password)));
    return *this;
}
ScriptedUi& ScriptedUi::answerPassword(std::optional<std::string> password) {
    passwords_.push_back(Kept(std::move(password)));
    // An empty key file beside the password keeps the two queues aligned.
    keyFiles_.emplace_back();
    return *this;
}
ScriptedUi& ScriptedUi::answerKeyFile(std::string path) {
    // An empty Secret, not nullopt, goes into the password queue, so the dialog reads as answered
    // with a key file rather than cancelled.
    passwords_.push_back(Secret());
    keyFiles_.push_back(std::move(path));
    return *this;
}
ScriptedUi& ScriptedUi::answerFolder(std::optional<std::string> folder) {
    folders_.push_back(std::move(folder));
    return *this;
}
ScriptedUi& ScriptedUi::useNames(std::function<void(const ContentActions&)> use) {
    nameUses_.push_back(std::move(use));
    return *this;
}
ScriptedUi& ScriptedUi::answerOverwrite(int result) {
    overwrites_.push_back(result);
    return *this;
}

bool ScriptedUi::stopRequested() {
    // Once now() has answered true, the stop stays requested and now() is not asked again.
    if (!stopped_ && stopWhen_ && stopWhen_()) stopped_ = true;
    return stopped_ || StopsHeld::requested();
}

std::vector<std::string> ScriptedUi::shown() const {
    std::vector<std::string> lines;
    for (const auto& line : log_)
        if (line.rfind("pending ", 0) != 0) lines.push_back(line);
    return lines;
}

template <typename Answer>
std::optional<Answer> ScriptedUi::Take(std::deque<std::optional<Answer>>& answers, const char* what) {
    // An unscripted question fails the test and is answered as cancelled, so the operation under
    // test goes on.
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << what;
        return std::nullopt;
    }
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

int ScriptedUi::TakeResult(std::deque<int>& answers, const char* what) {
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << what;
        return kResultCancel;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

void ScriptedUi::Told() const {
    // Prints the last log line, so it must come right after the line to echo is pushed.
    if (echoTold_) std::fprintf(stderr, "%s\n", log_.back().c_str());
}

int ScriptedUi::messageBox(const std::string& text, const std::string& caption, int flags) {
    log_.push_back("box " + caption + " " + std::to_string(flags) + " " + text);
    Told();
    // Non-question boxes take no scripted answer; a question passes its own log line as the name
    // reported if its answer is missing.
    if (flags != kFlagsQuestion) return kResultOk;
    return TakeResult(boxes_, log_.back().c_str());
}

std::optional<std::string> ScriptedUi::chooseContainerName(const std::string& defaultName) {
    log_.push_back("save " + defaultName);
    return Take(saves_, "save dialog");
}

std::optional<Secret> ScriptedUi::askNewPassword() {
    log_.push_back("newpassword");
    return Take(newPasswords_, "new password");
}

std::optional<Secret> ScriptedUi::askPassword() {
    log_.push_back("password");
    if (!keyFiles_.empty()) {
        // The key-file entry paired with this password answer is taken too; a non-empty one means
        // the script expected the other dialog.
        if (!keyFiles_.front().empty()) ADD_FAILURE() << "a key file chosen in a password dialog that offers none";
        keyFiles_.pop_front();
    }
    return Take(passwords_, "password");
}

std::optional<Secret> ScriptedUi::askPasswordOrKeyFile(std::string& keyFile) {
    log_.push_back("password or key file");
    // Cleared first, so that a missing answer leaves no key file behind.
    keyFile.clear();
    if (!keyFiles_.empty()) {
        keyFile = std::move(keyFiles_.front());
        keyFiles_.pop_front();
    }
    return Take(passwords_, "password");
}

std::optional<std::string> ScriptedUi::chooseDestinationFolder(const std::string& initialFolder) {
    log_.push_back("folder " + initialFolder);
    return Take(folders_, "destination folder");
}

int ScriptedUi::askOverwrite(const std::string& question) {
    log_.push_back("overwrite " + question);
    return TakeResult(overwrites_, log_.back().c_str());
}

void ScriptedUi::showScanNotice() {
    log_.push_back("notice show");
    notice_ = true;
}
void ScriptedUi::hideScanNotice() {
    log_.push_back("notice hide");
    notice_ = false;
}
void ScriptedUi::showWaitNotice(const std::string& text) { log_.push_back("wait " + text); }
void ScriptedUi::hideWaitNotice() { log_.push_back("wait hide"); }
void ScriptedUi::showProgress() {
    log_.push_back("progress show");
    progress_ = true;
}
void ScriptedUi::setProgress(int position) { log_.push_back("progress " + std::to_string(position)); }
void ScriptedUi::hideProgress() {
    log_.push_back("progress hide");
    progress_ = false;
}

void ScriptedUi::letOnePendingMessageThrough(PendingWindow window) {
    log_.push_back(window == PendingWindow::ScanNotice ? "pending scan" : "pending progress");
}

void ScriptedUi::clearErrors() {
    log_.push_back("errors clear");
    errors_.clear();
}
void ScriptedUi::addError(const std::string& line) {
    log_.push_back("error " + line);
    Told();
    errors_.push_back(line);
}
void ScriptedUi::showErrors() { log_.push_back("errors show"); }

void ScriptedUi::clearNames() {
    log_.push_back("names clear");
    names_.clear();
}
bool ScriptedUi::addName(const ListedEntry& entry) {
    // With listMax_ 2, a third name is refused and not logged; nullopt sets no limit.
    if (listMax_ && static_cast<std::int64_t>(names_.size()) >= *listMax_) return false;
    log_.push_back("name " + entry.name);
    names_.push_back(entry);
    return true;
}
void ScriptedUi::showNames(const ContentActions& actions) {
    log_.push_back("names show");
    if (nameUses_.empty()) return;
    // The use is taken off the queue before it runs, so a list shown again from inside it takes
    // the next scripted use.
    const auto use = std::move(nameUses_.front());
    nameUses_.pop_front();
    use(actions);
}

}  // namespace rz::testing
