// Version 3 KRYX containers around any plain stream, and the plain stream taken out of a container:
// the header, key slots, chunks, frames, index and trailer of docs/kryx-format.md written out a
// second time, independently of the writer, for the tests and the fuzz target that need containers
// whose authenticated content is malformed, and for making seeds. Entry records, segments and index
// records are version 2's (StrongSealV2.h).
#pragma once

#include <sodium.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StrongSealV2.h"

namespace rz::testing {

inline constexpr std::size_t kV3Front = 320;  // plain header and two key slots
inline constexpr std::size_t kV3SlotAt = 64;
inline constexpr std::size_t kV3Slot = 128;
inline constexpr std::size_t kV3Block = std::size_t{4} << 20;
inline constexpr std::size_t kV3FrameHeader = 12;
inline constexpr std::uint8_t kV3Stored = 0;
inline constexpr std::uint8_t kV3Zstd = 1;
inline constexpr std::uint8_t kV3Entries = 0;
inline constexpr std::uint8_t kV3Index = 1;

// The plain header: magic, version 3, zeros, the nonce prefix, zeros.
inline std::string V3Header(std::string_view prefix) {
    std::string header(kStrongMagic.begin(), kStrongMagic.end());
    AppendLe(header, 3, 2);
    header.append(6, '\0');
    header += prefix;
    header.append(32, '\0');
    return header;
}

// The key that wraps the file key in a slot: Argon2id of the password with the slot's salt and limits.
inline bool DeriveV3SlotKey(std::string_view password, std::string_view salt, const KeyDerivation& cost,
                            unsigned char (&key)[32]) {
    return sodium_init() >= 0 &&
           crypto_pwhash(key, sizeof key, password.empty() ? "" : password.data(), password.size(),
                         reinterpret_cast<const unsigned char*>(salt.data()), cost.opsLimit,
                         static_cast<std::size_t>(cost.memLimit), crypto_pwhash_ALG_ARGON2ID13) == 0;
}

// A slot holding fileKey wrapped under password: algorithm, reserved, limits, salt, nonce, the
// wrapped key (the header and the slot's first 56 bytes as additional data), reserved.
inline std::string V3Slot(std::string_view header, const unsigned char (&fileKey)[32], std::string_view password,
                          const KeyDerivation& cost, std::string_view salt, std::string_view nonce) {
    std::string slot;
    AppendLe(slot, 2, 2);
    AppendLe(slot, 0, 2);
    AppendLe(slot, cost.opsLimit, 4);
    AppendLe(slot, cost.memLimit, 8);
    slot += salt;
    slot += nonce;
    unsigned char key[32];
    if (!DeriveV3SlotKey(password, salt, cost, key)) return {};
    slot += V2Seal(key, nonce, std::string(header) + slot, std::string_view(reinterpret_cast<const char*>(fileKey), 32));
    sodium_memzero(key, sizeof key);
    slot.append(kV3Slot - slot.size(), '\0');
    return slot;
}

// The file key from a slot under password, or nothing (an empty slot, limits out of range, another
// password).
inline std::optional<std::string> UnwrapV3Slot(std::string_view header, std::string_view slot, std::string_view password) {
    if (slot.size() != kV3Slot || slot.find_first_not_of('\0') == std::string_view::npos) return std::nullopt;
    const KeyDerivation cost{ReadLe(slot, 4, 4), ReadLe(slot, 8, 8)};
    if (ReadLe(slot, 0, 4) != 2 || !KeyDerivationAccepted(cost)) return std::nullopt;
    unsigned char key[32];
    if (!DeriveV3SlotKey(password, slot.substr(16, 16), cost, key)) return std::nullopt;
    auto fileKey = V2Open(key, slot.substr(32, 24), std::string(header) + std::string(slot.substr(0, 56)), slot.substr(56, 48));
    sodium_memzero(key, sizeof key);
    return fileKey;
}

// The chunk key: crypto_kdf_derive_from_key with id 1 and context "KRYXv3sk" from the file key.
inline void V3ChunkKey(const unsigned char* fileKey, unsigned char (&chunkKey)[32]) {
    crypto_kdf_derive_from_key(chunkKey, sizeof chunkKey, 1, "KRYXv3sk", fileKey);
}

// Chunk `number` sealed as in version 2, into out (plain.size() + 16 bytes).
inline void SealV3ChunkInto(char* out, const unsigned char* chunkKey, std::string_view header, std::string_view prefix,
                            std::uint64_t number, bool last, std::string_view plain) {
    const std::string nonce = V2Nonce(prefix, number | (last ? kV2LastFlag : 0));
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        reinterpret_cast<unsigned char*>(out), nullptr, reinterpret_cast<const unsigned char*>(plain.data()),
        plain.size(), reinterpret_cast<const unsigned char*>(header.data()), header.size(), nullptr,
        reinterpret_cast<const unsigned char*>(nonce.data()), chunkKey);
}

