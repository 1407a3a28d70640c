// The KRYX container, version 2: what new strong containers are written in.
//
// Layout, little-endian (docs/kryx-format.md describes every field):
//   plain header (64 bytes): magic | version 2 | algorithm, opslimit, memlimit | salt | nonce prefix |
//                            8 reserved zero bytes
//   key check (16 bytes):    the tag of an empty XChaCha20-Poly1305 message over the plain header
//   chunks, from offset 80:  65,536 bytes of the plain stream each (the last one 1 to 65,536), each
//                            sealed on its own with XChaCha20-Poly1305; the nonce holds the chunk's
//                            number and whether it is the last, the additional data is the header.
//   plain stream:            the entries (record, then a file's data in segments and an end mark),
//                            an index of every entry, zero padding, and a 32-byte trailer that lies
//                            wholly in the last chunk and tells where the index is.
// Chunks stand alone: the index lists the entries without any data being decrypted, an entry is
// taken out by decrypting only its chunks, and a damaged chunk costs only the entries with bytes in
// it. Where the index or the trailer is lost, a walk from the start still reads the entries. Both
// directions decrypt or seal on worker threads while the caller reads or writes files.
// Nothing here shows anything to the user: every operation returns an outcome.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Entries.h"
#include "core/strong/StrongChunks.h"
#include "core/strong/StrongEntryReading.h"
#include "core/strong/StrongFormat.h"
#include "core/strong/StrongLayout.h"
#include "platform/FileSystem.h"

namespace rz {

inline constexpr std::uint16_t kStrongVersion2 = 2;

// The key check is the 16-byte tag of an empty message.
inline constexpr std::size_t kStrongV2KeyCheckBytes = 16;
inline constexpr std::int64_t kStrongFirstChunkOffset = kStrongHeaderBytes + kStrongV2KeyCheckBytes;
struct StrongV2WriterOptions {
    KeyDerivation keyDerivation = NewContainerKeyDerivation();
    // For tests that need a byte-exact container: the salt and nonce prefix to use in place of fresh
    // random bytes. Never set for a real container: two containers under the same password with the
    // same salt and prefix would share their key stream.
    std::optional<std::array<std::uint8_t, kStrongSaltBytes>> fixedSalt;
    std::optional<std::array<std::uint8_t, kStrongNoncePrefixBytes>> fixedNoncePrefix;
    // Threads that seal chunks while the caller reads sources and writes the container: -1 one
    // fewer than the machine has cores (at least one; none on one core), 0 none (the caller seals
    // them itself).
    int sealers = -1;
};

// Writes one container, front to back: nothing once written is written again. A file entry follows
// the rules of version 1: one whose source fails before its first 64 KiB are read leaves nothing
// behind; one that fails later (a read error, a file that shrinks, grows or is written to while it is
// read) is ended with the withdrawn mark and marked so in the index. A failed write to the container
// ends it: the entry at which the failure is seen and every one after it give ContainerNotWritten,
// and Finish() gives false. Chunks are sealed and written behind the caller, so a failure may be seen
// an entry or so after the entry whose bytes were lost, and in any case by Finish().
class StrongContainerV2Writer {
public:
    StrongContainerV2Writer(FileSystem& fs, File& container, StrongV2WriterOptions options = {});
    ~StrongContainerV2Writer();
    StrongContainerV2Writer(const StrongContainerV2Writer&) = delete;
    StrongContainerV2Writer& operator=(const StrongContainerV2Writer&) = delete;

    // Derives the key from password (the UTF-8 bytes as typed) and writes the plain header and the
    // key check. False when the limits are not accepted, the key cannot be derived (no memory) or
    // the write failed.
    bool WriteContainerHeader(std::string_view password);

    // A file that is to be left out like the container itself: the file the container replaces.
    void LeaveOut(const FileInfo& file) { leftOut_.add(file); }

    // Stores the file lockedFolder/relativeName (relativeName as the file system spells it).
    EntryOutcome WriteEntry(const std::string& lockedFolder, const std::string& relativeName);
    // Stores the empty folder relativeName with the times, attribute word and mode of folder (its
    // status, as the caller read it). lockedFolder is not read.
    EntryOutcome WriteFolder(const std::string& lockedFolder, const std::string& relativeName, const FileInfo& folder);

    // Writes the index, the padding and the trailer, seals the last chunk and waits for every chunk
    // to be written. False when the container is not whole.
    bool Finish();

    // Entries stored whole, folders included.
    std::int64_t entriesWritten() const { return written_; }

