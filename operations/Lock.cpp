// The lock operation: confirm the folder, name the container, set the password, scan, write.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/kry/Container.h"
#include "core/strong/StrongContainerV3.h"
#include "operations/Beside.h"
#include "operations/Formats.h"
#include "operations/Keys.h"
#include "operations/Operations.h"
#include "operations/Progress.h"
#include "operations/ReadAhead.h"
#include "operations/Texts.h"

namespace rz {

namespace {

bool EndsWithSeparator(const std::string& path) { return !path.empty() && path.back() == kPathSeparator; }

// The path of a file or folder of the scan as its line shows it: bytes of a name that are not UTF-8
// would break a terminal's or a window's text.
std::string Shown(const std::string& folderPath, const std::string& name) {
    return ReadablePath(JoinPath(folderPath, name));
}

// The line of what the scan found and the lock could not open: what it is, and why it is left out.
std::string NotOpenedLine(FileSystem& fs, const std::string& folderPath, const std::string& name) {
    const std::string shown = Shown(folderPath, name);
    const Unopened why = fs.whyNotOpened(JoinPath(folderPath, name));
    using What = Unopened::What;
    if (why.link && why.what == What::Folder) return texts::LineLinkToFolder(shown);
    if (why.link && why.what == What::Nowhere) return texts::LineLinkToNothing(shown);
    if (why.link && why.what != What::File && why.what != What::Unknown) return texts::LineLinkToSpecial(shown);
    switch (why.what) {
        case What::Folder: return why.denied ? texts::LineMayNotBeRead(shown, true) : texts::LineFolderNotRead(shown);
        case What::File: return why.denied ? texts::LineMayNotBeRead(shown, false) : texts::LineNotOpened(shown);
        case What::Pipe: return texts::LineNotRegular(texts::kPipe, shown);
        case What::Socket: return texts::LineNotRegular(texts::kSocket, shown);
        case What::Device: return texts::LineNotRegular(texts::kDevice, shown);
        case What::Nowhere:
        case What::Unknown: break;
    }
    return texts::LineNotOpened(shown);
}

// The container as the writer writes it, the system's error code of the first of its writes that
// failed kept (a full disk, say), so that the user is told why the container was not created. The
// writer may write from threads of its own.
class WatchedContainer final : public NewFile {
public:
    explicit WatchedContainer(std::unique_ptr<NewFile> file) : file_(std::move(file)) {}
    int error() const { return error_.load(); }

    std::int64_t read(void* data, std::size_t size) override { return file_->read(data, size); }
    std::int64_t write(const void* data, std::size_t size) override {
        errno = 0;
        return Watched(file_->write(data, size) == static_cast<std::int64_t>(size)) ? static_cast<std::int64_t>(size)
                                                                                     : -1;
    }
    bool seek(std::int64_t position) override { return file_->seek(position); }
    std::int64_t position() override { return file_->position(); }
    std::int64_t length() override { return file_->length(); }
    bool truncate(std::int64_t length) override {
        errno = 0;
        return Watched(file_->truncate(length));
    }
    bool info(FileInfo& out) override { return file_->info(out); }
    bool setTimes(const FileTimes& times) override { return file_->setTimes(times); }
    bool commit() override {
        errno = 0;
        return Watched(file_->commit());
    }
    bool flush() override {
        errno = 0;
        return Watched(file_->flush());
    }
    bool replaced(FileInfo& out) override { return file_->replaced(out); }
    bool writeZeros(std::int64_t size) override {
        errno = 0;
        return Watched(file_->writeZeros(size));
    }
    bool setMode(std::uint32_t mode) override { return file_->setMode(mode); }
    void close() override { file_->close(); }

private:
    // errno is cleared before each call: a failure that sets none says nothing of why.
    bool Watched(bool done) {
        int none = 0;
        if (!done && errno != 0) error_.compare_exchange_strong(none, errno);
        return done;
    }

