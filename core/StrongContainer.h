// The KRYX container: a password-protected container that shows nothing but its own size.
//
// Layout, little-endian (docs/kryx-format.md describes every field):
//   plain header (64 bytes): magic | version | key-derivation algorithm, opslimit, memlimit | salt |
//                            secretstream header
//   key check:  one secretstream message, empty, with the plain header as its additional data
//   messages:   u32 length | secretstream message. Every message but the last holds the next 64 KiB
//               of the entry stream; the last one, tagged FINAL, holds the rest and the entry count.
//   entry stream, per entry: record (name, length, three times, attribute word), the data in
//               segments of at most 64 KiB, and a mark that the entry is whole or withdrawn.
// The key is Argon2id of the password's UTF-8 bytes; the messages are
// crypto_secretstream_xchacha20poly1305. Nothing here shows anything to the user: every operation
// returns an outcome.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Container.h"
#include "platform/FileSystem.h"

namespace rz {

// "\x89KRYX\r\n\x1A": its first byte is not ASCII and not the first byte of the KRY magic (CA FF 00 00);
// the line ends and the Ctrl-Z show a transfer that changed them.
inline constexpr std::array<std::uint8_t, 8> kStrongMagic = {0x89, 'K', 'R', 'Y', 'X', 0x0D, 0x0A, 0x1A};
inline constexpr std::uint16_t kStrongVersion = 1;
// Argon2id version 1.3, numbered as libsodium numbers it (crypto_pwhash_ALG_ARGON2ID13).
inline constexpr std::uint16_t kStrongArgon2id13 = 2;

inline constexpr std::size_t kStrongSaltBytes = 16;
inline constexpr std::size_t kStrongStreamHeaderBytes = 24;
inline constexpr std::size_t kStrongHeaderBytes = 64;
// What secretstream adds to each message: the encrypted tag byte and the 16-byte MAC.
inline constexpr std::size_t kStrongMessageOverhead = 17;
// The key check follows the plain header: an empty message.
inline constexpr std::size_t kStrongKeyCheckBytes = kStrongMessageOverhead;
inline constexpr std::int64_t kStrongFirstMessageOffset = kStrongHeaderBytes + kStrongKeyCheckBytes;
// Entry-stream bytes in every message but the last.
inline constexpr std::size_t kStrongBlock = 64 * 1024;
// The length field of a message counts the bytes that follow it: at most the last message, a whole
// block and the entry count.
inline constexpr std::size_t kStrongMaxMessage = kStrongBlock + 8 + kStrongMessageOverhead;
inline constexpr std::size_t kStrongMaxName = 0xFFFF;
// Data segment marks: a segment holds 1 to kStrongBlock bytes; these two end an entry.
inline constexpr std::uint32_t kStrongEntryWhole = 0;
inline constexpr std::uint32_t kStrongEntryWithdrawn = 0xFFFFFFFF;

// Argon2id's cost. The defaults are libsodium's "moderate" limits.
struct KeyDerivation {
    std::uint64_t opsLimit = 3;
    std::uint64_t memLimit = std::uint64_t{256} << 20;  // bytes
};

// What a reader takes and a writer writes: libsodium's minimum of 1 pass and 8 KiB up to 16 passes
// and 1 GiB, and no more work than 4 passes over 1 GiB (libsodium's "sensitive" limits), so that a
// header cannot make opening a container take more than a few seconds or more memory than 1 GiB.
inline constexpr std::uint64_t kStrongOpsMin = 1;
inline constexpr std::uint64_t kStrongOpsMax = 16;
inline constexpr std::uint64_t kStrongMemMin = 8192;
inline constexpr std::uint64_t kStrongMemMax = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kStrongWorkMax = 4 * kStrongMemMax;
bool KeyDerivationAccepted(const KeyDerivation& cost);

// The key of a container: Argon2id of the password's bytes (UTF-8, as typed) with its salt
// (kStrongSaltBytes) and cost. False when it cannot be derived (no memory). The memory it takes is
// freed before it returns.
inline constexpr std::size_t kStrongKeyBytes = 32;
bool DeriveStrongKey(std::string_view password, const std::uint8_t* salt, const KeyDerivation& cost,
                     std::uint8_t (&key)[kStrongKeyBytes]);

struct StrongWriterOptions {
    KeyDerivation keyDerivation;
    // For tests that need a byte-exact container: the salt and the stream header to use in place of
    // fresh random bytes. Never set for a real container: two containers under the same password
    // with the same salt and stream header would share their key stream.
    std::optional<std::array<std::uint8_t, kStrongSaltBytes>> fixedSalt;
    std::optional<std::array<std::uint8_t, kStrongStreamHeaderBytes>> fixedStreamHeader;
};

struct StrongEntryHeader {
    std::string name;  // the stored name: components joined by backslashes, as the file system spells them
    std::int64_t length = 0;
    FileTimes times;
    std::uint32_t attributes = 0;
};

// The secretstream state of a writer or reader; wiped when it goes.
struct StreamState;

// Writes one container, front to back: nothing once written is written again. An entry whose
// source fails before its first 64 KiB are read leaves nothing behind; one that fails later (a read
// error, a file that shrinks, grows or is written to while it is read) is ended with the withdrawn
// mark, which tells a reader to drop what it extracted of it. A failed write to the container itself
// ends the container: that entry and every one after it give ContainerNotWritten, and Finish()
// gives false.
class StrongContainerWriter {
public:
    StrongContainerWriter(FileSystem& fs, File& container, StrongWriterOptions options = {});
    ~StrongContainerWriter();
    StrongContainerWriter(const StrongContainerWriter&) = delete;
    StrongContainerWriter& operator=(const StrongContainerWriter&) = delete;

