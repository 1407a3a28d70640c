#include "platform/BrowserFileSystem.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>

namespace rz {

namespace {

// Parts of this size go to the page: large enough that a download of gigabytes stays a few thousand
// of them, small enough that the copy on the way costs little memory.
constexpr std::size_t kPartBytes = 1 << 20;

constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;
constexpr std::uint32_t kPickedFileMode = 0644;
constexpr std::uint32_t kPickedFolderMode = 0755;
// Picked files have no device; one of its own keeps them apart from any other backend's.
constexpr std::uint64_t kPickedDevice = 0x6272;

// The components of a relative path, or nothing for one that is empty, absolute or holds an empty,
// "." or ".." component: such a path never reaches the page.
std::optional<std::vector<std::string>> Components(const std::string& relative) {
    if (relative.empty() || relative.front() == '/') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string::npos) return std::nullopt;
        parts.push_back(std::move(part));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What a picked file tells of itself: its length and time as picked, an identity of its own.
bool PickedInfo(const BrowserFileSystem::Input& input, FileInfo& out) {
    out = {};
    out.length = input.length;
    out.times = {input.lastWrite, input.lastWrite, input.lastWrite};
    out.attributes = kAttrArchive;
    out.mode = kPickedFileMode;
    out.modeTellsReaders = false;
    out.regular = true;
    out.device = kPickedDevice;
    out.inode = static_cast<std::uint64_t>(input.id) + 1;
    out.change = input.lastWrite * 100;
    return true;
}

// A picked file, read where it lies, kReadAhead bytes at a time: each read of the page costs a
// round trip to where the browser keeps the file (a 64 KiB read at a time made a lock of 256 MiB take
// 14.6 s instead of 4).
constexpr std::size_t kReadAhead = 16 << 20;

class InputFile final : public File {
public:
    InputFile(BrowserHost& host, const BrowserFileSystem::Input& input) : host_(host), input_(input) {}

    std::int64_t read(void* data, std::size_t size) override {
        if (position_ >= input_.length || size == 0) return 0;
        if (position_ < start_ || position_ >= start_ + static_cast<std::int64_t>(held_.size())) {
            if (size >= kReadAhead) {
                const std::int64_t n = host_.read(input_.id, position_, data, size);
                if (n > 0) position_ += n;
                return n;
            }
            held_.resize(static_cast<std::size_t>(std::min<std::int64_t>(kReadAhead, input_.length - position_)));
            const std::int64_t n = host_.read(input_.id, position_, held_.data(), held_.size());
            if (n <= 0) {
                held_.clear();
                return n;
            }
            held_.resize(static_cast<std::size_t>(n));
            start_ = position_;
        }
        const auto offset = static_cast<std::size_t>(position_ - start_);
        const std::size_t n = std::min(size, held_.size() - offset);
        std::memcpy(data, held_.data() + offset, n);
        position_ += static_cast<std::int64_t>(n);
        return static_cast<std::int64_t>(n);
    }
    std::int64_t write(const void*, std::size_t) override { return -1; }
    bool seek(std::int64_t position) override {
        if (position < 0) return false;
        position_ = position;
        return true;
    }
    std::int64_t position() override { return position_; }
    std::int64_t length() override { return input_.length; }
    bool truncate(std::int64_t) override { return false; }
    bool info(FileInfo& out) override { return PickedInfo(input_, out); }
    bool setTimes(const FileTimes&) override { return false; }

private:
    BrowserHost& host_;
    BrowserFileSystem::Input input_;
    std::int64_t position_ = 0;
    std::string held_;        // the bytes read ahead
    std::int64_t start_ = 0;  // where they start
};

// A picked file opened to be changed in place (a password change: a few hundred bytes written, each
// time read back). Reads go straight to the file as it is now, only as many bytes as asked; writes
// go to the browser, which puts them in the file at flush.
class PickedUpdateFile final : public UpdateFile {
public:
    PickedUpdateFile(BrowserHost& host, const BrowserFileSystem::Input& input, int id)
        : host_(host), input_(input), id_(id), length_(input.length), inFile_(input.length) {}
    ~PickedUpdateFile() override { host_.updateClose(id_); }

