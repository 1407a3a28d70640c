// The file operations Rerorezu needs of the operating system, behind one interface.
//
// Everything above this layer (container, operations, front ends) reaches files and folders only
// through FileSystem, so a test can wrap the real backend and make any single call fail. Paths are
// 8-bit strings in the system's encoding (UTF-8 on Linux) with the platform's own separator.
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace rz {

// 100-nanosecond intervals since 1601-01-01 UTC, the container's time format.
using FileTime = std::uint64_t;

struct FileTimes {
    FileTime creation = 0;
    FileTime lastAccess = 0;
    FileTime lastWrite = 0;
    bool operator==(const FileTimes&) const = default;
};

// Attribute bits as the container stores them.
inline constexpr std::uint32_t kAttrReadOnly = 1;
inline constexpr std::uint32_t kAttrHidden = 2;
inline constexpr std::uint32_t kAttrDirectory = 16;
inline constexpr std::uint32_t kAttrArchive = 32;
inline constexpr std::uint32_t kAttrUnreadable = 0xFFFFFFFF;

// What one status call on an open file tells.
struct FileInfo {
    std::int64_t length = 0;
    FileTimes times;
    std::uint32_t attributes = kAttrUnreadable;
    // The POSIX permission bits and set-user-ID, set-group-ID and sticky (07777).
    std::uint32_t mode = 0;
    // Whether mode says who may read the file; not where it stands in for a system that tells none
    // (a file picked in a browser).
    bool modeTellsReaders = true;
    bool regular = false;
    // Identity of the file on its device, to recognise the same file under another name.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // When the file's content or status last changed, in nanoseconds, as finely as the system
    // keeps it. Not stored: it tells a file that changed while it was read.
    std::uint64_t change = 0;
    bool sameFileAs(const FileInfo& other) const { return device == other.device && inode == other.inode; }
    // The same file, and nothing written to it since: the length and both the modification and the
    // change time as they were (a write sets both, and a program that sets the modification time
    // back still moves the change time).
    bool unchangedSince(const FileInfo& earlier) const {
        return sameFileAs(earlier) && length == earlier.length && times.lastWrite == earlier.times.lastWrite &&
               change == earlier.change;
    }
};

// An advisory lock on an open file, as flock(2) keeps them: any number of shared ones, or one
// exclusive one. They bind only programs that ask for them: Rerorezu holds a container shared while
// it reads the key slots, and exclusive while a password change writes them.
enum class FileLock { Shared, Exclusive };
enum class Locked {
    Held,         // taken (a lock this open file held before is now of the kind asked)
    Busy,         // another open file holds one that stands in the way
    Unsupported,  // the file system or the platform keeps no such locks, or it could not be taken
};

// An open file. Every call reports failure in its result; none throws.
class File {
public:
    virtual ~File() = default;
    // Reads up to size bytes at the current position. Returns the count read (0 at the end), or -1.
    virtual std::int64_t read(void* data, std::size_t size) = 0;
    // Passes over up to size bytes at the current position that the file knows to be zeros without
    // reading them (a hole), as a read of them would. The count passed over: 0 where it knows of
    // none there.
    virtual std::int64_t skipHole(std::size_t /*size*/) { return 0; }
    // Writes size bytes at the current position. Returns the count written (less than size for a
    // short write), or -1.
    virtual std::int64_t write(const void* data, std::size_t size) = 0;
    virtual bool seek(std::int64_t position) = 0;
    // Current position, or -1.
    virtual std::int64_t position() = 0;
    // Current length, or -1.
    virtual std::int64_t length() = 0;
    virtual bool truncate(std::int64_t length) = 0;
    // Length, the three times, the attribute word and identity, taken from the open handle as they
    // are now.
    virtual bool info(FileInfo& out) = 0;
    // Sets last access and last write time; the creation time where the system can set it.
    virtual bool setTimes(const FileTimes& times) = 0;
    // Takes the advisory lock of kind on this open file without waiting. Another open file of the
    // same file, also in this process, is another holder. Closing the file lets go of it.
    virtual Locked lock(FileLock kind) {
        (void)kind;
        return Locked::Unsupported;
    }
    virtual void unlock() {}
};

// A file that is only a stream of bytes, for data on its way somewhere: no length, no position, no
// times. It neither reads nor writes until a subclass says how.
class StreamFile : public File {
public:
    std::int64_t read(void*, std::size_t) override { return -1; }
    std::int64_t write(const void*, std::size_t) override { return -1; }
    bool seek(std::int64_t) override { return false; }
    std::int64_t position() override { return -1; }
    std::int64_t length() override { return -1; }
    bool truncate(std::int64_t) override { return false; }
    bool info(FileInfo&) override { return false; }
    bool setTimes(const FileTimes&) override { return false; }
};

// A new file written out of sight that takes its name only when it is complete. Until commit() it
// has no name (an unnamed file on Linux; where the file system has none, a hidden temporary name in
// the same folder). Destroyed without commit(), it leaves nothing behind, and whatever has the name
// stays as it was.
//
// A new file replaces only what it was made to replace: the file that had its name when it was made
// (see replaced()), and only while that same file still has it. A name that was free then is taken
// only while it is free: whatever another program puts there meanwhile, also another new file of
// this program, stays, and commit() fails.
//
// Until commit() the file is its owner's alone (0600), also where it has a hidden name; the mode it
// is to have (the one setMode() gave, else that of the file it replaces, else the usual one of a
// new file) is given last.
class NewFile : public File {
public:
    // Puts the file under its name. False when that failed: the file is gone and the name is as it
    // was.
    virtual bool commit() = 0;
    // Writes what the file holds to disk where it is to outlive a power cut, so that commit() has
    // only to name it: a container always, an extracted file where it replaces another. False when
    // that failed, and from then on. commit() does it itself where it has not been done.
    virtual bool flush() = 0;
    // The identity of the file that commit() will replace, when there is one.
    virtual bool replaced(FileInfo& out) = 0;
    // Writes size zero bytes at the current position, as write() of as many zeros would; false when
    // not all were written. A file that can leave them as a hole does so without writing them.
    virtual bool writeZeros(std::int64_t size);
    // Gives the file the permission bits of mode, only those of 0777: never set-user-ID, set-group-ID
    // or sticky. False when that failed (a file system that keeps no modes): the file is still
    // whole and can be committed, with the mode it has.
    virtual bool setMode(std::uint32_t mode) = 0;
    // Lets go of the file as destroying it would: committed, it keeps its name; otherwise nothing is
    // left. Nothing else is asked of it afterwards. So a thread that finishes files can close them
    // while the objects go back to the thread that made them.
    virtual void close() = 0;
};

// An existing file opened to be changed in place, a few bytes at a time, in an order that has to
// reach the disk as it is made (the key slots of a strong container, say).
class UpdateFile : public File {
public:
    // Writes what was written so far to disk where it is to outlive a power cut. False when that
    // failed.
    virtual bool flush() = 0;
    // The size bytes at offset as the disk holds them: what was written is flushed, the system's
    // cached copy of the range dropped and the range read again, so that a file system that put
    // other bytes on the disk than it was given (more of them, say) is caught. False when not all
    // of them could be read. The position is left anywhere. By default, for a file that no cache
    // stands in front of: flushed and read.
    virtual bool readFromDisk(std::int64_t offset, void* data, std::size_t size) {
        if (!flush() || !seek(offset)) return false;
        auto* p = static_cast<std::uint8_t*>(data);
        for (std::size_t got = 0; got < size;) {
            const std::int64_t n = read(p + got, size - got);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }
};

struct FolderEntry {
    enum class Kind { File, Folder };
    std::string name;
    // Folder only for a real folder; links to folders, devices, pipes and sockets count as files
    // (and are refused when opened for reading, after which FileSystem::whyNotOpened tells what
    // they are).
    Kind kind = Kind::File;
};

// A folder that has been entered. listing() starts its enumeration; next() walks it.
class Folder {
public:
    virtual ~Folder() = default;
    // Enters the subfolder name. Returns 0, or the system error code that says why it cannot be
    // entered (see systemErrorText).
    virtual int enter(const std::string& name, std::unique_ptr<Folder>& out) = 0;
    // Starts the enumeration; false when the folder cannot be listed.
    virtual bool startListing() = 0;
    // The next entry other than "." and ".."; false when there is none (or it cannot be advanced).
    virtual bool next(FolderEntry& entry) = 0;
    // True once next() has ended because the listing broke off, not because it was complete.
    virtual bool broken() const = 0;
    // The folder's own status: its times and permission bits. False when it cannot be read.
    virtual bool info(FileInfo& out) = 0;
};

// A name or path as a file system that ignores case may see it: ASCII letters folded, and every
// byte of a longer character alike, so that two names that might be the same file's match.
inline std::string CaseFolded(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z') c = static_cast<char>(u - 'A' + 'a');
        else if (u >= 0x80) c = '\x80';
    }
    return folded;
}

// A destination folder for extraction. Relative paths use the platform separator and are never
// resolved through a symbolic link or a ".." component: a path that is absolute or holds a "." or
// ".." component is refused, whatever the caller checked before, so that nothing below a
// Destination reaches outside its folder.
class Destination {
public:
    virtual ~Destination() = default;
    // Creates every missing folder of relativeFolder, from the top down. False on the first failure.
    virtual bool createFolders(const std::string& relativeFolder) = 0;
    enum class Found {
        Nothing,    // nothing is there (or a folder): createNew() may put a file there
        Something,  // something other than a folder, also a file that cannot be read or a link:
                    // create() would replace it
        Unknown,    // the system would not say (a name too long, a folder that cannot be searched):
                    // no file can be made there
        Twin,       // a file this destination made under a name that differs only in letter case:
                    // the file system takes both names for one
        Made,       // something under a name this destination gave out before, to another entry of
                    // the same container: create() would replace what that entry made
    };
    // What is at relativePath. Only the system's answer that a name is taken means Something.
    virtual Found probe(const std::string& relativePath) = 0;
    // A new file whose commit() puts it at relativePath only while nothing is there; null on
    // failure. It is not flushed to disk: the container still holds the data. Whole blocks of zeros
    // written to it become holes where the file system has them.
    virtual std::unique_ptr<NewFile> createNew(const std::string& relativePath) = 0;
    // A new file whose commit() puts it in the place of the regular file at relativePath (or where
    // nothing is), as createNew() makes one. The file there is never written to, so other links to it
    // keep their content; the new one takes its permissions, and is flushed to disk before it takes
    // the place, so that whenever the power fails one of the two is there whole. Null when what is
    // there is not a regular file this user may write (a link, a folder, a pipe, a read-only file),
    // or on failure.
    virtual std::unique_ptr<NewFile> create(const std::string& relativePath) = 0;
    enum class FolderDone {
        Made,       // made by this destination (now or before), and given the times and mode
        Kept,       // it was there before: its own mode and times stay
        ModeNotSet, // made and given the times, but the file system keeps no modes
        NotMade,    // it cannot be made, or a link or a file stands in its place
    };
    // Makes the folder relativeFolder where it is missing (with the folders above it). A folder this
    // destination made gets times and the permission bits of mode, only those of 0777; one that was
    // there before keeps its own.
    virtual FolderDone finishFolder(const std::string& relativeFolder, const FileTimes& times, std::uint32_t mode) = 0;
};

// What stands at a path that FileSystem::openRead() refused, for the line that names it and says why.
struct Unopened {
    enum class What {
        Unknown,  // nothing more to tell: gone meanwhile, or a platform that cannot say
        File,     // a regular file
        Folder,   // a folder: one the folder scan could not list
        Pipe,
        Socket,
        Device,
        Nowhere,  // what a symbolic link leads to is not there (or the links go round in a circle)
    };
    What what = What::Unknown;
    // A symbolic link, and what is what it leads to; a link to a folder is never followed.
    bool link = false;
    // A file or folder this user may not read.
    bool denied = false;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // A new file, for reading and writing, that replaces path when committed: commit() flushes it to
    // disk, puts it in the place of whatever has that name and flushes the folder. A link at path is
    // followed (the file it leads to is replaced), and a file replaced passes its permissions on; a
    // file that replaces none is readable by its owner only (0600), whatever the umask.
    // Null when the folder cannot take a new file, or path is a folder or another non-regular file.
    virtual std::unique_ptr<NewFile> createReplacement(const std::string& path) = 0;
    // Opens an existing regular file read-only, letting others read and write it. Anything that is
    // not a regular file is refused without blocking. Null on failure.
    virtual std::unique_ptr<File> openRead(const std::string& path) = 0;
    // What is at path, where openRead() gave null: asked only then, so that opening costs nothing
    // more. Nothing is opened in a way that could block.
    virtual Unopened whyNotOpened(const std::string& /*path*/) { return {}; }
    // Opens relativePath below folder as openRead() opens the two joined. Where that path is longer
    // than the system takes, the folders of relativePath are entered one at a time from folder,
    // never through a link and never out of it (a link that is the file itself is followed, as
    // openRead() follows it).
    virtual std::unique_ptr<File> openReadBelow(const std::string& folder, const std::string& relativePath);
    // Opens an existing regular file for reading and writing in place. Anything that is not a
    // regular file is refused without blocking. Null on failure, and where the platform cannot;
    // then error, where given, is set to the system's error code (EACCES, EROFS, ENOENT, ...;
    // EINVAL for a file that is not a regular one, ENOTSUP where the platform cannot).
    virtual std::unique_ptr<UpdateFile> openUpdate(const std::string& path, int* error = nullptr) {
        (void)path;
        if (error) *error = ENOTSUP;
        return nullptr;
    }
    // Creates every missing folder of path, from the root down. False when path is still not a folder.
    virtual bool createFolders(const std::string& path) = 0;
    // The system error code (EACCES, EPERM, EROFS) with which the system would refuse new files in
    // the folder at path to this program's user, so that a run can say so once before it starts;
    // 0 where it would take them, or cannot tell (the run then finds out file by file).
    virtual int writeRefused(const std::string& /*path*/) { return 0; }
    virtual bool isFolder(const std::string& path) = 0;
    // Removes the file at path (a link itself, not what it leads to) and flushes the folder, so that
    // the removal outlives a power cut. False when nothing was removed or the folder could not be
    // flushed.
    virtual bool removeFile(const std::string& path) = 0;
    // Removes the folder at path where it is empty (not a link to one). False when nothing was
    // removed, and where the platform cannot.
    virtual bool removeEmptyFolder(const std::string& /*path*/) { return false; }
    // Enters the folder at path. Returns 0, or the system error code.
    virtual int enterFolder(const std::string& path, std::unique_ptr<Folder>& out) = 0;
    // Opens path as a destination folder (it must exist); null on failure.
    virtual std::unique_ptr<Destination> openDestination(const std::string& path) = 0;
    // The current time as FILETIME, for times that cannot be read.
    virtual FileTime now() = 0;
    // The permission bits the user does not want new files and folders to have (the umask).
    virtual std::uint32_t creationMask() = 0;
};

// The file system of a writer whose sources come from elsewhere than a disk (another container,
// memory): a subclass hands out the files to read and tells the time; nothing can be made, looked
// into, entered or removed.
class SourceFileSystem : public FileSystem {
public:
    std::unique_ptr<NewFile> createReplacement(const std::string&) override { return nullptr; }
    bool createFolders(const std::string&) override { return false; }
    bool isFolder(const std::string&) override { return false; }
    bool removeFile(const std::string&) override { return false; }
    int enterFolder(const std::string&, std::unique_ptr<Folder>&) override { return ENOENT; }
    std::unique_ptr<Destination> openDestination(const std::string&) override { return nullptr; }
    std::uint32_t creationMask() override { return 022; }
};

// The separator between path components on this platform, and the one names are stored with.
extern const char kPathSeparator;
inline constexpr char kStoredSeparator = '\\';

// Joins folder and name with the platform separator unless the folder already ends with one.
std::string JoinPath(std::string_view folder, std::string_view name);

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Why a name as the file system spells it cannot be stored.
enum class NameRefusal {
    None,
    // A component holds the separator the container keeps between folders (on Linux: a backslash
    // inside a file name): it would come back as folders.
    Separator,
    // The name is not UTF-8 (on Linux: bytes of another code page). Readers take such a stored
    // name for Windows-1252, as containers from German Windows hold it, and would give the file
    // back under another name, perhaps one that another file of the container has.
    NotUtf8,
};

// A relative name as the file system spells it, turned into the form the container stores ("\"
// between components), or why it cannot be stored; name is empty then.
struct StoredName {
    std::string name;
    NameRefusal refused = NameRefusal::None;
};
StoredName ToStoredName(std::string_view nativeRelativeName);

// A path as the user reads it in a line: unchanged when it is UTF-8; otherwise every byte that is
// not part of a UTF-8 character written as "\xE4" and every backslash doubled, so that the line
// stays readable text and each backslash in it begins an escape.
std::string ReadablePath(std::string_view path);

// Whether size bytes at data are all zero, as a block that may be left as a hole is.
bool AllZero(const void* data, std::size_t size);

inline std::unique_ptr<File> FileSystem::openReadBelow(const std::string& folder, const std::string& relativePath) {
    return openRead(JoinPath(folder, relativePath));
}

// The text of a system error code as the folder scan reports it ("File access denied", "I/O error 7").
std::string systemErrorText(int code);

// The real file system of this platform.
FileSystem& SystemFileSystem();

// Installs handlers of SIGINT, SIGTERM and SIGHUP that remove the hidden temporary names of new
// files not yet committed, and then end the program as the signal would have. Unnamed files need
// no such care: the system drops them with the process.
void RemoveTemporariesOnSignals();

// Makes every new file take a hidden temporary name, as on a file system without unnamed files; for
// the tests of that way.
void UseNamedTemporariesOnly(bool on);

// While one lives, SIGINT, SIGTERM and SIGHUP (where RemoveTemporariesOnSignals handles them) do not
// end the program: one that comes is kept and takes effect once the last of them is gone. For the
// last step of an operation, which cannot be taken back (a container taking its name, an old one
// removed), so that the user is told what happened before the program ends.
class StopsHeld {
public:
    StopsHeld();
    ~StopsHeld();
    // Whether a request to stop has come and waits, so that what is still to do and can be left
    // undone is left.
    static bool requested();
    StopsHeld(const StopsHeld&) = delete;
    StopsHeld& operator=(const StopsHeld&) = delete;
};

// For a front end whose run ends as soon as its operation returns (kry): a stop that came while
// held no longer ends the program when the last StopsHeld goes, so that the run ends with the
// operation's outcome, which the user has been told and which says what was done. Only the rest of
// that operation, which looks at requested(), is left undone; a signal that comes after the held
// step ends the program as before.
void KeepHeldStopsForTheRun();

// For tests: called at a moment of a new file's life where a signal must find everything in order,
// so that a test can raise one exactly there. Null: nothing is called.
enum class NewFileMoment {
    HiddenNameMade,  // a hidden name has just been made, on the thread that made it
    Naming,          // commit() is about to give the file its name
};
void SetNewFileSeam(NewFileMoment moment, void (*seam)());

}  // namespace rz
