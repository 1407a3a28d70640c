// The operations over the browser's file backend as the page runs them (no threads): a picked folder
// locked into a container that comes out as a download, and that container, picked in turn, taken
// out into the collection of downloads and handed out as a zip that unzip takes whole; the password
// of a picked container changed where the browser lets the page write it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include "ScriptedUi.h"
#include "TempTree.h"
#include "core/strong/StrongFormat.h"
#include "operations/Operations.h"
#include "operations/Texts.h"
#include "operations/Verify.h"
#include "platform/BrowserFileSystem.h"
#include "platform/Threads.h"
#include "web/Downloads.h"

namespace rz {
namespace {

using testing::ScriptedUi;
using testing::TempTree;

// The page as the backend sees it: picked files in memory, counting the reads; downloads in memory;
// where saveName is set, the file the user picked to save a container of that name in.
class MemoryHost final : public BrowserHost {
public:
    std::map<int, std::string> inputs;
    std::map<std::string, std::string> downloads;
    int reads = 0;
    std::string saveName;
    bool saveWritesFail = false;
    std::vector<std::size_t> saveWrites;  // the size of each write into it
    std::string saving;                   // what it was given so far
    std::string saved;                    // what it holds once the container was put there whole
    bool saveAborted = false;

    std::int64_t read(int input, std::int64_t offset, void* data, std::size_t size) override {
        ++reads;
        const std::string& bytes = inputs.at(input);
        if (offset >= static_cast<std::int64_t>(bytes.size())) return 0;
        const std::size_t n = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(data, bytes.data() + offset, n);
        return static_cast<std::int64_t>(n);
    }
    int keep(const void* data, std::size_t size) override {
        parts_[next_] = std::string(static_cast<const char*>(data), size);
        return next_++;
    }
    void forget(int part) override { parts_.erase(part); }
    bool download(const std::string& name, const std::vector<int>& parts) override {
        std::string& out = downloads[name];
        for (const int id : parts) out += parts_.at(id);
        for (const int id : parts) parts_.erase(id);
        return true;
    }
    Found folderProbe(const std::string&) override { return Found::Unknown; }
    bool folderMakeFolder(const std::string&) override { return false; }
    int folderCreate(const std::string&) override { return -1; }
    bool folderWrite(int file, const void* data, std::size_t size) override {
        if (file != kSaveFile || saveWritesFail) return false;
        saveWrites.push_back(size);
        saving.append(static_cast<const char*>(data), size);
        return true;
    }
    bool folderCommit(int file, bool replace) override {
        if (file != kSaveFile || !replace) return false;
        saved = saving;
        return true;
    }
    void folderAbort(int file) override { saveAborted = saveAborted || file == kSaveFile; }
    int saveCreate(const std::string& name) override { return name == saveName ? kSaveFile : kNoSaveTarget; }