    // Told the data done while a large entry goes through (see DataProgress).
    DataProgress onData;

private:
    bool Append(const std::uint8_t* data, std::size_t size);
    bool AppendSegment(const std::uint8_t* data, std::size_t size);
    bool AppendRecord(const std::string& stored, StrongEntryKind kind, std::uint64_t length, const FileInfo& info);
    void AddToIndex(const std::string& stored, StrongEntryKind kind, bool withdrawn, std::uint64_t length,
                    const FileInfo& info, std::uint64_t recordOffset);
    EntryOutcome NotWritten();

    FileSystem& fs_;
    File& container_;
    StrongV2WriterOptions options_;
    LeftOutFiles leftOut_;
    std::unique_ptr<ChunkSealing> sealing_;
    bool started_ = false;   // WriteContainerHeader was called
    bool ready_ = false;     // ... and succeeded
    bool broken_ = false;    // a write to the container failed
    bool finished_ = false;
    std::uint64_t streamLength_ = 0;  // plain-stream bytes so far
    std::uint64_t records_ = 0;       // entry records in the stream, withdrawn ones too
    std::int64_t written_ = 0;
    std::vector<std::uint8_t> index_;   // the index records so far
    std::vector<std::uint8_t> source_;  // source data on its way into the stream
};

struct StrongV2ReaderOptions {
    // Threads that decrypt chunks ahead of the caller: -1 as many as the machine has cores (none on
    // one core), 0 none (the caller decrypts each chunk when it gets there). They are started only
    // once the caller is to take more than a batch of chunks in a row; a listing or a small
    // container starts none.
    int openers = -1;
};

// Reads one container. Every byte it hands out comes from a chunk that has authenticated at its
// place; an entry's data is reported whole only once its end mark has. The index is taken as written
// by someone who may lie: every field is checked before it is used. Whatever a container holds, the
// reader's buffers stay at 4 MiB and a chunk, the index being read as it is needed, and it derives no
// key with limits beyond the accepted ones. Entries are taken and walked as StrongEntryReading says.
class StrongContainerV2Reader final : public StrongEntryReading {
public:
    explicit StrongContainerV2Reader(File& container, StrongV2ReaderOptions options = {});
    ~StrongContainerV2Reader() override;

    enum class Header {
        Found,        // a KRYX header of version 2 whose limits are accepted
        Missing,      // the first 8 bytes are not the magic, or the file is shorter
        // the magic, but the header is cut short, its reserved bytes are not zero or it names a key
        // derivation other than Argon2id, which no writer of this version ever wrote
        Damaged,
        Unsupported,  // another version
        Refused,      // limits outside the accepted ones: no key is derived for them
        Unreadable,   // the first bytes could not be read
    };
    Header CheckContainerHeader();
    const KeyDerivation& keyDerivation() const { return cost_; }

    enum class Password {
        Accepted,  // the key check authenticated
        Refused,   // it did not: another password, or a header or key check changed since
        Damaged,   // the key check is cut short or unreadable, or the header was not found
        NoKey,     // the key could not be derived (no memory for it)
    };
    // Derives the key from password (the UTF-8 bytes as typed) and tests it on the key check. Only
    // after CheckContainerHeader gave Found; may be called again after Refused.
    Password CheckContainerPassword(std::string_view password);

    // Reads the trailer and checks the whole index, decrypting only their chunks; nothing of it is
    // kept but its place and its count. After Accepted; before it, gives Damaged and changes nothing.
    Index ReadIndex();

    // For progress: how far the walk is in the plain stream.
    std::uint64_t walkPosition() const { return walkAt_; }
    std::int64_t containerLength() const { return length_; }

private:
    const std::uint8_t* Peek(std::uint64_t at, std::size_t want, std::size_t& got) override;
    void Plan(std::uint64_t first, std::uint64_t end, bool onwards) override;
    // The walk goes on with the index read too, up to where the trailer says the index begins.
    bool WalkAllowed() const override { return true; }
    std::optional<Next> WalkEndsHere() override;
    std::uint64_t WalkEnd() const override { return trailerRead_ ? indexOffset_ : ~std::uint64_t{0}; }
    bool EmptyNameEndsWalk() const override { return !trailerRead_; }
    bool WalkTakes(const StrongRecord&) override { return true; }

    File& container_;
    StrongV2ReaderOptions options_;
    std::int64_t length_ = -1;
    std::array<std::uint8_t, kStrongHeaderBytes> header_{};
    KeyDerivation cost_;
    std::array<std::uint8_t, kStrongV2KeyCheckBytes> keyCheck_{};
    bool keyCheckRead_ = false;

    // The trailer, once read: where the entries end.
    bool trailerRead_ = false;
    std::uint64_t indexOffset_ = 0;
};

}  // namespace rz
