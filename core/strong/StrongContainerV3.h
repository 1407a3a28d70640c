// The KRYX container, version 3: what new strong containers are written in.
//
// Layout, little-endian (docs/kryx-format.md describes every field):
//   plain header (64 bytes):  magic | version 3 | 6 zero bytes | nonce prefix | 32 zero bytes
//   two key slots (128 each): each empty (all zero) or the file key wrapped under a key derived
//                             from one password: algorithm, limits, salt, nonce, wrapped key
//   chunks, from offset 320:  the plain stream in chunks of 64 KiB sealed as in version 2 with a
//                             key made from the file key, the plain header as additional data
//   plain stream:             frames of the stream of entries (blocks of 4 MiB, each compressed on
//                             its own or stored), a frame of the index, zero padding and a 32-byte
//                             trailer that lies wholly in the last chunk and tells where the index is.
// The stream of entries is version 2's: records, a file's data in segments with its end mark; every
// folder is an entry. The index lists each entry with where its record lies in that stream, and
// every block's frame: listing decrypts only the index, an entry is taken out by decompressing only
// the blocks its bytes lie in, and a damaged chunk costs only the entries of the blocks it touches.
// The password only unwraps the file key: changing it rewrites a slot, never the data.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Entries.h"
#include "core/strong/StrongChunks.h"
#include "core/strong/StrongCompression.h"
#include "core/strong/StrongEntryReading.h"
#include "core/strong/StrongFormat.h"
#include "core/strong/StrongLayout.h"
#include "core/strong/StrongRecipients.h"
#include "platform/FileSystem.h"

namespace rz {

inline constexpr std::uint16_t kStrongVersion3 = 3;
// Version 4 is version 3 with a table of key slots whose size the header gives, for containers
// locked for recipients: a team of them, a password beside, and room for more.
inline constexpr std::uint16_t kStrongVersion4 = 4;
inline constexpr std::size_t kStrongV4SlotCountAt = 10;
inline constexpr std::size_t kStrongV4SlotsMax = 256;
// The slots a version 4 writer gives a container of keys: room for two more (a password change,
// a recipient added), rounded up to eight.
inline constexpr std::size_t StrongV4SlotsFor(std::size_t keys) { return (keys + 2 + 7) / 8 * 8; }

inline constexpr std::size_t kStrongV3NoncePrefixAt = 16;
inline constexpr std::size_t kStrongKeySlots = 2;
inline constexpr std::size_t kStrongKeySlotBytes = 128;
inline constexpr std::int64_t kStrongKeySlotsOffset = kStrongHeaderBytes;
inline constexpr std::int64_t kStrongV3FirstChunkOffset =
    kStrongHeaderBytes + static_cast<std::int64_t>(kStrongKeySlots * kStrongKeySlotBytes);
inline constexpr std::int64_t StrongFirstChunkOffset(std::size_t slots) {
    return kStrongHeaderBytes + static_cast<std::int64_t>(slots * kStrongKeySlotBytes);
}
// "KRYXEND3": the trailer's last field in version 3.
inline constexpr std::uint64_t kStrongV3TrailerMagic = 0x33444E45'5859524BULL;

// The index: a head (the stream of entries' length and the number of blocks), a record per block,
// then version 2's index records. No writer makes one of more than kStrongV3IndexMax bytes and no
// reader takes one: that bounds what a container holds (5,064,811 empty folders with one-byte names).
inline constexpr std::size_t kStrongV3IndexHeadBytes = 16;
inline constexpr std::size_t kStrongV3BlockRecordBytes = 8;
inline constexpr std::uint64_t kStrongV3IndexMax = std::uint64_t{256} << 20;
// The most an index frame can hold (its plain length is 32 bits): the bound a walk holds to, which
// also reads a container whose index an earlier writer made larger than kStrongV3IndexMax.
inline constexpr std::uint64_t kStrongV3WalkIndexMax = 0xFFFF'FFFFULL;
// The bytes an index of entries takes: its head, a record per block and one per entry (the sum of
// their names' lengths in nameBytes).
inline std::uint64_t StrongV3IndexBytes(std::uint64_t blocks, std::uint64_t entries, std::uint64_t nameBytes) {
    return kStrongV3IndexHeadBytes + kStrongV3BlockRecordBytes * blocks + kStrongIndexFixedBytes * entries + nameBytes;
}

// The compression new containers get: zstd's level (kStrongLevelDefault unless the process set
// another), or 0 to store every block as it is.
int NewContainerLevel();
void SetNewContainerLevel(int level);

// The key a new container's first slot wraps its file key under: Argon2id of a password with a
// fresh salt (or the one given, for a byte-exact container in a test). Where the process has
// threads it is derived on one of its own, so that a lock scans its folder and writes its entries
// meanwhile: the derivation takes as long as locking a few hundred MB does.
class NewSlotKey {
public:
    NewSlotKey(std::string_view password, const KeyDerivation& cost,
               const std::optional<std::array<std::uint8_t, kStrongSaltBytes>>& fixedSalt = std::nullopt);
    ~NewSlotKey();
    NewSlotKey(const NewSlotKey&) = delete;
    NewSlotKey& operator=(const NewSlotKey&) = delete;

