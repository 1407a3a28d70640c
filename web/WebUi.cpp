#include "web/WebUi.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "operations/Formats.h"
#include "operations/Operations.h"
#include "operations/Texts.h"
#include "web/Downloads.h"
#include "web/PageCalls.h"

namespace rz {

namespace {

// A string the page made (malloc'd), taken over; nothing for a null pointer (cancelled).
std::optional<std::string> Taken(char* text) {
    if (!text) return std::nullopt;
    std::string s(text);
    std::free(text);
    return s;
}

}  // namespace

FileTime FromMilliseconds(double ms) {
    constexpr double kTicksFrom1601To1970 = 11644473600.0 * 1e7;
    const double ticks = std::floor(ms * 1e4) + kTicksFrom1601To1970;
    return ticks > 0 ? static_cast<FileTime>(ticks) : 0;
}

void WebUi::handOut() { HandOutDownloads(host_, fs_.takeDownloads(), zipName_); }

int WebUi::messageBox(const std::string& text, const std::string& caption, int flags) {
    handOut();
    return rz_page_box(text.c_str(), caption.c_str(), flags);
}

std::optional<std::string> WebUi::chooseContainerName(const std::string& defaultName) {
    // A page makes strong containers only: the name offered ends in ".kryx", and one that does not is
    // asked again.
    std::string offered = FormatForName(defaultName) == ContainerFormat::Strong ? defaultName
                                                                               : StrongContainerName(defaultName);
    for (;;) {
        auto name = Taken(rz_page_container_name(offered.c_str()));
        if (!name) return std::nullopt;
        const auto slash = name->find_last_of('/');
        if (FormatForName(*name) == ContainerFormat::Strong && slash == std::string::npos && name->size() > 5)
            return name;
        rz_page_box(texts::kStrongNameNeeded.c_str(), texts::kCaptionError.c_str(), kFlagsError);
        offered = *name;
    }
}

std::optional<Secret> WebUi::password(bool twice, std::string* keyFile) {
    const int length = rz_page_password(twice ? 1 : 0, keyFile ? 1 : 0);
    if (length == -2 && keyFile) {
        // Read where it lies, as a picked container is, when the operation opens the container
        // with it; the worker forgets it with the run's other files.
        int input = -1;
        double size = 0, lastWrite = 0;
        auto name = Taken(rz_page_take_key_file(&input, &size, &lastWrite));
        if (!name || input < 0) return std::nullopt;
        fs_.addInput(*name, input, static_cast<std::int64_t>(size), FromMilliseconds(lastWrite));
        *keyFile = *name;
        return Secret();
    }
    if (length < 0) return std::nullopt;
    // The page copies the typed bytes straight into the secret's memory and wipes its own.
    Secret secret;
    secret.resize(static_cast<std::size_t>(length));
    rz_page_take_password(const_cast<char*>(secret.data()), length);
    return secret;
}

std::optional<Secret> WebUi::askNewPassword() { return password(true); }
std::optional<Secret> WebUi::askPassword() { return password(false); }
std::optional<Secret> WebUi::askPasswordOrKeyFile(std::string& keyFile) {
    keyFile.clear();
    return password(false, &keyFile);
}

std::optional<std::string> WebUi::chooseDestinationFolder(const std::string& initialFolder) {
    // The page answers with the kind first: "F" a folder the user picked, "D" the downloads.
    auto answer = Taken(rz_page_destination(initialFolder.c_str()));
    if (!answer || answer->empty()) return std::nullopt;
    const auto kind = answer->front() == 'F' ? BrowserFileSystem::DestinationKind::Folder
                                             : BrowserFileSystem::DestinationKind::Downloads;
    std::string path = answer->substr(1);
    fs_.dropDownloads();
    fs_.setDestination(path, kind);
    return path;
}

int WebUi::askOverwrite(const std::string& question) { return rz_page_overwrite(question.c_str()); }

void WebUi::showScanNotice() { rz_page_notice(1); }
void WebUi::hideScanNotice() { rz_page_notice(0); }

void WebUi::showProgress() {
    shown_ = -1;
    rz_page_progress(-1);
}
void WebUi::setProgress(int position) {
    // Only a change goes to the page: a bar set for every small file would flood it.
    if (position == shown_) return;
    shown_ = position;
    rz_page_progress(position);
}
void WebUi::hideProgress() { rz_page_progress(-2); }

void WebUi::clearErrors() {
    errors_ = 0;
    rz_page_errors_clear();
}
void WebUi::addError(const std::string& line) {
    ++errors_;
    rz_page_error(line.c_str());
}
void WebUi::showErrors() {
    handOut();
    rz_page_errors_show();
}

void WebUi::clearNames() {
    rows_.clear();
    rowsSent_ = false;
    rz_page_names_clear();
}
bool WebUi::addName(const ListedEntry& entry) {
    rowsSent_ = false;
    return rows_.add(entry);
}

void WebUi::showNames(const ContentActions& actions) {
    // The rows go to the page once the listing is through: a strong container writes a folder after
    // what it holds, and its row, shown before them, takes its time only then.
    if (!rowsSent_) {
        rz_page_names_clear();
        for (const ContentRows::Row& row : rows_.rows())
            rz_page_name(row.shown.c_str(), row.folder ? 1 : 0, static_cast<double>(row.length),
                         row.lastWrite ? static_cast<double>(*row.lastWrite) : -1.0);
        rowsSent_ = true;
    }
    // Said of a container that keys open; one of passwords alone is listed as ever.
    const std::string openers = actions.recipients > 0 ? texts::OpenedBy(actions.passwords, actions.recipients) : "";
    for (;;) {
        const int action = rz_page_names_show(actions.convert ? 1 : 0, actions.changePassword ? 1 : 0,
                                              openers.c_str());
        if (action == kPageExtract && actions.extract) {
            const int count = rz_page_chosen_count();
            std::vector<int> chosen(static_cast<std::size_t>(std::max(count, 0)));
            rz_page_chosen(chosen.data(), count);
            // The page picks rows; a folder's row takes out what is below it.
            std::vector<std::size_t> picked;
            for (const int row : chosen)
                if (row >= 0) picked.push_back(static_cast<std::size_t>(row));
            const std::vector<std::size_t> indices = rows_.entries(picked);
            const OperationResult result = actions.extract(indices);
            handOut();
            if (result.status == OperationStatus::Failed) ShowEscapedError(*this, result);
            continue;
        }
        const std::function<OperationResult()>* other = action == kPageConvert          ? &actions.convert
                                                        : action == kPageChangePassword ? &actions.changePassword
                                                                                        : nullptr;
        if (!other || !*other) return;
        const OperationResult result = (*other)();
        if (result.status == OperationStatus::Failed) ShowEscapedError(*this, result);
    }
}

void ShowEscapedError(LockerUi& ui, const OperationResult& result) {
    std::string text = result.escapedError;
    if (!text.empty() && text.back() != '.') text += '.';
    ui.messageBox(text, kGeneralErrorCaption, kFlagsError);
}

}  // namespace rz
