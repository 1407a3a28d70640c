/*
 * Implements the shared test helpers: one derivation record for the whole process, hex conversion
 * for known-answer tests, and the crypto_pwhash wrapper that appends each call's limits to the
 * record under its mutex before handing the call on unchanged.
 */
#include "StrongTestSupport.h"

namespace rz::testing {

Derivations& RecordedDerivations() {
    // A function-local static, so it is built on first use, and that first use is safe from
    // several threads.
    static Derivations derivations;
    return derivations;
}

std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // The high nibble comes first, so byte 0xA5 becomes "a5".
        out += digits[static_cast<std::uint8_t>(c) >> 4];
        out += digits[static_cast<std::uint8_t>(c) & 15];
    }
    return out;
}

std::string Unhex(std::string_view hex) {
    std::string out;
    // The loop needs two digits per step, so a trailing odd digit is dropped: "abc" gives the
    // single byte 0xab.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

}  // namespace rz::testing

extern "C" {
int __real_crypto_pwhash(unsigned char* out, unsigned long long outlen, const char* passwd,
                         unsigned long long passwdlen, const unsigned char* salt, unsigned long long opslimit,
                         std::size_t memlimit, int alg);
int __wrap_crypto_pwhash(unsigned char* out, unsigned long long outlen, const char* passwd,
                         unsigned long long passwdlen, const unsigned char* salt, unsigned long long opslimit,
                         std::size_t memlimit, int alg) {
    {
        auto& recorded = rz::testing::RecordedDerivations();
        std::lock_guard lock(recorded.mutex);
        recorded.list.push_back({opslimit, memlimit});
    }
    return __real_crypto_pwhash(out, outlen, passwd, passwdlen, salt, opslimit, memlimit, alg);
}
}
