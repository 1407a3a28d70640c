// The operations' user interface on the program's windows, reached through the process-wide window
// references that start-up sets.
#pragma once

#include <QElapsedTimer>

#include <functional>
#include <optional>

#include "operations/LockerUi.h"
#include "operations/Operations.h"

namespace rz::ui {

class QtLockerUi final : public LockerUi {
public:
    int messageBox(const std::string& text, const std::string& caption, int flags) override;
    std::optional<std::string> chooseContainerName(const std::string& defaultName) override;
    std::optional<std::string> chooseStrongContainerName(const std::string& defaultName,
                                                         const std::string& oldPath) override;
    std::optional<Secret> askNewPassword() override;
    std::optional<Secret> askChangedPassword() override;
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
    void working() override;
    void workDone() override;
    void clearErrors() override;
    void addError(const std::string& line) override;
    int errorCount() override;
    void showErrors() override;
    void clearNames() override;
    bool addName(const ListedEntry& entry) override;
    std::optional<std::int64_t> contentListMax() const override;
    void showNames(const ContentActions& actions) override;
    // The list, once shown, opens the container at once ("Öffnen" beside unlock).
    void openWhenListed() { openAtOnce_ = true; }

private:
    bool openAtOnce_ = false;
    // The pending messages are let through at most once in this time.
    static constexpr qint64 kPassEveryNs = 1'000'000;
    QElapsedTimer lastPass_;
    // When the work beside began, and whether its notice is shown.
    std::optional<QElapsedTimer> working_;
    bool workNoticeShown_ = false;
    // The scan notice is up: Escape stops the lock.
    bool scanning_ = false;
};

// Runs an operation the user started with the program's windows: the windows it shows while it
// works (the progress window, the notices) are hidden when it ends, however it ends, and only then
// an error that escaped it goes to the general error display; so no progress window is left
// standing over that error or any later window.
void RunWithWindows(const std::function<OperationResult(QtLockerUi& ui)>& operation);

}  // namespace rz::ui