    std::int64_t read(void* data, std::size_t size) override {
        // What was written is in the file only once it was put there.
        if (written_ && !flush()) return -1;
        if (position_ >= length_ || size == 0) return 0;
        const std::int64_t n = host_.read(input_.id, position_, data, size);
        if (n > 0) position_ += n;
        return n;
    }
    std::int64_t write(const void* data, std::size_t size) override {
        if (!host_.updateWrite(id_, position_, data, size)) return -1;
        written_ = true;
        position_ += static_cast<std::int64_t>(size);
        length_ = std::max(length_, position_);
        return static_cast<std::int64_t>(size);
    }
    bool flush() override {
        if (!written_) return true;
        written_ = false;
        if (host_.updateFlush(id_)) {
            inFile_ = length_;
            return true;
        }
        length_ = inFile_;
        return false;
    }
    bool seek(std::int64_t position) override {
        if (position < 0) return false;
        position_ = position;
        return true;
    }
    std::int64_t position() override { return position_; }
    std::int64_t length() override { return length_; }
    bool truncate(std::int64_t) override { return false; }
    // The picked file's, so that the file at the container's name is known as this one.
    bool info(FileInfo& out) override { return PickedInfo(input_, out); }
    bool setTimes(const FileTimes&) override { return false; }

private:
    BrowserHost& host_;
    const BrowserFileSystem::Input input_;
    const int id_;
    std::int64_t position_ = 0;
    std::int64_t length_;
    std::int64_t inFile_;   // the length as the file has it
    bool written_ = false;  // since the last flush
};

class InputFolder final : public Folder {
public:
    InputFolder(const BrowserFileSystem::Tree& tree, std::string path, FileTime now)
        : tree_(tree), path_(std::move(path)), now_(now) {}

    int enter(const std::string& name, std::unique_ptr<Folder>& out) override {
        const std::string path = path_.empty() ? name : path_ + "/" + name;
        if (!tree_.listing.count(path)) return tree_.files.count(path) ? ENOTDIR : ENOENT;
        out = std::make_unique<InputFolder>(tree_, path, now_);
        return 0;
    }
    bool startListing() override {
        next_ = 0;
        return true;
    }
    bool next(FolderEntry& entry) override {
        const auto& names = tree_.listing.at(path_);
        if (next_ >= names.size()) return false;
        entry.name = names[next_].first;
        entry.kind = names[next_].second ? FolderEntry::Kind::Folder : FolderEntry::Kind::File;
        ++next_;
        return true;
    }
    bool broken() const override { return false; }
    // A browser tells no folder's times: they are the time of the pick.
    bool info(FileInfo& out) override {
        out = {};
        out.times = {now_, now_, now_};
        out.attributes = kAttrDirectory;
        out.mode = kPickedFolderMode;
        out.device = kPickedDevice;
        return true;
    }

private:
    const BrowserFileSystem::Tree& tree_;
    std::string path_;
    FileTime now_;
    std::size_t next_ = 0;
};

// Bytes on their way to the page in parts: collected up to kPartBytes, then kept by the page. With
// withCrc, their CRC-32 as a zip takes it.
class Parts {
public:
    Parts(BrowserHost& host, bool withCrc) : host_(host), withCrc_(withCrc) {}
    ~Parts() { forget(); }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    bool append(const void* data, std::size_t size) {
        if (failed_) return false;
        if (withCrc_) crc_ = Crc32(crc_, data, size);
        length_ += size;
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0) {
            const std::size_t n = std::min(size, kPartBytes - pending_.size());
            pending_.insert(pending_.end(), bytes, bytes + n);
            bytes += n;
            size -= n;
            if (pending_.size() == kPartBytes && !flush()) return false;
        }
        return true;
    }
    bool flush() {
        if (failed_) return false;
        if (pending_.empty()) return true;
        const int id = host_.keep(pending_.data(), pending_.size());
        pending_.clear();
        if (id < 0) {
            failed_ = true;
            return false;
        }
        ids_.push_back(id);
        return true;
    }
    std::vector<int> take() {
        std::vector<int> ids;
        ids.swap(ids_);
        return ids;
    }
    void forget() {
        for (const int id : ids_) host_.forget(id);
        ids_.clear();
        pending_.clear();
    }
    std::uint64_t length() const { return length_; }
    std::uint32_t crc() const { return crc_; }

private:
    BrowserHost& host_;
    const bool withCrc_;
    // Not a std::string: its append is compiled into the C++ library, and in a page every copy
    // made there is a call out to JavaScript; this one is WebAssembly's own.
    std::vector<char> pending_;
    std::vector<int> ids_;
    std::uint64_t length_ = 0;
    std::uint32_t crc_ = 0;
    bool failed_ = false;
};

// A file that only grows at its end: seeking anywhere but there fails.
class AppendOnly : public NewFile {
public:
    bool seek(std::int64_t position) override { return position == position_; }
    std::int64_t position() override { return position_; }
    std::int64_t length() override { return position_; }
    bool truncate(std::int64_t) override { return false; }
    std::int64_t read(void*, std::size_t) override { return -1; }
    bool info(FileInfo&) override { return false; }
    bool replaced(FileInfo&) override { return false; }
    bool flush() override { return true; }

protected:
    std::int64_t position_ = 0;
};

// A new container: offered as a download once it is whole.
class DownloadFile final : public AppendOnly {
public:
    DownloadFile(BrowserHost& host, std::string name) : host_(host), name_(std::move(name)), parts_(host, false) {}
    std::int64_t write(const void* data, std::size_t size) override {
        if (done_ || !parts_.append(data, size)) return -1;
        position_ += static_cast<std::int64_t>(size);
        return static_cast<std::int64_t>(size);
    }
    bool setTimes(const FileTimes&) override { return false; }
    bool setMode(std::uint32_t) override { return false; }
    bool commit() override {
        if (done_) return false;
        done_ = true;
        if (!parts_.flush()) return false;
        return host_.download(name_, parts_.take());
    }
    void close() override {
        done_ = true;
        parts_.forget();
    }

private:
    BrowserHost& host_;
    std::string name_;
    Parts parts_;
    bool done_ = false;
};

}  // namespace

