#include "core/strong/StrongFormat.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/LittleEndian.h"

namespace rz {

static_assert(kStrongArgon2id13 == crypto_pwhash_ALG_ARGON2ID13);
static_assert(kStrongSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(kStrongKeyBytes == crypto_kdf_KEYBYTES);
static_assert(KeyDerivation{}.opsLimit == crypto_pwhash_OPSLIMIT_MODERATE);
static_assert(KeyDerivation{}.memLimit == crypto_pwhash_MEMLIMIT_MODERATE);
static_assert(kStrongOpsMin == crypto_pwhash_OPSLIMIT_MIN && kStrongMemMin == crypto_pwhash_MEMLIMIT_MIN);
static_assert(kStrongMemMax == crypto_pwhash_MEMLIMIT_MODERATE);
static_assert(kStrongWorkMax == std::uint64_t{crypto_pwhash_OPSLIMIT_MODERATE} * crypto_pwhash_MEMLIMIT_MODERATE);
// Every container the program writes opens with every version that has these limits.
static_assert(KeyDerivation{}.opsLimit * KeyDerivation{}.memLimit <= kStrongWorkMax);

namespace {
std::atomic<std::uint64_t> gNewOps{KeyDerivation{}.opsLimit};
std::atomic<std::uint64_t> gNewMem{KeyDerivation{}.memLimit};
}  // namespace

KeyDerivation NewContainerKeyDerivation() { return {gNewOps.load(), gNewMem.load()}; }

void SetNewContainerKeyDerivation(const KeyDerivation& cost) {
    gNewOps.store(cost.opsLimit);
    gNewMem.store(cost.memLimit);
}

bool StrongCryptoReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

int StrongContainerVersion(File& container) {
    if (!container.seek(0)) return -1;
    std::uint8_t front[kStrongVersionAt + 2];
    std::size_t done = 0;
    while (done < sizeof front) {
        const std::int64_t got = container.read(front + done, sizeof front - done);
        if (got < 0) return -1;
        if (got == 0) return 0;
        done += static_cast<std::size_t>(got);
    }
    if (std::memcmp(front, kStrongMagic.data(), kStrongMagic.size()) != 0) return 0;
    return GetU16(front + kStrongVersionAt);
}

bool DeriveStrongKey(std::string_view password, const std::uint8_t* salt, const KeyDerivation& cost,
                     std::uint8_t (&key)[kStrongKeyBytes]) {
    if (!StrongCryptoReady()) return false;
    // An empty view may have no data pointer, which libsodium does not take.
    const char* bytes = password.empty() ? "" : password.data();
    return crypto_pwhash(key, kStrongKeyBytes, bytes, password.size(), salt, cost.opsLimit,
                         static_cast<std::size_t>(cost.memLimit), crypto_pwhash_ALG_ARGON2ID13) == 0;
}

bool KeyDerivationAccepted(const KeyDerivation& cost) {
    if (cost.opsLimit < kStrongOpsMin || cost.opsLimit > kStrongOpsMax) return false;
    if (cost.memLimit < kStrongMemMin || cost.memLimit > kStrongMemMax) return false;
    // Both are bounded above, so the product cannot overflow.
    return cost.opsLimit * cost.memLimit <= kStrongWorkMax;
}

std::optional<EntryOutcome> StrongStoredName(const std::string& relativeName, std::string& stored) {
    StoredName name = ToStoredName(relativeName);
    if (name.refused != NameRefusal::None) return RefusedNameOutcome(name.refused);
    if (name.name.empty() || name.name.size() > kStrongMaxName) return EntryOutcome::SourceNotOpened;
    stored = std::move(name.name);
    return std::nullopt;
}

std::optional<EntryOutcome> StartStrongEntry(FileSystem& fs, const std::string& lockedFolder,
                                             const std::string& relativeName, const LeftOutFiles& leftOut,
                                             std::vector<std::uint8_t>& buffer, EntrySource& source,
                                             std::int64_t& first, bool& atEnd, std::int64_t& length) {
    if (const auto ended = OpenEntrySource(fs, lockedFolder, relativeName, leftOut, source)) return ended;
    atEnd = false;
    first = ReadFully(*source.file, buffer.data(), buffer.size(), atEnd);
    if (first < 0 || (atEnd && !source.unchanged())) return EntryOutcome::DataIncomplete;
    length = atEnd ? first : source.info.length;
    // It has given more than it claims to hold and has not ended: its length is not known.
    if (length < first) return EntryOutcome::DataIncomplete;
    return std::nullopt;
}

StreamedData StreamEntryData(EntrySource& source, std::int64_t length, std::int64_t done, bool atEnd,
                             std::vector<std::uint8_t>& buffer,
                             const std::function<bool(const std::uint8_t*, std::size_t)>& appendSegment,
                             const std::function<bool(const std::uint8_t*, std::size_t)>& appendMark,
                             const DataProgress& onData,
                             const std::function<std::uint8_t*(std::size_t)>& placeFor,
                             const std::function<bool(std::size_t)>& appendZeros) {
    std::int64_t nextReport = kDataProgressStep;
    bool whole = true;
    while (whole && done < length) {
        if (atEnd) {
            whole = false;  // it ended early: it shrank since it was opened
            break;
        }
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(std::min(kStrongBlock, buffer.size())), length - done));
        // A segment in a hole goes on as zeros that nobody reads or writes; where the hole ends within
        // the segment, the rest is read behind its zeros.
        const std::int64_t hole = appendZeros ? source.file->skipHole(want) : 0;
        std::int64_t got = hole;
        if (hole == static_cast<std::int64_t>(want)) {
            if (!appendZeros(want)) return StreamedData::NotWritten;
        } else {
            std::uint8_t* into = placeFor ? placeFor(want) : nullptr;
            if (!into) into = buffer.data();
            std::memset(into, 0, static_cast<std::size_t>(hole));
            const std::int64_t rest = ReadFully(*source.file, into + hole, want - static_cast<std::size_t>(hole), atEnd);
            if (rest < 0) {
                whole = false;
                break;
            }
            got += rest;
            if (got > 0 && !appendSegment(into, static_cast<std::size_t>(got))) return StreamedData::NotWritten;
        }
        done += got;
        if (done >= nextReport && done < length) {
            nextReport = done + kDataProgressStep;
            if (onData) onData(done, length);
        }
    }
    if (whole && !atEnd) {
        // More than the length it had when opened: it grew while it was read.
        std::uint8_t probe = 0;
        if (source.file->read(&probe, 1) != 0) whole = false;
    }
    // Bytes of a file written to while it was read may never have existed together.
    if (whole && !source.unchanged()) whole = false;
    std::uint8_t mark[4];
    PutU32(mark, whole ? kStrongEntryWhole : kStrongEntryWithdrawn);
    if (!appendMark(mark, sizeof mark)) return StreamedData::NotWritten;
    return whole ? StreamedData::Whole : StreamedData::Withdrawn;
}

}  // namespace rz