    const KeyDerivation& cost() const { return cost_; }
    const std::array<std::uint8_t, kStrongSaltBytes>& salt() const { return salt_; }
    // Whether the key is there (or could not be derived) without waiting.
    bool ready() const;
    // Waits for the key; null when it could not be derived (limits not accepted, no memory).
    const StrongKey* key();

private:
    struct Work;
    std::unique_ptr<Work> work_;
    KeyDerivation cost_;
    std::array<std::uint8_t, kStrongSaltBytes> salt_{};
};

struct StrongV3WriterOptions {
    KeyDerivation keyDerivation = NewContainerKeyDerivation();
    // The first slot's key, its derivation begun before the writer (from the password the writer is
    // given, with its own limits); without it, the writer begins it itself.
    std::shared_ptr<NewSlotKey> slotKey;
    // zstd's level, or 0 to store every block as it is.
    int level = NewContainerLevel();
    // For tests that need a byte-exact container: the random parts to use in place of fresh ones.
    // Never set for a real container.
    std::optional<std::array<std::uint8_t, kStrongKeyBytes>> fixedFileKey;
    std::optional<std::array<std::uint8_t, kStrongSaltBytes>> fixedSalt;
    std::optional<std::array<std::uint8_t, kStrongNoncePrefixBytes>> fixedNoncePrefix;
    std::optional<std::array<std::uint8_t, kStrongNonceBytes>> fixedSlotNonce;
    // Threads that seal chunks (as in version 2) and that compress blocks (-1: one per core).
    int sealers = -1;
    int compressors = -1;
    // The most the index may take; below kStrongV3IndexMax only for tests, which cannot afford
    // millions of entries to reach it.
    std::uint64_t indexMax = kStrongV3IndexMax;
    // Recipients whose keys open the container beside the password (or instead of it, without
    // password). With recipients the container is of version 4, with a table of slots; without,
    // of version 3.
    std::vector<X25519Recipient> recipients;
    bool password = true;
    // For a byte-exact container in a test: each recipient slot's ephemeral key and nonce.
    std::optional<std::array<std::uint8_t, kX25519KeyBytes>> fixedEphemeral;
    std::optional<std::array<std::uint8_t, kStrongNonceBytes>> fixedRecipientNonce;
    // A container that cannot be written at an earlier place again (a pipe): the first slot is
    // written in its place, its key waited for before the header goes out.
    bool seekable = true;
};

// A key slot as it lies in the container: empty (every byte zero) or the file key wrapped under a
// key Argon2id derives from one password. The additional data of the wrapping is the plain header
// and the slot's fields before the wrapped key, so that neither can be changed unseen.
struct StrongKeySlot {
    std::array<std::uint8_t, kStrongKeySlotBytes> bytes{};
    bool empty() const;
};

// What a slot holds, as it reads without a password. Only a Password slot is tried; the others are
// passed over, and the container opens through the other slot.
enum class KeySlotState {
    Empty,     // every byte zero
    Password,  // an Argon2id slot whose limits a reader accepts
    Refused,   // an Argon2id slot whose limits lie beyond those a reader accepts: no key is derived
    Recipient, // the file key wrapped for an X25519 recipient: tried with identities
    Unknown,   // a key derivation no version of the program writes, with fields of its own
    Damaged,   // Argon2id with a reserved byte set that a writer leaves zero, or no key derivation
};
KeySlotState SlotStateOf(const StrongKeySlot& slot);
// Wraps fileKey under password into slot. False when the limits are not accepted or the key cannot
// be derived.
bool WrapStrongKey(const std::uint8_t (&header)[kStrongHeaderBytes], const std::uint8_t (&fileKey)[kStrongKeyBytes],
                   std::string_view password, const KeyDerivation& cost,
                   const std::array<std::uint8_t, kStrongSaltBytes>& salt,
                   const std::array<std::uint8_t, kStrongNonceBytes>& nonce, StrongKeySlot& slot);
enum class Unwrapped { Key, Refused, Damaged, NoKey };
// The file key from slot under password: Refused for another password, Damaged for a slot that is
// not as a writer writes it (or empty), NoKey when the key cannot be derived.
Unwrapped UnwrapStrongKey(const std::uint8_t (&header)[kStrongHeaderBytes], const StrongKeySlot& slot,
                          std::string_view password, std::uint8_t (&fileKey)[kStrongKeyBytes]);

// How a password change of a version 3 container ended.
enum class PasswordChange {
    Changed,    // the new slot is in, the old one cleared, both read back from the disk as written
    Refused,    // the old password opens no slot
    Damaged,    // the header, or no slot that can be tried (the reader's Header is not Found)
    NoKey,      // a key could not be derived (no memory)
    Cancelled,  // no new password was given
    NotHeld,    // the hold could not be had (see PasswordChangeHold): nothing written
    Overtaken,  // the slots are no longer as they were read (another change came first): nothing written
    NotWritten, // a write, flush or read back failed
    Unverified, // the disk did not give back what was written
    NoFreeSlot, // no slot to write into that holds no key in use
    NotThere,   // the recipient (or password) to be taken out has no slot
    AlreadyThere,  // the recipient to be added has one
    LastKey,    // taking it out would leave no key that opens the container
};
// Which passwords open the container after a change that did not end as Changed.
enum class PasswordsOpening { Old, New, Both, Neither, Unknown };
struct PasswordChangeReport {
    PasswordChange outcome = PasswordChange::Damaged;
    // For a change that got as far as writing: the slot the new one went into, and what that slot
    // held before (a second password, damage, nothing).
    std::size_t slot = 0;
    KeySlotState replaced = KeySlotState::Empty;
    // For NotWritten and Unverified: which passwords open the container now, after what could be put
    // back was put back, and whether the data behind the slots is as it was.
    PasswordsOpening opens = PasswordsOpening::Old;
    bool dataAsItWas = true;
};

// How a password change holds the container against other programs: take(false) before the slots
// are read, take(true) before they are read again to be written; each hold lasts until release().
// take answers false where the change is to end (another program would not let go, or the file is
// no longer the container of its name).
struct PasswordChangeHold {
    std::function<bool(bool exclusive)> take;
    std::function<void()> release;
};

// Changes the password of the version 3 container in file without touching its data. The slots are
// read (held shared), the old password tried on them and the new slot made, newPassword asked only
// once the old one is accepted (nothing: the change is cancelled); no hold is kept meanwhile, for
// the key derivations take their time and the user types. Then, held exclusively, the slots are read
// again and written only when they are as they were (else Overtaken): the new slot, made with cost, goes
// into the slot the old password did not open (empty, left over from a change that was stopped,
// damaged, or a second password, as the report says), then the old slot is cleared; each write is
// flushed and read back from the disk (past the system's cache) together with the bytes around it
// (kStrongPasswordCheckBytes from the start), and the old slot is cleared only once the new one
// reads back as written. So whenever the change stops, the container opens with the old password or
// the new one. Where a write fails or reads back otherwise, what is needed for the one or the other
// password to open the container is written back (the key is still in memory), and the report says
// which opens it now. Without hold, nothing is held.
inline constexpr std::size_t kStrongPasswordCheckBytes = 64 * 1024;
PasswordChangeReport ChangeStrongPassword(UpdateFile& file, std::string_view oldPassword,
                                          const std::function<std::optional<Secret>()>& newPassword,
                                          const KeyDerivation& cost = NewContainerKeyDerivation(),
                                          const PasswordChangeHold* hold = nullptr);

// What opens a container for a change of its slots: a password, or identities.
struct StrongOpener {
    std::string_view password;
    const std::vector<std::unique_ptr<X25519Identity>>* identities = nullptr;
};
// A change of a container's slots, made as the password change is (held, each write read back, put
// back where it does not): a new password (asked through newPassword once the opener is accepted;
// every password slot cleared after it is in), a recipient added or taken out, or every password
// taken out. Nothing is taken out that would leave no slot a key opens.
struct SlotChange {
    enum class Kind { NewPassword, AddRecipient, RemoveRecipient, RemovePassword } kind = Kind::NewPassword;
    std::function<std::optional<Secret>()> newPassword;
    X25519Recipient recipient;
};
PasswordChangeReport ChangeStrongSlots(UpdateFile& file, const StrongOpener& opener, const SlotChange& change,
                                       const KeyDerivation& cost = NewContainerKeyDerivation(),
                                       const PasswordChangeHold* hold = nullptr);

// Writes one container, front to back, as the version 2 writer does (the same outcomes for files
// that fail or change), except that every folder is an entry and the entries' stream is compressed
// in blocks. An entry that would take the index past options.indexMax is not stored
// (ContainerTooLarge), and the container goes on with those that still fit.
class StrongContainerV3Writer {
public:
    StrongContainerV3Writer(FileSystem& fs, File& container, StrongV3WriterOptions options = {});
    ~StrongContainerV3Writer();
    StrongContainerV3Writer(const StrongContainerV3Writer&) = delete;
    StrongContainerV3Writer& operator=(const StrongContainerV3Writer&) = delete;

