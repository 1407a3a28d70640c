#include "core/strong/StrongContainerV3.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/LittleEndian.h"
#include "platform/Threads.h"

namespace rz {

namespace {

// The plain header beyond the magic and the version: zero but for the nonce prefix.
constexpr std::size_t kZeroBeforePrefix = 10;
constexpr std::size_t kZeroAfterPrefix = kStrongV3NoncePrefixAt + kStrongNoncePrefixBytes;
static_assert(kZeroAfterPrefix <= kStrongHeaderBytes);

// A key slot's fields.
constexpr std::size_t kSlotAlgorithmAt = 0;
constexpr std::size_t kSlotOpsAt = 4;
constexpr std::size_t kSlotMemAt = 8;
constexpr std::size_t kSlotSaltAt = 16;
constexpr std::size_t kSlotNonceAt = kSlotSaltAt + kStrongSaltBytes;
constexpr std::size_t kSlotWrappedAt = kSlotNonceAt + kStrongNonceBytes;
constexpr std::size_t kSlotWrappedBytes = kStrongKeyBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kSlotReservedAt = kSlotWrappedAt + kSlotWrappedBytes;
static_assert(kSlotReservedAt <= kStrongKeySlotBytes);

// The chunk key is made from the file key under a context of its own.
constexpr char kSubkeyContext[crypto_kdf_CONTEXTBYTES + 1] = "KRYXv3sk";
constexpr std::uint64_t kChunkSubkey = 1;

constexpr std::size_t kIndexHeadBytes = kStrongV3IndexHeadBytes;
constexpr std::size_t kBlockRecordBytes = kStrongV3BlockRecordBytes;

void SlotAdditionalData(const std::uint8_t (&header)[kStrongHeaderBytes], const StrongKeySlot& slot,
                        std::uint8_t (&ad)[kStrongHeaderBytes + kSlotWrappedAt]) {
    std::memcpy(ad, header, kStrongHeaderBytes);
    std::memcpy(ad + kStrongHeaderBytes, slot.bytes.data(), kSlotWrappedAt);
}

std::unique_ptr<ChunkCrypto> ChunkCryptoFor(const std::uint8_t (&header)[kStrongHeaderBytes],
                                            const std::uint8_t (&fileKey)[kStrongKeyBytes]) {
    auto crypto = std::make_unique<ChunkCrypto>();
    crypto_kdf_derive_from_key(crypto->key, sizeof crypto->key, kChunkSubkey, kSubkeyContext, fileKey);
    std::memcpy(crypto->header.data(), header, kStrongHeaderBytes);
    std::memcpy(crypto->prefix.data(), header + kStrongV3NoncePrefixAt, kStrongNoncePrefixBytes);
    return crypto;
}

// Rounded up without the sum that would run over for a length near 2^64.
std::uint64_t BlockCount(std::uint64_t entryStream) {
    return entryStream / kStrongBlockBytes + (entryStream % kStrongBlockBytes != 0 ? 1 : 0);
}

}  // namespace

namespace {
std::atomic<int> newContainerLevel{kStrongLevelDefault};
}  // namespace

int NewContainerLevel() { return newContainerLevel.load(); }
void SetNewContainerLevel(int level) { newContainerLevel.store(std::clamp(level, 0, kStrongLevelMax)); }

bool StrongKeySlot::empty() const { return AllZero(bytes.data(), bytes.size()); }

namespace {

// fileKey sealed under a derived key into slot, with the fields the key was derived with.
void SealStrongSlot(const std::uint8_t (&header)[kStrongHeaderBytes], const std::uint8_t (&fileKey)[kStrongKeyBytes],
                    const KeyDerivation& cost, const std::array<std::uint8_t, kStrongSaltBytes>& salt,
                    const std::array<std::uint8_t, kStrongNonceBytes>& nonce, const StrongKey& wrapping,
                    StrongKeySlot& slot) {
    slot.bytes.fill(0);
    std::uint8_t* s = slot.bytes.data();
    PutU16(s + kSlotAlgorithmAt, kStrongArgon2id13);
    PutU32(s + kSlotOpsAt, static_cast<std::uint32_t>(cost.opsLimit));
    PutU64(s + kSlotMemAt, cost.memLimit);
    std::memcpy(s + kSlotSaltAt, salt.data(), salt.size());
    std::memcpy(s + kSlotNonceAt, nonce.data(), nonce.size());
    std::uint8_t ad[kStrongHeaderBytes + kSlotWrappedAt];
    SlotAdditionalData(header, slot, ad);
    crypto_aead_xchacha20poly1305_ietf_encrypt(s + kSlotWrappedAt, nullptr, fileKey, kStrongKeyBytes, ad, sizeof ad,
                                               nullptr, nonce.data(), wrapping.bytes);
}

}  // namespace

bool WrapStrongKey(const std::uint8_t (&header)[kStrongHeaderBytes], const std::uint8_t (&fileKey)[kStrongKeyBytes],
                   std::string_view password, const KeyDerivation& cost,
                   const std::array<std::uint8_t, kStrongSaltBytes>& salt,
                   const std::array<std::uint8_t, kStrongNonceBytes>& nonce, StrongKeySlot& slot) {
    if (!StrongCryptoReady() || !KeyDerivationAccepted(cost)) return false;
    const auto wrapping = std::make_unique<StrongKey>();
    if (!DeriveStrongKey(password, salt.data(), cost, wrapping->bytes)) {
        slot.bytes.fill(0);
        return false;
    }
    SealStrongSlot(header, fileKey, cost, salt, nonce, *wrapping, slot);
    sodium_memzero(wrapping->bytes, sizeof wrapping->bytes);
    return true;
}

// The derivation and its outcome; the password is kept only until it is done.
struct NewSlotKey::Work {
    Secret password;
    std::unique_ptr<StrongKey> key = std::make_unique<StrongKey>();
    std::atomic<bool> done{false};
    bool derived = false;
    std::thread thread;

