#include "core/strong/StrongContainerV2.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/LittleEndian.h"

namespace rz {

static_assert(kStrongV2KeyCheckBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);

namespace {

// Plain header fields of version 2 beyond those every version has.
constexpr std::size_t kNoncePrefixAt = kStrongSaltAt + kStrongSaltBytes;
constexpr std::size_t kReservedAt = kNoncePrefixAt + kStrongNoncePrefixBytes;
static_assert(kReservedAt + 8 == kStrongHeaderBytes);

// Subkeys of the master key, both under one context so that no other use of the master key can
// meet them.
constexpr char kSubkeyContext[crypto_kdf_CONTEXTBYTES + 1] = "KRYXv2sk";
constexpr std::uint64_t kKeyCheckSubkey = 1;
constexpr std::uint64_t kChunkSubkey = 2;

// Master key to the two subkeys; the master key is wiped.
void DeriveSubkeys(std::uint8_t (&master)[kStrongKeyBytes], std::uint8_t (&keyCheck)[kStrongKeyBytes],
                   std::uint8_t (&chunk)[kStrongKeyBytes]) {
    crypto_kdf_derive_from_key(keyCheck, sizeof keyCheck, kKeyCheckSubkey, kSubkeyContext, master);
    crypto_kdf_derive_from_key(chunk, sizeof chunk, kChunkSubkey, kSubkeyContext, master);
    sodium_memzero(master, sizeof master);
}

void KeyCheckNonce(const std::uint8_t* prefix, std::uint8_t (&nonce)[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES]) {
    std::memset(nonce, 0, sizeof nonce);
    std::memcpy(nonce, prefix, kStrongNoncePrefixBytes);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writing

StrongContainerV2Writer::StrongContainerV2Writer(FileSystem& fs, File& container, StrongV2WriterOptions options)
    : fs_(fs), container_(container), options_(std::move(options)), leftOut_(container) {}

StrongContainerV2Writer::~StrongContainerV2Writer() {
    if (!source_.empty()) sodium_memzero(source_.data(), source_.size());
    if (!index_.empty()) sodium_memzero(index_.data(), index_.size());
}

bool StrongContainerV2Writer::WriteContainerHeader(std::string_view password) {
    if (started_) return false;
    started_ = true;
    const KeyDerivation& cost = options_.keyDerivation;
    if (!StrongCryptoReady() || !KeyDerivationAccepted(cost)) return false;

    auto crypto = std::make_unique<ChunkCrypto>();
    std::array<std::uint8_t, kStrongSaltBytes> salt;
    if (options_.fixedSalt) salt = *options_.fixedSalt;
    else randombytes_buf(salt.data(), salt.size());
    if (options_.fixedNoncePrefix) crypto->prefix = *options_.fixedNoncePrefix;
    else randombytes_buf(crypto->prefix.data(), crypto->prefix.size());

    std::uint8_t front[kStrongFirstChunkOffset] = {};
    std::uint8_t* header = front;
    std::memcpy(header, kStrongMagic.data(), kStrongMagic.size());
    PutU16(header + kStrongVersionAt, kStrongVersion2);
    PutU16(header + kStrongAlgorithmAt, kStrongArgon2id13);
    PutU32(header + kStrongOpsAt, static_cast<std::uint32_t>(cost.opsLimit));
    PutU64(header + kStrongMemAt, cost.memLimit);
    std::memcpy(header + kStrongSaltAt, salt.data(), salt.size());
    std::memcpy(header + kNoncePrefixAt, crypto->prefix.data(), crypto->prefix.size());
    std::memcpy(crypto->header.data(), header, kStrongHeaderBytes);

    const auto masterKey = std::make_unique<StrongKey>();
    std::uint8_t (&master)[kStrongKeyBytes] = masterKey->bytes;
    if (!DeriveStrongKey(password, salt.data(), cost, master)) {
        sodium_memzero(master, sizeof master);
        return false;
    }
    const auto keyCheckKey = std::make_unique<StrongKey>();
    std::uint8_t (&keyCheck)[kStrongKeyBytes] = keyCheckKey->bytes;
    DeriveSubkeys(master, keyCheck, crypto->key);
    // The key check: an empty message that authenticates the plain header along with the key.
    std::uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    KeyCheckNonce(crypto->prefix.data(), nonce);
    const std::uint8_t nothing = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(front + kStrongHeaderBytes, nullptr, &nothing, 0, header,
                                               kStrongHeaderBytes, nullptr, nonce, keyCheck);
    sodium_memzero(keyCheck, sizeof keyCheck);
    if (container_.write(front, sizeof front) != static_cast<std::int64_t>(sizeof front)) {
        broken_ = true;
        return false;
    }
    sealing_ = std::make_unique<ChunkSealing>(container_, std::move(crypto), options_.sealers);
    source_.resize(kStrongBlock);
    ready_ = true;
    return true;
}

bool StrongContainerV2Writer::Append(const std::uint8_t* data, std::size_t size) {
    if (sealing_->Append(data, size)) {
        streamLength_ = sealing_->length();
        return true;
    }
    broken_ = true;
    return false;
}

bool StrongContainerV2Writer::AppendSegment(const std::uint8_t* data, std::size_t size) {
    std::uint8_t field[4];
    PutU32(field, static_cast<std::uint32_t>(size));
    return Append(field, sizeof field) && Append(data, size);
}

bool StrongContainerV2Writer::AppendRecord(const std::string& stored, StrongEntryKind kind, std::uint64_t length,
                                           const FileInfo& info) {
    std::vector<std::uint8_t> record;
    AppendStrongRecord(record, stored, kind, length, info);
    ++records_;
    return Append(record.data(), record.size());
}

void StrongContainerV2Writer::AddToIndex(const std::string& stored, StrongEntryKind kind, bool withdrawn,
                                         std::uint64_t length, const FileInfo& info, std::uint64_t recordOffset) {
    AppendStrongIndexRecord(index_, stored, kind, withdrawn, length, info, recordOffset);
}

EntryOutcome StrongContainerV2Writer::NotWritten() {
    broken_ = true;
    return EntryOutcome::ContainerNotWritten;
}

EntryOutcome StrongContainerV2Writer::WriteEntry(const std::string& lockedFolder, const std::string& relativeName) {
    std::string stored;
    if (const auto refused = StrongStoredName(relativeName, stored)) return *refused;
    if (!ready_ || broken_ || finished_ || !sealing_->Poll()) return NotWritten();
    // The record goes out only once the first 64 KiB are in.
    EntrySource source;
    std::int64_t first = 0, length = 0;
    bool atEnd = false;
    if (const auto ended = StartStrongEntry(fs_, lockedFolder, relativeName, leftOut_, source_, source, first, atEnd, length))
        return *ended;
    const FileInfo& info = source.info;

    const std::uint64_t recordOffset = streamLength_;
    if (!AppendRecord(stored, StrongEntryKind::File, static_cast<std::uint64_t>(length), info) ||
        (first > 0 && !AppendSegment(source_.data(), static_cast<std::size_t>(first))))
        return NotWritten();

    // From here on the entry is in the stream: a failure can only withdraw it.
    const StreamedData streamed = StreamEntryData(
        source, length, first, atEnd, source_,
        [this](const std::uint8_t* data, std::size_t size) { return AppendSegment(data, size); },
        [this](const std::uint8_t* data, std::size_t size) { return Append(data, size); }, onData);
    if (streamed == StreamedData::NotWritten) return NotWritten();
    const bool whole = streamed == StreamedData::Whole;
    AddToIndex(stored, StrongEntryKind::File, !whole, static_cast<std::uint64_t>(length), info, recordOffset);
    if (!whole) return EntryOutcome::DataIncomplete;
    ++written_;
    return EntryOutcome::EntryWritten;
}

EntryOutcome StrongContainerV2Writer::WriteFolder(const std::string&, const std::string& relativeName,
                                                  const FileInfo& folder) {
    std::string stored;
    if (const auto refused = StrongStoredName(relativeName, stored)) return *refused;
    if (!ready_ || broken_ || finished_ || !sealing_->Poll()) return NotWritten();
    const std::uint64_t recordOffset = streamLength_;
    if (!AppendRecord(stored, StrongEntryKind::Folder, 0, folder)) return NotWritten();
    AddToIndex(stored, StrongEntryKind::Folder, false, 0, folder, recordOffset);
    ++written_;
    return EntryOutcome::EntryWritten;
}

bool StrongContainerV2Writer::Finish() {
    if (!ready_ || broken_ || finished_) return false;
    finished_ = true;
    const std::uint64_t indexOffset = streamLength_;
    if (!index_.empty() && !Append(index_.data(), index_.size())) return false;
    const std::uint8_t zeros[kStrongTrailerBytes] = {};
    const std::uint64_t padding = StrongPaddingBefore(streamLength_);
    if (padding > 0 && !Append(zeros, static_cast<std::size_t>(padding))) return false;
    std::uint8_t trailer[kStrongTrailerBytes];
    EncodeStrongTrailer(trailer, {indexOffset, index_.size(), records_}, kStrongTrailerMagic);
    if (!Append(trailer, sizeof trailer)) return false;
    // The trailer ends the last chunk, which holds at least the trailer.
    const bool closed = sealing_->Close();
    sealing_.reset();
    return closed;
}

// ---------------------------------------------------------------------------------------------
// Reading

StrongContainerV2Reader::StrongContainerV2Reader(File& container, StrongV2ReaderOptions options)
    : StrongEntryReading(false, false), container_(container), options_(options) {
    length_ = container_.length();
}

StrongContainerV2Reader::~StrongContainerV2Reader() = default;

StrongContainerV2Reader::Header StrongContainerV2Reader::CheckContainerHeader() {
    phase_ = Phase::Start;
    keyCheckRead_ = false;
    if (!container_.seek(0)) return Header::Unreadable;
    std::size_t got = 0;
    while (got < header_.size()) {
        const std::int64_t n = container_.read(header_.data() + got, header_.size() - got);
        if (n < 0) return Header::Unreadable;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < kStrongMagic.size() || std::memcmp(header_.data(), kStrongMagic.data(), kStrongMagic.size()) != 0)
        return Header::Missing;
    if (got < kStrongHeaderBytes) return Header::Damaged;
    if (GetU16(header_.data() + kStrongVersionAt) != kStrongVersion2) return Header::Unsupported;
    // Version 2 was only ever written with Argon2id: another value is damage, not something newer.
    if (GetU16(header_.data() + kStrongAlgorithmAt) != kStrongArgon2id13) return Header::Damaged;
    // A writer leaves them zero; anything else there was not written by one.
    if (GetU64(header_.data() + kReservedAt) != 0) return Header::Damaged;
    cost_.opsLimit = GetU32(header_.data() + kStrongOpsAt);
    cost_.memLimit = GetU64(header_.data() + kStrongMemAt);
    // Checked here, before anything is derived or allocated for them.
    if (!KeyDerivationAccepted(cost_)) return Header::Refused;
    phase_ = Phase::Password;
    return Header::Found;
}

StrongContainerV2Reader::Password StrongContainerV2Reader::CheckContainerPassword(std::string_view password) {
    if (phase_ != Phase::Password || !KeyDerivationAccepted(cost_)) return Password::Damaged;
    // A container cut before the end of its key check is damaged whatever the password; that is
    // known before a key is derived.
    if (!keyCheckRead_) {
        std::size_t got = 0;
        if (!container_.seek(kStrongHeaderBytes)) return Password::Damaged;
        while (got < keyCheck_.size()) {
            const std::int64_t n = container_.read(keyCheck_.data() + got, keyCheck_.size() - got);
            if (n <= 0) return Password::Damaged;
            got += static_cast<std::size_t>(n);
        }
        keyCheckRead_ = true;
    }
    if (!StrongCryptoReady()) return Password::NoKey;
    const auto masterKey = std::make_unique<StrongKey>();
    std::uint8_t (&master)[kStrongKeyBytes] = masterKey->bytes;
    if (!DeriveStrongKey(password, header_.data() + kStrongSaltAt, cost_, master)) {
        sodium_memzero(master, sizeof master);
        return Password::NoKey;
    }
    auto crypto = std::make_unique<ChunkCrypto>();
    const auto keyCheckKey = std::make_unique<StrongKey>();
    std::uint8_t (&keyCheck)[kStrongKeyBytes] = keyCheckKey->bytes;
    DeriveSubkeys(master, keyCheck, crypto->key);
    std::uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    KeyCheckNonce(header_.data() + kNoncePrefixAt, nonce);
    std::uint8_t nothing[1];
    const bool accepted =
        crypto_aead_xchacha20poly1305_ietf_decrypt(nothing, nullptr, nullptr, keyCheck_.data(), keyCheck_.size(),
                                                   header_.data(), header_.size(), nonce, keyCheck) == 0;
    sodium_memzero(keyCheck, sizeof keyCheck);
    if (!accepted) return Password::Refused;
    crypto->header = header_;
    std::memcpy(crypto->prefix.data(), header_.data() + kNoncePrefixAt, kStrongNoncePrefixBytes);
    opening_ = std::make_unique<ChunkOpening>(container_, std::move(crypto), ChunkLayoutFor(length_, kStrongFirstChunkOffset),
                                              options_.openers);
    phase_ = Phase::Open;
    return Password::Accepted;
}

const std::uint8_t* StrongContainerV2Reader::Peek(std::uint64_t at, std::size_t want, std::size_t& got) {
    // The data straight from the opened chunks.
    return opening_->Peek(at, want, got);
}

void StrongContainerV2Reader::Plan(std::uint64_t first, std::uint64_t end, bool onwards) {
    opening_->Expect(ChunkOf(first), ChunkOf((onwards ? indexOffset_ : end) - 1));
}

namespace {

// The index as it lies in the plain stream, from indexOffset up to indexEnd. Its chunks are read
// aside (see ChunkOpening::GetAside), so that the entries read along with it keep their chunks read
// ahead.
class IndexInChunks final : public StrongIndexBytes {
public:
    IndexInChunks(ChunkOpening& opening, std::uint64_t indexOffset, std::uint64_t indexEnd)
        : opening_(opening), from_(indexOffset), at_(indexOffset), end_(indexEnd) {}
    bool Rewind() override {
        at_ = from_;
        return true;
    }
    bool Read(std::uint8_t* out, std::size_t size) override {
        if (size > end_ - at_ || !opening_.ReadAside(at_, out, size)) return false;
        at_ += size;
        return true;
    }
    bool AtEnd() override { return at_ == end_; }

private:
    ChunkOpening& opening_;
    const std::uint64_t from_;
    std::uint64_t at_;
    const std::uint64_t end_;
};

}  // namespace

StrongContainerV2Reader::Index StrongContainerV2Reader::ReadIndex() {
    // Nothing is known of the container before the password: that is no damage.
    if (phase_ != Phase::Open) return Index::Damaged;
    if (indexFound_) return Index::Found;
    const ChunkLayout& layout = opening_->layout();
    // The trailer lies wholly in the last chunk.
    if (layout.chunks == 0 || layout.lastSealed < kStrongChunkOverhead + kStrongTrailerBytes) return IndexDamaged();
    const std::uint64_t trailerAt = layout.plain - kStrongTrailerBytes;
    opening_->Expect(layout.chunks - 1, layout.chunks - 1);
    Cursor cursor{trailerAt};
    std::uint8_t trailer[kStrongTrailerBytes];
    if (!Take(cursor, trailer, sizeof trailer)) return IndexDamaged();
    StrongTrailer told;
    if (!DecodeStrongTrailer(trailer, told, kStrongTrailerMagic)) return IndexDamaged();
    const std::uint64_t indexOffset = told.indexOffset;
    const std::uint64_t indexLength = told.indexLength;
    const std::uint64_t count = told.count;
    // The index ends where the padding the writer would put before this trailer begins, and holds
    // at least the fixed part and one name byte of each record.
    if (indexOffset > trailerAt || indexLength > trailerAt - indexOffset) return IndexDamaged();
    const std::uint64_t indexEnd = indexOffset + indexLength;
    if (indexEnd + StrongPaddingBefore(indexEnd) != trailerAt) return IndexDamaged();
    if (count > indexLength / (kStrongIndexFixedBytes + 1) || (count == 0) != (indexLength == 0) ||
        (count == 0) != (indexOffset == 0))
        return IndexDamaged();
    // Where the entries end is known now, even if the index turns out not to hold together.
    trailerRead_ = true;
    indexOffset_ = indexOffset;

    // Every record is checked once here, before any entry is handed out; they are read again as the
    // entries are taken.
    indexBytes_ = std::make_unique<IndexInChunks>(*opening_, indexOffset, indexEnd);
    index_ = std::make_unique<StrongIndexWalk>(*indexBytes_, count, indexOffset);
    if (!index_->Check()) return IndexDamaged();
    // The padding, if any, is zero.
    std::uint8_t padding[kStrongTrailerBytes];
    const auto paddingBytes = static_cast<std::size_t>(trailerAt - indexEnd);
    cursor.at = indexEnd;
    if (!Take(cursor, padding, paddingBytes)) return IndexDamaged();
    for (std::size_t i = 0; i < paddingBytes; ++i)
        if (padding[i] != 0) return IndexDamaged();
    indexFound_ = true;
    return Index::Found;
}

std::optional<StrongContainerV2Reader::Next> StrongContainerV2Reader::WalkEndsHere() {
    if (walkAt_ == 0) opening_->Expect(0, opening_->layout().chunks - 1);
    // With the trailer read, the entries end where it says the index begins, whatever is there.
    if (trailerRead_ && walkAt_ >= indexOffset_) {
        if (walkAt_ != indexOffset_) return WalkDamaged();
        return WalkEnded();
    }
    return std::nullopt;
}

}  // namespace rz