// What an unlock into the collection of downloads has received so far, with what it takes to
// answer for any path at once: an unlock of a hundred thousand files asks for each.
struct BrowserFileSystem::Collection {
    std::vector<DownloadedFile> files;  // in the order they were finished; replaced ones left empty
    std::vector<bool> gone;             // replaced by a later one
    std::map<std::string, std::size_t> index;  // path: its place in files
    std::set<std::string> above;        // every folder above an entry

    DownloadedFile* find(const std::string& path) {
        const auto it = index.find(path);
        return it == index.end() ? nullptr : &files[it->second];
    }
    // Whether a file stands where a folder above path would have to be.
    bool fileAbove(const std::string& path) {
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            const DownloadedFile* f = find(path.substr(0, slash));
            if (f && !f->folder) return true;
        }
        return false;
    }
    // Whether anything lies below path, which is then a folder.
    bool entriesBelow(const std::string& path) const { return above.count(path) > 0; }
    bool roomForFile(const std::string& path) { return !fileAbove(path) && !entriesBelow(path); }

    void add(DownloadedFile file) {
        for (std::size_t slash = file.path.find('/'); slash != std::string::npos; slash = file.path.find('/', slash + 1))
            above.insert(file.path.substr(0, slash));
        const auto there = index.find(file.path);
        if (there != index.end()) gone[there->second] = true;
        index[file.path] = files.size();
        files.push_back(std::move(file));
        gone.push_back(false);
    }
    // Every entry still there, in order; the collection is empty afterwards.
    std::vector<DownloadedFile> take() {
        std::vector<DownloadedFile> out;
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!gone[i]) out.push_back(std::move(files[i]));
        *this = {};
        return out;
    }
};

