#include "operations/ContainerContent.h"

#include <algorithm>
#include <cstring>

#include "core/Names.h"
#include "core/Secrets.h"
#include "operations/Texts.h"

namespace rz {

namespace {

std::string Key(std::uint32_t folder, std::string_view name) {
    std::string key(4, '\0');
    std::memcpy(key.data(), &folder, 4);
    key += name;
    return key;
}

// Takes what a decode writes and keeps the bytes from start on, up to the window's end; there the
// decode is refused (stopped), unless the data ends there.
class WindowFile final : public StreamFile {
public:
    WindowFile(std::vector<std::uint8_t>& window, std::uint64_t start, std::uint64_t end)
        : window_(window), start_(start), end_(end) {}
    std::int64_t write(const void* data, std::size_t size) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        const std::uint64_t from = std::max(at_, start_);
        const std::uint64_t to = std::min(at_ + size, end_);
        if (from < to) std::memcpy(window_.data() + (from - start_), bytes + (from - at_), to - from);
        at_ += size;
        return at_ > end_ ? -1 : static_cast<std::int64_t>(size);
    }
    bool filled() const { return at_ >= end_; }

private:
    std::vector<std::uint8_t>& window_;
    std::uint64_t start_, end_, at_ = 0;
};

}  // namespace

struct ContainerContent::FrontToBack {
    std::unique_ptr<FormatReader> reader;
    std::int64_t next = 0;  // the entry the reader hands out next, its data not yet read
    std::int64_t entry = -1;  // whose data the window holds
    std::uint64_t start = 0, end = 0;
    std::vector<std::uint8_t> window;
    ~FrontToBack() { WipeBuffer(window); }
};

ContainerContent::ContainerContent(OpenedContainer container, FileSystem& fs, std::string path)
    : container_(std::move(container)), fs_(fs), path_(std::move(path)) {}

ContainerContent::~ContainerContent() { container_.password.clear(); }

std::optional<std::uint32_t> ContainerContent::lookup(std::uint32_t folder, const std::string& name) const {
    const auto found = byName_.find(Key(folder, name));
    if (found == byName_.end()) return std::nullopt;
    return found->second;
}

bool ContainerContent::unchangedLocked(bool now) {
    if (changed_) return false;
    FileInfo held;
    bool same = container_.file->info(held) && held.unchangedSince(opened_);
    // The path costs an open: asked at a bounded rate, so that reading stays a read.
    const auto time = std::chrono::steady_clock::now();
    if (same && (now || time - pathChecked_ >= std::chrono::seconds(1))) {
        pathChecked_ = time;
        const auto there = fs_.openRead(path_);
        FileInfo found;
        same = there && there->info(found) && found.unchangedSince(opened_);
    }
    if (same) return true;
    changed_ = true;
    if (onChanged) onChanged();
    return false;
}

bool ContainerContent::damaged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return damaged_;
}

void ContainerContent::damageFound() {
    damaged_ = true;
    if (told_) return;
    told_ = true;
    if (onDamage) onDamage();
}

std::int64_t ContainerContent::read(std::uint32_t id, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (id >= nodes_.size() || nodes_[id].folder) return -1;
    const Node& file = nodes_[id];
    if (offset >= file.length) return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, file.length - offset));
    // The container was opened once: one written to or replaced meanwhile is not read, lest old and
    // new mix, or the old one be read unseen. A file read from its start looks at the path at once,
    // as an open would.
    if (!unchangedLocked(offset == 0)) return -1;
    const bool read = placed_ ? container_.reader->ReadPart(file.place, file.length, offset, out, size)
                              : readFrontToBack(file, offset, out, size) >= 0;
    if (!read) {
        damageFound();
        return -1;
    }
    return static_cast<std::int64_t>(size);
}

