// The page as the operations' user interface: every call goes to the page, and the modal ones wait
// for its answer (the page's dialogs; the operation is suspended meanwhile and goes on once the
// user has answered).
#pragma once

#include <string>

#include "operations/LockerUi.h"
#include "platform/BrowserFileSystem.h"
#include "web/ContentRows.h"

namespace rz {

class WebUi final : public LockerUi {
public:
    // zipName: the name several files taken out as downloads go under.
    WebUi(BrowserFileSystem& fs, BrowserHost& host, std::string zipName)
        : fs_(fs), host_(host), zipName_(std::move(zipName)) {}

    // Offers what the collection of downloads holds; done before every box that ends an operation,
    // so that the files are there when the user reads it.
    void handOut();

    int messageBox(const std::string& text, const std::string& caption, int flags) override;
    std::optional<std::string> chooseContainerName(const std::string& defaultName) override;
    std::optional<Secret> askNewPassword() override;
    std::optional<Secret> askPassword() override;
    std::optional<Secret> askPasswordOrKeyFile(std::string& keyFile) override;
    std::optional<std::string> chooseDestinationFolder(const std::string& initialFolder) override;
    int askOverwrite(const std::string& question) override;
    void showScanNotice() override;
    void hideScanNotice() override;
    void showProgress() override;
    void setProgress(int position) override;
    void hideProgress() override;
    void letOnePendingMessageThrough(PendingWindow) override {}
    void clearErrors() override;
    void addError(const std::string& line) override;
    int errorCount() override { return errors_; }
    void showErrors() override;
    void clearNames() override;
    bool addName(const ListedEntry& entry) override;
    std::optional<std::int64_t> contentListMax() const override { return kPageRowsMax; }
    void showNames(const ContentActions& actions) override;

private:
    // With keyFile, a key file is offered instead of the password; its name (an input of the file
    // system) goes there when it is picked.
    std::optional<Secret> password(bool twice, std::string* keyFile = nullptr);

    BrowserFileSystem& fs_;
    BrowserHost& host_;
    std::string zipName_;
    int errors_ = 0;
    int shown_ = -1;  // the last position told to the page
    ContentRows rows_;
    bool rowsSent_ = false;  // whether the page has every row
};

// Milliseconds since 1970, as a page tells a file's time, as FILETIME.
FileTime FromMilliseconds(double ms);

}  // namespace rz
