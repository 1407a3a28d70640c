#include "core/strong/StrongRecipients.h"

#include <sodium.h>

#include <cstring>
#include <memory>

#include "core/LittleEndian.h"

namespace rz {

namespace {

constexpr char kCharset[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";
constexpr std::string_view kRecipientHrp = "age";
constexpr std::string_view kIdentityHrp = "age-secret-key-";

std::uint32_t Polymod(const std::vector<std::uint8_t>& values) {
    constexpr std::uint32_t kGenerator[5] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
    std::uint32_t chk = 1;
    for (const std::uint8_t v : values) {
        const std::uint32_t top = chk >> 25;
        chk = (chk & 0x1ffffff) << 5 ^ v;
        for (int i = 0; i < 5; ++i)
            if ((top >> i) & 1) chk ^= kGenerator[i];
    }
    return chk;
}

std::vector<std::uint8_t> HrpExpanded(std::string_view hrp) {
    std::vector<std::uint8_t> out;
    for (const char c : hrp) out.push_back(static_cast<std::uint8_t>(static_cast<unsigned char>(c) >> 5));
    out.push_back(0);
    for (const char c : hrp) out.push_back(static_cast<std::uint8_t>(c & 31));
    return out;
}

// Regroups bits: 8 into 5 with padding, 5 into 8 refusing any padding beyond four zero bits.
bool Regrouped(const std::uint8_t* in, std::size_t size, int from, int to, bool pad, std::vector<std::uint8_t>& out) {
    std::uint32_t acc = 0;
    int bits = 0;
    const std::uint32_t mask = (1u << to) - 1;
    for (std::size_t i = 0; i < size; ++i) {
        acc = acc << from | in[i];
        bits += from;
        while (bits >= to) {
            bits -= to;
            out.push_back(static_cast<std::uint8_t>(acc >> bits & mask));
        }
    }
    if (pad) {
        if (bits > 0) out.push_back(static_cast<std::uint8_t>(acc << (to - bits) & mask));
    } else if (bits >= from || (acc << (to - bits) & mask) != 0) {
        return false;
    }
    return true;
}

std::string Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return std::string(text);
}

bool IsSsh(std::string_view text) {
    return text.rfind("ssh-", 0) == 0 || text.rfind("ecdsa-", 0) == 0 || text.rfind("sk-ssh-", 0) == 0 ||
           text.rfind("sk-ecdsa-", 0) == 0 || text.rfind("-----BEGIN OPENSSH PRIVATE KEY-----", 0) == 0 ||
           text.rfind("-----BEGIN RSA PRIVATE KEY-----", 0) == 0;
}

// The key bytes of a text that is to be of kind hrp (the other kind's hrp in other).
KeyTextError KeyBytes(std::string_view text, std::string_view hrp, std::string_view other,
                      std::uint8_t (&key)[kX25519KeyBytes]) {
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty()) return KeyTextError::Empty;
    if (IsSsh(trimmed)) return KeyTextError::SshKey;
    Bech32Text decoded;
    switch (Bech32Decode(trimmed, decoded)) {
        case Bech32Error::None: break;
        case Bech32Error::NotBech32: return KeyTextError::NotAKey;
        case Bech32Error::Checksum: return KeyTextError::Checksum;
    }
    if (decoded.hrp == other) return KeyTextError::WrongKind;
    if (decoded.hrp != hrp) return KeyTextError::OtherPrefix;
    // age writes recipients in lower case and identities in upper case, and takes no other.
    const bool lower = trimmed == decoded.hrp + trimmed.substr(decoded.hrp.size());
    if (hrp == kRecipientHrp ? !lower : trimmed.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
        return KeyTextError::NotAKey;
    if (decoded.data.size() != kX25519KeyBytes) {
        sodium_memzero(decoded.data.data(), decoded.data.size());
        return KeyTextError::WrongLength;
    }
    std::memcpy(key, decoded.data.data(), kX25519KeyBytes);
    sodium_memzero(decoded.data.data(), decoded.data.size());
    return KeyTextError::None;
}

// Lines of a key file, each trimmed, with its number; comments and empty lines left out.
template <typename OnLine>
KeyFileError EachKeyLine(std::string_view text, OnLine&& onLine) {
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (line.empty() || line[0] == '#') continue;
        if (const KeyTextError error = onLine(line); error != KeyTextError::None) return {number, error};
    }
    return {};
}

// The key an X25519 slot's wrapping key is made under, and the tag's context.
constexpr char kSlotHashKey[] = "KRYX X25519 slot";
static_assert(sizeof kSlotHashKey - 1 == 16);
constexpr char kSubkeyContext[crypto_kdf_CONTEXTBYTES + 1] = "KRYXv3sk";
constexpr std::uint64_t kTagSubkey = 2;

// A recipient slot's fields.
constexpr std::size_t kTagAt = 8;
constexpr std::size_t kEphemeralAt = kTagAt + kRecipientTagBytes;
constexpr std::size_t kNonceAt = kEphemeralAt + kX25519KeyBytes;
constexpr std::size_t kWrappedAt = kNonceAt + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kWrappedBytes = kStrongKeyBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(kWrappedAt + kWrappedBytes == kStrongSlotBytes);

// The wrapping key from the shared secret, the ephemeral share and the recipient; false for a
// shared secret of zeros (a low-order point on either side).
bool WrappingKey(const std::uint8_t* scalar, const std::uint8_t* point, const std::uint8_t* ephemeral,
                 const X25519Recipient& recipient, std::uint8_t (&key)[kStrongKeyBytes]) {
    std::uint8_t material[3 * kX25519KeyBytes];
    if (crypto_scalarmult(material, scalar, point) != 0) return false;
    std::memcpy(material + kX25519KeyBytes, ephemeral, kX25519KeyBytes);
    std::memcpy(material + 2 * kX25519KeyBytes, recipient.key.data(), kX25519KeyBytes);
    crypto_generichash(key, sizeof key, material, sizeof material, reinterpret_cast<const unsigned char*>(kSlotHashKey),
                       sizeof kSlotHashKey - 1);
    sodium_memzero(material, sizeof material);
    return true;
}

void SlotAd(const std::uint8_t (&header)[kStrongHeaderBytes], const std::uint8_t* slot,
            std::uint8_t (&ad)[kStrongHeaderBytes + kWrappedAt]) {
    std::memcpy(ad, header, kStrongHeaderBytes);
    std::memcpy(ad + kStrongHeaderBytes, slot, kWrappedAt);
}

}  // namespace