    void Derive(const KeyDerivation& cost, const std::uint8_t* salt) {
        derived = StrongCryptoReady() && KeyDerivationAccepted(cost) &&
                  DeriveStrongKey(password.view(), salt, cost, key->bytes);
        if (!derived) sodium_memzero(key->bytes, sizeof key->bytes);
        password.clear();
        done = true;
    }
};

NewSlotKey::NewSlotKey(std::string_view password, const KeyDerivation& cost,
                       const std::optional<std::array<std::uint8_t, kStrongSaltBytes>>& fixedSalt)
    : work_(std::make_unique<Work>()), cost_(cost) {
    if (fixedSalt) salt_ = *fixedSalt;
    else if (StrongCryptoReady()) randombytes_buf(salt_.data(), salt_.size());
    work_->password = Secret(password);
    if (ThreadsAvailable()) {
        try {
            work_->thread = std::thread([this] { work_->Derive(cost_, salt_.data()); });
            return;
        } catch (const std::system_error&) {
        }
    }
    work_->Derive(cost_, salt_.data());
}

NewSlotKey::~NewSlotKey() {
    if (work_->thread.joinable()) work_->thread.join();
    sodium_memzero(work_->key->bytes, sizeof work_->key->bytes);
}

bool NewSlotKey::ready() const { return work_->done; }

const StrongKey* NewSlotKey::key() {
    if (work_->thread.joinable()) work_->thread.join();
    return work_->derived ? work_->key.get() : nullptr;
}

KeySlotState SlotStateOf(const StrongKeySlot& slot) {
    if (slot.empty()) return KeySlotState::Empty;
    const std::uint8_t* s = slot.bytes.data();
    if (GetU16(s + kSlotAlgorithmAt) == kStrongSlotX25519)
        return IsRecipientSlot(s) ? KeySlotState::Recipient : KeySlotState::Damaged;
    if (GetU16(s + kSlotAlgorithmAt) != kStrongArgon2id13) {
        // A slot of another kind has more to it than its first field; one that has not is an empty
        // slot with a byte changed.
        const bool more = !AllZero(s + kSlotAlgorithmAt + 2, kStrongKeySlotBytes - kSlotAlgorithmAt - 2);
        return GetU16(s + kSlotAlgorithmAt) != 0 && more ? KeySlotState::Unknown : KeySlotState::Damaged;
    }
    if (GetU16(s + 2) != 0 || !AllZero(s + kSlotReservedAt, kStrongKeySlotBytes - kSlotReservedAt))
        return KeySlotState::Damaged;
    const KeyDerivation cost{GetU32(s + kSlotOpsAt), GetU64(s + kSlotMemAt)};
    return KeyDerivationAccepted(cost) ? KeySlotState::Password : KeySlotState::Refused;
}

Unwrapped UnwrapStrongKey(const std::uint8_t (&header)[kStrongHeaderBytes], const StrongKeySlot& slot,
                          std::string_view password, std::uint8_t (&fileKey)[kStrongKeyBytes]) {
    if (SlotStateOf(slot) != KeySlotState::Password) return Unwrapped::Damaged;
    if (!StrongCryptoReady()) return Unwrapped::NoKey;
    const std::uint8_t* s = slot.bytes.data();
    const KeyDerivation cost{GetU32(s + kSlotOpsAt), GetU64(s + kSlotMemAt)};
    const auto wrapping = std::make_unique<StrongKey>();
    if (!DeriveStrongKey(password, s + kSlotSaltAt, cost, wrapping->bytes)) return Unwrapped::NoKey;
    std::uint8_t ad[kStrongHeaderBytes + kSlotWrappedAt];
    SlotAdditionalData(header, slot, ad);
    const bool opened = crypto_aead_xchacha20poly1305_ietf_decrypt(fileKey, nullptr, nullptr, s + kSlotWrappedAt,
                                                                   kSlotWrappedBytes, ad, sizeof ad, s + kSlotNonceAt,
                                                                   wrapping->bytes) == 0;
    sodium_memzero(wrapping->bytes, sizeof wrapping->bytes);
    if (!opened) sodium_memzero(fileKey, kStrongKeyBytes);
    return opened ? Unwrapped::Key : Unwrapped::Refused;
}

namespace {

constexpr std::size_t kNoSlot = ~std::size_t{0};

constexpr std::size_t SlotAt(std::size_t slot) {
    return static_cast<std::size_t>(kStrongKeySlotsOffset) + slot * kStrongKeySlotBytes;
}

// The holds of a password change, each let go by the time it ends.
class Holding {
public:
    explicit Holding(const PasswordChangeHold* hold) : hold_(hold) {}
    ~Holding() { Release(); }
    bool Take(bool exclusive) {
        if (!hold_ || !hold_->take) return true;
        held_ = hold_->take(exclusive);
        return held_;
    }
    void Release() {
        if (held_ && hold_->release) hold_->release();
        held_ = false;
    }

private:
    const PasswordChangeHold* hold_;
    bool held_ = false;
};

// The writes of a password change and what the disk gives back of them. was is what the disk held
// of the first bytes (up to kStrongPasswordCheckBytes) before anything was written.
class SlotWriting {
public:
    enum class Put { ReadBack, Failed, Otherwise };

    // The slot opened is the one whose key the change was opened with; made, where one is written,
    // goes into newAt. The data begins at dataAt.
    SlotWriting(UpdateFile& file, std::vector<std::uint8_t> was, std::size_t opened, std::size_t newAt,
                const StrongKeySlot& made, std::size_t dataAt)
        : file_(file), was_(std::move(was)), opened_(opened), newAt_(newAt), made_(made), dataAt_(dataAt),
          disk_(was_.size()) {}

    const std::vector<std::uint8_t>& was() const { return was_; }

    // Writes bytes into slot and reads the first bytes back from the disk: they are to be expected.
    Put Write(std::size_t slot, const std::uint8_t* bytes, const std::vector<std::uint8_t>& expected) {
        if (!file_.seek(static_cast<std::int64_t>(SlotAt(slot))) ||
            file_.write(bytes, kStrongKeySlotBytes) != static_cast<std::int64_t>(kStrongKeySlotBytes) || !file_.flush() ||
            !ReadDisk())
            return Put::Failed;
        return disk_ == expected ? Put::ReadBack : Put::Otherwise;
    }

    // After a put that did not read back: the first of targets is written over the first bytes, and
    // the next after it, until the disk gives back bytes under which the old or the new password
    // opens the container and the data is as it was. Fills in what the report says of that.
    void Settle(const std::vector<const std::vector<std::uint8_t>*>& targets, PasswordChangeReport& report) {
        for (std::size_t next = 0;; ++next) {
            if (!ReadDisk()) {
                report.opens = PasswordsOpening::Unknown;
            } else {
                Assess(report);
                if (report.opens != PasswordsOpening::Neither && report.dataAsItWas) return;
            }
            if (next == targets.size()) return;
            const std::vector<std::uint8_t>& target = *targets[next];
            // Written whole from the start, the way a file system is least likely to get wrong.
            if (file_.seek(0) && file_.write(target.data(), target.size()) == static_cast<std::int64_t>(target.size()))
                (void)file_.flush();
        }
    }

private:
    bool ReadDisk() { return file_.readFromDisk(0, disk_.data(), disk_.size()); }

    bool Same(std::size_t at, const std::uint8_t* bytes, std::size_t size) const {
        return std::memcmp(disk_.data() + at, bytes, size) == 0;
    }

    void Assess(PasswordChangeReport& report) const {
        const bool header = Same(0, was_.data(), kStrongHeaderBytes);
        const bool oldOpens = header && Same(SlotAt(opened_), was_.data() + SlotAt(opened_), kStrongKeySlotBytes);
        const bool newOpens = header && newAt_ != kNoSlot && Same(SlotAt(newAt_), made_.bytes.data(), kStrongKeySlotBytes);
        report.opens = oldOpens && newOpens ? PasswordsOpening::Both
                       : oldOpens           ? PasswordsOpening::Old
                       : newOpens           ? PasswordsOpening::New
                                            : PasswordsOpening::Neither;
        const std::size_t data = std::min(dataAt_, was_.size());
        report.dataAsItWas = Same(data, was_.data() + data, was_.size() - data);
    }

