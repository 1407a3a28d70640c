// Version 2 KRYX containers around any plain stream, and the plain stream taken out of a container:
// the chunking of docs/kryx-format.md written out a second time, independently of the writer, for
// the tests and the fuzz target that need containers whose authenticated content is malformed or
// rearranged, and for making seeds. Also the pieces a plain stream is built of.
#pragma once

#include <sodium.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StrongSeal.h"
#include "core/strong/StrongContainerV2.h"

namespace rz::testing {

inline constexpr std::size_t kV2Chunk = 65536;
inline constexpr std::size_t kV2Sealed = kV2Chunk + 16;
inline constexpr std::size_t kV2Front = 80;  // plain header and key check

// The plain header of version 2: magic, version, algorithm, limits, salt, nonce prefix, reserved.
inline std::string V2Header(const KeyDerivation& cost, std::string_view salt, std::string_view prefix,
                            std::uint16_t version = 2, std::uint16_t algorithm = 2,
                            std::string_view reserved = std::string_view("\0\0\0\0\0\0\0\0", 8)) {
    // The fields up to the salt are those of version 1; the nonce prefix and the reserved bytes take
    // the place of its stream header.
    return StrongHeader(cost, salt, std::string(prefix) + std::string(reserved), version, algorithm);
}

// The two subkeys under a password, a salt and limits: Argon2id, then BLAKE2b-based
// crypto_kdf_derive_from_key with context "KRYXv2sk", id 1 for the key check and 2 for the chunks.
struct V2Keys {
    unsigned char keyCheck[32];
    unsigned char chunk[32];
};

inline std::optional<V2Keys> DeriveV2Keys(std::string_view password, std::string_view salt, const KeyDerivation& cost) {
    if (sodium_init() < 0) return std::nullopt;
    unsigned char master[32];
    if (crypto_pwhash(master, sizeof master, password.empty() ? "" : password.data(), password.size(),
                      reinterpret_cast<const unsigned char*>(salt.data()), cost.opsLimit, cost.memLimit,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    V2Keys keys;
    crypto_kdf_derive_from_key(keys.keyCheck, 32, 1, "KRYXv2sk", master);
    crypto_kdf_derive_from_key(keys.chunk, 32, 2, "KRYXv2sk", master);
    sodium_memzero(master, sizeof master);
    return keys;
}

inline std::string V2Nonce(std::string_view prefix, std::uint64_t low) {
    std::string nonce(prefix);
    AppendLe(nonce, low, 8);
    return nonce;
}

// XChaCha20-Poly1305 of plain under key with nonce and the header as additional data: ciphertext
// and tag.
inline std::string V2Seal(const unsigned char* key, std::string_view nonce, std::string_view header, std::string_view plain) {
    std::string sealed(plain.size() + 16, '\0');
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(sealed.data()), nullptr, reinterpret_cast<const unsigned char*>(plain.data()),
        plain.size(), reinterpret_cast<const unsigned char*>(header.data()), header.size(), nullptr,
        reinterpret_cast<const unsigned char*>(nonce.data()), key);
    return sealed;
}

inline std::optional<std::string> V2Open(const unsigned char* key, std::string_view nonce, std::string_view header,
                                         std::string_view sealed) {
    if (sealed.size() < 16) return std::nullopt;
    std::string plain(sealed.size() - 16, '\0');
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), nullptr, nullptr,
            reinterpret_cast<const unsigned char*>(sealed.data()), sealed.size(),
            reinterpret_cast<const unsigned char*>(header.data()), header.size(),
            reinterpret_cast<const unsigned char*>(nonce.data()), key) != 0)
        return std::nullopt;
    return plain;
}

inline constexpr std::uint64_t kV2LastFlag = std::uint64_t{1} << 63;

// A container cut into its front (plain header and key check) and its sealed chunks, to be put
// together again as it is or rearranged.
struct V2Container {
    std::string front;
    std::vector<std::string> chunks;
    std::string bytes() const {
        std::string out = front;
        for (const auto& c : chunks) out += c;
        return out;
    }
};