std::string Bech32Encode(std::string_view hrp, const std::uint8_t* data, std::size_t size) {
    std::string lower(hrp);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::vector<std::uint8_t> values;
    Regrouped(data, size, 8, 5, true, values);
    std::vector<std::uint8_t> checked = HrpExpanded(lower);
    checked.insert(checked.end(), values.begin(), values.end());
    checked.insert(checked.end(), 6, 0);
    const std::uint32_t mod = Polymod(checked) ^ 1;
    std::string out = lower + "1";
    for (const std::uint8_t v : values) out += kCharset[v];
    for (int i = 0; i < 6; ++i) out += kCharset[(mod >> (5 * (5 - i))) & 31];
    sodium_memzero(values.data(), values.size());
    sodium_memzero(checked.data(), checked.size());
    return out;
}

Bech32Error Bech32Decode(std::string_view text, Bech32Text& out) {
    bool lower = false, upper = false;
    for (const char c : text) {
        if (c < 33 || c > 126) return Bech32Error::NotBech32;
        lower = lower || (c >= 'a' && c <= 'z');
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    if (lower && upper) return Bech32Error::NotBech32;
    const std::size_t separator = text.rfind('1');
    if (separator == std::string_view::npos || separator == 0 || separator + 7 > text.size())
        return Bech32Error::NotBech32;
    std::string hrp(text.substr(0, separator));
    for (char& c : hrp)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::vector<std::uint8_t> values;
    for (char c : text.substr(separator + 1)) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const char* at = std::strchr(kCharset, c);
        if (!at || c == 0) return Bech32Error::NotBech32;
        values.push_back(static_cast<std::uint8_t>(at - kCharset));
    }
    std::vector<std::uint8_t> checked = HrpExpanded(hrp);
    checked.insert(checked.end(), values.begin(), values.end());
    const bool valid = Polymod(checked) == 1;
    sodium_memzero(checked.data(), checked.size());
    if (!valid) {
        sodium_memzero(values.data(), values.size());
        return Bech32Error::Checksum;
    }
    out.hrp = std::move(hrp);
    out.data.clear();
    const bool regrouped = Regrouped(values.data(), values.size() - 6, 5, 8, false, out.data);
    sodium_memzero(values.data(), values.size());
    return regrouped ? Bech32Error::None : Bech32Error::NotBech32;
}