std::int64_t ContainerContent::readFrontToBack(const Node& file, std::uint64_t offset, std::uint8_t* out,
                                               std::size_t size) {
    if (!frontToBack_) frontToBack_ = std::make_unique<FrontToBack>();
    FrontToBack& f = *frontToBack_;
    if (f.entry != file.entry || offset < f.start || offset + size > f.end) {
        // The reader goes on from where it is, or from the start again, with the password given.
        if (!f.reader || f.next > file.entry) {
            f.reader.reset();
            Recognition recognition = RecognizeContainer(*container_.file);
            if (!recognition.reader || recognition.reader->CheckPassword(container_.password) != FormatReader::Password::Accepted ||
                !recognition.reader->Start())
                return -1;
            f.reader = std::move(recognition.reader);
            f.next = 0;
        }
        f.entry = -1;
        for (;;) {
            FormatEntry entry;
            if (f.reader->NextEntry(entry) != FormatReader::Next::Entry) {
                f.reader.reset();
                return -1;
            }
            if (f.next++ < file.entry) {
                const auto skipped = entry.withdrawn ? FormatReader::Restored{0, true, true} : f.reader->DecodeEntryData(nullptr);
                if (!skipped.complete && !skipped.withdrawn) {
                    f.reader.reset();
                    return -1;
                }
                continue;
            }
            f.start = offset - offset % kContentWindowBytes;
            f.end = std::min<std::uint64_t>(f.start + kContentWindowBytes, file.length);
            GrowWiped(f.window, static_cast<std::size_t>(f.end - f.start));
            if (f.window.size() < f.end - f.start) f.window.resize(static_cast<std::size_t>(f.end - f.start));
            WindowFile window(f.window, f.start, f.end);
            const bool whole = f.reader->DecodeEntryData(&window).complete;
            // A decode stopped at the window's end leaves the reader within the entry.
            if (!whole) f.reader.reset();
            if (!window.filled()) return -1;
            f.entry = file.entry;
            break;
        }
        if (offset + size > f.end) return -1;
    }
    std::memcpy(out, f.window.data() + (offset - f.start), size);
    return static_cast<std::int64_t>(size);
}

std::uint32_t ContainerContent::folderFor(const std::string& relative, std::size_t end, const FileTimes& times,
                                          std::uint32_t mode) {
    // The folders on the way, made as unlock makes them; a component that is a file is no folder.
    std::uint32_t at = kRoot;
    std::size_t from = 0;
    while (from < end) {
        std::size_t slash = relative.find('/', from);
        if (slash == std::string::npos || slash > end) slash = end;
        const std::string name = relative.substr(from, slash - from);
        const auto found = lookup(at, name);
        if (found) {
            if (!nodes_[*found].folder) return kRoot;
            at = *found;
        } else {
            Node folder;
            folder.name = name;
            folder.parent = at;
            folder.folder = true;
            folder.times = times;
            folder.mode = mode;
            const auto id = static_cast<std::uint32_t>(nodes_.size());
            byName_.emplace(Key(at, name), id);
            nodes_[at].children.push_back(id);
            nodes_.push_back(std::move(folder));
            at = id;
        }
        from = slash + 1;
    }
    return at;
}