    UpdateFile& file_;
    const std::vector<std::uint8_t> was_;
    const std::size_t opened_;
    const std::size_t newAt_;
    const StrongKeySlot& made_;
    const std::size_t dataAt_;
    std::vector<std::uint8_t> disk_;
};

}  // namespace

PasswordChangeReport ChangeStrongPassword(UpdateFile& file, std::string_view oldPassword,
                                          const std::function<std::optional<Secret>()>& newPassword,
                                          const KeyDerivation& cost, const PasswordChangeHold* hold) {
    SlotChange change;
    change.newPassword = newPassword;
    return ChangeStrongSlots(file, StrongOpener{oldPassword}, change, cost, hold);
}

namespace {

// The slot a new key goes into: one that holds no key in use (empty, passed over), else another
// password's (the one a change stopped left behind, or a second password); never the slot opened
// or a recipient's.
std::optional<std::size_t> FreeSlot(const std::vector<KeySlotState>& states, std::size_t opened, bool overPassword) {
    for (const KeySlotState wanted : {KeySlotState::Empty, KeySlotState::Damaged, KeySlotState::Unknown,
                                      KeySlotState::Refused, KeySlotState::Password}) {
        if (wanted == KeySlotState::Password && !overPassword) break;
        for (std::size_t i = 0; i < states.size(); ++i)
            if (i != opened && states[i] == wanted) return i;
    }
    return std::nullopt;
}

}  // namespace

PasswordChangeReport ChangeStrongSlots(UpdateFile& file, const StrongOpener& opener, const SlotChange& change,
                                       const KeyDerivation& cost, const PasswordChangeHold* hold) {
    PasswordChangeReport report;
    const auto ended = [&](PasswordChange outcome) {
        report.outcome = outcome;
        return report;
    };
    Holding holding(hold);
    // The header and slots as a reader takes them: nothing is changed in a container it refuses.
    if (!holding.Take(false)) return ended(PasswordChange::NotHeld);
    std::size_t slotCount = 0;
    {
        StrongContainerV3Reader reader(file);
        if (reader.CheckContainerHeader() != StrongContainerV3Reader::Header::Found)
            return ended(PasswordChange::Damaged);
        slotCount = reader.slotCount();
    }
    const std::size_t frontBytes = SlotAt(slotCount);
    std::vector<std::uint8_t> front(frontBytes);
    std::size_t got = 0;
    if (!file.seek(0)) return ended(PasswordChange::Damaged);
    while (got < frontBytes) {
        const std::int64_t n = file.read(front.data() + got, frontBytes - got);
        if (n <= 0) return ended(PasswordChange::Damaged);
        got += static_cast<std::size_t>(n);
    }
    holding.Release();

    std::uint8_t header[kStrongHeaderBytes];
    std::memcpy(header, front.data(), sizeof header);
    std::vector<StrongKeySlot> slots(slotCount);
    std::vector<KeySlotState> states(slotCount);
    for (std::size_t i = 0; i < slotCount; ++i) {
        std::memcpy(slots[i].bytes.data(), front.data() + SlotAt(i), kStrongKeySlotBytes);
        states[i] = SlotStateOf(slots[i]);
    }
    const auto fileKey = std::make_unique<StrongKey>();
    std::optional<std::size_t> opened;
    for (std::size_t i = 0; i < slotCount && !opened; ++i) {
        if (states[i] == KeySlotState::Recipient && opener.identities) {
            for (const auto& identity : *opener.identities)
                if (UnwrapWithIdentity(header, slots[i].bytes.data(), *identity, fileKey->bytes)) {
                    opened = i;
                    break;
                }
            continue;
        }
        if (states[i] != KeySlotState::Password || opener.identities) continue;
        switch (UnwrapStrongKey(header, slots[i], opener.password, fileKey->bytes)) {
            case Unwrapped::Key: opened = i; break;
            case Unwrapped::NoKey: return ended(PasswordChange::NoKey);
            case Unwrapped::Refused:
            case Unwrapped::Damaged: break;
        }
    }
    if (!opened) return ended(PasswordChange::Refused);
    const auto endedWiped = [&](PasswordChange outcome) {
        sodium_memzero(fileKey->bytes, sizeof fileKey->bytes);
        return ended(outcome);
    };

    // What is written, slot by slot, each read back before the next: a new slot first, then the
    // slots cleared.
    StrongKeySlot made;
    std::size_t newAt = kNoSlot;
    std::vector<std::size_t> cleared;
    const auto keysLeft = [&](const std::vector<std::size_t>& out) {
        std::size_t left = 0;
        for (std::size_t i = 0; i < slotCount; ++i)
            if ((states[i] == KeySlotState::Password || states[i] == KeySlotState::Recipient) &&
                std::find(out.begin(), out.end(), i) == out.end())
                ++left;
        return left;
    };
    switch (change.kind) {
        case SlotChange::Kind::NewPassword: {
            // A password slot of another password is written over only where the old password opened
            // the container, as it always was: the password change of a container of two slots.
            const auto free = FreeSlot(states, *opened, !opener.identities);
            if (!free) return endedWiped(PasswordChange::NoFreeSlot);
            const std::optional<Secret> typed = change.newPassword ? change.newPassword() : std::nullopt;
            if (!typed || typed->empty()) return endedWiped(PasswordChange::Cancelled);
            std::array<std::uint8_t, kStrongSaltBytes> salt;
            std::array<std::uint8_t, kStrongNonceBytes> nonce;
            randombytes_buf(salt.data(), salt.size());
            randombytes_buf(nonce.data(), nonce.size());
            if (!WrapStrongKey(header, fileKey->bytes, typed->view(), cost, salt, nonce, made))
                return endedWiped(PasswordChange::NoKey);
            newAt = *free;
            // The old password goes; opened with an identity, every password there was.
            for (std::size_t i = 0; i < slotCount; ++i)
                if (i != newAt && states[i] == KeySlotState::Password && (opener.identities || i == *opened))
                    cleared.push_back(i);
            break;
        }
        case SlotChange::Kind::AddRecipient: {
            for (std::size_t i = 0; i < slotCount; ++i)
                if (SlotIsFor(slots[i].bytes.data(), fileKey->bytes, change.recipient))
                    return endedWiped(PasswordChange::AlreadyThere);
            const auto free = FreeSlot(states, *opened, false);
            if (!free) return endedWiped(PasswordChange::NoFreeSlot);
            if (!WrapForRecipient(header, fileKey->bytes, change.recipient, made.bytes.data()))
                return endedWiped(PasswordChange::NoKey);
            newAt = *free;
            break;
        }
        case SlotChange::Kind::RemoveRecipient:
            for (std::size_t i = 0; i < slotCount; ++i)
                if (SlotIsFor(slots[i].bytes.data(), fileKey->bytes, change.recipient)) cleared.push_back(i);
            if (cleared.empty()) return endedWiped(PasswordChange::NotThere);
            break;
        case SlotChange::Kind::RemovePassword:
            for (std::size_t i = 0; i < slotCount; ++i)
                if (states[i] == KeySlotState::Password || states[i] == KeySlotState::Refused) cleared.push_back(i);
            if (cleared.empty()) return endedWiped(PasswordChange::NotThere);
            break;
    }
    sodium_memzero(fileKey->bytes, sizeof fileKey->bytes);
    if (newAt == kNoSlot && keysLeft(cleared) == 0) return ended(PasswordChange::LastKey);
    report.slot = newAt != kNoSlot ? newAt : cleared.front();
    report.replaced = newAt != kNoSlot ? states[newAt] : KeySlotState::Empty;

    // From here on no other program reads or writes the slots, and they are written only as read.
    if (!holding.Take(true)) return ended(PasswordChange::NotHeld);
    const std::int64_t length = file.length();
    if (length < 0) return ended(PasswordChange::NotWritten);
    if (length < static_cast<std::int64_t>(frontBytes)) return ended(PasswordChange::Overtaken);
    std::vector<std::uint8_t> was(
        static_cast<std::size_t>(std::min<std::int64_t>(length, static_cast<std::int64_t>(kStrongPasswordCheckBytes))));
    if (!file.readFromDisk(0, was.data(), was.size())) return ended(PasswordChange::NotWritten);
    if (was.size() < frontBytes || std::memcmp(was.data(), front.data(), frontBytes) != 0)
        return ended(PasswordChange::Overtaken);

    SlotWriting writing(file, std::move(was), *opened, newAt, made, frontBytes);
    const auto failed = [](SlotWriting::Put put) {
        return put == SlotWriting::Put::Failed ? PasswordChange::NotWritten : PasswordChange::Unverified;
    };
    std::vector<std::pair<std::size_t, const std::uint8_t*>> steps;
    const std::array<std::uint8_t, kStrongKeySlotBytes> zeros{};
    if (newAt != kNoSlot) steps.emplace_back(newAt, made.bytes.data());
    for (const std::size_t i : cleared) steps.emplace_back(i, zeros.data());
    // The new slot first: until it reads back as written, the old ones stay; where a step does not
    // read back, what it was to give is written whole, else the container as it was.
    std::vector<std::uint8_t> state = writing.was();
    for (std::size_t k = 0; k < steps.size(); ++k) {
        std::vector<std::uint8_t> next = state;
        std::memcpy(next.data() + SlotAt(steps[k].first), steps[k].second, kStrongKeySlotBytes);
        if (const auto put = writing.Write(steps[k].first, steps[k].second, next); put != SlotWriting::Put::ReadBack) {
            if (k == 0) writing.Settle({&writing.was()}, report);
            else writing.Settle({&next, &writing.was()}, report);
            return ended(failed(put));
        }
        state = std::move(next);
    }
    return ended(PasswordChange::Changed);
}

// ---------------------------------------------------------------------------------------------
// Writing

StrongContainerV3Writer::StrongContainerV3Writer(FileSystem& fs, File& container, StrongV3WriterOptions options)
    : fs_(fs), container_(container), options_(std::move(options)), leftOut_(container) {}

StrongContainerV3Writer::~StrongContainerV3Writer() {
    // The pipelines go first: their workers may still hand frames to the sealing.
    compression_.reset();
    sealing_.reset();
    if (fileKey_) sodium_memzero(fileKey_->bytes, sizeof fileKey_->bytes);
    if (!source_.empty()) sodium_memzero(source_.data(), source_.size());
    if (!index_.empty()) sodium_memzero(index_.data(), index_.size());
}

bool StrongContainerV3Writer::WrapSlot(const std::uint8_t (&header)[kStrongHeaderBytes], StrongKeySlot& slot) {
    const StrongKey* wrapping = options_.slotKey->key();
    if (wrapping)
        SealStrongSlot(header, fileKey_->bytes, options_.slotKey->cost(), options_.slotKey->salt(), slotNonce_,
                       *wrapping, slot);
    sodium_memzero(fileKey_->bytes, sizeof fileKey_->bytes);
    fileKey_.reset();
    options_.slotKey.reset();
    return wrapping != nullptr;
}

bool StrongContainerV3Writer::WriteContainerHeader(std::string_view password) {
    if (started_) return false;
    started_ = true;
    const std::size_t keys = options_.recipients.size() + (options_.password ? 1 : 0);
    if (keys == 0 || StrongV4SlotsFor(keys) > kStrongV4SlotsMax || !StrongCryptoReady()) return false;
    if (options_.password) {
        if (!options_.slotKey)
            options_.slotKey = std::make_shared<NewSlotKey>(password, options_.keyDerivation, options_.fixedSalt);
        if (!KeyDerivationAccepted(options_.slotKey->cost())) return false;
    }

    fileKey_ = std::make_unique<StrongKey>();
    if (options_.fixedFileKey) std::memcpy(fileKey_->bytes, options_.fixedFileKey->data(), kStrongKeyBytes);
    else randombytes_buf(fileKey_->bytes, kStrongKeyBytes);
    if (options_.fixedSlotNonce) slotNonce_ = *options_.fixedSlotNonce;
    else randombytes_buf(slotNonce_.data(), slotNonce_.size());
    std::array<std::uint8_t, kStrongNoncePrefixBytes> prefix;
    if (options_.fixedNoncePrefix) prefix = *options_.fixedNoncePrefix;
    else randombytes_buf(prefix.data(), prefix.size());

    // A container of a password alone is of version 3, with its two slots; one for recipients of
    // version 4, whose header says how many slots its table has.
    const bool table = !options_.recipients.empty();
    const std::size_t slots = table ? StrongV4SlotsFor(keys) : kStrongKeySlots;
    std::vector<std::uint8_t> front(static_cast<std::size_t>(StrongFirstChunkOffset(slots)), 0);
    std::memcpy(header_, kStrongMagic.data(), kStrongMagic.size());
    PutU16(header_ + kStrongVersionAt, table ? kStrongVersion4 : kStrongVersion3);
    if (table) PutU16(header_ + kStrongV4SlotCountAt, static_cast<std::uint16_t>(slots));
    std::memcpy(header_ + kStrongV3NoncePrefixAt, prefix.data(), prefix.size());
    std::memcpy(front.data(), header_, sizeof header_);
    auto crypto = ChunkCryptoFor(header_, fileKey_->bytes);
    // The recipients' slots follow the password's.
    std::size_t at = kStrongKeySlotsOffset + (options_.password ? kStrongKeySlotBytes : 0);
    for (const X25519Recipient& recipient : options_.recipients) {
        const auto ephemeral = options_.fixedEphemeral ? &*options_.fixedEphemeral : nullptr;
        const auto nonce = options_.fixedRecipientNonce ? &*options_.fixedRecipientNonce : nullptr;
        if (!WrapForRecipient(header_, fileKey_->bytes, recipient, front.data() + at, ephemeral, nonce)) return false;
        at += kStrongKeySlotBytes;
    }
    // A slot key still being derived leaves the first slot empty until Finish fills it; where the
    // container cannot be written at its start again, it is waited for.
    if (!options_.password) {
        sodium_memzero(fileKey_->bytes, sizeof fileKey_->bytes);
        fileKey_.reset();
    } else if (options_.slotKey->ready() || !options_.seekable) {
        StrongKeySlot slot;
        if (!WrapSlot(header_, slot)) return false;
        std::memcpy(front.data() + kStrongKeySlotsOffset, slot.bytes.data(), kStrongKeySlotBytes);
    }
    if (container_.write(front.data(), front.size()) != static_cast<std::int64_t>(front.size())) {
        broken_ = true;
        return false;
    }
    sealing_ = std::make_unique<ChunkSealing>(container_, std::move(crypto), options_.sealers);
    compression_ = std::make_unique<BlockCompression>(
        options_.level, options_.compressors,
        [this](const std::uint8_t* header, const std::uint8_t* stored, std::size_t size) {
            std::uint8_t record[kBlockRecordBytes] = {};
            PutU32(record, GetU32(header + 4));
            record[4] = header[8];
            blocks_.insert(blocks_.end(), record, record + sizeof record);
            return sealing_->Append(header, kStrongFrameHeaderBytes) && sealing_->Append(stored, size);
        });
    source_.resize(kStrongBlock);
    ready_ = true;
    return true;
}

bool StrongContainerV3Writer::Filled(std::size_t n) {
    inBlock_ += n;
    entryStream_ += n;
    if (inBlock_ < kStrongBlockBytes) return true;
    inBlock_ = 0;
    const bool fewFiles = recordsInBlock_ <= 1;
    recordsInBlock_ = 0;
    if (compression_->Submit(kStrongBlockBytes, fewFiles, std::exchange(zeros_, {}))) return true;
    broken_ = true;
    return false;
}

bool StrongContainerV3Writer::Emit(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const std::size_t n = std::min(size, kStrongBlockBytes - inBlock_);
        std::memcpy(compression_->block() + inBlock_, data, n);
        data += n;
        size -= n;
        if (!Filled(n)) return false;
    }
    return true;
}