KeyTextError ParseRecipient(std::string_view text, X25519Recipient& recipient) {
    std::uint8_t key[kX25519KeyBytes];
    const KeyTextError error = KeyBytes(text, kRecipientHrp, kIdentityHrp, key);
    if (error != KeyTextError::None) return error;
    // A point of small order gives every sender the same shared secret of zeros.
    std::uint8_t probe[kX25519KeyBytes], shared[kX25519KeyBytes];
    if (!StrongCryptoReady()) return KeyTextError::Unusable;
    randombytes_buf(probe, sizeof probe);
    const bool usable = crypto_scalarmult(shared, probe, key) == 0;
    sodium_memzero(probe, sizeof probe);
    sodium_memzero(shared, sizeof shared);
    if (!usable) return KeyTextError::Unusable;
    std::memcpy(recipient.key.data(), key, kX25519KeyBytes);
    return KeyTextError::None;
}

KeyTextError ParseIdentity(std::string_view text, X25519Identity& identity) {
    const KeyTextError error = KeyBytes(text, kIdentityHrp, kRecipientHrp, identity.secret);
    if (error != KeyTextError::None) return error;
    if (!StrongCryptoReady()) return KeyTextError::Unusable;
    crypto_scalarmult_base(identity.recipient.key.data(), identity.secret);
    return KeyTextError::None;
}

std::string RecipientText(const X25519Recipient& recipient) {
    return Bech32Encode(kRecipientHrp, recipient.key.data(), recipient.key.size());
}