ContentOpening OpenContent(LockerUi& ui, FileSystem& fs, const std::string& containerPath,
                           const std::string& shownFolder, const Secret* knownPassword,
                           const std::string* knownKeyFile) {
    ui.clearErrors();
    auto opening = RecognisedContainer(ui, fs, containerPath);
    if (!opening.opened) return {nullptr, opening.result};
    if (OperationResult tested = TestPassword(ui, *opening.opened, knownPassword, knownKeyFile);
        tested.status != OperationStatus::Done)
        return {nullptr, tested};
    std::unique_ptr<ContainerContent> content(new ContainerContent(std::move(*opening.opened), fs, containerPath));
    ContainerContent& c = *content;
    FormatReader& reader = *c.container_.reader;
    reader.KeepBlocks(kContentCachedBlocks);
    c.container_.file->info(c.opened_);
    c.pathChecked_ = std::chrono::steady_clock::now();

    const std::uint32_t mask = fs.creationMask();
    // Folders no entry stands for are made by unlock now; here they take the container's time.
    FileTimes made = c.opened_.times;
    ContainerContent::Node root;
    root.folder = true;
    root.times = made;
    root.mode = 0777 & ~mask;
    c.nodes_.push_back(std::move(root));

    bool broken = false;
    bool stopped = false;
    bool placed = true;
    const Walk walk = WalkEntries(ui, c.container_, [&](std::int64_t k, const FormatEntry& header) {
        if ((stopped = ui.stopRequested())) return false;
        const std::string name = StoredNameToUtf8(header.name);
        const std::string target = ShownTarget(shownFolder, name);
        if (header.withdrawn) {
            ui.addError(texts::LineNotStored(target));
            return true;
        }
        const std::optional<EntryPlace> place = reader.Place();
        // A walk learns only at a file's end whether the writer withdrew it; a folder has no end.
        if (reader.WithdrawsEntries() && !header.folder) {
            const auto restored = reader.DecodeEntryData(nullptr);
            if (restored.withdrawn) {
                ui.addError(texts::LineNotStored(target));
                return true;
            }
            if (!restored.complete) {
                // Unlock makes a file's folders before its data fails: so does the tree.
                if (const auto relative = SafeRelativePath(name); relative && relative->find('/') != std::string::npos)
                    c.folderFor(*relative, relative->find_last_of('/'), made, 0777 & ~mask);
                broken = true;
                return false;
            }
        }
        const auto relative = SafeRelativePath(name);
        if (!relative) {
            ui.addError(texts::LineNotCreated(target, header.folder));
            return true;
        }
        const auto slash = relative->find_last_of('/');
        const std::uint32_t parent =
            slash == std::string::npos ? ContainerContent::kRoot : c.folderFor(*relative, slash, made, 0777 & ~mask);
        const std::string leaf = slash == std::string::npos ? *relative : relative->substr(slash + 1);
        // Under a file no folder can be made.
        if (slash != std::string::npos && parent == ContainerContent::kRoot) {
            ui.addError(texts::LineNotCreated(target, header.folder));
            return true;
        }
        const auto existing = c.lookup(parent, leaf);
        if (header.folder) {
            // A folder made for the files in it gets its own times and permission bits once its
            // entry comes; a file of its name stands in its way.
            const std::uint32_t id = existing ? *existing : c.folderFor(*relative, relative->size(), made, 0);
            if (existing && !c.nodes_[id].folder) {
                ui.addError(texts::LineNotCreated(target, true));
                return true;
            }
            c.nodes_[id].times = header.times;
            c.nodes_[id].mode = RestoredMode(header.mode.value_or(0755), mask);
            return true;
        }
        if (existing) {
            ui.addError(c.nodes_[*existing].folder ? texts::LineNotCreated(target) : texts::LineNameTwin(target));
            return true;
        }
        ContainerContent::Node file;
        file.name = leaf;
        file.parent = parent;
        file.length = static_cast<std::uint64_t>(std::max<std::int64_t>(header.length, 0));
        file.times = header.times;
        file.mode = header.mode ? RestoredMode(*header.mode, mask) : 0666 & ~mask;
        file.entry = k;
        if (place) file.place = *place;
        else placed = false;
        const auto id = static_cast<std::uint32_t>(c.nodes_.size());
        c.byName_.emplace(Key(parent, leaf), id);
        c.nodes_[parent].children.push_back(id);
        c.nodes_.push_back(std::move(file));
        return true;
    });
    c.placed_ = placed;
    if (!stopped) ui.setProgress(100);
    ui.hideProgress();
    if (stopped) return {nullptr, {OperationStatus::Stopped, {}}};
    c.damaged_ = walk.damaged || broken || reader.DamageFound() || reader.BytesAfterLastEntry() > 0;
    if (c.damaged_) {
        c.told_ = true;
        ui.addError(texts::LineDamaged(containerPath));
    }
    if (ui.errorCount() > 0) ui.showErrors();
    return {std::move(content), {c.damaged_ ? OperationStatus::Damaged : OperationStatus::Done, {}}};
}

}  // namespace rz
