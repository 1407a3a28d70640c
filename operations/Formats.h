// The two container formats behind one writer and one reader.
//
// KRY, the program's own format, and KRYX, the strong one, each have their writer and reader in
// core/. The operations reach them only through FormatWriter and FormatReader, so that lock,
// unlock, listing and the container test walk both alike; what differs (how a password is keyed,
// whether the entry count comes first, how the progress bar advances) stays in the two modules.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Secrets.h"
#include "core/kry/Container.h"
#include "core/strong/StrongRecipients.h"
#include "operations/LockerUi.h"
#include "operations/Progress.h"
#include "platform/FileSystem.h"

namespace rz {

enum class ContainerFormat { Kry, Strong };

// The format a new container of this name gets: the strong one for a name ending in ".kryx" (in any
// letter case), KRY for every other.
ContainerFormat FormatForName(const std::string& path);

// The name a strong container made of oldPath is offered: its ".kry" (any case) replaced by ".kryx",
// or ".kryx" added; for one named ".kryx" already (a KRY container all the same), " (neu)" before
// that ending, or with number from 2 on " (neu 2)" and so on.
std::string StrongContainerName(const std::string& oldPath, int number = 1);
// StrongContainerName, numbered where the name is taken.
std::string FreeStrongContainerName(FileSystem& fs, const std::string& oldPath);

class FormatWriter {
public:
    virtual ~FormatWriter() = default;

    // typed is the password as typed (UTF-8); each format takes the bytes it keys with. count is
    // the number of entries to come, which KRY declares before them.
    virtual bool WriteContainerHeader(const Secret& typed, std::int32_t count) = 0;
    // A file left out like the container itself: the file the container replaces.
    virtual void LeaveOut(const FileInfo& file) = 0;
    virtual EntryOutcome WriteEntry(const std::string& lockedFolder, const std::string& relativeName) = 0;
    // A folder, with its status as the scan read it; LeftOut by a format that keeps no folders.
    virtual EntryOutcome WriteFolder(const std::string& lockedFolder, const std::string& relativeName,
                                     const FileInfo& folder) = 0;
    // The container is whole and can take its name.
    virtual bool Finish() = 0;
    virtual void SetDataProgress(DataProgress progress) = 0;
};

class NewSlotKey;

// The key a new container of this format is to wrap under the password typed, its derivation begun
// at once, so that it runs while the folder is scanned and the entries are written: the strong
// format's (see NewSlotKey). None for KRY, whose key table takes no time.
std::shared_ptr<NewSlotKey> BeginContainerKey(ContainerFormat format, const Secret& typed);

// A writer of the format; key, where it was begun, for a container of the password the writer's
// header is given. A strong container may be locked for recipients too (or only for them, without
// password); one written into a pipe (not seekable) gets its slots in their place.
struct NewContainerKeys {
    std::vector<X25519Recipient> recipients;
    bool password = true;
    bool seekable = true;
};
std::unique_ptr<FormatWriter> MakeFormatWriter(ContainerFormat format, FileSystem& fs, File& container,
                                               std::shared_ptr<NewSlotKey> key = nullptr,
                                               const NewContainerKeys& keys = {});

// Puts a whole container under its name path: flushed to disk first, then named, once no other
// program changes the password of the container it replaces (see ContainerHold). From that moment a
// request to stop waits in held until the caller lets it go, once the user has been told what
// happened. False when the container did not take its name; where another program would not let go
// of the one it replaces, its line is in the error list.
bool PlaceContainer(LockerUi& ui, FileSystem& fs, const std::string& path, NewFile& container,
                    std::optional<StopsHeld>& held);

// One entry as a reader hands it over.
struct FormatEntry {
    std::string name;  // the stored name: components joined by backslashes
    std::int64_t length = 0;
    FileTimes times;
    std::uint32_t attributes = 0;
    bool folder = false;  // an empty folder, which has no data
    // Known from an index before the data is read: the writer withdrew the entry (see Restored).
    bool withdrawn = false;
    // The permission bits to restore, where the format keeps them (those of 0777, and the sticky bit,
    // which is not restored itself; see RestoredMode).
    std::optional<std::uint32_t> mode;
    // What the entry takes in the container, where the format tells it (compressed, its share of the
    // blocks it lies in).
    std::optional<std::int64_t> storedBytes;
};

// Where a file entry's data lies, for reading parts of it once the walk is over (see
// FormatReader::ReadPart). Each format reads its own fields.
struct EntryPlace {
    std::uint64_t at = 0;   // KRY: its first data byte; strong: its record in the stream of entries
    std::uint64_t end = 0;  // strong: where the entry ends, as far as the index tells it
    std::size_t nameBytes = 0;
};

// Also the scale of the progress bar while the container is walked: KRY counts entries, the strong
// format (whose count comes last) the bytes read.
class FormatReader : public ProgressScale {
public:
    enum class Password {
        Accepted,
        Refused,  // another password
        Damaged,  // the container is damaged before its first entry
        NoKey,    // the key could not be derived (not enough memory)
    };
    // typed is the password as typed (UTF-8).
    virtual Password CheckPassword(const Secret& typed) = 0;
    // Opens the container with one of identities instead of a password, where it has slots for
    // recipients: no key is derived. Refused by a container that has none.
    virtual Password CheckIdentities(const std::vector<std::unique_ptr<X25519Identity>>& identities) {
        (void)identities;
        return Password::Refused;
    }
    // Who can open the container, as far as it tells without a key: the slots of passwords and of
    // recipients (a format without slots has one password).
    struct Keys {
        int passwords = 1;
        int recipients = 0;
    };
    virtual Keys keys() const { return {}; }