    // Makes the file key, wraps it under password into the first slot and writes the plain header
    // and both slots. False when the limits are not accepted, a key cannot be derived or the write
    // failed. Where the slot's key is still being derived (beside the writing, see NewSlotKey), the
    // first slot is written by Finish, which then gives false for a key that could not be.
    bool WriteContainerHeader(std::string_view password);
    void LeaveOut(const FileInfo& file) { leftOut_.add(file); }
    EntryOutcome WriteEntry(const std::string& lockedFolder, const std::string& relativeName);
    // Stores the folder relativeName (empty or not) with the times, attribute word and mode of folder.
    EntryOutcome WriteFolder(const std::string& lockedFolder, const std::string& relativeName, const FileInfo& folder);
    // Writes the last block, the index, the padding and the trailer, waits for every chunk to be
    // written and for the first slot where that is made beside. False when the container is not
    // whole.
    bool Finish();
    std::int64_t entriesWritten() const { return written_; }
    DataProgress onData;

private:
    // n more bytes of the block being filled are in place; a full block is handed on.
    bool Filled(std::size_t n);
    bool Emit(const std::uint8_t* data, std::size_t size);
    bool AppendSegment(const std::uint8_t* data, std::size_t size);
    // A segment of size zeros from a hole: its length field goes into the block, its zeros only into
    // the block's list of them.
    bool AppendZeros(std::size_t size);
    EntryOutcome NotWritten();
    // Whether the index still takes an entry of nameBytes whose bytes in the stream of entries are
    // at most extent.
    bool IndexTakes(std::size_t nameBytes, std::uint64_t extent) const;

