/*
 * Reads and writes a password-sealed container: a plain header carries the Argon2id cost, salt and
 * secretstream header, then an empty sealed message serves as the key check, authenticated
 * together with that header. After it, the entry stream is cut into blocks of kStrongBlock bytes,
 * each sealed as one length-prefixed secretstream message, and the final message also carries the
 * 8-byte record count. Each entry is a record followed by u32-length segments of data and a
 * closing mark. The writer must call WriteContainerHeader, then WriteEntry for each entry, then
 * Finish. The reader must call CheckContainerHeader, then CheckContainerPassword (which may be
 * repeated while it refuses), then ReadNextEntry and DecodeEntryData in turn.
 */
#include "core/strong/StrongContainerV1.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/LittleEndian.h"

namespace rz {

// These tie the container's sizes to libsodium's, so the layout constants and the calls that fill
// or read those bytes cannot drift apart.
static_assert(kStrongStreamHeaderBytes == crypto_secretstream_xchacha20poly1305_HEADERBYTES);
static_assert(kStrongMessageOverhead == crypto_secretstream_xchacha20poly1305_ABYTES);

// The cipher state lives in its own object so that it is wiped with sodium_memzero whenever it is
// destroyed, whether after Finish, Fail or an error.
struct StreamState : InSecretMemory {
    crypto_secretstream_xchacha20poly1305_state state;
    ~StreamState() { sodium_memzero(&state, sizeof state); }
};

namespace {

constexpr std::size_t kKeyBytes = kStrongKeyBytes;
static_assert(kKeyBytes == crypto_secretstream_xchacha20poly1305_KEYBYTES);
constexpr unsigned char kTagMessage = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
constexpr unsigned char kTagFinal = crypto_secretstream_xchacha20poly1305_TAG_FINAL;

// Plain header fields.
constexpr std::size_t kVersionAt = kStrongVersionAt;
constexpr std::size_t kAlgorithmAt = kStrongAlgorithmAt;
constexpr std::size_t kOpsAt = kStrongOpsAt;
constexpr std::size_t kMemAt = kStrongMemAt;
constexpr std::size_t kSaltAt = kStrongSaltAt;
// The secretstream header fills the last bytes of the plain header, as the assert below checks.
constexpr std::size_t kStreamHeaderAt = 40;
static_assert(kStreamHeaderAt + kStrongStreamHeaderBytes == kStrongHeaderBytes);

// A record after its name: length, three times, attribute word.
constexpr std::size_t kRecordFixedBytes = 8 + 3 * 8 + 4;

// Sets up the stream state for a stream header and wipes the key. Writer and reader both start this
// way: crypto_secretstream_xchacha20poly1305_init_push does nothing but draw the stream header at
// random and then set up the very state that init_pull sets up from that header, so a writer that
// draws the header itself (or takes a fixed one in a test) and calls init_pull pushes the same
// messages init_push would have.
std::unique_ptr<StreamState> StartStream(const std::uint8_t* streamHeader, std::uint8_t (&key)[kKeyBytes]) {
    auto stream = std::make_unique<StreamState>();
    crypto_secretstream_xchacha20poly1305_init_pull(&stream->state, streamHeader, key);
    sodium_memzero(key, sizeof key);
    return stream;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writing

StrongContainerWriter::StrongContainerWriter(FileSystem& fs, File& container, StrongWriterOptions options)
    : fs_(fs), container_(container), options_(std::move(options)), leftOut_(container) {}

// block_ and chunk_ held entry bytes before sealing, so they are wiped before being freed.
StrongContainerWriter::~StrongContainerWriter() {
    if (!block_.empty()) sodium_memzero(block_.data(), block_.size());
    if (!chunk_.empty()) sodium_memzero(chunk_.data(), chunk_.size());
}

bool StrongContainerWriter::WriteAll(const std::uint8_t* data, std::size_t size) {
    if (container_.write(data, size) == static_cast<std::int64_t>(size)) return true;
    // broken_ makes WriteEntry and Finish refuse everything afterwards, because a partial write
    // leaves the container's framing unusable.
    broken_ = true;
    return false;
}

bool StrongContainerWriter::WriteContainerHeader(std::string_view password) {
    // started_ is set before any check, so a second call fails even when the first one failed.
    if (started_) return false;
    started_ = true;
    const KeyDerivation& cost = options_.keyDerivation;
    if (!StrongCryptoReady() || !KeyDerivationAccepted(cost)) return false;

    std::array<std::uint8_t, kStrongSaltBytes> salt;
    std::array<std::uint8_t, kStrongStreamHeaderBytes> streamHeader;
    // A fixed salt or stream header comes only from the options, for reproducible output.
    // Otherwise both are drawn at random for each container.
    if (options_.fixedSalt) salt = *options_.fixedSalt;
    else randombytes_buf(salt.data(), salt.size());
    if (options_.fixedStreamHeader) streamHeader = *options_.fixedStreamHeader;
    else randombytes_buf(streamHeader.data(), streamHeader.size());

    std::uint8_t first[kStrongFirstMessageOffset];
    std::uint8_t* header = first;
    std::memcpy(header, kStrongMagic.data(), kStrongMagic.size());
    PutU16(header + kVersionAt, kStrongVersion);
    PutU16(header + kAlgorithmAt, kStrongArgon2id13);
    // The header stores the ops limit in 4 bytes and the memory limit in 8, and
    // CheckContainerHeader reads them back at the same widths.
    PutU32(header + kOpsAt, static_cast<std::uint32_t>(cost.opsLimit));
    PutU64(header + kMemAt, cost.memLimit);
    std::memcpy(header + kSaltAt, salt.data(), salt.size());
    std::memcpy(header + kStreamHeaderAt, streamHeader.data(), streamHeader.size());

    // The key lives in a StrongKey on the heap. It is wiped here when derivation fails, and
    // otherwise by StartStream once the state is set up.
    const auto derived = std::make_unique<StrongKey>();
    std::uint8_t (&key)[kKeyBytes] = derived->bytes;
    if (!DeriveStrongKey(password, salt.data(), cost, key)) {
        sodium_memzero(key, sizeof key);
        return false;
    }
    stream_ = StartStream(streamHeader.data(), key);
    // The key check: an empty message that authenticates the plain header along with the key.
    const std::uint8_t nothing = 0;
    // The empty message takes the whole plain header as additional data, so the reader's pull
    // fails when either the password or any header byte differs.
    crypto_secretstream_xchacha20poly1305_push(&stream_->state, first + kStrongHeaderBytes, nullptr, &nothing, 0,
                                               header, kStrongHeaderBytes, kTagMessage);
    // The header and the key check go out in a single write, before any entry.
    if (!WriteAll(first, sizeof first)) return false;

    // block_ has 8 bytes beyond a full block for the record count that Push(true) appends. sealed_
    // keeps 4 bytes in front for the length field.
    block_.resize(kStrongBlock + 8);
    sealed_.resize(4 + kStrongMaxMessage);
    chunk_.resize(kStrongBlock);
    ready_ = true;
    return true;
}

// Seals the fill_ bytes of block_ as one message. For example, with fill_ at 100 and last set, 108
// bytes are sealed (entries followed by records_) under TAG_FINAL.
bool StrongContainerWriter::Push(bool last) {
    std::size_t size = fill_;
    if (last) {
        PutU64(block_.data() + fill_, records_);
        size += 8;
    }
    unsigned long long sealedSize = 0;
    crypto_secretstream_xchacha20poly1305_push(&stream_->state, sealed_.data() + 4, &sealedSize, block_.data(), size,
                                               nullptr, 0, last ? kTagFinal : kTagMessage);
    // Each message is written as a u32 sealed length followed by the sealed bytes. NextMessage
    // reads it the same way.
    PutU32(sealed_.data(), static_cast<std::uint32_t>(sealedSize));
    // fill_ is reset even when the write fails. broken_ then stops any further writing.
    fill_ = 0;
    return WriteAll(sealed_.data(), 4 + static_cast<std::size_t>(sealedSize));
}

// Copies data across blocks. For example, with fill_ 10 bytes short of kStrongBlock and size 30,
// it copies 10 bytes, the next pass pushes the full block, and then it copies 20 more. Every
// non-final message therefore holds exactly kStrongBlock bytes, which NextMessage requires.
bool StrongContainerWriter::Append(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // A full block goes out only once more follows: the last message takes up to a whole block.
        if (fill_ == kStrongBlock && !Push(false)) return false;
        const std::size_t n = std::min(size, kStrongBlock - fill_);
        std::memcpy(block_.data() + fill_, data, n);
        fill_ += n;
        data += n;
        size -= n;
    }
    return true;
}

// A segment is a u32 length followed by that many bytes. DecodeEntryData checks the length against
// kStrongBlock and against what the entry has left.
bool StrongContainerWriter::AppendSegment(const std::uint8_t* data, std::size_t size) {
    std::uint8_t field[4];
    PutU32(field, static_cast<std::uint32_t>(size));
    return Append(field, sizeof field) && Append(data, size);
}


EntryOutcome StrongContainerWriter::WriteEntry(const std::string& lockedFolder, const std::string& relativeName) {
    const StoredName name = ToStoredName(relativeName);
    const std::string& stored = name.name;
    // A name that cannot be stored is reported as the source's failure, before the container's
    // state is even looked at.
    if (name.refused != NameRefusal::None || stored.size() > kStrongMaxName) return EntryOutcome::SourceNotOpened;
    if (!ready_ || broken_ || finished_) return EntryOutcome::ContainerNotWritten;
    // The record goes out only once the first chunk is in.
    EntrySource source;
    std::int64_t first = 0, length = 0;
    bool atEnd = false;
    // StartStrongEntry opens the source and reads up to the first chunk into chunk_. When it
    // returns an outcome, the entry ends there and nothing has been appended.
    if (const auto ended = StartStrongEntry(fs_, lockedFolder, relativeName, leftOut_, chunk_, source, first, atEnd, length))
        return *ended;
    const FileInfo& info = source.info;

    // The record layout is u16 name length, name, u64 length, three u64 times and a u32 attribute
    // word. ReadNextEntry parses the same layout.
    std::vector<std::uint8_t> record(2 + stored.size() + kRecordFixedBytes);
    std::uint8_t* p = record.data();
    PutU16(p, static_cast<std::uint16_t>(stored.size()));
    std::memcpy(p + 2, stored.data(), stored.size());
    p += 2 + stored.size();
    PutU64(p, static_cast<std::uint64_t>(length));
    PutU64(p + 8, info.times.creation);
    PutU64(p + 16, info.times.lastAccess);
    PutU64(p + 24, info.times.lastWrite);
    PutU32(p + 32, info.attributes);
    // records_ counts every record appended, including entries later withdrawn, and the final
    // message carries this count for the reader to match.
    ++records_;
    if (!Append(record.data(), record.size()) ||
        (first > 0 && !AppendSegment(chunk_.data(), static_cast<std::size_t>(first))))
        return EntryOutcome::ContainerNotWritten;

    // From here on the entry is in the stream: a failure can only withdraw it.
    const StreamedData streamed = StreamEntryData(
        source, length, first, atEnd, chunk_,
        [this](const std::uint8_t* data, std::size_t size) { return AppendSegment(data, size); },
        [this](const std::uint8_t* data, std::size_t size) { return Append(data, size); }, onData);
    if (streamed == StreamedData::NotWritten) return EntryOutcome::ContainerNotWritten;
    const bool whole = streamed == StreamedData::Whole;
    if (!whole) return EntryOutcome::DataIncomplete;
    ++written_;
    return EntryOutcome::EntryWritten;
}

// Finish is accepted only once, after a successful header and with no failed write. It seals the
// final message even when no entry was written.
bool StrongContainerWriter::Finish() {
    if (!ready_ || broken_ || finished_) return false;
    finished_ = true;
    const bool pushed = Push(true);
    stream_.reset();
    return pushed;
}

// ---------------------------------------------------------------------------------------------
// Reading

StrongContainerReader::StrongContainerReader(File& container) : container_(container) {
    // The length is taken once, here, and is used only to count the bytes that follow the last
    // message.
    length_ = container_.length();
}

StrongContainerReader::~StrongContainerReader() {
    if (!plain_.empty()) sodium_memzero(plain_.data(), plain_.size());
}

// Returns fewer than size bytes only at the end of the file, and -1 on a read error. position_
// advances by each byte read, so callers can tell how far the file goes.
std::int64_t StrongContainerReader::ReadExactly(std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t got = container_.read(out + done, size - done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
        position_ += got;
    }
    return static_cast<std::int64_t>(done);
}

StrongContainerReader::Header StrongContainerReader::CheckContainerHeader() {
    // Resets the reader so the header can be checked again from offset 0.
    phase_ = Phase::Start;
    keyCheckRead_ = false;
    position_ = 0;
    if (!container_.seek(0)) return Header::Unreadable;
    const std::int64_t got = ReadExactly(header_.data(), header_.size());
    if (got < 0) return Header::Unreadable;
    // Fewer bytes than the magic, or a different magic, means this is not such a container. A
    // matching magic with a short header means it is damaged.
    if (got < static_cast<std::int64_t>(kStrongMagic.size()) ||
        std::memcmp(header_.data(), kStrongMagic.data(), kStrongMagic.size()) != 0)
        return Header::Missing;
    if (got < static_cast<std::int64_t>(kStrongHeaderBytes)) return Header::Damaged;
    if (GetU16(header_.data() + kVersionAt) != kStrongVersion) return Header::Unsupported;
    // Version 1 was only ever written with Argon2id: another value is damage, not something newer.
    if (GetU16(header_.data() + kAlgorithmAt) != kStrongArgon2id13) return Header::Damaged;
    cost_.opsLimit = GetU32(header_.data() + kOpsAt);
    cost_.memLimit = GetU64(header_.data() + kMemAt);
    // Checked here, before anything is derived or allocated for them.
    if (!KeyDerivationAccepted(cost_)) return Header::Refused;
    phase_ = Phase::Password;
    return Header::Found;
}

StrongContainerReader::Password StrongContainerReader::CheckContainerPassword(std::string_view password) {
    // The cost is checked again, since this may be called without a successful
    // CheckContainerHeader in between.
    if (phase_ != Phase::Password || !KeyDerivationAccepted(cost_)) return Password::Damaged;
    // A container cut before the end of its key check is damaged whatever the password; that is
    // known before a key is derived.
    if (!keyCheckRead_) {
        if (ReadExactly(keyCheck_.data(), keyCheck_.size()) != static_cast<std::int64_t>(keyCheck_.size()))
            return Password::Damaged;
        keyCheckRead_ = true;
    }
    if (!StrongCryptoReady()) return Password::NoKey;
    const auto derived = std::make_unique<StrongKey>();
    std::uint8_t (&key)[kKeyBytes] = derived->bytes;
    if (!DeriveStrongKey(password, header_.data() + kSaltAt, cost_, key)) {
        sodium_memzero(key, sizeof key);
        return Password::NoKey;
    }
    auto stream = StartStream(header_.data() + kStreamHeaderAt, key);
    std::uint8_t nothing[1];
    unsigned long long size = 0;
    unsigned char tag = 0;
    // A failed pull leaves phase_ at Password, so another password can be tried.
    if (crypto_secretstream_xchacha20poly1305_pull(&stream->state, nothing, &size, &tag, keyCheck_.data(),
                                                   keyCheck_.size(), header_.data(), header_.size()) != 0)
        return Password::Refused;
    // Authentic, so the password is right; any other tag was not written by a KRYX writer.
    if (tag != kTagMessage) {
        phase_ = Phase::Damaged;
        return Password::Damaged;
    }
    stream_ = std::move(stream);
    // plain_ has 8 bytes beyond a block because the final message may carry a full block plus the
    // record count.
    sealed_.resize(kStrongMaxMessage);
    plain_.resize(kStrongBlock + 8);
    phase_ = Phase::Entries;
    return Password::Accepted;
}

bool StrongContainerReader::NextMessage() {
    if (!stream_) return false;
    std::uint8_t field[4];
    if (ReadExactly(field, sizeof field) != static_cast<std::int64_t>(sizeof field)) return false;
    const std::uint32_t size = GetU32(field);
    // Bounded before anything is read for it.
    if (size < kStrongMessageOverhead || size > kStrongMaxMessage) return false;
    if (ReadExactly(sealed_.data(), size) != static_cast<std::int64_t>(size)) return false;
    unsigned long long plainSize = 0;
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&stream_->state, plain_.data(), &plainSize, &tag, sealed_.data(),
                                                   size, nullptr, 0) != 0)
        return false;
    // Only two shapes are accepted: a TAG_MESSAGE with exactly one full block, as Append produces,
    // or a TAG_FINAL with at least the 8-byte count. The count is split off and is never handed
    // out as entry bytes.
    if (tag == kTagMessage && plainSize == kStrongBlock) {
        plainEnd_ = kStrongBlock;
    } else if (tag == kTagFinal && plainSize >= 8) {
        plainEnd_ = static_cast<std::size_t>(plainSize) - 8;
        count_ = GetU64(plain_.data() + plainEnd_);
        lastMessage_ = true;
    } else {
        return false;
    }
    plainPos_ = 0;
    return true;
}