bool StrongContainerV3Writer::AppendSegment(const std::uint8_t* data, std::size_t size) {
    if (data == compression_->block() + inBlock_ + 4) {
        // Read in place: only its length field goes in front of it.
        PutU32(compression_->block() + inBlock_, static_cast<std::uint32_t>(size));
        return Filled(4 + size);
    }
    std::uint8_t field[4];
    PutU32(field, static_cast<std::uint32_t>(size));
    return Emit(field, sizeof field) && Emit(data, size);
}

bool StrongContainerV3Writer::AppendZeros(std::size_t size) {
    std::uint8_t field[4];
    PutU32(field, static_cast<std::uint32_t>(size));
    if (!Emit(field, sizeof field)) return false;
    while (size > 0) {
        const std::size_t n = std::min(size, kStrongBlockBytes - inBlock_);
        if (!zeros_.empty() && zeros_.back().at + zeros_.back().size == inBlock_) zeros_.back().size += n;
        else zeros_.push_back({inBlock_, n});
        size -= n;
        if (!Filled(n)) return false;
    }
    return true;
}

EntryOutcome StrongContainerV3Writer::NotWritten() {
    broken_ = true;
    return EntryOutcome::ContainerNotWritten;
}

bool StrongContainerV3Writer::IndexTakes(std::size_t nameBytes, std::uint64_t extent) const {
    // What the index takes so far, this entry's record in it, and a record for each block the
    // stream of entries will then fill.
    return index_.size() + StrongV3IndexBytes(BlockCount(entryStream_ + extent), 1, nameBytes) <= options_.indexMax;
}