    FileSystem& fs_;
    File& container_;
    StrongV3WriterOptions options_;
    LeftOutFiles leftOut_;
    std::unique_ptr<ChunkSealing> sealing_;
    std::unique_ptr<BlockCompression> compression_;
    // Wraps the file key into the first slot (waiting for the slot's key) and wipes it.
    bool WrapSlot(const std::uint8_t (&header)[kStrongHeaderBytes], StrongKeySlot& slot);
    std::unique_ptr<StrongKey> fileKey_;  // until the first slot holds it
    std::uint8_t header_[kStrongHeaderBytes] = {};
    std::array<std::uint8_t, kStrongNonceBytes> slotNonce_{};
    bool started_ = false;
    bool ready_ = false;
    bool broken_ = false;
    bool finished_ = false;
    std::uint64_t entryStream_ = 0;  // entry-stream bytes so far
    std::size_t inBlock_ = 0;        // of them in the block being filled
    ZeroRanges zeros_;               // of the block being filled, not written into it
    // Records that begin in it: a block of few files' data may be judged from samples.
    std::size_t recordsInBlock_ = 0;
    std::vector<std::uint8_t> blocks_;  // each block's table record so far
    std::uint64_t records_ = 0;
    std::int64_t written_ = 0;
    std::vector<std::uint8_t> index_;
    std::vector<std::uint8_t> source_;
};

struct StrongV3ReaderOptions {
    int openers = -1;  // as in version 2
    // The most index the entries a walk reads may need; below kStrongV3WalkIndexMax only for tests.
    std::uint64_t walkIndexMax = kStrongV3WalkIndexMax;
};

// Reads one container. Every byte it hands out comes from a chunk that authenticated at its place
// and a block that decompressed to exactly its length; the index is checked field by field before
// it is used. Its buffers stay at a block, the chunk pipeline's 4 MiB and a window for reading the
// index (at most 8 MiB), besides the list of blocks. Entries are taken and walked as
// StrongEntryReading says, decompressing only the blocks their bytes lie in.
class StrongContainerV3Reader : public StrongEntryReading {
public:
    explicit StrongContainerV3Reader(File& container, StrongV3ReaderOptions options = {});
    ~StrongContainerV3Reader() override;

