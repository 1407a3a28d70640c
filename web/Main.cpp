// The page's entry points: the picked files handed over, and one operation run at a time over the
// browser's file backend with the page as its user interface.
#include <emscripten/emscripten.h>

#include <string>

#include "operations/Formats.h"
#include "operations/OpenContainer.h"
#include "operations/Operations.h"
#include "operations/Verify.h"
#include "platform/BrowserFileSystem.h"
#include "platform/Threads.h"
#include "translations/Translations.h"
#include "web/PageCalls.h"
#include "web/WebUi.h"

namespace rz {
namespace {

class PageHost final : public BrowserHost {
public:
    std::int64_t read(int input, std::int64_t offset, void* data, std::size_t size) override {
        return static_cast<std::int64_t>(
            rz_page_read(input, static_cast<double>(offset), data, static_cast<double>(size)));
    }
    int keep(const void* data, std::size_t size) override { return rz_page_keep(data, static_cast<double>(size)); }
    void forget(int part) override { rz_page_forget(part); }
    bool download(const std::string& name, const std::vector<int>& parts) override {
        return rz_page_download(name.c_str(), parts.data(), static_cast<int>(parts.size())) != 0;
    }
    Found folderProbe(const std::string& relative) override {
        const int found = rz_page_folder_probe(relative.c_str());
        return found >= 0 && found <= 4 ? static_cast<Found>(found) : Found::Unknown;
    }
    bool folderMakeFolder(const std::string& relative) override {
        return rz_page_folder_make_folder(relative.c_str()) != 0;
    }
    int folderCreate(const std::string& relative) override { return rz_page_folder_create(relative.c_str()); }
    bool folderWrite(int file, const void* data, std::size_t size) override {
        return rz_page_folder_write(file, data, static_cast<double>(size)) != 0;
    }
    bool folderCommit(int file, bool replace) override { return rz_page_folder_commit(file, replace ? 1 : 0) != 0; }
    void folderAbort(int file) override { rz_page_folder_abort(file); }
    int saveCreate(const std::string& name) override { return rz_page_save_create(name.c_str()); }
    int updateOpen(int input) override { return rz_page_update_open(input); }
    bool updateWrite(int file, std::int64_t offset, const void* data, std::size_t size) override {
        return rz_page_update_write(file, static_cast<double>(offset), data, static_cast<double>(size)) != 0;
    }
    bool updateFlush(int file) override { return rz_page_update_flush(file) != 0; }
    void updateClose(int file) override { rz_page_update_close(file); }
};

PageHost& Host() {
    static PageHost host;
    return host;
}

BrowserFileSystem& Files() {
    static BrowserFileSystem fs(Host());
    return fs;
}

enum class Run { List = 0, Unlock = 1, Verify = 2, Lock = 3 };

// The picked file is read before the user is asked where its files go: one that is no container
// (or one too new) gets its box at once, as opening it for the unlock would give it, and no
// question before it.
bool NoContainer(LockerUi& ui, FileSystem& fs, const std::string& path, OperationResult& result) {
    const std::unique_ptr<File> file = fs.openRead(path);
    if (file) {
        switch (RecognizeContainer(*file).what) {
            case Recognised::Kry:
            case Recognised::Strong:
            case Recognised::StrongDamaged: return false;
            default: break;
        }
    }
    // Tells what the file is, and ends before any password is asked.
    const OpenOutcome told = OpenContainer(ui, fs, path);
    if (told.opened) return false;
    result = told.result;
    return true;
}

}  // namespace
}  // namespace rz

extern "C" {

EMSCRIPTEN_KEEPALIVE void rz_add_input(const char* path, int input, double length, double lastWriteMs) {
    rz::Files().addInput(path, input, static_cast<std::int64_t>(length), rz::FromMilliseconds(lastWriteMs));
}

EMSCRIPTEN_KEEPALIVE void rz_add_folder(const char* path) { rz::Files().addFolder(path); }

EMSCRIPTEN_KEEPALIVE void rz_clear_inputs() { rz::Files().clearInputs(); }

// The language the page speaks ("de", "en"), which the operations' texts then speak too.
EMSCRIPTEN_KEEPALIVE void rz_set_language(const char* tag) {
    static const bool added = (rz::AddTranslations(rz::translations::Operations()), true);
    (void)added;
    rz::SetLanguage(rz::LanguageOfTag(tag));
}

// Runs one operation on path (a picked container, or the picked folder to lock); several files
// taken out as downloads go as one zip named zipName. The status as OperationStatus counts it.
EMSCRIPTEN_KEEPALIVE int rz_run(int run, const char* path, const char* zipName) {
    // A page that is not cross-origin isolated has no threads to give.
    rz::SetThreadsAvailable(false);
    rz::BrowserFileSystem& fs = rz::Files();
    rz::WebUi ui(fs, rz::Host(), zipName);
    rz::OperationResult result;
    switch (static_cast<rz::Run>(run)) {
        case rz::Run::List: result = rz::Inhaltanschauen(ui, fs, path); break;
        case rz::Run::Unlock:
            if (!rz::NoContainer(ui, fs, path, result)) result = rz::Entschlsseln(ui, fs, path);
            break;
        case rz::Run::Verify: result = rz::VerifyContainer(ui, fs, path); break;
        case rz::Run::Lock: {
            std::vector<std::string> dateien;
            result = rz::Verschlsseln1Click(ui, fs, path, dateien);
            break;
        }
    }
    ui.handOut();
    if (result.status == rz::OperationStatus::Failed) rz::ShowEscapedError(ui, result);
    fs.dropDownloads();
    return static_cast<int>(result.status);
}

}