// Copies bytes across message boundaries. It fails instead of reading past the final message.
bool StrongContainerReader::Take(std::uint8_t* out, std::size_t size) {
    while (size > 0) {
        if (plainPos_ == plainEnd_ && (lastMessage_ || !NextMessage())) return false;
        const std::size_t n = std::min(size, plainEnd_ - plainPos_);
        std::memcpy(out, plain_.data() + plainPos_, n);
        plainPos_ += n;
        out += n;
        size -= n;
    }
    return true;
}

// The reader becomes Damaged and drops its stream, so every later ReadNextEntry returns Damaged at
// the phase check.
StrongContainerReader::Next StrongContainerReader::Fail() {
    phase_ = Phase::Damaged;
    stream_.reset();
    return Next::Damaged;
}

StrongContainerReader::Restored StrongContainerReader::Fail(Restored restored) {
    Fail();
    restored.data = Data::Damaged;
    return restored;
}

StrongContainerReader::Next StrongContainerReader::ReadNextEntry(StrongEntryHeader& header) {
    if (phase_ == Phase::Ended) return Next::End;
    if (phase_ != Phase::Entries) return Next::Damaged;
    // The rest of an entry whose data was not fully decoded is skipped by decoding it with no
    // destination.
    if (inEntry_ && DecodeEntryData(nullptr).data == Data::Damaged) return Next::Damaged;

    while (plainPos_ == plainEnd_) {
        if (lastMessage_) {
            // The end of the stream: the count must match. Bytes after the last message belong to
            // no entry; the entries are whole, and the caller is told how many follow.
            if (count_ != records_) return Fail();
            std::uint8_t extra = 0;
            const std::int64_t got = ReadExactly(&extra, 1);
            if (got < 0) return Fail();
            const std::int64_t end = position_ - got;
            // Trailing bytes are probed by reading one byte past the final message. For example,
            // with length_ 1000 and the last message ending at 990, trailing_ becomes 10. When the
            // length is unknown or smaller, only the one byte seen is counted.
            if (got > 0) trailing_ = length_ > end ? length_ - end : got;
            phase_ = Phase::Ended;
            stream_.reset();
            return Next::End;
        }
        if (!NextMessage()) return Fail();
    }

    std::uint8_t field[kRecordFixedBytes];
    if (!Take(field, 2)) return Fail();
    header.name.resize(GetU16(field));
    if (!header.name.empty() && !Take(reinterpret_cast<std::uint8_t*>(header.name.data()), header.name.size()))
        return Fail();
    if (!Take(field, kRecordFixedBytes)) return Fail();
    const std::uint64_t length = GetU64(field);
    // A length beyond int64's range cannot be held in header.length and is taken as damage.
    if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return Fail();
    header.length = static_cast<std::int64_t>(length);
    header.times = {GetU64(field + 8), GetU64(field + 16), GetU64(field + 24)};
    header.attributes = GetU32(field + 32);
    ++records_;
    inEntry_ = true;
    entryLeft_ = length;
    segmentLeft_ = 0;
    entryLength_ = header.length;
    nextReport_ = kDataProgressStep;
    return Next::Entry;
}