namespace {

// A file made for the collection of downloads: its bytes kept by the page, its times and mode for
// the archive.
class CollectedFile final : public AppendOnly {
public:
    CollectedFile(BrowserHost& host, BrowserFileSystem::Collection& collection, std::string path, bool replace)
        : host_(host), collection_(collection), path_(std::move(path)), replace_(replace), parts_(host, true) {}
    std::int64_t write(const void* data, std::size_t size) override {
        if (done_ || !parts_.append(data, size)) return -1;
        position_ += static_cast<std::int64_t>(size);
        return static_cast<std::int64_t>(size);
    }
    bool setTimes(const FileTimes& times) override {
        times_ = times;
        return true;
    }
    // The archive keeps the permission bits.
    bool setMode(std::uint32_t mode) override {
        mode_ = mode & 0777;
        return true;
    }
    bool commit() override {
        if (done_) return false;
        done_ = true;
        if (!parts_.flush()) return false;
        DownloadedFile* there = collection_.find(path_);
        if ((there && (!replace_ || there->folder)) || !collection_.roomForFile(path_)) return false;
        if (there) {
            // Never written into: the file it replaces goes only now.
            for (const int id : there->parts) host_.forget(id);
            there->parts.clear();
        }
        collection_.add({path_, false, parts_.take(), parts_.length(), parts_.crc(), times_, mode_});
        return true;
    }
    void close() override {
        done_ = true;
        parts_.forget();
    }

private:
    BrowserHost& host_;
    BrowserFileSystem::Collection& collection_;
    std::string path_;
    bool replace_;
    Parts parts_;
    FileTimes times_{};
    std::uint32_t mode_ = 0644;
    bool done_ = false;
};

// A file written through the page into a file the user picked (one of a picked folder, or the one
// picked to save a container in): it takes its name only when whole. Every write is a round trip to
// the browser, so the bytes go in kWriteBytes at a time rather than as the caller writes them.
constexpr std::size_t kWriteBytes = 4 << 20;

class FolderFile final : public AppendOnly {
public:
    FolderFile(BrowserHost& host, int id, bool replace, std::function<void()> committed = {})
        : host_(host), id_(id), replace_(replace), committed_(std::move(committed)) {}
    ~FolderFile() override { close(); }
    std::int64_t write(const void* data, std::size_t size) override {
        if (done_ || failed_) return -1;
        if (pending_.empty() && size >= kWriteBytes) {
            if (!send(data, size)) return -1;
        } else {
            const auto* bytes = static_cast<const char*>(data);
            pending_.insert(pending_.end(), bytes, bytes + size);
            if (pending_.size() >= kWriteBytes && !sendPending()) return -1;
        }
        position_ += static_cast<std::int64_t>(size);
        return static_cast<std::int64_t>(size);
    }
    bool flush() override { return !failed_ && sendPending(); }
    // A page can set neither the times nor the permission bits of a file it writes.
    bool setTimes(const FileTimes&) override { return false; }
    bool setMode(std::uint32_t) override { return false; }
    bool commit() override {
        if (done_) return false;
        if (failed_ || !sendPending()) {
            close();
            return false;
        }
        done_ = true;
        if (!host_.folderCommit(id_, replace_)) return false;
        if (committed_) committed_();
        return true;
    }
    void close() override {
        if (done_) return;
        done_ = true;
        pending_.clear();
        host_.folderAbort(id_);
    }

private:
    bool send(const void* data, std::size_t size) {
        if (!host_.folderWrite(id_, data, size)) failed_ = true;
        return !failed_;
    }
    bool sendPending() {
        if (pending_.empty()) return true;
        const bool sent = send(pending_.data(), pending_.size());
        pending_.clear();
        return sent;
    }

    BrowserHost& host_;
    const int id_;
    const bool replace_;
    const std::function<void()> committed_;
    // Not a std::string: its append is compiled into the C++ library, and in a page every copy
    // made there is a call out to JavaScript; this one is WebAssembly's own.
    std::vector<char> pending_;
    bool done_ = false;
    bool failed_ = false;
};

class FolderDestination final : public Destination {
public:
    explicit FolderDestination(BrowserHost& host) : host_(host) {}

