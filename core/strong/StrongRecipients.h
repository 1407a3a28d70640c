// Key slots for an X25519 key instead of a password: a container locked for a recipient's public
// key opens with the matching identity (its secret key), without any key derivation. Keys are
// written as age writes them (Bech32: "age1…" for a recipient, "AGE-SECRET-KEY-1…" for an
// identity), so that keys made by age-keygen work here and keys made here work with age.
// docs/kryx-format.md describes the slot byte by byte.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/strong/StrongFormat.h"

namespace rz {

inline constexpr std::size_t kX25519KeyBytes = 32;

// A recipient: the public key a container's file key is wrapped for.
struct X25519Recipient {
    std::array<std::uint8_t, kX25519KeyBytes> key{};
    bool operator==(const X25519Recipient&) const = default;
};

// An identity: the secret key, in secret memory, with its public key beside it.
struct X25519Identity : InSecretMemory {
    std::uint8_t secret[kX25519KeyBytes] = {};
    X25519Recipient recipient;
};

// Bech32 (BIP 173, the checksum constant 1) as age uses it: hrp, "1", the data in 5-bit groups and
// six checksum characters; no length limit. Gives the whole text in lower case.
std::string Bech32Encode(std::string_view hrp, const std::uint8_t* data, std::size_t size);
// The hrp (lower case) and data of a Bech32 text in one letter case; nothing where it is none.
struct Bech32Text {
    std::string hrp;
    std::vector<std::uint8_t> data;
};
enum class Bech32Error { None, NotBech32, Checksum };
Bech32Error Bech32Decode(std::string_view text, Bech32Text& out);

// Why a key's text is refused.
enum class KeyTextError {
    None,
    Empty,
    NotAKey,       // no Bech32 text at all
    Checksum,      // a Bech32 text whose checksum is wrong (a character mistyped)
    WrongKind,     // an identity given as a recipient or the other way round
    OtherPrefix,   // a Bech32 text of another kind of key ("age1…" plugin keys, other programs)
    SshKey,        // an ssh key, which this program does not take
    WrongLength,   // not 32 bytes
    Unusable,      // a public key no shared secret can be agreed with (a low-order point)
};

// "age1…" into recipient.
KeyTextError ParseRecipient(std::string_view text, X25519Recipient& recipient);
// "AGE-SECRET-KEY-1…" into identity (its public key made from it).
KeyTextError ParseIdentity(std::string_view text, X25519Identity& identity);

std::string RecipientText(const X25519Recipient& recipient);
std::string IdentityText(const X25519Identity& identity);

// A new identity from the system's random source; false when libsodium cannot start.
bool NewIdentity(X25519Identity& identity);

// A file of keys as age reads one: one key a line; empty lines and lines starting with "#" are
// left out. line is the number (from 1) of the line refused, and error why.
struct KeyFileError {
    int line = 0;
    KeyTextError error = KeyTextError::None;
};
KeyFileError ParseRecipientsFile(std::string_view text, std::vector<X25519Recipient>& recipients);
// Each identity is appended to identities. A file without any key is refused (line 0, Empty).
KeyFileError ParseIdentityFile(std::string_view text, std::vector<std::unique_ptr<X25519Identity>>& identities);

// The slot kind that holds the file key wrapped for a recipient (beside kStrongArgon2id13).
// Far from the password kind 2: a bit flipped in one slot kind gives no other.
inline constexpr std::uint16_t kStrongSlotX25519 = 25519;
inline constexpr std::size_t kStrongSlotBytes = 128;
inline constexpr std::size_t kRecipientTagBytes = 16;

// What names a recipient's slot to whoever holds the file key: a keyed hash of the recipient's
// public key under a key made from the file key, so that a slot can be found to be taken out, and
// nobody without the file key learns who can open the container.
void RecipientTag(const std::uint8_t (&fileKey)[kStrongKeyBytes], const X25519Recipient& recipient,
                  std::uint8_t (&tag)[kRecipientTagBytes]);

// Wraps fileKey for recipient into the 128 bytes of slot, bound to the 64 header bytes. The
// ephemeral key and the nonce are drawn, or taken as given for a byte-exact container in a test.
// False for a recipient no shared secret can be agreed with.
bool WrapForRecipient(const std::uint8_t (&header)[kStrongHeaderBytes], const std::uint8_t (&fileKey)[kStrongKeyBytes],
                      const X25519Recipient& recipient, std::uint8_t* slot,
                      const std::array<std::uint8_t, kX25519KeyBytes>* fixedEphemeral = nullptr,
                      const std::array<std::uint8_t, 24>* fixedNonce = nullptr);
// Whether the 128 bytes are a recipient slot as a writer writes one (the kind, reserved bytes zero).
bool IsRecipientSlot(const std::uint8_t* slot);
// The file key from a recipient slot with identity; false for another identity or a changed slot.
bool UnwrapWithIdentity(const std::uint8_t (&header)[kStrongHeaderBytes], const std::uint8_t* slot,
                        const X25519Identity& identity, std::uint8_t (&fileKey)[kStrongKeyBytes]);
// Whether the slot is the one of recipient, for the holder of the file key.
bool SlotIsFor(const std::uint8_t* slot, const std::uint8_t (&fileKey)[kStrongKeyBytes], const X25519Recipient& recipient);

}  // namespace rz