    // Derives the key from password (the UTF-8 bytes as typed) and writes the plain header and the
    // key check. False when the limits are not accepted, the key cannot be derived (no memory) or
    // the write failed.
    bool WriteContainerHeader(std::string_view password);

    // A file that is to be left out like the container itself: the file the container replaces.
    void LeaveOut(const FileInfo& file) { leftOut_.add(file); }

    // Stores lockedFolder/relativeName (relativeName as the file system spells it) as one entry.
    EntryOutcome WriteEntry(const std::string& lockedFolder, const std::string& relativeName);

    // Writes the last message: the rest of the entry stream and the entry count. False when the
    // container is not whole.
    bool Finish();

    // Entries stored whole.
    std::int64_t entriesWritten() const { return written_; }

    // Told the data done while a large entry goes through (see DataProgress).
    DataProgress onData;

private:
    bool WriteAll(const std::uint8_t* data, std::size_t size);
    bool Append(const std::uint8_t* data, std::size_t size);
    bool AppendSegment(const std::uint8_t* data, std::size_t size);
    bool Push(bool last);

    FileSystem& fs_;
    File& container_;
    StrongWriterOptions options_;
    std::unique_ptr<StreamState> stream_;
    LeftOutFiles leftOut_;
    bool started_ = false;   // WriteContainerHeader was called
    bool ready_ = false;     // ... and succeeded
    bool broken_ = false;    // a write to the container failed
    bool finished_ = false;
    std::uint64_t records_ = 0;  // entry records in the stream, withdrawn ones too
    std::int64_t written_ = 0;
    std::vector<std::uint8_t> block_;  // the message being filled: up to a block and the count
    std::size_t fill_ = 0;
    std::vector<std::uint8_t> sealed_;  // length field and sealed message
    std::vector<std::uint8_t> chunk_;   // source data on its way into the stream
};

// Reads one container front to back. Every byte it hands out comes from a message that has been
// authenticated; an entry's data is reported whole only once its end mark has been. Whatever a
// container holds, the reader allocates no more than its fixed buffers and one name of at most
// 64 KiB, and derives no key with limits beyond the accepted ones.
class StrongContainerReader {
public:
    explicit StrongContainerReader(File& container);
    ~StrongContainerReader();
    StrongContainerReader(const StrongContainerReader&) = delete;
    StrongContainerReader& operator=(const StrongContainerReader&) = delete;