EntryOutcome StrongContainerV3Writer::WriteEntry(const std::string& lockedFolder, const std::string& relativeName) {
    std::string stored;
    if (const auto refused = StrongStoredName(relativeName, stored)) return *refused;
    if (!ready_ || broken_ || finished_ || !compression_->Poll() || !sealing_->Poll()) return NotWritten();
    // As in version 2: the record goes out only once the first 64 KiB are in.
    EntrySource source;
    std::int64_t first = 0, length = 0;
    bool atEnd = false;
    if (const auto ended = StartStrongEntry(fs_, lockedFolder, relativeName, leftOut_, source_, source, first, atEnd, length))
        return *ended;
    const FileInfo& info = source.info;
    if (!IndexTakes(stored.size(), StrongSmallestExtent(stored.size(), StrongEntryKind::File, false,
                                                         static_cast<std::uint64_t>(length))))
        return EntryOutcome::ContainerTooLarge;

    const std::uint64_t recordOffset = entryStream_;
    std::vector<std::uint8_t> record;
    AppendStrongRecord(record, stored, StrongEntryKind::File, static_cast<std::uint64_t>(length), info);
    ++records_;
    ++recordsInBlock_;
    if (!Emit(record.data(), record.size()) ||
        (first > 0 && !AppendSegment(source_.data(), static_cast<std::size_t>(first))))
        return NotWritten();

    // A segment that fits in the block being filled is read straight into it, behind room for its
    // length field.
    const StreamedData streamed = StreamEntryData(
        source, length, first, atEnd, source_,
        [this](const std::uint8_t* data, std::size_t size) { return AppendSegment(data, size); },
        [this](const std::uint8_t* data, std::size_t size) { return Emit(data, size); }, onData,
        [this](std::size_t size) -> std::uint8_t* {
            if (inBlock_ + 4 + size > kStrongBlockBytes) return nullptr;
            return compression_->block() + inBlock_ + 4;
        },
        [this](std::size_t size) { return AppendZeros(size); });
    if (streamed == StreamedData::NotWritten) return NotWritten();
    const bool whole = streamed == StreamedData::Whole;
    AppendStrongIndexRecord(index_, stored, StrongEntryKind::File, !whole, static_cast<std::uint64_t>(length), info,
                            recordOffset);
    if (!whole) return EntryOutcome::DataIncomplete;
    ++written_;
    return EntryOutcome::EntryWritten;
}

EntryOutcome StrongContainerV3Writer::WriteFolder(const std::string&, const std::string& relativeName,
                                                  const FileInfo& folder) {
    std::string stored;
    if (const auto refused = StrongStoredName(relativeName, stored)) return *refused;
    if (!ready_ || broken_ || finished_ || !compression_->Poll() || !sealing_->Poll()) return NotWritten();
    if (!IndexTakes(stored.size(), StrongSmallestExtent(stored.size(), StrongEntryKind::Folder, false, 0)))
        return EntryOutcome::ContainerTooLarge;
    const std::uint64_t recordOffset = entryStream_;
    std::vector<std::uint8_t> record;
    AppendStrongRecord(record, stored, StrongEntryKind::Folder, 0, folder);
    ++records_;
    ++recordsInBlock_;
    if (!Emit(record.data(), record.size())) return NotWritten();
    AppendStrongIndexRecord(index_, stored, StrongEntryKind::Folder, false, 0, folder, recordOffset);
    ++written_;
    return EntryOutcome::EntryWritten;
}

bool StrongContainerV3Writer::Finish() {
    if (!ready_ || broken_ || finished_) return false;
    finished_ = true;
    if (inBlock_ > 0 && !compression_->Submit(inBlock_, recordsInBlock_ <= 1, std::move(zeros_))) return false;
    if (!compression_->Finish()) return false;
    compression_.reset();

    std::vector<std::uint8_t> plain(kIndexHeadBytes);
    PutU64(plain.data(), entryStream_);
    PutU64(plain.data() + 8, blocks_.size() / kBlockRecordBytes);
    plain.insert(plain.end(), blocks_.begin(), blocks_.end());
    plain.insert(plain.end(), index_.begin(), index_.end());
    std::vector<std::uint8_t> frame;
    MakeFrame(plain.data(), plain.size(), options_.level, FrameKind::Index, frame);
    sodium_memzero(plain.data(), plain.size());

    const std::uint64_t frameAt = sealing_->length();
    if (!sealing_->Append(frame.data(), frame.size())) return false;
    const std::uint8_t zeros[kStrongTrailerBytes] = {};
    const std::uint64_t padding = StrongPaddingBefore(sealing_->length());
    if (padding > 0 && !sealing_->Append(zeros, static_cast<std::size_t>(padding))) return false;
    std::uint8_t trailer[kStrongTrailerBytes];
    EncodeStrongTrailer(trailer, {frameAt, frame.size(), records_}, kStrongV3TrailerMagic);
    if (!sealing_->Append(trailer, sizeof trailer)) return false;
    const bool closed = sealing_->Close();
    sealing_.reset();
    if (!closed) return false;
    if (!fileKey_) return true;
    // A slot whose key was derived beside the writing goes into its place last: the container is
    // whole only then.
    StrongKeySlot slot;
    return WrapSlot(header_, slot) && container_.seek(kStrongKeySlotsOffset) &&
           container_.write(slot.bytes.data(), kStrongKeySlotBytes) == static_cast<std::int64_t>(kStrongKeySlotBytes);
}

// ---------------------------------------------------------------------------------------------
// Reading

StrongContainerV3Reader::StrongContainerV3Reader(File& container, StrongV3ReaderOptions options)
    : StrongEntryReading(true, true), container_(container), options_(options) {
    length_ = container_.length();
    // A container whose length is not known (standard input) is walked front to back.
    streamed_ = length_ < 0;
    // Blocks decompress on every core while the caller hands on what they hold.
    for (int i = std::min(StrongWorkerCount(options.openers, 0), 2); i > 0; --i)
        ahead_.push_back(std::make_unique<FrameDecompression>(true));
    cache_.resize(1);
}

StrongContainerV3Reader::~StrongContainerV3Reader() {
    // Whole blocks: a buffer cut down for a smaller block keeps bytes of a larger one beyond its size.
    for (Cached& cached : cache_) WipeBuffer(cached.plain);
    WipeBuffer(compressed_);
}

