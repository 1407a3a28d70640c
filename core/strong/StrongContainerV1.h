// The KRYX container, version 1: a password-protected container that shows nothing but its own
// size, read front to back. New containers are written in a later version (core/strong/
// StrongContainerV3.h); this reader keeps version 1 readable, and its writer stays for the tests that
// make version 1 containers.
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

#include "core/Entries.h"
#include "core/strong/StrongFormat.h"
#include "platform/FileSystem.h"

namespace rz {

inline constexpr std::uint16_t kStrongVersion = 1;

inline constexpr std::size_t kStrongStreamHeaderBytes = 24;
// What secretstream adds to each message: the encrypted tag byte and the 16-byte MAC.
inline constexpr std::size_t kStrongMessageOverhead = 17;
// The key check follows the plain header: an empty message.
inline constexpr std::size_t kStrongKeyCheckBytes = kStrongMessageOverhead;
inline constexpr std::int64_t kStrongFirstMessageOffset = kStrongHeaderBytes + kStrongKeyCheckBytes;
// Every message but the last holds kStrongBlock bytes of the entry stream. The length field of a
// message counts the bytes that follow it: at most the last message, a whole block and the entry
// count.
inline constexpr std::size_t kStrongMaxMessage = kStrongBlock + 8 + kStrongMessageOverhead;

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
        // the magic, but the header is cut short, or names a key derivation other than Argon2id,
        // which no writer of this version ever wrote
        Damaged,
        Unsupported,  // another version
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