struct V2SealOptions {
    std::string salt = std::string(16, '\x5A');
    std::string prefix = std::string(16, '\xA5');
    KeyDerivation cost = kCheapestKey;
};

// Seals chunk `number` of a stream as a writer would (last: the flag in the nonce).
inline std::string SealV2Chunk(const V2Keys& keys, std::string_view header, std::string_view prefix, std::uint64_t number,
                               bool last, std::string_view plain) {
    return V2Seal(keys.chunk, V2Nonce(prefix, number | (last ? kV2LastFlag : 0)), header, plain);
}

// The same, into out (plain.size() + 16 bytes).
inline void SealV2ChunkInto(char* out, const V2Keys& keys, std::string_view header, std::string_view prefix,
                            std::uint64_t number, bool last, std::string_view plain) {
    const std::string nonce = V2Nonce(prefix, number | (last ? kV2LastFlag : 0));
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(out), nullptr, reinterpret_cast<const unsigned char*>(plain.data()),
        plain.size(), reinterpret_cast<const unsigned char*>(header.data()), header.size(), nullptr,
        reinterpret_cast<const unsigned char*>(nonce.data()), keys.chunk);
}

// A container under password around the plain stream, cut into 64 KiB chunks, the last flagged.
inline V2Container SealV2(std::string_view password, std::string_view plain, const V2SealOptions& options = {}) {
    V2Container c;
    const auto keys = DeriveV2Keys(password, options.salt, options.cost);
    if (!keys) return c;
    const std::string header = V2Header(options.cost, options.salt, options.prefix);
    c.front = header + V2Seal(keys->keyCheck, V2Nonce(options.prefix, 0), header, "");
    const std::size_t count = plain.empty() ? 0 : (plain.size() + kV2Chunk - 1) / kV2Chunk;
    for (std::size_t i = 0; i < count; ++i)
        c.chunks.push_back(SealV2Chunk(*keys, header, options.prefix, i, i + 1 == count, plain.substr(i * kV2Chunk, kV2Chunk)));
    return c;
}

// The plain stream of a container whose chunks all authenticate at their places, or nothing.
inline std::optional<std::string> OpenV2(std::string_view password, std::string_view container) {
    if (container.size() < kV2Front) return std::nullopt;
    const std::string_view header = container.substr(0, 64);
    const KeyDerivation cost{ReadLe(container, 12, 4), ReadLe(container, 16, 8)};
    if (!KeyDerivationAccepted(cost)) return std::nullopt;
    const auto keys = DeriveV2Keys(password, container.substr(24, 16), cost);
    const std::string_view prefix = container.substr(40, 16);
    if (!keys || !V2Open(keys->keyCheck, V2Nonce(prefix, 0), header, container.substr(64, 16))) return std::nullopt;
    std::string plain;
    const std::string_view sealed = container.substr(kV2Front);
    const std::size_t count = (sealed.size() + kV2Sealed - 1) / kV2Sealed;
    for (std::size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        const auto opened = V2Open(keys->chunk, V2Nonce(prefix, i | (last ? kV2LastFlag : 0)), header,
                                   sealed.substr(i * kV2Sealed, kV2Sealed));
        if (!opened) return std::nullopt;
        plain += *opened;
    }
    return plain;
}

// Every entry a reader's index lists, each taken from it by number: for tests, which may keep them
// all (a reader itself never does). Stops at an entry the index no longer gives.
template <typename Reader>
std::vector<StrongEntry> IndexedEntries(Reader& reader) {
    std::vector<StrongEntry> entries;
    for (std::uint64_t k = 0; k < reader.count(); ++k) {
        const StrongEntry* entry = reader.Entry(k);
        if (!entry) break;
        entries.push_back(*entry);
    }
    return entries;
}

// The pieces of a plain stream.