StrongContainerV3Reader::Header StrongContainerV3Reader::CheckContainerHeader() {
    phase_ = Phase::Start;
    std::uint8_t head[kStrongHeaderBytes];
    if (!container_.seek(0)) return Header::Unreadable;
    const auto readAll = [&](std::uint8_t* into, std::size_t size) -> std::int64_t {
        std::size_t got = 0;
        while (got < size) {
            const std::int64_t n = container_.read(into + got, size - got);
            if (n < 0) return -1;
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return static_cast<std::int64_t>(got);
    };
    const std::int64_t got = readAll(head, sizeof head);
    if (got < 0) return Header::Unreadable;
    if (got < static_cast<std::int64_t>(kStrongMagic.size()) || std::memcmp(head, kStrongMagic.data(), kStrongMagic.size()) != 0)
        return Header::Missing;
    if (got < static_cast<std::int64_t>(kStrongVersionAt + 2)) return Header::Damaged;
    version_ = GetU16(head + kStrongVersionAt);
    if (version_ != kStrongVersion3 && version_ != kStrongVersion4) return Header::Unsupported;
    if (got < static_cast<std::int64_t>(sizeof head)) return Header::Damaged;
    // Version 4 gives its table's size where version 3 has zeros.
    std::size_t slots = kStrongKeySlots;
    std::size_t zeroFrom = kZeroBeforePrefix;
    if (version_ == kStrongVersion4) {
        slots = GetU16(head + kStrongV4SlotCountAt);
        zeroFrom = kStrongV4SlotCountAt + 2;
        if (slots == 0 || slots > kStrongV4SlotsMax) return Header::Damaged;
    }
    if (!AllZero(head + zeroFrom, kStrongV3NoncePrefixAt - zeroFrom) ||
        !AllZero(head + kZeroAfterPrefix, kStrongHeaderBytes - kZeroAfterPrefix))
        return Header::Damaged;
    std::memcpy(header_, head, kStrongHeaderBytes);
    firstChunk_ = StrongFirstChunkOffset(slots);
    std::vector<std::uint8_t> table(slots * kStrongKeySlotBytes);
    const std::int64_t inTable = readAll(table.data(), table.size());
    if (inTable < 0) return Header::Unreadable;
    if (inTable < static_cast<std::int64_t>(table.size())) return Header::Damaged;
    // At least one slot a reader can try. A damaged slot, or one of an unknown kind or with limits
    // beyond the accepted ones, costs only itself: it is never tried.
    bool usable = false;
    bool refused = false;
    slots_.assign(slots, {});
    slotStates_.assign(slots, KeySlotState::Empty);
    for (std::size_t i = 0; i < slots; ++i) {
        std::memcpy(slots_[i].bytes.data(), table.data() + i * kStrongKeySlotBytes, kStrongKeySlotBytes);
        slotStates_[i] = SlotStateOf(slots_[i]);
        usable = usable || slotStates_[i] == KeySlotState::Password || slotStates_[i] == KeySlotState::Recipient;
        refused = refused || slotStates_[i] == KeySlotState::Refused;
    }
    if (!usable) return refused ? Header::Refused : Header::Damaged;
    phase_ = Phase::Password;
    return Header::Found;
}

void StrongContainerV3Reader::Opened(std::size_t i, const std::uint8_t (&fileKey)[kStrongKeyBytes]) {
    if (streamed_)
        opening_ = std::make_unique<ChunkOpening>(container_, ChunkCryptoFor(header_, fileKey), firstChunk_,
                                                  ChunkOpening::Streamed{});
    else
        opening_ = std::make_unique<ChunkOpening>(container_, ChunkCryptoFor(header_, fileKey),
                                                  ChunkLayoutFor(length_, firstChunk_), options_.openers);
    openedSlot_ = i;
    phase_ = Phase::Open;
}

StrongContainerV3Reader::Password StrongContainerV3Reader::CheckContainerPassword(std::string_view password) {
    if (phase_ != Phase::Password) return Password::Damaged;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slotStates_[i] != KeySlotState::Password) continue;
        const auto fileKey = std::make_unique<StrongKey>();
        switch (UnwrapStrongKey(header_, slots_[i], password, fileKey->bytes)) {
            case Unwrapped::Refused: continue;
            case Unwrapped::Damaged: continue;
            case Unwrapped::NoKey: return Password::NoKey;
            case Unwrapped::Key: break;
        }
        Opened(i, fileKey->bytes);
        sodium_memzero(fileKey->bytes, sizeof fileKey->bytes);
        return Password::Accepted;
    }
    return Password::Refused;
}

StrongContainerV3Reader::Password StrongContainerV3Reader::CheckContainerIdentities(
    const std::vector<std::unique_ptr<X25519Identity>>& identities) {
    if (phase_ != Phase::Password) return Password::Damaged;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (slotStates_[i] != KeySlotState::Recipient) continue;
        const auto fileKey = std::make_unique<StrongKey>();
        for (const auto& identity : identities) {
            if (!UnwrapWithIdentity(header_, slots_[i].bytes.data(), *identity, fileKey->bytes)) continue;
            Opened(i, fileKey->bytes);
            sodium_memzero(fileKey->bytes, sizeof fileKey->bytes);
            return Password::Accepted;
        }
    }
    return Password::Refused;
}

StrongContainerV3Reader::Index StrongContainerV3Reader::IndexDamaged() {
    blockChecked_.clear();
    blocks_.clear();
    blocksBase_ = 0;
    return StrongEntryReading::IndexDamaged();
}

namespace {

// The index's plain bytes from its first record on, decompressed from its frame as they are read.
// The frame's chunks are read aside (see ChunkOpening::GetAside), so that the blocks read along with
// it keep their chunks read ahead.
class IndexInFrame final : public StrongIndexBytes {
public:
    IndexInFrame(ChunkOpening& opening, std::uint64_t frameAt, const FrameHeader& frame)
        : frame_(frame, [chunks = &opening, stored = frameAt + kStrongFrameHeaderBytes](std::uint64_t at,
                                                                                         std::size_t& got) {
              // As much as its chunk holds.
              return chunks->PeekAside(stored + at, ~std::size_t{0}, got);
          }) {}
    // The head and the list of blocks, read before the records.
    FrameReading& frame() { return frame_; }
    void RecordsAt(std::uint64_t at) { recordsAt_ = at; }

    bool Rewind() override {
        frame_.Restart();
        return frame_.Read(nullptr, recordsAt_);
    }
    bool Read(std::uint8_t* out, std::size_t size) override { return frame_.Read(out, size); }
    bool AtEnd() override { return frame_.AtEnd(); }

private:
    FrameReading frame_;
    std::uint64_t recordsAt_ = 0;
};

}  // namespace