    // The picked files the page may write, as Chromium writes a picked file: into a copy of it that
    // takes its place whole at each flush. Every file it put in place is kept in swaps; the flush
    // numbered failFlush (from 1) fails and leaves the file as it was.
    std::set<int> writable;
    bool writeRefused = false;
    int failFlush = 0;
    std::vector<std::string> swaps;
    int updateOpen(int input) override {
        if (!writable.count(input)) return kNoUpdate;
        return writeRefused ? kUpdateRefused : input;
    }
    bool updateWrite(int file, std::int64_t offset, const void* data, std::size_t size) override {
        if (!copy_) copy_ = inputs.at(file);
        const auto at = static_cast<std::size_t>(offset);
        if (copy_->size() < at + size) copy_->resize(at + size);
        copy_->replace(at, size, static_cast<const char*>(data), size);
        return true;
    }
    bool updateFlush(int file) override {
        std::optional<std::string> copy;
        copy.swap(copy_);
        if (++flushes_ == failFlush || !copy) return false;
        inputs[file] = *copy;
        swaps.push_back(*copy);
        return true;
    }
    void updateClose(int) override { copy_.reset(); }

private:
    static constexpr int kSaveFile = 42;
    std::optional<std::string> copy_;
    int flushes_ = 0;
    std::map<int, std::string> parts_;
    int next_ = 1;
};

// files as the picked folder "Daten", each under its name.
void PickFolder(MemoryHost& host, BrowserFileSystem& fs, const std::map<std::string, std::string>& files) {
    int id = 0;
    for (const auto& [name, bytes] : files) {
        host.inputs[id] = bytes;
        fs.addInput("Daten/" + name, id++, static_cast<std::int64_t>(bytes.size()), 132'500'000'000'000'000);
    }
}

class NoThreads {
public:
    NoThreads() { SetThreadsAvailable(false); }
    ~NoThreads() { SetThreadsAvailable(true); }
};

// New keys at the cheapest cost: these tests are about the files, not the key derivation.
class CheapKeys {
public:
    CheapKeys() : before_(NewContainerKeyDerivation()) { SetNewContainerKeyDerivation({kStrongOpsMin, kStrongMemMin}); }
    ~CheapKeys() { SetNewContainerKeyDerivation(before_); }

private:
    KeyDerivation before_;
};

// Whether password opens container (picked as "Daten.kryx") and every entry reads whole.
bool Opens(const std::string& container, const std::string& password) {
    MemoryHost host;
    BrowserFileSystem fs(host);
    host.inputs[0] = container;
    fs.addInput("Daten.kryx", 0, static_cast<std::int64_t>(container.size()), 0);
    ScriptedUi ui;
    ui.answerPassword(password);
    return VerifyContainer(ui, fs, "Daten.kryx").status == OperationStatus::Done;
}

// With the empty folders a dropped folder tells of.
TEST(BrowserFlow, APickedFolderLockedInThePageComesBackOutOfItsDownloadAsAZip) {
    const NoThreads noThreads;
    const std::map<std::string, std::string> files = {
        {"Briefe/an Oma.txt", "Liebe Oma"},
        {"Grüße.txt", "Grüße"},
        {"gross.bin", testing::PatternBytes((9 << 20) + 123, 5)},  // beyond two reads ahead
    };
    MemoryHost host;
    BrowserFileSystem fs(host);
    PickFolder(host, fs, files);
    fs.addFolder("Daten/Entwürfe/leer");
    ScriptedUi lock;
    lock.answerBox(kResultYes).answerSave("Daten.kryx").answerNewPassword("pw");
    std::vector<std::string> dateien;
    ASSERT_EQ(Verschlsseln1Click(lock, fs, "Daten", dateien).status, OperationStatus::Done);
    ASSERT_EQ(host.downloads.count("Daten.kryx"), 1u);
    // Read a slice at a time, never a 64 KiB block at a time.
    EXPECT_LT(host.reads, 10);

    const std::string container = host.downloads["Daten.kryx"];
    fs.clearInputs();
    host.inputs = {{7, container}};
    fs.addInput("Daten.kryx", 7, static_cast<std::int64_t>(container.size()), 0);
    fs.setDestination("Downloads", BrowserFileSystem::DestinationKind::Downloads);
    ScriptedUi unlock;
    unlock.answerFolder("Downloads").answerPassword("pw");
    ASSERT_EQ(Entschlsseln(unlock, fs, "Daten.kryx").status, OperationStatus::Done) << ::testing::PrintToString(unlock.log());
    ASSERT_TRUE(HandOutDownloads(host, fs.takeDownloads(), "Daten.zip"));

    TempTree t;
    std::ofstream(t.path("Daten.zip"), std::ios::binary) << host.downloads["Daten.zip"];
    ASSERT_EQ(std::system(("unzip -q " + t.path("Daten.zip") + " -d " + t.path("aus")).c_str()), 0);
    EXPECT_EQ(testing::ReadTree(t.path("aus")), files);
    EXPECT_TRUE(std::filesystem::is_directory(t.path("aus/Entwürfe/leer")));
}

TEST(BrowserFlow, AContainerGoesIntoTheFilePickedToSaveItInAsItIsMadeAndIsThereOnlyWhenWhole) {
    const NoThreads noThreads;
    const std::map<std::string, std::string> files = {
        {"klein.txt", "klein"},
        {"gross.bin", testing::PatternBytes((5 << 20) + 321, 9)},
    };
    for (const bool writesFail : {false, true}) {
        SCOPED_TRACE(writesFail ? "the writes fail" : "the writes go through");
        MemoryHost host;
        host.saveName = "Daten.kryx";
        host.saveWritesFail = writesFail;
        BrowserFileSystem fs(host);
        PickFolder(host, fs, files);
        ScriptedUi lock;
        lock.answerBox(kResultYes).answerSave("Daten.kryx").answerNewPassword("pw");
        std::vector<std::string> dateien;
        const OperationStatus status = Verschlsseln1Click(lock, fs, "Daten", dateien).status;
        EXPECT_TRUE(host.downloads.empty());
        if (writesFail) {
            EXPECT_NE(status, OperationStatus::Done);
            EXPECT_TRUE(host.saveAborted);
            EXPECT_EQ(host.saved, "");
            continue;
        }
        ASSERT_EQ(status, OperationStatus::Done);
        EXPECT_FALSE(host.saveAborted);
        EXPECT_EQ(host.saved, host.saving);
        // Each write is a round trip to the browser: megabytes at a time, not a chunk at a time.
        ASSERT_GE(host.saveWrites.size(), 2u);
        for (std::size_t i = 0; i + 1 < host.saveWrites.size(); ++i) EXPECT_GE(host.saveWrites[i], std::size_t{1} << 20);

        fs.clearInputs();
        host.inputs = {{7, host.saved}};
        fs.addInput("Daten.kryx", 7, static_cast<std::int64_t>(host.saved.size()), 0);
        fs.setDestination("Downloads", BrowserFileSystem::DestinationKind::Downloads);
        ScriptedUi unlock;
        unlock.answerFolder("Downloads").answerPassword("pw");
        ASSERT_EQ(Entschlsseln(unlock, fs, "Daten.kryx").status, OperationStatus::Done);
        ASSERT_TRUE(HandOutDownloads(host, fs.takeDownloads(), "Daten.zip"));
        TempTree t;
        std::ofstream(t.path("Daten.zip"), std::ios::binary) << host.downloads["Daten.zip"];
        ASSERT_EQ(std::system(("unzip -q " + t.path("Daten.zip") + " -d " + t.path("aus")).c_str()), 0);
        EXPECT_EQ(testing::ReadTree(t.path("aus")), files);
    }
}

TEST(BrowserFlow, APickedFileReadsAsItsBytesWhateverTheReadsAndSeeks) {
    MemoryHost host;
    BrowserFileSystem fs(host);
    const std::string bytes = testing::PatternBytes((5 << 20) + 17, 3);
    host.inputs[0] = bytes;
    fs.addInput("x.kry", 0, static_cast<std::int64_t>(bytes.size()), 0);
    auto file = fs.openRead("x.kry");
    ASSERT_TRUE(file);
    const struct {
        std::int64_t seek;
        std::size_t size;
    } reads[] = {{0, 10}, {-1, 65536}, {(4 << 20) - 5, 20}, {-1, 8 << 20}, {100, 5 << 20}, {static_cast<std::int64_t>(bytes.size()) - 3, 10}};
    for (const auto& r : reads) {
        if (r.seek >= 0) {
            ASSERT_TRUE(file->seek(r.seek));
        }
        const std::int64_t at = file->position();
        std::string got(r.size, '\0');
        std::size_t done = 0;
        while (done < r.size) {
            const std::int64_t n = file->read(got.data() + done, r.size - done);
            ASSERT_GE(n, 0);
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        got.resize(done);
        EXPECT_EQ(got, bytes.substr(static_cast<std::size_t>(at), r.size)) << "at " << at << ", " << r.size;
    }
    EXPECT_FALSE(fs.openRead("y.kry"));
}

// The browser puts each step of the change in the file whole: first the new key slot beside the old
// one, then the old one cleared, so that the container opens at every moment. A step that failed
// leaves the file as the step before made it, and the box says which password opens it.
TEST(BrowserFlow, APickedContainerTakesANewPasswordOneWholeStepAtATime) {
    const NoThreads noThreads;
    const CheapKeys cheapKeys;
    std::string container;
    {
        MemoryHost host;
        BrowserFileSystem fs(host);
        PickFolder(host, fs, {{"a.txt", "geheim"}, {"b.bin", testing::PatternBytes(200'000, 4)}});
        ScriptedUi lock;
        lock.answerBox(kResultYes).answerSave("Daten.kryx").answerNewPassword("alt");
        std::vector<std::string> dateien;
        ASSERT_EQ(Verschlsseln1Click(lock, fs, "Daten", dateien).status, OperationStatus::Done);
        container = host.downloads.at("Daten.kryx");
    }
    const struct {
        const char* what;
        int failFlush;
        bool refused;
        OperationStatus status;
        std::string box;
        bool oldOpens, newOpens;
    } cases[] = {
        {"both steps", 0, false, OperationStatus::Done, "box Erfolgsmeldung 64 " + texts::kPasswordChanged, false, true},
        {"the first step fails", 1, false, OperationStatus::Refused,
         "box Fehler 16 " + texts::PasswordOpensOld("Daten.kryx", texts::kPasswordNotWritten), true, false},
        {"the second step fails", 2, false, OperationStatus::Refused,
         "box Fehler 16 " + texts::PasswordOpensBoth("Daten.kryx", texts::kPasswordNotWritten), true, true},
        {"the user does not let the page write", 0, true, OperationStatus::Refused,
         "box Fehler 16 " + texts::PasswordFileNotOpened("Daten.kryx", true, texts::WhyNotOpened(EACCES)), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryHost host;
        host.writable = {0};
        host.failFlush = c.failFlush;
        host.writeRefused = c.refused;
        host.inputs[0] = container;
        BrowserFileSystem fs(host);
        fs.addInput("Daten.kryx", 0, static_cast<std::int64_t>(container.size()), 0);
        ScriptedUi ui;
        // A file that may not be written is told before any password is asked.
        if (!c.refused) ui.answerPassword("alt").answerNewPassword("neu");
        EXPECT_EQ(ChangeContainerPassword(ui, fs, "Daten.kryx").status, c.status);
        ASSERT_FALSE(ui.shown().empty());
        EXPECT_EQ(ui.shown().back(), c.box);
        const std::string& now = host.inputs[0];
        EXPECT_EQ(now.size(), container.size());
        EXPECT_EQ(Opens(now, "alt"), c.oldOpens);
        EXPECT_EQ(Opens(now, "neu"), c.newOpens);
        // Between the two steps the file held both slots.
        if (c.status == OperationStatus::Done) {
            ASSERT_EQ(host.swaps.size(), 2u);
            EXPECT_TRUE(Opens(host.swaps[0], "alt") && Opens(host.swaps[0], "neu"));
        }
    }

    // A file the browser gave no handle for is not opened to be written.
    MemoryHost host;
    BrowserFileSystem fs(host);
    host.inputs[0] = container;
    fs.addInput("Daten.kryx", 0, static_cast<std::int64_t>(container.size()), 0);
    int error = 0;
    EXPECT_FALSE(fs.openUpdate("Daten.kryx", &error));
    EXPECT_EQ(error, ENOTSUP);
}

}  // namespace
}  // namespace rz
