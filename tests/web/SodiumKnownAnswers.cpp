// libsodium as scripts/web builds it for the page, held to known answers in WebAssembly: each
// function the program calls, on a published test vector where there is one (RFC 7693 for BLAKE2b,
// the XChaCha20-Poly1305 draft, the Argon2 reference, libsodium's own tests), else on bytes that
// Debian's native libsodium gave; a forged or changed message is refused. randombytes has no known
// answer: its output is held to the spread of random bytes. Prints one line per check and ends
// with 1 when one failed. run-page-tests builds it with em++ and runs it with node.
#include <sodium.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

int gFailed = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) ++gFailed;
}

Bytes FromHex(std::string_view hex) {
    Bytes out(hex.size() / 2);
    std::size_t length = 0;
    if (sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
        length != out.size()) {
        std::printf("FAILED: the test's own hex is broken: %.*s\n", static_cast<int>(hex.size()), hex.data());
        ++gFailed;
    }
    return out;
}

std::string ToHex(const Bytes& bytes) {
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes.data(), bytes.size());
    out.pop_back();
    return out;
}

void Expect(const std::string& what, const Bytes& got, std::string_view hex) {
    const std::string gotHex = ToHex(got);
    Check(gotHex == hex, what);
    if (gotHex != hex) std::printf("  got      %s\n  expected %.*s\n", gotHex.c_str(), static_cast<int>(hex.size()), hex.data());
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// BLAKE2b through the streaming calls, as a container's conversion hashes each entry.
void GenericHash() {
    struct Case {
        const char* what;
        std::vector<std::string_view> pieces;
        std::size_t length;
        std::string_view hex;
    };
    const Case cases[] = {
        {"BLAKE2b-512 of \"abc\" (RFC 7693)", {"abc"}, 64,
         "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
         "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
        {"BLAKE2b of \"abc\" at the default length, given in two pieces", {"a", "bc"}, crypto_generichash_BYTES,
         "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319"},
    };
    for (const Case& c : cases) {
        crypto_generichash_state state;
        Bytes digest(c.length);
        crypto_generichash_init(&state, nullptr, 0, c.length);
        for (std::string_view piece : c.pieces)
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
        crypto_generichash_final(&state, digest.data(), digest.size());
        Expect(c.what, digest, c.hex);
    }
}

// Subkeys as libsodium's own test derives them: the key 00 01 .. 1f, the context "KDF test".
void DeriveSubkeys() {
    struct Case {
        std::uint64_t id;
        std::size_t length;
        std::string_view hex;
    };
    const Case cases[] = {
        {0, 64,
         "a0c724404728c8bb95e5433eb6a9716171144d61efb23e74b873fcbeda51d807"
         "1b5d70aae12066dfc94ce943f145aa176c055040c3dd73b0a15e36254d450614"},
        {32, 32, "154b291f11196737f8b7f491e4ca11764e0227d34f94295408a869f007aa8618"},
    };
    Bytes master(crypto_kdf_KEYBYTES);
    for (std::size_t i = 0; i < master.size(); ++i) master[i] = static_cast<unsigned char>(i);
    for (const Case& c : cases) {
        Bytes subkey(c.length);
        const bool made = crypto_kdf_derive_from_key(subkey.data(), subkey.size(), c.id, "KDF test", master.data()) == 0;
        Check(made, "crypto_kdf derives subkey " + std::to_string(c.id));
        Expect("crypto_kdf subkey " + std::to_string(c.id) + " of " + std::to_string(c.length) + " bytes", subkey, c.hex);
    }
}

// The XChaCha20-Poly1305 draft's test vector (its section A.3.1).
void Aead() {
    const Bytes key = FromHex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    const Bytes nonce = FromHex("404142434445464748494a4b4c4d4e4f5051525354555657");
    const Bytes ad = FromHex("50515253c0c1c2c3c4c5c6c7");
    const Bytes message = Text(
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
        "sunscreen would be it.");
    const std::string_view sealedHex =
        "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39"
        "ae64c6708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff9"
        "21f9664c97637da9768812f615c68b13b52e"
        "c0875924c1c7987947deafd8780acf49";

    Bytes sealed(message.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), &sealedLength, message.data(), message.size(), ad.data(),
                                               ad.size(), nullptr, nonce.data(), key.data());
    sealed.resize(sealedLength);
    Expect("XChaCha20-Poly1305 seals the draft's message", sealed, sealedHex);

    const auto open = [&](const Bytes& input, const Bytes& withAd, Bytes& out) {
        out.assign(input.size(), 0);
        unsigned long long length = 0;
        const bool opened = crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &length, nullptr, input.data(),
                                                                      input.size(), withAd.data(), withAd.size(),
                                                                      nonce.data(), key.data()) == 0;
        out.resize(opened ? length : 0);
        return opened;
    };
    Bytes opened;
    Check(open(FromHex(sealedHex), ad, opened) && opened == message, "XChaCha20-Poly1305 opens the draft's ciphertext");
    Bytes changed = FromHex(sealedHex);
    changed[7] ^= 1;
    Check(!open(changed, ad, opened), "XChaCha20-Poly1305 refuses a changed ciphertext");
    Bytes otherAd = ad;
    otherAd[0] ^= 0x80;
    Check(!open(FromHex(sealedHex), otherAd, opened), "XChaCha20-Poly1305 refuses other additional data");
}