// The plain stream of a container whose password opens one of its slots and whose chunks all
// authenticate at their places, or nothing.
inline std::optional<std::string> OpenV3(std::string_view password, std::string_view container) {
    if (container.size() < kV3Front) return std::nullopt;
    const std::string_view header = container.substr(0, 64);
    std::optional<std::string> fileKey;
    for (std::size_t i = 0; i < 2 && !fileKey; ++i)
        fileKey = UnwrapV3Slot(header, container.substr(kV3SlotAt + i * kV3Slot, kV3Slot), password);
    if (!fileKey) return std::nullopt;
    unsigned char chunkKey[32];
    V3ChunkKey(reinterpret_cast<const unsigned char*>(fileKey->data()), chunkKey);
    const std::string_view prefix = header.substr(16, 16);
    const std::string_view sealed = container.substr(kV3Front);
    const std::size_t count = (sealed.size() + kV2Sealed - 1) / kV2Sealed;
    std::string plain;
    for (std::size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        const auto opened = V2Open(chunkKey, V2Nonce(prefix, i | (last ? kV2LastFlag : 0)), header,
                                   sealed.substr(i * kV2Sealed, kV2Sealed));
        if (!opened) return std::nullopt;
        plain += *opened;
    }
    return plain;
}

// A frame: plain length, stored length, method, kind, two zero bytes, then the stored bytes.
inline std::string V3FrameHeader(std::uint64_t plain, std::uint64_t stored, std::uint8_t method, std::uint8_t kind) {
    std::string h;
    AppendLe(h, plain, 4);
    AppendLe(h, stored, 4);
    AppendLe(h, method, 1);
    AppendLe(h, kind, 1);
    AppendLe(h, 0, 2);
    return h;
}

// The index's head: the stream of entries' length and its number of blocks.
inline std::string V3IndexHead(std::uint64_t entries, std::uint64_t blocks) {
    std::string h;
    AppendLe(h, entries, 8);
    AppendLe(h, blocks, 8);
    return h;
}

// A block's record in the index: its frame's stored length and method, three zero bytes.
inline std::string V3BlockRecord(std::uint64_t stored, std::uint8_t method) {
    std::string r;
    AppendLe(r, stored, 4);
    AppendLe(r, method, 1);
    AppendLe(r, 0, 3);
    return r;
}

inline std::string V3Trailer(std::uint64_t indexOffset, std::uint64_t indexLength, std::uint64_t count) {
    return V2Trailer(indexOffset, indexLength, count, "KRYXEND3");
}

// A container under password around the plain stream: the cheapest limits in the first slot, the
// second empty, a file key, salt and nonces of fixed bytes.
inline std::string SealV3(std::string_view password, std::string_view plain) {
    unsigned char fileKey[32];
    for (std::size_t i = 0; i < sizeof fileKey; ++i) fileKey[i] = static_cast<unsigned char>(0x40 + i);
    const std::string prefix(16, '\xA5');
    const std::string header = V3Header(prefix);
    std::string out = header + V3Slot(header, fileKey, password, kCheapestKey, std::string(16, '\x5A'), std::string(24, '\x3C')) +
                      std::string(kV3Slot, '\0');
    unsigned char chunkKey[32];
    V3ChunkKey(fileKey, chunkKey);
    const std::size_t count = (plain.size() + kV2Chunk - 1) / kV2Chunk;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view piece = plain.substr(i * kV2Chunk, kV2Chunk);
        std::string sealed(piece.size() + 16, '\0');
        SealV3ChunkInto(sealed.data(), chunkKey, header, prefix, i, i + 1 == count, piece);
        out += sealed;
    }
    return out;
}

// A plain stream around frames of the stream of entries: the index frame, stored, after them, then
// the padding and the trailer naming count entries.
inline std::string V3PlainAround(std::string_view frames, std::string_view index, std::uint64_t count) {
    std::string plain(frames);
    const std::size_t indexAt = plain.size();
    plain += V3FrameHeader(index.size(), index.size(), kV3Stored, kV3Index);
    plain += index;
    const std::size_t indexLength = plain.size() - indexAt;
    plain.append(V2Padding(plain.size()), '\0');
    return plain + V3Trailer(indexAt, indexLength, count);
}

// A frame as it lies in a plain stream.
struct V3Frame {
    std::uint32_t plain = 0;
    std::uint8_t method = 0;
    std::uint8_t kind = 0;
    std::string stored;
};

// The frames of a plain stream from its start up to and with the index's, or nothing where one runs
// past the end.
inline std::optional<std::vector<V3Frame>> V3Frames(std::string_view plain) {
    std::vector<V3Frame> frames;
    for (std::size_t at = 0;;) {
        if (plain.size() - at < kV3FrameHeader) return std::nullopt;
        V3Frame f;
        f.plain = static_cast<std::uint32_t>(ReadLe(plain, at, 4));
        const std::size_t stored = ReadLe(plain, at + 4, 4);
        f.method = static_cast<std::uint8_t>(plain[at + 8]);
        f.kind = static_cast<std::uint8_t>(plain[at + 9]);
        if (plain.size() - at - kV3FrameHeader < stored) return std::nullopt;
        f.stored = plain.substr(at + kV3FrameHeader, stored);
        at += kV3FrameHeader + stored;
        frames.push_back(std::move(f));
        if (frames.back().kind == kV3Index) return frames;
    }
}

}  // namespace rz::testing