// Reads segments of the current entry until its closing mark, writing them to destination or, when
// it is null, only passing over them.
StrongContainerReader::Restored StrongContainerReader::DecodeEntryData(File* destination) {
    Restored restored;
    if (phase_ != Phase::Entries || !inEntry_) return restored;
    for (;;) {
        if (segmentLeft_ == 0) {
            std::uint8_t field[4];
            if (!Take(field, sizeof field)) return Fail(restored);
            const std::uint32_t mark = GetU32(field);
            if (mark == kStrongEntryWithdrawn || mark == kStrongEntryWhole) {
                // Whole only with every byte the record promised.
                if (mark == kStrongEntryWhole && entryLeft_ != 0) return Fail(restored);
                inEntry_ = false;
                restored.data = mark == kStrongEntryWhole ? Data::Whole : Data::Withdrawn;
                return restored;
            }
            // A segment larger than a block, or larger than the bytes the entry has left, cannot
            // come from a writer.
            if (mark > kStrongBlock || mark > entryLeft_) return Fail(restored);
            segmentLeft_ = mark;
            entryLeft_ -= mark;
        }
        if (plainPos_ == plainEnd_ && (lastMessage_ || !NextMessage())) return Fail(restored);
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(segmentLeft_, plainEnd_ - plainPos_));
        const std::uint8_t* bytes = plain_.data() + plainPos_;
        plainPos_ += n;
        segmentLeft_ -= n;
        // A failed destination write leaves the stream in place. The positions already account for
        // the bytes, so the next ReadNextEntry can skip the remainder.
        if (destination && destination->write(bytes, n) != static_cast<std::int64_t>(n)) {
            restored.data = Data::NotWritten;
            return restored;
        }
        restored.bytes += static_cast<std::int64_t>(n);
        // onData is called roughly every kDataProgressStep bytes, but never for the entry's last
        // byte. For example, a step of 1 MiB and a 2.5 MiB entry give reports at 1 MiB and 2 MiB.
        if (restored.bytes >= nextReport_ && restored.bytes < entryLength_) {
            nextReport_ = restored.bytes + kDataProgressStep;
            if (onData) onData(restored.bytes, entryLength_);
        }
    }
}

}  // namespace rz