    // Starts the walk; false when the container is damaged before its first entry.
    virtual bool Start() = 0;
    // The entry count, where the container gives it: before the walk for KRY, after its end for
    // the strong format.
    virtual std::optional<std::int64_t> count() const = 0;
    // After Start: the entries the walk is to hand out, where the container tells that before the
    // walk and could hold them: a strong container's index, a KRY entry count that the container's
    // length leaves room for. Nothing otherwise (a walk without an index, a count the container
    // cannot be whole with).
    virtual std::optional<std::int64_t> announcedCount() const = 0;
    // Whether the entries tell what they take in the container (FormatEntry::storedBytes), though
    // not every one of them may (a folder).
    virtual bool TellsStoredBytes() const { return false; }

    enum class Next { Entry, End, Damaged };
    virtual Next NextEntry(FormatEntry& entry) = 0;

    struct Restored {
        std::int64_t bytes = 0;
        bool complete = false;
        bool withdrawn = false;  // the writer marked the entry as not stored; the walk goes on
    };
    // The current entry's data into destination (or only read and checked without one). Anything
    // but complete means the destination is to be dropped.
    virtual Restored DecodeEntryData(File* destination) = 0;

    // For an entry made or passed over without DecodeEntryData (a folder, a withdrawn entry, a file
    // the user keeps): reads what the container holds of it besides its data and tells whether that
    // agrees with what NextEntry handed out. A disagreement is damage, which DamageFound() tells
    // after the walk. True where there is nothing to hold the entry against: KRY, the first strong
    // version, and a walk without an index, which hands out the record itself.
    virtual bool EntryAgrees() = 0;

    // Whether an entry can turn out withdrawn at the end of its data (the strong format): whether it
    // is stored is known only once its data is read.
    virtual bool WithdrawsEntries() const = 0;
    // The password only unwraps a key kept in the container, so it can be changed in place (see
    // ChangeContainerPassword).
    virtual bool PasswordChangeable() const { return false; }
    // The key slots passed over when a password is tried, numbered from 1, where the format has
    // them: a password that only they hold does not open the container.
    enum class SlotPassedOver { Damaged, Unknown, Refused };
    struct PassedOver {
        int number = 0;
        SlotPassedOver why = SlotPassedOver::Damaged;
    };
    virtual std::vector<PassedOver> slotsPassedOver() const { return {}; }

    // After the walk came to its end: the bytes behind the last entry that belong to no entry (a KRY
    // count that lost entries, anything appended to a container). The writers leave none.
    virtual std::int64_t BytesAfterLastEntry() const = 0;

    // After the walk: damage was found that cost entries while the walk went on past it (a format
    // whose entries can be read each on its own), or that cost none (a damaged index).
    virtual bool DamageFound() const = 0;

    virtual void SetDataProgress(DataProgress progress) = 0;

    // Where the file entry NextEntry handed out last lies, where the format can read any part of
    // one on its own (all but the first strong version, which is read front to back only).
    virtual std::optional<EntryPlace> Place() const { return std::nullopt; }
    // Keeps up to blocks whole decompressed blocks for ReadPart, where the format compresses in
    // blocks (see StrongContainerV3Reader::KeepBlocks).
    virtual void KeepBlocks(std::size_t /*blocks*/) {}
    // After the walk (or beside it, between entries): size bytes from offset on of the data of the
    // whole file of length bytes at place, decrypting and decompressing only what they lie in.
    // False when they are not all there: damage where they lie, which costs that file alone.
    virtual bool ReadPart(const EntryPlace& /*place*/, std::uint64_t /*length*/, std::uint64_t /*offset*/,
                          std::uint8_t* /*out*/, std::size_t /*size*/) {
        return false;
    }
};

enum class Recognised {
    Kry,
    Strong,
    StrongDamaged,  // the strong magic, but a header cut short or with limits no reader accepts
    Unsupported,    // the strong magic with a version or key derivation this program does not know
    Missing,        // no container: neither magic
    Unreadable,     // the first bytes could not be read
    OnlyFromFile,   // read front to back (standard input), a container of a kind that is not read so
};

struct Recognition {
    Recognised what = Recognised::Missing;
    // For Kry, Strong and StrongDamaged (whose password check then gives Damaged).
    std::unique_ptr<FormatReader> reader;
};

// Tells a container's format by its first bytes and gives the reader for it.
Recognition RecognizeContainer(File& container);

}  // namespace rz