    bool createFolders(const std::string& relativeFolder) override {
        const auto parts = Components(relativeFolder);
        if (!parts) return false;
        std::string path;
        for (const auto& part : *parts) {
            path += (path.empty() ? "" : "/") + part;
            if (!host_.folderMakeFolder(path)) return false;
        }
        return true;
    }
    Found probe(const std::string& relativePath) override {
        if (!Components(relativePath)) return Found::Unknown;
        switch (host_.folderProbe(relativePath)) {
            case BrowserHost::Found::Nothing:
            case BrowserHost::Found::Folder: break;
            case BrowserHost::Found::File: return exact_.count(relativePath) ? Found::Made : Found::Something;
            case BrowserHost::Found::FileInOtherCase:
                // The browser's folders follow the system's letter case rules: where the name is
                // taken by one in another case, that is a file this run made, or one to replace.
                return made_.count(CaseFolded(relativePath)) ? Found::Twin : Found::Something;
            case BrowserHost::Found::Unknown: return Found::Unknown;
        }
        return Found::Nothing;
    }
    std::unique_ptr<NewFile> createNew(const std::string& relativePath) override { return make(relativePath, false); }
    std::unique_ptr<NewFile> create(const std::string& relativePath) override {
        if (!Components(relativePath)) return nullptr;
        const auto found = host_.folderProbe(relativePath);
        if (found != BrowserHost::Found::File && found != BrowserHost::Found::FileInOtherCase &&
            found != BrowserHost::Found::Nothing)
            return nullptr;
        return make(relativePath, true);
    }
    FolderDone finishFolder(const std::string& relativeFolder, const FileTimes&, std::uint32_t) override {
        if (!Components(relativeFolder)) return FolderDone::NotMade;
        if (host_.folderProbe(relativeFolder) == BrowserHost::Found::Folder && !madeFolders_.count(relativeFolder))
            return FolderDone::Kept;
        if (!createFolders(relativeFolder)) return FolderDone::NotMade;
        madeFolders_.insert(relativeFolder);
        return FolderDone::ModeNotSet;
    }

private:
    std::unique_ptr<NewFile> make(const std::string& relativePath, bool replace) {
        if (!Components(relativePath)) return nullptr;
        const int id = host_.folderCreate(relativePath);
        if (id < 0) return nullptr;
        exact_.insert(relativePath);
        return std::make_unique<FolderFile>(host_, id, replace,
                                            [this, folded = CaseFolded(relativePath)] { made_.insert(folded); });
    }

    BrowserHost& host_;
    std::set<std::string> made_;   // case-folded paths of files this destination made
    std::set<std::string> exact_;  // their paths as made
    std::set<std::string> madeFolders_;
};

class CollectionDestination final : public Destination {
public:
    CollectionDestination(BrowserHost& host, BrowserFileSystem::Collection& collection)
        : host_(host), collection_(collection) {}

    bool createFolders(const std::string& relativeFolder) override {
        if (!Components(relativeFolder) || collection_.fileAbove(relativeFolder)) return false;
        const DownloadedFile* there = collection_.find(relativeFolder);
        return !there || there->folder;
    }
    Found probe(const std::string& relativePath) override {
        if (!Components(relativePath) || !collection_.roomForFile(relativePath)) return Found::Unknown;
        // Everything collected is this run's: the collection starts empty with each run.
        if (const DownloadedFile* there = collection_.find(relativePath)) return there->folder ? Found::Unknown : Found::Made;
        // Names that differ only in letter case are two entries of the archive (and two downloads):
        // the archive keeps both, whatever system it is unpacked on later.
        return Found::Nothing;
    }
    std::unique_ptr<NewFile> createNew(const std::string& relativePath) override { return make(relativePath, false); }
    std::unique_ptr<NewFile> create(const std::string& relativePath) override { return make(relativePath, true); }
    FolderDone finishFolder(const std::string& relativeFolder, const FileTimes& times, std::uint32_t mode) override {
        if (!Components(relativeFolder) || collection_.fileAbove(relativeFolder)) return FolderDone::NotMade;
        if (const DownloadedFile* there = collection_.find(relativeFolder))
            return there->folder ? FolderDone::Made : FolderDone::NotMade;
        collection_.add({relativeFolder, true, {}, 0, 0, times, mode & 0777});
        return FolderDone::Made;
    }

private:
    std::unique_ptr<NewFile> make(const std::string& relativePath, bool replace) {
        if (!Components(relativePath)) return nullptr;
        return std::make_unique<CollectedFile>(host_, collection_, relativePath, replace);
    }

    BrowserHost& host_;
    BrowserFileSystem::Collection& collection_;
};

}  // namespace

BrowserFileSystem::BrowserFileSystem(BrowserHost& host) : host_(host), collection_(std::make_unique<Collection>()) {}

BrowserFileSystem::~BrowserFileSystem() { dropDownloads(); }

void BrowserFileSystem::addInput(const std::string& path, int input, std::int64_t length, FileTime lastWrite) {
    if (place(path, false)) tree_.files[path] = {input, length, lastWrite};
}

void BrowserFileSystem::addFolder(const std::string& path) { place(path, true); }