// A stream of two messages that Debian's libsodium sealed with the key 00 01 .. 1f: the second with
// the additional data "ad" and the final tag.
void SecretStream() {
    Bytes key(crypto_secretstream_xchacha20poly1305_KEYBYTES);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<unsigned char>(i);
    const Bytes header = FromHex("5a9d816250500377aa822e8d7e8823a0ca15d5a558ec5c55");
    struct Part {
        std::string_view hex;
        std::string_view ad;
        std::string_view message;
        unsigned char tag;
    };
    const Part parts[] = {
        {"9ddc759548245fbf79267383d2cede6f340d5eb3d5d0cb3d077b02", "", "Liebe Oma,",
         crypto_secretstream_xchacha20poly1305_TAG_MESSAGE},
        {"7bacf040d6f813c9999c2f1487ca8bacd7ff416b3f8951aab577b5c01f7d82", "ad", "viele Gr\xc3\xbc\xc3\x9f" "e!",
         crypto_secretstream_xchacha20poly1305_TAG_FINAL},
    };
    // Pulls both parts, the byte at flip of the second one changed where flip is not negative.
    const auto pull = [&](int flip, std::string& what) {
        crypto_secretstream_xchacha20poly1305_state state;
        if (crypto_secretstream_xchacha20poly1305_init_pull(&state, header.data(), key.data()) != 0) {
            what = "the header refused";
            return false;
        }
        for (std::size_t i = 0; i < std::size(parts); ++i) {
            Bytes sealed = FromHex(parts[i].hex);
            if (i == 1 && flip >= 0) sealed[static_cast<std::size_t>(flip)] ^= 1;
            Bytes message(sealed.size());
            unsigned long long length = 0;
            unsigned char tag = 0xff;
            const Bytes ad = Text(parts[i].ad);
            if (crypto_secretstream_xchacha20poly1305_pull(&state, message.data(), &length, &tag, sealed.data(),
                                                            sealed.size(), ad.data(), ad.size()) != 0) {
                what = "part " + std::to_string(i + 1) + " refused";
                return false;
            }
            message.resize(length);
            if (message != Text(parts[i].message) || tag != parts[i].tag) {
                what = "part " + std::to_string(i + 1) + " came out as " + ToHex(message) + " with tag " + std::to_string(tag);
                return false;
            }
        }
        return true;
    };
    std::string what;
    Check(pull(-1, what), "secretstream opens a stream of Debian's libsodium" + (what.empty() ? "" : ": " + what));
    for (int flip : {0, 1, 20}) {
        std::string refused;
        Check(!pull(flip, refused) && refused == "part 2 refused",
              "secretstream refuses its second part with byte " + std::to_string(flip) + " changed");
    }
}

// Argon2id through crypto_pwhash, on a vector of libsodium's own tests, and through the encoded form
// on the Argon2 reference's vector ("password", "somesalt", 64 MiB, two passes).
void PasswordHash() {
    const Bytes password = FromHex("b540beb016a5366524d4605156493f9874514a5aa58818cd0c6dfffaa9e90205f17b");
    const Bytes salt = FromHex("44071f6d181561670bda728d43fb79b4");
    Bytes key(231);
    const bool derived = crypto_pwhash(key.data(), key.size(), reinterpret_cast<const char*>(password.data()),
                                       password.size(), salt.data(), 1, 1631659, crypto_pwhash_ALG_ARGON2ID13) == 0;
    Check(derived, "Argon2id derives a key");
    Expect("Argon2id key (libsodium's vector)", key,
           "7fb72409b0987f8190c3729710e98c3f80c5a8727d425fdcde7f3644d467fe973f5b5fee683bd3fce812cb9ae5e9921a"
           "2d06c2f1905e4e839692f2b934b682f11a2fe2b90482ea5dd234863516dba6f52dc0702d324ec77d860c2e181f84472b"
           "d7104fedce071ffa93c5309494ad51623d214447a7b2b1462dc7d5d55a1f6fd5b54ce024118d86f0c6489d16545aaa87"
           "b6689dad9f2fb47fda9894f8e12b87d978b483ccd4cc5fd9595cdc7a818452f915ce2f7df95ec12b1c72e3788d473441"
           "d884f9748eb14703c21b45d82fd667b85f5b2d98c13303b3fe76285531a826b6fc0fe8e3dddecf");

    char encoded[crypto_pwhash_STRBYTES] = "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc";
    Check(crypto_pwhash_str_verify(encoded, "password", 8) == 0, "Argon2id: the reference's hash of \"password\"");
    Check(crypto_pwhash_str_verify(encoded, "passwore", 8) != 0, "Argon2id: not of \"passwore\"");
}

// Two draws differ, and 64 KiB hold every byte value (a uniform source misses one with a chance
// below 2^-360).
void RandomBytes() {
    Bytes first(32), second(32), many(64 * 1024);
    randombytes_buf(first.data(), first.size());
    randombytes_buf(second.data(), second.size());
    Check(first != second && first != Bytes(32) && second != Bytes(32), "randombytes: two draws differ and are not zero");
    randombytes_buf(many.data(), many.size());
    bool seen[256] = {};
    for (unsigned char b : many) seen[b] = true;
    int values = 0;
    for (bool s : seen) values += s;
    Check(values == 256, "randombytes: 64 KiB hold every byte value (" + std::to_string(values) + " of 256)");
}

}  // namespace

int main() {
    Check(sodium_init() >= 0, "sodium_init");
    GenericHash();
    DeriveSubkeys();
    Aead();
    SecretStream();
    PasswordHash();
    RandomBytes();
    std::printf("%s\n", gFailed ? "libsodium failed its known answers" : "libsodium gave every known answer");
    return gFailed ? 1 : 0;
}