StrongContainerV3Reader::Index StrongContainerV3Reader::ReadIndex() {
    if (phase_ != Phase::Open) return Index::Damaged;
    if (indexFound_) return Index::Found;
    // The index lies behind the entries, where a stream gets only after walking them: not damage.
    if (streamed_) return Index::Damaged;
    const ChunkLayout& layout = opening_->layout();
    if (layout.chunks == 0 || layout.lastSealed < kStrongChunkOverhead + kStrongTrailerBytes) return IndexDamaged();
    const std::uint64_t trailerAt = layout.plain - kStrongTrailerBytes;
    opening_->Expect(layout.chunks - 1, layout.chunks - 1);
    std::uint8_t trailer[kStrongTrailerBytes];
    StrongTrailer told;
    if (!opening_->Read(trailerAt, trailer, sizeof trailer) || !DecodeStrongTrailer(trailer, told, kStrongV3TrailerMagic))
        return IndexDamaged();
    // The index frame ends where the padding before this trailer begins.
    if (told.indexOffset > trailerAt || told.indexLength > trailerAt - told.indexOffset ||
        told.indexLength < kStrongFrameHeaderBytes)
        return IndexDamaged();
    const std::uint64_t frameEnd = told.indexOffset + told.indexLength;
    if (frameEnd + StrongPaddingBefore(frameEnd) != trailerAt) return IndexDamaged();
    std::uint8_t head[kStrongFrameHeaderBytes];
    FrameHeader frame;
    if (!opening_->Read(told.indexOffset, head, sizeof head) || !DecodeFrameHeader(head, frame) ||
        frame.kind != FrameKind::Index || frame.stored != told.indexLength - kStrongFrameHeaderBytes ||
        frame.plain > kStrongV3IndexMax || frame.plain < kIndexHeadBytes)
        return IndexDamaged();

    // The index is read twice as it is decompressed: once here, where every field is checked before
    // any entry is handed out, and again as the entries are taken; it is never held whole.
    auto bytes = std::make_unique<IndexInFrame>(*opening_, told.indexOffset, frame);
    FrameReading& plain = bytes->frame();
    std::uint8_t field[kIndexHeadBytes];
    if (!plain.Read(field, kIndexHeadBytes)) return IndexDamaged();
    const std::uint64_t entryStream = GetU64(field);
    const std::uint64_t blockCount = GetU64(field + 8);
    if (blockCount != BlockCount(entryStream) || blockCount > (frame.plain - kIndexHeadBytes) / kBlockRecordBytes)
        return IndexDamaged();
    blocks_.clear();
    std::uint64_t frameAt = 0;
    for (std::uint64_t b = 0; b < blockCount; ++b) {
        std::uint8_t record[kBlockRecordBytes];
        if (!plain.Read(record, sizeof record)) return IndexDamaged();
        Block block;
        block.frameAt = frameAt;
        block.plain = static_cast<std::uint32_t>(b + 1 < blockCount ? kStrongBlockBytes : entryStream - b * kStrongBlockBytes);
        block.stored = GetU32(record);
        std::uint8_t encoded[kStrongFrameHeaderBytes] = {};
        FrameHeader check{block.plain, block.stored, FrameMethod::Stored, FrameKind::Entries};
        EncodeFrameHeader(encoded, check);
        encoded[8] = record[4];
        if (!AllZero(record + 5, 3) || !DecodeFrameHeader(encoded, check)) return IndexDamaged();
        block.method = check.method;
        frameAt += kStrongFrameHeaderBytes + block.stored;
        // The frames lie one after the other from the start of the stream up to the index's own:
        // a list of more blocks than there are frames before it is not kept.
        if (frameAt > told.indexOffset) return IndexDamaged();
        blocks_.push_back(block);
    }
    if (frameAt != told.indexOffset) return IndexDamaged();

    bytes->RecordsAt(kIndexHeadBytes + blockCount * kBlockRecordBytes);
    indexBytes_ = std::move(bytes);
    index_ = std::make_unique<StrongIndexWalk>(*indexBytes_, told.count, entryStream);
    if (!index_->Check() || (told.count == 0) != (entryStream == 0)) return IndexDamaged();
    entryStream_ = entryStream;
    indexFrameAt_ = told.indexOffset;
    blockChecked_.assign(blocks_.size(), false);
    indexFound_ = true;
    return Index::Found;
}

const std::uint8_t* StrongContainerV3Reader::Peek(std::uint64_t at, std::size_t want, std::size_t& got) {
    got = 0;
    const std::uint64_t b = at / kStrongBlockBytes;
    while (b >= BlocksKnown() && !indexFound_ && FindBlock()) {
    }
    if (!BlockHeld(b)) return nullptr;
    const Block& block = BlockAt(b);
    const auto within = static_cast<std::size_t>(at % kStrongBlockBytes);
    if (within >= block.plain) return nullptr;
    if (!FrameAsIndexed(b)) return nullptr;
    const std::size_t left = std::min<std::size_t>(want, block.plain - within);
    if (block.method == FrameMethod::Stored) {
        return opening_->Peek(block.frameAt + kStrongFrameHeaderBytes + within, left, got);
    }
    Cached* cached = CachedBlock(b);
    if (!cached) {
        // The slot of this block where it failed before, else the one taken longest ago.
        cached = &*std::min_element(cache_.begin(), cache_.end(), [&](const Cached& x, const Cached& y) {
            const bool xb = x.block == static_cast<std::int64_t>(b), yb = y.block == static_cast<std::int64_t>(b);
            return xb != yb ? xb : x.taken < y.taken;
        });
        cached->block = static_cast<std::int64_t>(b);
        cached->whole = false;
        const auto ahead = std::find_if(ahead_.begin(), ahead_.end(), [&](const auto& a) { return a->block() == cached->block; });
        if (ahead != ahead_.end()) {
            cached->whole = (*ahead)->Take(cached->plain);
        } else {
            GrowWiped(compressed_, block.stored);
            if (cached->plain.size() < block.plain) GrowWiped(cached->plain, block.plain);
            if (cached->plain.size() < block.plain) cached->plain.resize(block.plain);
            ++decompressed_;
            cached->whole = opening_->Read(block.frameAt + kStrongFrameHeaderBytes, compressed_.data(), block.stored) &&
                            DecompressFrame(compressed_.data(), block.stored, cached->plain.data(), block.plain);
        }
        // The next blocks decompress on the other cores while this one is taken.
        if (cached->whole) DecompressAhead(b);
    }
    cached->taken = ++takes_;
    if (!cached->whole) return nullptr;
    got = left;
    return cached->plain.data() + within;
}

StrongContainerV3Reader::Cached* StrongContainerV3Reader::CachedBlock(std::uint64_t b) {
    for (Cached& cached : cache_)
        if (cached.block == static_cast<std::int64_t>(b) && cached.whole) return &cached;
    return nullptr;
}

bool StrongContainerV3Reader::FrameAsIndexed(std::uint64_t b) {
    if (blockChecked_[b - blocksBase_]) return true;
    const Block& block = BlockAt(b);
    std::uint8_t head[kStrongFrameHeaderBytes];
    FrameHeader frame;
    if (!opening_->Read(block.frameAt, head, sizeof head) || !DecodeFrameHeader(head, frame) ||
        frame.kind != FrameKind::Entries || frame.plain != block.plain || frame.stored != block.stored ||
        frame.method != block.method)
        return false;
    blockChecked_[b - blocksBase_] = true;
    return true;
}

void StrongContainerV3Reader::DecompressAhead(std::uint64_t b) {
    // Read here, in the stream's order, and only blocks the caller's bytes reach into: never one it
    // may not take. A block that cannot be read is left to Peek, which finds it lost.
    std::uint64_t next = b + 1;
    for (const auto& a : ahead_)
        if (a->block() > static_cast<std::int64_t>(b)) next = std::max(next, static_cast<std::uint64_t>(a->block()) + 1);
    for (const auto& a : ahead_) {
        if (a->block() > static_cast<std::int64_t>(b)) continue;
        if (next >= BlocksKnown() || next * kStrongBlockBytes >= needEnd_) return;
        const Block& block = BlockAt(next);
        if (block.method != FrameMethod::Zstd || !FrameAsIndexed(next) ||
            !opening_->Read(block.frameAt + kStrongFrameHeaderBytes, a->stored(block.stored), block.stored))
            return;
        ++decompressed_;
        a->Start(static_cast<std::int64_t>(next), block.stored, block.plain);
        ++next;
    }
}