    enum class Header { Found, Missing, Damaged, Unsupported, Refused, Unreadable };
    // Reads the plain header and its slots (two in version 3, the table's in version 4). Found when
    // a slot can be tried (see KeySlotState); otherwise Refused where a slot has limits beyond the
    // accepted ones, Damaged where none has.
    Header CheckContainerHeader();
    // What slot i holds, once the header has been read.
    KeySlotState slotState(std::size_t i) const { return slotStates_[i]; }
    std::size_t slotCount() const { return slotStates_.size(); }
    int version() const { return version_; }

    enum class Password { Accepted, Refused, Damaged, NoKey };
    // Tries password on each slot that holds one (KeySlotState::Password).
    Password CheckContainerPassword(std::string_view password);
    // Tries each identity on each recipient slot: no key derivation, microseconds a slot.
    Password CheckContainerIdentities(const std::vector<std::unique_ptr<X25519Identity>>& identities);
    // The slot the password opened (after Accepted).
    std::size_t openedSlot() const { return openedSlot_; }

    // Reads the trailer and checks the whole index as version 2's reader does, decompressing it as it
    // goes: of it, only the list of blocks is kept (a few bytes per 4 MiB of the stream of entries).
    // A container whose length is not known (read from standard input, front to back) has its index
    // behind the entries: Damaged without damage found, and the entries are walked; the walk ends
    // whole only where the rest of the stream, read to its end, holds the index frame it met and a
    // trailer that names it and as many entries.
    Index ReadIndex();
    bool streamed() const { return streamed_; }

    // size bytes of a whole file entry k's data from offset on into out, decompressing only the
    // blocks they lie in. False when they are not all there or a block on the way is lost. They are
    // taken from where the writer's cut puts them: segments of 64 KiB, the last one the rest
    // (DecodeEntry takes a whole file cut otherwise as damaged).
    bool ReadPart(std::size_t k, std::uint64_t offset, std::uint8_t* out, std::size_t size);
    // What entry k takes in the container: its share of each block it lies in, at the block's ratio.
    std::uint64_t StoredBytes(std::size_t k);

    // How far the walk is, as a position in the plain stream of chunks. The walk finds the frames
    // one after the other, for a container whose index or trailer is lost.
    std::uint64_t walkPosition() const;

    // Keeps up to blocks whole decompressed blocks (one at first), letting go of the one taken
    // longest ago: a reader that takes parts of several files by turns (a mount) then decompresses
    // each block once while it reads a few files at a time.
    void KeepBlocks(std::size_t blocks) { cache_.resize(std::max<std::size_t>(blocks, 1)); }