    // The container's length (-1 when unknown) and the bytes read so far, for progress.
    std::int64_t containerLength() const { return length_; }
    std::int64_t position() const { return position_; }

    enum class Header {
        Found,        // a KRYX header of this version whose limits are accepted
        Missing,      // the first 8 bytes are not the magic, or the file is shorter
        Damaged,      // the magic, but the header is cut short
        Unsupported,  // another version, or another key-derivation algorithm
        Refused,      // limits outside the accepted ones: no key is derived for them
        Unreadable,   // the first bytes could not be read
    };
    Header CheckContainerHeader();
    const KeyDerivation& keyDerivation() const { return cost_; }

    enum class Password {
        Accepted,  // the key check authenticated: the walk can start
        Refused,   // it did not: another password, or a header or key check changed since
        Damaged,   // the key check is cut short or unreadable, or the header was not found
        NoKey,     // the key could not be derived (no memory for it)
    };
    // Derives the key from password (the UTF-8 bytes as typed) and tests it on the key check. Only
    // after CheckContainerHeader gave Found; may be called again after Refused.
    Password CheckContainerPassword(std::string_view password);

    enum class Next {
        Entry,    // header holds the next entry's record; its data follows
        End,      // the last message was read and its count matches the entries (see trailingBytes)
        Damaged,  // an authentication failure, a cut or a malformed stream
    };
    // Reads the next entry's record. What the caller did not decode of the entry before is read and
    // authenticated first.
    Next ReadNextEntry(StrongEntryHeader& header);

    enum class Data {
        Whole,       // every byte was authenticated and handed out, and so was the entry's end mark
        Withdrawn,   // the writer marked the entry as not stored whole; the container goes on
        Damaged,     // the container is damaged here: drop what was extracted; the walk ends
        NotWritten,  // the destination refused a write; the next ReadNextEntry skips the rest
    };
    struct Restored {
        std::int64_t bytes = 0;  // bytes handed to the destination (or decoded, without one)
        Data data = Data::Damaged;
        bool complete() const { return data == Data::Whole; }
    };
    // Decodes the current entry's data into destination, or only authenticates it when destination
    // is null. Once after each Entry; anything but Whole means the destination is to be dropped.
    Restored DecodeEntryData(File* destination);

    // After End: the bytes that follow the last message and belong to nothing; the writer leaves
    // none.
    std::int64_t trailingBytes() const { return trailing_; }

    // Told the data done while a large entry goes through (see DataProgress).
    DataProgress onData;

private:
    enum class Phase { Start, Password, Entries, Ended, Damaged };
    std::int64_t ReadExactly(std::uint8_t* out, std::size_t size);
    bool NextMessage();
    bool Take(std::uint8_t* out, std::size_t size);
    Next Fail();
    Restored Fail(Restored restored);

    File& container_;
    std::int64_t length_ = -1;
    std::int64_t position_ = 0;
    Phase phase_ = Phase::Start;
    std::array<std::uint8_t, kStrongHeaderBytes> header_{};
    KeyDerivation cost_;
    std::array<std::uint8_t, kStrongKeyCheckBytes> keyCheck_{};
    bool keyCheckRead_ = false;
    std::unique_ptr<StreamState> stream_;
    std::vector<std::uint8_t> sealed_;
    std::vector<std::uint8_t> plain_;
    std::size_t plainPos_ = 0;
    std::size_t plainEnd_ = 0;  // entry-stream bytes of the current message
    bool lastMessage_ = false;
    std::uint64_t count_ = 0;    // the entry count of the last message
    std::uint64_t records_ = 0;  // entry records read
    bool inEntry_ = false;       // data of the current entry is still to be read
    std::int64_t trailing_ = 0;  // bytes after the last message
    std::uint64_t entryLeft_ = 0;    // bytes the entry's record promises beyond the segments begun
    std::uint64_t segmentLeft_ = 0;  // bytes of the current segment still to be read
    std::int64_t entryLength_ = 0;   // the current entry's length, as its record gives it
    std::int64_t nextReport_ = 0;    // the data done at which onData is told next
};

}  // namespace rz