// The times, attribute word and mode, as a record and an index record both hold them.
inline void AppendV2Status(std::string& r, const FileTimes& times, std::uint32_t attributes, std::uint32_t mode) {
    AppendLe(r, times.creation, 8);
    AppendLe(r, times.lastAccess, 8);
    AppendLe(r, times.lastWrite, 8);
    AppendLe(r, attributes, 4);
    AppendLe(r, mode, 4);
}

inline std::string V2Record(std::string_view name, std::uint8_t kind, std::uint64_t length, const FileTimes& times = {},
                            std::uint32_t attributes = kAttrArchive, std::uint32_t mode = 0644) {
    std::string r;
    AppendLe(r, name.size(), 2);
    r += name;
    AppendLe(r, kind, 1);
    AppendLe(r, length, 8);
    AppendV2Status(r, times, attributes, mode);
    return r;
}

inline std::string V2IndexRecord(std::uint64_t offset, std::uint8_t kind, std::uint8_t state, std::uint64_t length,
                                 std::string_view name, const FileTimes& times = {}, std::uint32_t attributes = kAttrArchive,
                                 std::uint32_t mode = 0644) {
    std::string r;
    AppendLe(r, offset, 8);
    AppendLe(r, kind, 1);
    AppendLe(r, state, 1);
    AppendLe(r, length, 8);
    AppendV2Status(r, times, attributes, mode);
    AppendLe(r, name.size(), 2);
    r += name;
    return r;
}

inline std::string V2Trailer(std::uint64_t indexOffset, std::uint64_t indexLength, std::uint64_t count,
                             std::string_view magic = "KRYXTAIL") {
    std::string t;
    AppendLe(t, indexOffset, 8);
    AppendLe(t, indexLength, 8);
    AppendLe(t, count, 8);
    t += magic;
    return t;
}

// Zero bytes before a trailer at `at`: the rest of the chunk when the trailer would not fit in it.
inline std::size_t V2Padding(std::size_t at) {
    const std::size_t used = at % kV2Chunk;
    return used + 32 > kV2Chunk ? kV2Chunk - used : 0;
}

// One entry of a stream: a file's data in segments of at most 64 KiB and its end mark, or a folder.
struct V2Item {
    std::string name;
    std::string data;
    bool folder = false;
    bool withdrawn = false;   // ended with the withdrawn mark (the length stays data's)
    FileTimes times = {};
    std::uint32_t attributes = kAttrArchive;
    std::uint32_t mode = 0644;
};

// A stream as the writer lays it out, in pieces so that a test can change one: the entries, the
// index, the padding and the trailer.
struct V2Stream {
    std::string entries;
    std::string index;
    std::uint64_t count = 0;
    std::vector<std::uint64_t> offsets;  // of each entry's record
    std::string Trailer() const { return V2Trailer(entries.size(), index.size(), count); }
    std::string Plain() const {
        const std::string front = entries + index;
        return front + std::string(V2Padding(front.size()), '\0') + Trailer();
    }
};

inline V2Stream BuildV2Stream(const std::vector<V2Item>& items) {
    V2Stream s;
    for (const V2Item& item : items) {
        s.offsets.push_back(s.entries.size());
        const std::uint8_t kind = item.folder ? 1 : 0;
        s.index += V2IndexRecord(s.entries.size(), kind, item.withdrawn ? 1 : 0, item.data.size(), item.name, item.times,
                                 item.attributes, item.mode);
        s.entries += V2Record(item.name, kind, item.data.size(), item.times, item.attributes, item.mode);
        if (!item.folder) {
            for (std::size_t at = 0; at < item.data.size(); at += kV2Chunk) {
                const std::string_view piece = std::string_view(item.data).substr(at, kV2Chunk);
                AppendLe(s.entries, piece.size(), 4);
                s.entries += piece;
            }
            AppendLe(s.entries, item.withdrawn ? 0xFFFFFFFF : 0, 4);
        }
        ++s.count;
    }
    return s;
}

}  // namespace rz::testing
