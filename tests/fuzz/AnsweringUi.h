// A LockerUi that answers every question by itself and keeps what was shown, for fuzz targets and
// fault sweeps, where a run may end at any step and a script fixed in advance would not fit. It
// does not link GoogleTest: the caller checks what it recorded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "operations/LockerUi.h"

namespace rz::testing {

class AnsweringUi final : public LockerUi {
public:
    // The answers. A question without an answer here is counted in unexpected.
    std::string containerName;
    std::string newPassword;
    std::string password;
    std::string destination;
    std::optional<int> overwrite;

    // What the run showed.
    struct Box {
        std::string text, caption;
        int flags;
    };
    std::vector<Box> boxes;
    std::vector<std::string> errors;
    std::vector<ListedEntry> names;
    bool errorsShown = false;
    bool namesShown = false;
    int unexpected = 0;
    int progressVisible = 0;  // shows minus hides
    int noticeVisible = 0;

    bool showed(const std::string& text) const {
        for (const auto& box : boxes)
            if (box.text == text) return true;
        return false;
    }

    int messageBox(const std::string& text, const std::string& caption, int flags) override {
        boxes.push_back({text, caption, flags});
        return flags == kFlagsQuestion ? kResultYes : kResultOk;
    }
    std::optional<std::string> chooseContainerName(const std::string&) override { return containerName; }
    std::optional<Secret> askNewPassword() override { return Secret(newPassword); }
    std::optional<Secret> askPassword() override { return Secret(password); }
    std::optional<std::string> chooseDestinationFolder(const std::string&) override { return destination; }
    int askOverwrite(const std::string&) override {
        if (overwrite) return *overwrite;
        ++unexpected;
        return kResultNo;
    }
    void showScanNotice() override { ++noticeVisible; }
    void hideScanNotice() override { --noticeVisible; }
    void showProgress() override { ++progressVisible; }
    void setProgress(int) override {}
    void hideProgress() override { --progressVisible; }
    void letOnePendingMessageThrough(PendingWindow) override {}
    void clearErrors() override { errors.clear(); }
    void addError(const std::string& line) override { errors.push_back(line); }
    int errorCount() override { return static_cast<int>(errors.size()); }
    void showErrors() override { errorsShown = true; }
    void clearNames() override { names.clear(); }
    bool addName(const ListedEntry& entry) override {
        names.push_back(entry);
        return true;
    }
    void showNames(const ContentActions&) override { namesShown = true; }
};

}  // namespace rz::testing
