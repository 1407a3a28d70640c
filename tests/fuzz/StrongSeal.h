// KRYX containers around any entry stream, and the entry stream taken out of a container: the
// framing of docs/kryx-format.md written out a second time, independently of the writer, for the
// tests and the fuzz target that need containers whose authenticated content is malformed, and for
// making seeds.
#pragma once

#include <sodium.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/strong/StrongContainerV1.h"

namespace rz::testing {

// libsodium's minimum: a key in a few microseconds.
inline constexpr KeyDerivation kCheapestKey{1, 8192};

inline void AppendLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::uint64_t ReadLe(std::string_view bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// The plain header: magic, version, algorithm, limits, salt, stream header.
inline std::string StrongHeader(const KeyDerivation& cost, std::string_view salt, std::string_view streamHeader,
                                std::uint16_t version = kStrongVersion, std::uint16_t algorithm = kStrongArgon2id13) {
    std::string header(kStrongMagic.begin(), kStrongMagic.end());
    AppendLe(header, version, 2);
    AppendLe(header, algorithm, 2);
    AppendLe(header, cost.opsLimit, 4);
    AppendLe(header, cost.memLimit, 8);
    header += salt;
    header += streamHeader;
    return header;
}

// One message as it goes into a container: the length field written before it, and behind that
// its plaintext sealed with its tag, or nothing at all (a length no message can have, or one a
// reader refuses before it reads on). A length other than the plaintext's size plus 17 frames the
// message wrongly on purpose.
struct FramedMessage {
    std::size_t length = 0;
    std::string plain;
    unsigned char tag = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    bool sealed = true;
};

// A container under password with the cheapest limits: header, key check, then each message behind
// its length field.
inline std::string SealFramed(std::string_view password, const std::vector<FramedMessage>& messages) {
    if (sodium_init() < 0) return {};
    const std::string salt(kStrongSaltBytes, '\x5A');
    unsigned char key[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    if (crypto_pwhash(key, sizeof key, password.empty() ? "" : password.data(), password.size(),
                      reinterpret_cast<const unsigned char*>(salt.data()), kCheapestKey.opsLimit,
                      kCheapestKey.memLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    crypto_secretstream_xchacha20poly1305_state state;
    unsigned char streamHeader[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_init_push(&state, streamHeader, key);
    std::string out = StrongHeader(kCheapestKey, salt, std::string_view(reinterpret_cast<char*>(streamHeader), sizeof streamHeader));

    const auto push = [&](const std::string& plain, unsigned char tag, const std::string* ad) {
        std::string sealed(plain.size() + crypto_secretstream_xchacha20poly1305_ABYTES, '\0');
        crypto_secretstream_xchacha20poly1305_push(
            &state, reinterpret_cast<unsigned char*>(sealed.data()), nullptr,
            reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
            ad ? reinterpret_cast<const unsigned char*>(ad->data()) : nullptr, ad ? ad->size() : 0, tag);
        return sealed;
    };
    const std::string header = out;
    out += push({}, crypto_secretstream_xchacha20poly1305_TAG_MESSAGE, &header);
    for (const FramedMessage& m : messages) {
        AppendLe(out, m.length, 4);
        if (m.sealed) out += push(m.plain, m.tag, nullptr);
    }
    sodium_memzero(key, sizeof key);
    return out;
}

// One message of the stream as the writer frames it: its plaintext and its tag.
struct SealedMessage {
    std::string plain;
    unsigned char tag = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
};

inline std::string SealMessages(std::string_view password, const std::vector<SealedMessage>& messages) {
    std::vector<FramedMessage> framed;
    for (const SealedMessage& m : messages)
        framed.push_back({m.plain.size() + crypto_secretstream_xchacha20poly1305_ABYTES, m.plain, m.tag, true});
    return SealFramed(password, framed);
}

// The entry stream cut into messages as the writer cuts it: full blocks as long as more than a
// block is left, then the rest and count in the last message.
inline std::vector<SealedMessage> SplitStream(std::string_view stream, std::uint64_t count) {
    std::vector<SealedMessage> messages;
    std::size_t at = 0;
    for (; stream.size() - at > kStrongBlock; at += kStrongBlock) messages.push_back({std::string(stream.substr(at, kStrongBlock))});
    std::string last(stream.substr(at));
    AppendLe(last, count, 8);
    messages.push_back({last, crypto_secretstream_xchacha20poly1305_TAG_FINAL});
    return messages;
}

inline std::string SealStream(std::string_view password, std::string_view stream, std::uint64_t count) {
    return SealMessages(password, SplitStream(stream, count));
}

// The pieces of an entry stream.
inline std::string StreamRecord(std::string_view name, std::uint64_t length, const FileTimes& times = {},
                                std::uint32_t attributes = kAttrArchive) {
    std::string r;
    AppendLe(r, name.size(), 2);
    r += name;
    AppendLe(r, length, 8);
    AppendLe(r, times.creation, 8);
    AppendLe(r, times.lastAccess, 8);
    AppendLe(r, times.lastWrite, 8);
    AppendLe(r, attributes, 4);
    return r;
}

inline std::string StreamMark(std::uint32_t mark) {
    std::string m;
    AppendLe(m, mark, 4);
    return m;
}

inline std::string StreamSegment(std::string_view bytes) { return StreamMark(static_cast<std::uint32_t>(bytes.size())) + std::string(bytes); }

// A whole entry: record, the data in one segment per 64 KiB, the whole mark.
inline std::string StreamEntry(std::string_view name, std::string_view data, const FileTimes& times = {}) {
    std::string e = StreamRecord(name, data.size(), times);
    for (std::size_t at = 0; at < data.size(); at += kStrongBlock) e += StreamSegment(data.substr(at, kStrongBlock));
    return e + StreamMark(kStrongEntryWhole);
}

struct OpenedStream {
    std::string stream;
    std::uint64_t count = 0;
    // Where each message's length field starts, and where the container ends.
    std::vector<std::size_t> messageStarts;
};

// The entry stream of a container whose header is well formed, or nothing when any part of it does
// not authenticate or the layout is broken.
inline std::optional<OpenedStream> OpenStream(std::string_view password, std::string_view container) {
    if (sodium_init() < 0 || container.size() < kStrongFirstMessageOffset) return std::nullopt;
    const KeyDerivation cost{ReadLe(container, 12, 4), ReadLe(container, 16, 8)};
    if (!KeyDerivationAccepted(cost)) return std::nullopt;
    unsigned char key[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    if (crypto_pwhash(key, sizeof key, password.empty() ? "" : password.data(), password.size(),
                      reinterpret_cast<const unsigned char*>(container.data() + 24), cost.opsLimit,
                      cost.memLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    crypto_secretstream_xchacha20poly1305_state state;
    crypto_secretstream_xchacha20poly1305_init_pull(&state, reinterpret_cast<const unsigned char*>(container.data() + 40), key);
    sodium_memzero(key, sizeof key);
    const auto pull = [&](std::size_t at, std::size_t size, const std::string_view* ad, std::string& plain,
                          unsigned char& tag) {
        plain.assign(size - crypto_secretstream_xchacha20poly1305_ABYTES, '\0');
        return crypto_secretstream_xchacha20poly1305_pull(
                   &state, reinterpret_cast<unsigned char*>(plain.data()), nullptr, &tag,
                   reinterpret_cast<const unsigned char*>(container.data() + at), size,
                   ad ? reinterpret_cast<const unsigned char*>(ad->data()) : nullptr, ad ? ad->size() : 0) == 0;
    };
    std::string plain;
    unsigned char tag = 0;
    const std::string_view header = container.substr(0, kStrongHeaderBytes);
    if (!pull(kStrongHeaderBytes, kStrongKeyCheckBytes, &header, plain, tag)) return std::nullopt;
    OpenedStream opened;
    std::size_t at = kStrongFirstMessageOffset;
    while (tag != crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
        if (container.size() - at < 4) return std::nullopt;
        const std::size_t size = ReadLe(container, at, 4);
        if (size < crypto_secretstream_xchacha20poly1305_ABYTES || container.size() - at - 4 < size) return std::nullopt;
        opened.messageStarts.push_back(at);
        if (!pull(at + 4, size, nullptr, plain, tag)) return std::nullopt;
        at += 4 + size;
        if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
            if (plain.size() < 8) return std::nullopt;
            opened.count = ReadLe(plain, plain.size() - 8, 8);
            plain.resize(plain.size() - 8);
        }
        opened.stream += plain;
    }
    opened.messageStarts.push_back(at);
    return opened;
}

}  // namespace rz::testing
