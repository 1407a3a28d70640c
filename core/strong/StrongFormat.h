// What every version of the KRYX container shares: the magic and the version field in front of
// everything else, the key derivation and the limits a reader accepts for it, and the pieces of an
// entry's data. docs/kryx-format.md describes each version.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Secrets.h"
#include "core/Entries.h"
#include "platform/FileSystem.h"

namespace rz {

// "\x89KRYX\r\n\x1A": its first byte is not ASCII and not the first byte of the KRY magic (CA FF 00 00);
// the line ends and the Ctrl-Z show a transfer that changed them.
inline constexpr std::array<std::uint8_t, 8> kStrongMagic = {0x89, 'K', 'R', 'Y', 'X', 0x0D, 0x0A, 0x1A};
// Argon2id version 1.3, numbered as libsodium numbers it (crypto_pwhash_ALG_ARGON2ID13).
inline constexpr std::uint16_t kStrongArgon2id13 = 2;

// The plain header is 64 bytes in every version; these fields lie at the same place in each.
inline constexpr std::size_t kStrongHeaderBytes = 64;
inline constexpr std::size_t kStrongVersionAt = 8;
inline constexpr std::size_t kStrongAlgorithmAt = 10;
inline constexpr std::size_t kStrongOpsAt = 12;
inline constexpr std::size_t kStrongMemAt = 16;
inline constexpr std::size_t kStrongSaltAt = 24;
inline constexpr std::size_t kStrongSaltBytes = 16;

// The format version of a KRYX container, read from the field after the magic: 0 when the file does
// not begin with the magic and a whole version field, -1 when its first bytes cannot be read. Reads
// from the start of the file; a reader seeks where it needs to afterwards.
int StrongContainerVersion(File& container);

// Argon2id's cost. The defaults are libsodium's "moderate" limits.
struct KeyDerivation {
    std::uint64_t opsLimit = 3;
    std::uint64_t memLimit = std::uint64_t{256} << 20;  // bytes
};

// What a reader takes and a writer writes: libsodium's minimum of 1 pass and 8 KiB up to 16 passes
// and 256 MiB, and no more work than 3 passes over 256 MiB (libsodium's "moderate" limits, which
// every container the program wrote has), so that a header cannot make a key cost more than the
// key of a container the program writes: about a second and 256 MiB of memory per key slot tried
// (docs/kryx-format.md gives the times measured).
inline constexpr std::uint64_t kStrongOpsMin = 1;
inline constexpr std::uint64_t kStrongOpsMax = 16;
inline constexpr std::uint64_t kStrongMemMin = 8192;
inline constexpr std::uint64_t kStrongMemMax = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kStrongWorkMax = 3 * kStrongMemMax;
bool KeyDerivationAccepted(const KeyDerivation& cost);

// The cost a new container's key is derived with: the defaults, unless a test that makes many
// containers, and does not test the key derivation, has set a cheaper one for its process.
KeyDerivation NewContainerKeyDerivation();
void SetNewContainerKeyDerivation(const KeyDerivation& cost);

// The key of a container: Argon2id of the password's bytes (UTF-8, as typed) with its salt
// (kStrongSaltBytes) and cost. False when it cannot be derived (no memory). The memory it takes is
// freed before it returns.
inline constexpr std::size_t kStrongKeyBytes = 32;
bool DeriveStrongKey(std::string_view password, const std::uint8_t* salt, const KeyDerivation& cost,
                     std::uint8_t (&key)[kStrongKeyBytes]);

// A key while it is derived and put to use: in secret memory (see core/Secrets.h), not on the
// stack, and wiped when it goes.
struct StrongKey : InSecretMemory {
    std::uint8_t bytes[kStrongKeyBytes];
};

// libsodium set up for this process; false when it cannot start (no entropy source).
bool StrongCryptoReady();

// The data of a file entry, in both versions: segments of 1 to kStrongBlock bytes, each behind its
// 4-byte length, then one of these two marks.
inline constexpr std::size_t kStrongBlock = 64 * 1024;
inline constexpr std::uint32_t kStrongEntryWhole = 0;
inline constexpr std::uint32_t kStrongEntryWithdrawn = 0xFFFFFFFF;
inline constexpr std::size_t kStrongMaxName = 0xFFFF;

// The name of a new entry as versions 2 and 3 store it, in stored, or the outcome that ends the
// entry before its source is opened: a name that cannot be stored (see ToStoredName), or one the
// format has no room for (empty, or longer than kStrongMaxName).
std::optional<EntryOutcome> StrongStoredName(const std::string& relativeName, std::string& stored);

// The start of a file entry in every version: its source opened (see OpenEntrySource) and read once
// into buffer, first bytes of it (atEnd: the file ended there). The record goes out only once that
// read is in: a file that ends within it is stored with the length it really has, whatever it
// claimed, and one that fails or changed before that leaves nothing behind. Gives the outcome that
// ends the entry here, or nothing, with length the one its record is to say.
std::optional<EntryOutcome> StartStrongEntry(FileSystem& fs, const std::string& lockedFolder,
                                             const std::string& relativeName, const LeftOutFiles& leftOut,
                                             std::vector<std::uint8_t>& buffer, EntrySource& source,
                                             std::int64_t& first, bool& atEnd, std::int64_t& length);

// The rest of a file entry's data, after its first read of done bytes went out (atEnd: that read
// found the file's end): read in blocks of at most kStrongBlock into buffer and handed to
// appendSegment, the progress told through onData. Ends with the mark of the entry: whole only when
// the file gave exactly length bytes, ended there and did not change while it was read; withdrawn
// otherwise. NotWritten when appendSegment or appendMark failed: the container is broken. placeFor,
// where given, may name the place a read of up to its size bytes goes in place of buffer (null:
// buffer): a writer that gathers segments in a buffer of its own has them read straight into it,
// and is then handed that place. appendZeros, where given, takes a segment of that many zeros that
// the file knows of without reading them (a hole: see File::skipHole), in place of appendSegment.
enum class StreamedData { Whole, Withdrawn, NotWritten };
StreamedData StreamEntryData(EntrySource& source, std::int64_t length, std::int64_t done, bool atEnd,
                             std::vector<std::uint8_t>& buffer,
                             const std::function<bool(const std::uint8_t*, std::size_t)>& appendSegment,
                             const std::function<bool(const std::uint8_t*, std::size_t)>& appendMark,
                             const DataProgress& onData,
                             const std::function<std::uint8_t*(std::size_t)>& placeFor = {},
                             const std::function<bool(std::size_t)>& appendZeros = {});

}  // namespace rz