    std::unique_ptr<NewFile> file_;
    std::atomic<int> error_{0};
};

// The folder a new container goes to: its path up to the last separator (the root keeps it).
std::string ContainerFolder(const std::string& containerName) {
    const auto slash = containerName.find_last_of(kPathSeparator);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? containerName.substr(0, 1) : containerName.substr(0, slash);
}

// SaveItNow with the container's key begun beforehand (or null), for the keys given (a password
// alone by default).
OperationResult Save(LockerUi& ui, FileSystem& fs, const std::string& folderPath, const std::string& containerName,
                     const Secret& password, const std::vector<std::string>& dateien,
                     const std::vector<ScannedFolder>& emptyFolders, std::shared_ptr<NewSlotKey> key,
                     const NewContainerKeys& keys = {});

}  // namespace

// Files of one name lie together in a strong container, so that its blocks compress them together:
// the licence text and changelog of many packages, one program's messages in every language, the
// same header for several machines. Each name's files, by path, take the place in the scan's order
// where the first of them was found; a file whose name no other file has stays where the scan put
// it, beside the files of its folder, which are cheaper to open one after the other.
std::vector<std::string> GroupedByName(const std::vector<std::string>& names) {
    // Each file's group: the first file of its name, numbered in the scan's order.
    std::unordered_map<std::string_view, std::size_t> groups;
    groups.reserve(names.size());
    std::vector<std::size_t> group(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string_view path(names[i]);
        const std::size_t slash = path.rfind(kPathSeparator);
        const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        group[i] = groups.try_emplace(name, groups.size()).first->second;
    }
    // The files group by group, each group where its first file was.
    std::vector<std::size_t> start(groups.size() + 1, 0);
    for (const std::size_t g : group) ++start[g + 1];
    for (std::size_t g = 0; g < groups.size(); ++g) start[g + 1] += start[g];
    std::vector<std::size_t> order(names.size());
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < names.size(); ++i) order[next[group[i]]++] = i;
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (start[g + 1] - start[g] > 1)
            std::sort(order.begin() + static_cast<std::ptrdiff_t>(start[g]),
                      order.begin() + static_cast<std::ptrdiff_t>(start[g + 1]),
                      [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    std::vector<std::string> grouped;
    grouped.reserve(names.size());
    for (const std::size_t i : order) grouped.push_back(names[i]);
    return grouped;
}

std::string TrimFolderPath(const std::string& folder) {
    std::string path = folder;
    // The root is the only folder whose path keeps its separator.
    while (path.size() > 1 && EndsWithSeparator(path)) path.pop_back();
    return path;
}

std::string DefaultContainerName(const std::string& folderPath) {
    return EndsWithSeparator(folderPath) ? folderPath + "alles.kry" : folderPath + ".kry";
}

std::string ContainerPathInFolder(const std::string& folder, const std::string& name) {
    return JoinPath(folder, name);
}

OperationResult Verschlsseln1Click(LockerUi& ui, FileSystem& fs, const std::string& selectedFolder,
                                   std::vector<std::string>& dateien) {
    const std::string folderPath = TrimFolderPath(selectedFolder);
    if (ui.messageBox(texts::ConfirmLock(folderPath), texts::kCaptionQuestion, kFlagsQuestion) != kResultYes)
        return {OperationStatus::Cancelled, {}};
    const auto containerName = ui.chooseContainerName(DefaultContainerName(folderPath));
    if (!containerName) return {OperationStatus::Cancelled, {}};
    // A folder that takes no new file from this user is said before the password and the scan, not
    // as a failure after them.
    // A container that goes into a pipe (standard output) has no folder.
    const bool piped = IsStandardStream(*containerName);
    const std::string containerFolder = ContainerFolder(*containerName);
    if (const int refused = piped ? 0 : fs.writeRefused(containerFolder)) {
        ui.messageBox(texts::ContainerFolderNotWritable(containerFolder, refused == EROFS), texts::kCaptionError,
                      kFlagsError);
        return {OperationStatus::Refused, {}};
    }
    // Recipients are checked, each named where it is refused, before anything is asked or written;
    // with them, a password only where the user asked for one beside them.
    const KeyChoice choice = ui.keyChoice();
    const ContainerFormat format = piped ? ContainerFormat::Strong : FormatForName(*containerName);
    NewContainerKeys keys;
    keys.seekable = !piped;
    if (!choice.recipients.empty() || !choice.recipientFiles.empty()) {
        if (format != ContainerFormat::Strong) {
            ui.messageBox(texts::kRecipientsNeedStrong, texts::kCaptionError, kFlagsError);
            return {OperationStatus::Refused, {}};
        }
        auto recipients = ChosenRecipients(ui, fs, choice);
        if (!recipients) return {OperationStatus::Refused, {}};
        keys.recipients = std::move(*recipients);
        keys.password = choice.password;
    }
    std::optional<Secret> password;
    if (keys.password) {
        password = ui.askNewPassword();
        // The dialog never lets an empty password through; one that did would lock the files away for
        // good, since no typed password can open a container without key values.
        if (!password || password->empty()) return {OperationStatus::Cancelled, {}};
    } else {
        password.emplace();
    }

    // A strong container's key is derived while the folder is scanned.
    std::shared_ptr<NewSlotKey> key = keys.password ? BeginContainerKey(format, *password) : nullptr;
    dateien.clear();
    std::vector<ScannedFolder> emptyFolders;
    // After a failed scan the names found so far stay until the next lock clears them.
    // The strong format keeps every folder with its mode and times; KRY none.
    const bool everyFolder = format == ContainerFormat::Strong;
    if (auto scan = ScanFolder(ui, fs, folderPath, dateien, &emptyFolders, everyFolder);
        scan.status == OperationStatus::Failed)
        return scan;
    // Stopped while the folder was scanned: nothing has been written yet.
    if (ui.stopRequested()) {
        dateien.clear();
        ui.messageBox(texts::LockStopped(*containerName), texts::kCaptionStopped, kFlagsInfo);
        return {OperationStatus::Stopped, {}};
    }
    const OperationResult result =
        Save(ui, fs, folderPath, *containerName, *password, dateien, emptyFolders, std::move(key), keys);
    dateien.clear();
    return result;
}

OperationResult SaveItNow(LockerUi& ui, FileSystem& fs, const std::string& folderPath, const std::string& containerName,
                          const Secret& password, const std::vector<std::string>& dateien,
                          const std::vector<ScannedFolder>& emptyFolders) {
    return Save(ui, fs, folderPath, containerName, password, dateien, emptyFolders, nullptr);
}

namespace {

OperationResult Save(LockerUi& ui, FileSystem& fs, const std::string& folderPath, const std::string& containerName,
                     const Secret& password, const std::vector<std::string>& dateien,
                     const std::vector<ScannedFolder>& emptyFolders, std::shared_ptr<NewSlotKey> key,
                     const NewContainerKeys& keys) {
    ui.clearErrors();
    // The container is written out of sight and takes its name only once it is whole: until then,
    // and whenever the lock fails or is stopped, the file of that name stays as it was.
    errno = 0;
    std::unique_ptr<NewFile> made = fs.createReplacement(containerName);
    if (!made) {
        ui.messageBox(texts::ContainerNotCreated(errno), texts::kCaptionError, kFlagsError);
        return {OperationStatus::Refused, {}};
    }
    auto container = std::make_unique<WatchedContainer>(std::move(made));

    ui.showProgress();
    ui.setProgress(0);
    // A name ending in ".kryx" makes a strong container, which holds files of one name together; a
    // KRY container holds them in the scan's order.
    const ContainerFormat format = IsStandardStream(containerName) ? ContainerFormat::Strong : FormatForName(containerName);
    const std::vector<std::string> grouped =
        format == ContainerFormat::Strong ? GroupedByName(dateien) : std::vector<std::string>{};
    const std::vector<std::string>& names = format == ContainerFormat::Strong ? grouped : dateien;
    // The entry count is a signed 32-bit field; names beyond it could never be read back.
    const auto count = static_cast<std::int64_t>(
        std::min<std::size_t>(names.size(), std::numeric_limits<std::int32_t>::max()));
    // The files are opened, and the small ones read, on a second thread a few files ahead.
    ReadAheadFileSystem ahead(fs, folderPath, names);
    // A stop asked for within a large file ends it there: its entry is given up like one that could
    // not be read to its end, and the lock ends after it.
    ahead.stopWhen([&ui] { return ui.stopRequested(); });
    // A key not begun before the scan is derived while the entries are written.
    if (!key && keys.password) key = BeginContainerKey(format, password);
    const std::shared_ptr<NewSlotKey> slotKey = key;
    const std::unique_ptr<FormatWriter> writer = MakeFormatWriter(format, ahead, *container, std::move(key), keys);
    // The file the container replaces is, like the container, never part of its content.
    if (FileInfo replaced; container->replaced(replaced)) writer->LeaveOut(replaced);
    if (!writer->WriteContainerHeader(password, static_cast<std::int32_t>(count))) {
        ui.hideProgress();
        ui.messageBox(texts::ContainerNotCreated(container->error()), texts::kCaptionError, kFlagsError);
        return {OperationStatus::Refused, {}};
    }

    const CountScale scale(count);
    ItemProgress progress(ui, scale);
    writer->SetDataProgress(progress.within());
    // A write to the container itself that fails (a full disk, say) ends the lock: the files that
    // follow could not be stored either, and the file of the container's name stays as it was.
    bool containerWritten = true;
    // The files there were to store, and the entries stored.
    std::int64_t toStore = 0;
    std::int64_t stored = 0;
    // A limit of the format is named once, after the line of the first file it costs: KRY's size,
    // or what a strong container's index can list.
    bool entryLimitNamed = false;
    bool containerLimitNamed = false;
    const std::string& containerLimit = format == ContainerFormat::Strong
                                            ? texts::kLineStrongIndexLimit
                                            : texts::kLineKryContainerLimit;
    // The user may stop the lock between files and within a large one: nothing of it is kept.
    bool stopped = false;
    for (std::int64_t i = 0; i < count && containerWritten; ++i) {
        if ((stopped = ui.stopRequested())) break;
        progress.start(i);
        const std::string& name = names[static_cast<std::size_t>(i)];
        const EntryOutcome outcome = writer->WriteEntry(folderPath, name);
        switch (outcome) {
            case EntryOutcome::SourceNotOpened: ui.addError(NotOpenedLine(fs, folderPath, name)); break;
            case EntryOutcome::DataIncomplete: ui.addError(texts::LineNotEncrypted(Shown(folderPath, name))); break;
            case EntryOutcome::EntryTooLarge:
                ui.addError(texts::LineNotEncrypted(Shown(folderPath, name)));
                if (!std::exchange(entryLimitNamed, true)) ui.addError(texts::kLineKryEntryLimit);
                break;
            case EntryOutcome::ContainerTooLarge:
                ui.addError(texts::LineNotEncrypted(Shown(folderPath, name)));
                if (!std::exchange(containerLimitNamed, true)) ui.addError(containerLimit);
                break;
            case EntryOutcome::NameNotStorable: ui.addError(texts::LineNameNotStorable(Shown(folderPath, name))); break;
            case EntryOutcome::NameNotUtf8: ui.addError(texts::LineNameNotUtf8(Shown(folderPath, name))); break;
            case EntryOutcome::ContainerNotWritten: containerWritten = false; continue;
            case EntryOutcome::EntryWritten: ++stored; break;
            case EntryOutcome::LeftOut: break;
        }
        if (outcome != EntryOutcome::LeftOut) ++toStore;
        progress.finish();
    }
    const std::int64_t storedFiles = stored;
    // Folders take no time: they follow the files without a share of the bar, each after what it
    // holds, so that an unlock can give it its times once its content is there.
    for (const ScannedFolder& folder : emptyFolders) {
        if (!containerWritten || (stopped = stopped || ui.stopRequested())) break;
        const EntryOutcome outcome = writer->WriteFolder(folderPath, folder.name, folder.info);
        containerWritten = outcome != EntryOutcome::ContainerNotWritten;
        if (outcome == EntryOutcome::EntryWritten) ++stored;
        // A folder's name can be refused as a file's can.
        if (outcome == EntryOutcome::NameNotStorable)
            ui.addError(texts::LineNameNotStorable(Shown(folderPath, folder.name), true));
        if (outcome == EntryOutcome::NameNotUtf8) ui.addError(texts::LineNameNotUtf8(Shown(folderPath, folder.name), true));
        if (outcome == EntryOutcome::ContainerTooLarge) {
            ui.addError(texts::LineNotEncrypted(Shown(folderPath, folder.name)));
            if (!std::exchange(containerLimitNamed, true)) ui.addError(containerLimit);
        }
    }
    // A container that holds none of the files it was made for is no container of them: the lock
    // ends as one whose container was not created, and the file of that name stays as it was. A
    // folder without files still gives an empty container.
    const bool holdsSomething = stored > 0 || toStore == 0;
    if (containerWritten && !holdsSomething && !stopped) ui.addError(texts::LineNothingStored(containerName));

    if (containerWritten && holdsSomething && !stopped) ui.setProgress(100);
    // A key still being derived is waited for with the windows painted; the stop is asked once more
    // after it, the last moment before the container takes its name.
    if (containerWritten && holdsSomething && !stopped && slotKey) Beside(ui).run([&] { slotKey->key(); });
    stopped = stopped || ui.stopRequested();
    // Only a whole container, flushed to disk, replaces what had its name. Once it takes the name, a
    // request to stop waits until the user has been told so.
    std::optional<StopsHeld> held;
    const bool placed = containerWritten && holdsSomething && !stopped && writer->Finish() &&
                        PlaceContainer(ui, fs, containerName, *container, held);
    writer->SetDataProgress(nullptr);
    const int error = container->error();
    container.reset();
    ui.hideProgress();

    if (stopped) {
        // What failed before the stop concerns a container that is not there.
        ui.clearErrors();
        ui.messageBox(texts::LockStopped(containerName), texts::kCaptionStopped, kFlagsInfo);
        return {OperationStatus::Stopped, {}};
    }
    if (!placed) {
        // The files that failed are still named, and the container itself is reported as not
        // created, with why where the system said it: the file of its name is unchanged.
        if (ui.errorCount() > 0) ui.showErrors();
        ui.messageBox(texts::ContainerNotCreated(error), texts::kCaptionError, kFlagsError);
        return {OperationStatus::Refused, {}};
    }
    if (ui.errorCount() == 0) {
        ui.messageBox(format == ContainerFormat::Strong ? texts::kLockSuccessStrong : texts::kLockSuccess,
                      texts::kCaptionSuccess, kFlagsInfo);
        return {OperationStatus::Done, {}};
    }
    // The list ends with what was made of the rest, so that nobody takes it for a failed lock.
    ui.addError(texts::LineMadeAnyway(containerName, storedFiles));
    ui.showErrors();
    return {OperationStatus::DoneWithErrors, {}};
}

}  // namespace

}  // namespace rz