bool BrowserFileSystem::place(const std::string& path, bool isFolderItself) {
    const auto parts = Components(path);
    if (!parts) return false;
    std::string folder;
    tree_.listing[""];
    for (std::size_t i = 0; i < parts->size(); ++i) {
        const bool isFolder = isFolderItself || i + 1 < parts->size();
        auto& names = tree_.listing[folder];
        const auto& name = (*parts)[i];
        if (std::none_of(names.begin(), names.end(), [&](const auto& n) { return n.first == name; }))
            names.emplace_back(name, isFolder);
        folder += (folder.empty() ? "" : "/") + name;
        if (isFolder) tree_.listing[folder];
    }
    return true;
}

void BrowserFileSystem::clearInputs() { tree_ = {}; }

void BrowserFileSystem::setDestination(const std::string& path, DestinationKind kind) {
    destination_ = path;
    kind_ = kind;
}

std::vector<DownloadedFile> BrowserFileSystem::takeDownloads() { return collection_->take(); }

void BrowserFileSystem::dropDownloads() {
    for (const auto& f : collection_->take())
        for (const int id : f.parts) host_.forget(id);
}

std::unique_ptr<NewFile> BrowserFileSystem::createReplacement(const std::string& path) {
    const std::string name = BaseName(path);
    if (name.empty() || tree_.listing.count(path)) return nullptr;
    const int saved = host_.saveCreate(name);
    if (saved >= 0) return std::make_unique<FolderFile>(host_, saved, true);
    if (saved != BrowserHost::kNoSaveTarget) return nullptr;
    return std::make_unique<DownloadFile>(host_, name);
}

std::unique_ptr<File> BrowserFileSystem::openRead(const std::string& path) {
    const auto it = tree_.files.find(path);
    if (it == tree_.files.end()) return nullptr;
    return std::make_unique<InputFile>(host_, it->second);
}

std::unique_ptr<UpdateFile> BrowserFileSystem::openUpdate(const std::string& path, int* error) {
    const auto it = tree_.files.find(path);
    const int id = it == tree_.files.end() ? BrowserHost::kNoUpdate : host_.updateOpen(it->second.id);
    if (id < 0) {
        if (error)
            *error = it == tree_.files.end()            ? ENOENT
                     : id == BrowserHost::kUpdateRefused ? EACCES
                                                         : ENOTSUP;
        return nullptr;
    }
    return std::make_unique<PickedUpdateFile>(host_, it->second, id);
}

bool BrowserFileSystem::createFolders(const std::string& path) { return isFolder(path); }

bool BrowserFileSystem::isFolder(const std::string& path) {
    return (!destination_.empty() && path == destination_) || (!path.empty() && tree_.listing.count(path));
}

int BrowserFileSystem::enterFolder(const std::string& path, std::unique_ptr<Folder>& out) {
    if (path.empty() || !tree_.listing.count(path)) return tree_.files.count(path) ? ENOTDIR : ENOENT;
    out = std::make_unique<InputFolder>(tree_, path, now());
    return 0;
}

std::unique_ptr<Destination> BrowserFileSystem::openDestination(const std::string& path) {
    if (destination_.empty() || path != destination_) return nullptr;
    if (kind_ == DestinationKind::Folder) return std::make_unique<FolderDestination>(host_);
    return std::make_unique<CollectionDestination>(host_, *collection_);
}

FileTime BrowserFileSystem::now() {
    const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return static_cast<FileTime>((since1970.count() / 100) + kSecondsFrom1601To1970 * 10'000'000LL);
}

namespace {

// The table of the reflected polynomial 0xEDB88320, eight bytes at a time.
struct CrcTables {
    std::array<std::array<std::uint32_t, 256>, 8> t{};
    constexpr CrcTables() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i)
            for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};
constexpr CrcTables kCrc;

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t c = ~crc;
    while (size >= 8) {
        const std::uint32_t lo = c ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                      std::uint32_t{p[3]} << 24);
        c = kCrc.t[7][lo & 0xFF] ^ kCrc.t[6][(lo >> 8) & 0xFF] ^ kCrc.t[5][(lo >> 16) & 0xFF] ^ kCrc.t[4][lo >> 24] ^
            kCrc.t[3][p[4]] ^ kCrc.t[2][p[5]] ^ kCrc.t[1][p[6]] ^ kCrc.t[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size-- > 0) c = kCrc.t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

}  // namespace rz