    std::int64_t blocksDecompressed() const { return decompressed_; }
    std::int64_t containerLength() const { return length_; }

private:
    struct Block {
        std::uint64_t frameAt = 0;  // in the plain stream
        std::uint32_t plain = 0;
        std::uint32_t stored = 0;
        FrameMethod method = FrameMethod::Stored;
    };
    // Up to want contiguous entry-stream bytes at at (got of them), or null when the block they lie
    // in is lost.
    const std::uint8_t* Peek(std::uint64_t at, std::size_t want, std::size_t& got) override;
    // Tells the chunk pipeline the chunks of entry-stream bytes first to end, and onward to the index
    // when onwards.
    void Plan(std::uint64_t first, std::uint64_t end, bool onwards) override;
    // The walk reads the frames only where the index is not found, and its entries end with the
    // last block, however the stream goes on.
    bool WalkAllowed() const override { return !indexFound_; }
    std::optional<Next> WalkEndsHere() override;
    std::uint64_t WalkEnd() const override { return ~std::uint64_t{0}; }
    bool EmptyNameEndsWalk() const override { return false; }
    bool WalkTakes(const StrongRecord& raw) override;
    // As StrongEntryReading's, and the blocks the index listed are let go too.
    Index IndexDamaged();
    // Without the index: finds the next block's frame after those found. False at the index's frame
    // (framesEnded_, cleanly), or where no frame can be read.
    bool FindBlock();

    File& container_;
    StrongV3ReaderOptions options_;
    std::int64_t length_ = -1;
    std::uint8_t header_[kStrongHeaderBytes] = {};
    int version_ = 0;
    std::int64_t firstChunk_ = kStrongV3FirstChunkOffset;
    std::vector<StrongKeySlot> slots_;
    std::vector<KeySlotState> slotStates_;
    std::size_t openedSlot_ = 0;
    // Sets up the chunks under the file key unwrapped from slot i.
    void Opened(std::size_t i, const std::uint8_t (&fileKey)[kStrongKeyBytes]);

    // The frames found without the index, and the walk.
    std::uint64_t nextFrameAt_ = 0;
    bool framesEnded_ = false;
    bool framesWhole_ = false;  // they ended at the index's frame
    bool walkStarted_ = false;
    std::uint64_t indexFrameAt_ = 0;
    std::uint64_t entryStream_ = 0;
    // Block b is blocks_[b - blocksBase_]: a stream's walk lets go of the blocks it is past.
    std::vector<Block> blocks_;
    std::vector<bool> blockChecked_;  // its frame header was read and is as the table says
    std::uint64_t blocksBase_ = 0;
    std::uint64_t BlocksKnown() const { return blocksBase_ + blocks_.size(); }
    bool BlockHeld(std::uint64_t b) const { return b >= blocksBase_ && b < BlocksKnown(); }
    const Block& BlockAt(std::uint64_t b) const { return blocks_[b - blocksBase_]; }
    // The walk: the stream of entries in the blocks found, and what an index of the entries walked
    // would take (see WalkTakes).
    std::uint64_t walkFound_ = 0;
    std::uint64_t walkIndexBytes_ = 0;
    std::uint64_t walkEntries_ = 0;
    // Read from a stream (its length not known): walked front to back, never by the index; the
    // walk ends whole only where the stream's end (see StreamEndsWhole) is as the walk found it.
    bool streamed_ = false;
    std::uint64_t indexFrameBytes_ = 0;  // the index frame the walk ended at, header included
    bool StreamEndsWhole();

    // Whether block b's frame header says what the index says of it (read once).
    bool FrameAsIndexed(std::uint64_t b);
    // Reads the stored bytes of the blocks after block b that the bytes the caller takes now reach
    // into, and starts decompressing them beside the caller, as many as there are threads for.
    void DecompressAhead(std::uint64_t b);

    // The blocks decompressed last, each with when it was taken last; a block is let go for another
    // when it is the one taken longest ago.
    struct Cached {
        std::int64_t block = -1;
        bool whole = false;
        std::uint64_t taken = 0;
        FilledBytes plain;
    };
    std::vector<Cached> cache_;
    std::uint64_t takes_ = 0;
    // The cached block b, whole, or null.
    Cached* CachedBlock(std::uint64_t b);
    FilledBytes compressed_;
    std::int64_t decompressed_ = 0;
    // The end of the entry-stream bytes the caller takes now (as its last Plan said), and the blocks
    // after the cached one on their way, one on each thread.
    std::uint64_t needEnd_ = 0;
    std::vector<std::unique_ptr<FrameDecompression>> ahead_;
};

}  // namespace rz