std::string IdentityText(const X25519Identity& identity) {
    std::string text = Bech32Encode(kIdentityHrp, identity.secret, kX25519KeyBytes);
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool NewIdentity(X25519Identity& identity) {
    if (!StrongCryptoReady()) return false;
    randombytes_buf(identity.secret, sizeof identity.secret);
    crypto_scalarmult_base(identity.recipient.key.data(), identity.secret);
    return true;
}

KeyFileError ParseRecipientsFile(std::string_view text, std::vector<X25519Recipient>& recipients) {
    return EachKeyLine(text, [&](const std::string& line) {
        X25519Recipient recipient;
        const KeyTextError error = ParseRecipient(line, recipient);
        if (error == KeyTextError::None) recipients.push_back(recipient);
        return error;
    });
}

KeyFileError ParseIdentityFile(std::string_view text, std::vector<std::unique_ptr<X25519Identity>>& identities) {
    const std::size_t before = identities.size();
    // An ssh private key file is named as such, not by the first of its lines that is no key.
    if (IsSsh(Trimmed(text.substr(0, text.find('\n'))))) return {1, KeyTextError::SshKey};
    const KeyFileError error = EachKeyLine(text, [&](const std::string& line) {
        auto identity = std::make_unique<X25519Identity>();
        const KeyTextError refused = ParseIdentity(line, *identity);
        if (refused == KeyTextError::None) identities.push_back(std::move(identity));
        return refused;
    });
    if (error.error == KeyTextError::None && identities.size() == before) return {0, KeyTextError::Empty};
    return error;
}

void RecipientTag(const std::uint8_t (&fileKey)[kStrongKeyBytes], const X25519Recipient& recipient,
                  std::uint8_t (&tag)[kRecipientTagBytes]) {
    std::uint8_t tagKey[kStrongKeyBytes];
    crypto_kdf_derive_from_key(tagKey, sizeof tagKey, kTagSubkey, kSubkeyContext, fileKey);
    crypto_generichash(tag, sizeof tag, recipient.key.data(), recipient.key.size(), tagKey, sizeof tagKey);
    sodium_memzero(tagKey, sizeof tagKey);
}

bool WrapForRecipient(const std::uint8_t (&header)[kStrongHeaderBytes], const std::uint8_t (&fileKey)[kStrongKeyBytes],
                      const X25519Recipient& recipient, std::uint8_t* slot,
                      const std::array<std::uint8_t, kX25519KeyBytes>* fixedEphemeral,
                      const std::array<std::uint8_t, 24>* fixedNonce) {
    if (!StrongCryptoReady()) return false;
    std::memset(slot, 0, kStrongSlotBytes);
    PutU16(slot, kStrongSlotX25519);
    std::uint8_t tag[kRecipientTagBytes];
    RecipientTag(fileKey, recipient, tag);
    std::memcpy(slot + kTagAt, tag, sizeof tag);
    auto ephemeral = std::make_unique<StrongKey>();
    if (fixedEphemeral) std::memcpy(ephemeral->bytes, fixedEphemeral->data(), kX25519KeyBytes);
    else randombytes_buf(ephemeral->bytes, kX25519KeyBytes);
    crypto_scalarmult_base(slot + kEphemeralAt, ephemeral->bytes);
    if (fixedNonce) std::memcpy(slot + kNonceAt, fixedNonce->data(), fixedNonce->size());
    else randombytes_buf(slot + kNonceAt, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    auto wrapping = std::make_unique<StrongKey>();
    const bool agreed = WrappingKey(ephemeral->bytes, recipient.key.data(), slot + kEphemeralAt, recipient, wrapping->bytes);
    sodium_memzero(ephemeral->bytes, sizeof ephemeral->bytes);
    if (!agreed) {
        std::memset(slot, 0, kStrongSlotBytes);
        return false;
    }
    std::uint8_t ad[kStrongHeaderBytes + kWrappedAt];
    SlotAd(header, slot, ad);
    crypto_aead_xchacha20poly1305_ietf_encrypt(slot + kWrappedAt, nullptr, fileKey, kStrongKeyBytes, ad, sizeof ad,
                                               nullptr, slot + kNonceAt, wrapping->bytes);
    sodium_memzero(wrapping->bytes, sizeof wrapping->bytes);
    return true;
}

bool IsRecipientSlot(const std::uint8_t* slot) {
    return GetU16(slot) == kStrongSlotX25519 && AllZero(slot + 2, kTagAt - 2);
}

bool UnwrapWithIdentity(const std::uint8_t (&header)[kStrongHeaderBytes], const std::uint8_t* slot,
                        const X25519Identity& identity, std::uint8_t (&fileKey)[kStrongKeyBytes]) {
    if (!IsRecipientSlot(slot) || !StrongCryptoReady()) return false;
    auto wrapping = std::make_unique<StrongKey>();
    if (!WrappingKey(identity.secret, slot + kEphemeralAt, slot + kEphemeralAt, identity.recipient, wrapping->bytes))
        return false;
    std::uint8_t ad[kStrongHeaderBytes + kWrappedAt];
    SlotAd(header, slot, ad);
    const bool opened = crypto_aead_xchacha20poly1305_ietf_decrypt(fileKey, nullptr, nullptr, slot + kWrappedAt,
                                                                   kWrappedBytes, ad, sizeof ad, slot + kNonceAt,
                                                                   wrapping->bytes) == 0;
    sodium_memzero(wrapping->bytes, sizeof wrapping->bytes);
    if (!opened) sodium_memzero(fileKey, kStrongKeyBytes);
    return opened;
}

bool SlotIsFor(const std::uint8_t* slot, const std::uint8_t (&fileKey)[kStrongKeyBytes], const X25519Recipient& recipient) {
    if (!IsRecipientSlot(slot)) return false;
    std::uint8_t tag[kRecipientTagBytes];
    RecipientTag(fileKey, recipient, tag);
    return sodium_memcmp(tag, slot + kTagAt, sizeof tag) == 0;
}

}  // namespace rz