void StrongContainerV3Reader::Plan(std::uint64_t first, std::uint64_t end, bool onwards) {
    needEnd_ = end;
    if (blocks_.empty() || end <= first) return;
    // From the first byte the block still needs read, to the chunk of the last byte, or of its
    // whole frame where that is compressed. The first byte is the frame's header where that is not
    // checked yet, the block's stored byte itself where it is, and nothing of a block decompressed
    // already: reading from the frame again would read and open its chunks once more for every
    // entry in it.
    const std::uint64_t b = first / kStrongBlockBytes;
    // Nothing is planned past the blocks found: a part of a walked entry is read up to a bound the
    // walk did not check.
    if (!BlockHeld(b)) return;
    const Block& from = BlockAt(b);
    std::uint64_t start = from.frameAt;
    if (from.method == FrameMethod::Zstd && CachedBlock(b)) {
        if (b + 1 >= BlocksKnown() || (!onwards && end <= (b + 1) * kStrongBlockBytes)) return;
        start = BlockAt(b + 1).frameAt;
    } else if (from.method == FrameMethod::Stored && blockChecked_[b - blocksBase_]) {
        start = from.frameAt + kStrongFrameHeaderBytes + first % kStrongBlockBytes;
    }
    std::uint64_t last = 0;
    if (onwards) {
        last = indexFrameAt_ > 0 ? indexFrameAt_ - 1 : 0;
    } else {
        const Block& to = BlockAt(std::min<std::uint64_t>((end - 1) / kStrongBlockBytes, BlocksKnown() - 1));
        last = to.method == FrameMethod::Zstd ? to.frameAt + kStrongFrameHeaderBytes + to.stored - 1
                                              : to.frameAt + kStrongFrameHeaderBytes + (end - 1) % kStrongBlockBytes;
    }
    opening_->Expect(ChunkOf(start), ChunkOf(std::max(last, start)));
}

bool StrongContainerV3Reader::ReadPart(std::size_t k, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    const StrongEntry* indexed = Entry(k);
    if (!indexed) return false;
    const StrongEntry& e = *indexed;
    const auto length = static_cast<std::uint64_t>(e.length);
    if (e.kind != StrongEntryKind::File || e.withdrawn || offset > length || size > length - offset) return false;
    if (size == 0) return true;
    const std::uint64_t recordEnd = e.recordOffset + 2 + e.name.size() + kStrongRecordFixedBytes;
    const std::uint64_t end = index_->end();
    Plan(recordEnd + StrongDataOffset(offset), recordEnd + StrongDataOffset(offset + size - 1) + 1, false);
    while (size > 0) {
        // Within one segment at a time: the length fields between are not data.
        const std::size_t n = std::min<std::uint64_t>(size, kStrongBlock - offset % kStrongBlock);
        Cursor cursor{recordEnd + StrongDataOffset(offset), end};
        if (!Take(cursor, out, n)) return false;
        out += n;
        offset += n;
        size -= n;
    }
    return true;
}

std::uint64_t StrongContainerV3Reader::StoredBytes(std::size_t k) {
    if (!Entry(k)) return 0;
    const std::uint64_t from = index_->entry().recordOffset;
    const std::uint64_t end = index_->end();
    double share = 0;
    for (std::uint64_t b = from / kStrongBlockBytes; b < BlocksKnown() && b * kStrongBlockBytes < end; ++b) {
        const std::uint64_t start = b * kStrongBlockBytes;
        const Block& block = BlockAt(b);
        const std::uint64_t overlap = std::min(end, start + block.plain) - std::max(from, start);
        share += static_cast<double>(overlap) * (block.stored + kStrongFrameHeaderBytes) / block.plain;
    }
    return static_cast<std::uint64_t>(share + 0.5);
}

bool StrongContainerV3Reader::FindBlock() {
    if (framesEnded_ || phase_ != Phase::Open) return false;
    std::uint8_t head[kStrongFrameHeaderBytes];
    FrameHeader frame;
    // Only the last block is shorter than the others: a frame after it can only be the index's.
    const bool afterLast = !blocks_.empty() && blocks_.back().plain < kStrongBlockBytes;
    if (!opening_->Read(nextFrameAt_, head, sizeof head) || !DecodeFrameHeader(head, frame) ||
        (frame.kind == FrameKind::Entries && (afterLast || frame.plain == 0 || frame.plain > kStrongBlockBytes))) {
        framesEnded_ = true;
        damage_ = true;
        return false;
    }
    if (frame.kind == FrameKind::Index) {
        framesEnded_ = true;
        framesWhole_ = true;
        indexFrameBytes_ = kStrongFrameHeaderBytes + std::uint64_t{frame.stored};
        return false;
    }
    // A stream is walked once: the blocks before the one the walk is in are not read again, and
    // are let go, so that what is kept does not grow with the container.
    while (streamed_ && !blocks_.empty() && blocksBase_ < walkAt_ / kStrongBlockBytes) {
        blocks_.erase(blocks_.begin());
        blockChecked_.erase(blockChecked_.begin());
        ++blocksBase_;
    }
    blocks_.push_back({nextFrameAt_, frame.plain, frame.stored, frame.method});
    blockChecked_.push_back(true);
    walkFound_ += frame.plain;
    nextFrameAt_ += kStrongFrameHeaderBytes + frame.stored;
    return true;
}

std::optional<StrongContainerV3Reader::Next> StrongContainerV3Reader::WalkEndsHere() {
    if (!walkStarted_) {
        walkStarted_ = true;
        if (opening_->layout().chunks > 0) opening_->Expect(0, opening_->layout().chunks - 1);
    }
    // The entries end with the last block, before the index's frame: at the end of the blocks found
    // so far (the last of them short or not), the next frame tells which.
    while (walkAt_ >= walkFound_ && FindBlock()) {
    }
    if (walkAt_ >= walkFound_) {
        if (walkAt_ != walkFound_ || !framesWhole_) return WalkDamaged();
        if (streamed_ && !StreamEndsWhole()) return WalkDamaged();
        return WalkEnded();
    }
    return std::nullopt;
}

bool StrongContainerV3Reader::StreamEndsWhole() {
    // Only the last chunk authenticates as the last, so the stream was not cut short (nor did it go
    // on) once it has; its trailer then names the index frame the walk ended at and as many entries
    // as it found. The index itself tells a walk nothing more: its chunks are authenticated.
    std::uint8_t trailer[kStrongTrailerBytes];
    std::uint64_t plainLength = 0;
    StrongTrailer told;
    if (!opening_->ReadToEnd(nextFrameAt_, trailer, plainLength) ||
        !DecodeStrongTrailer(trailer, told, kStrongV3TrailerMagic))
        return false;
    const std::uint64_t frameEnd = nextFrameAt_ + indexFrameBytes_;
    return told.indexOffset == nextFrameAt_ && told.indexLength == indexFrameBytes_ && told.count == walkEntries_ &&
           frameEnd + StrongPaddingBefore(frameEnd) + kStrongTrailerBytes == plainLength;
}

bool StrongContainerV3Reader::WalkTakes(const StrongRecord& raw) {
    // No writer could have listed more entries than an index frame holds: a stream that goes on
    // past that was not written as one container. (The index of a container the writer finishes
    // takes at most kStrongV3IndexMax bytes; the walk also reads one an earlier writer made larger,
    // whose index is not read.)
    walkIndexBytes_ += kStrongIndexFixedBytes + raw.name.size();
    ++walkEntries_;
    return StrongV3IndexBytes(BlocksKnown(), 0, walkIndexBytes_) <= options_.walkIndexMax;
}

std::uint64_t StrongContainerV3Reader::walkPosition() const {
    const std::uint64_t b = walkAt_ / kStrongBlockBytes;
    if (BlockHeld(b)) return BlockAt(b).frameAt;
    return nextFrameAt_;
}

}  // namespace rz
