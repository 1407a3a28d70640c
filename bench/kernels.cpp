// Throughput of the scrambling kernels against memcpy over the same 4096-byte block, and the two
// costs of a strong container that no layout can hide: deriving its key, and opening its 64 KiB
// messages one after the other.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstring>
#include <vector>

#include "core/kry/KeyTable.h"
#include "core/strong/StrongChunks.h"
#include "core/strong/StrongContainerV1.h"

namespace {

rz::KeyTable Table(int length) {
    std::string password(static_cast<std::size_t>(length), '\0');
    for (int i = 0; i < length; ++i) password[i] = static_cast<char>(33 + (i * 7) % 90);
    return rz::BuildKeyTable(password);
}

void BM_ScrambleBlock(benchmark::State& state) {
    const auto table = Table(static_cast<int>(state.range(0)));
    std::vector<std::uint8_t> block(rz::kBlockSize, 0x5A);
    std::int64_t k = 0;
    for (auto _ : state) {
        rz::ScrambleBlock(block.data(), block.size(), rz::BlockCounter(k++ & 0xFFFF), table);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}

void BM_UnscrambleBlock(benchmark::State& state) {
    const auto table = Table(static_cast<int>(state.range(0)));
    std::vector<std::uint8_t> block(rz::kBlockSize, 0x5A);
    std::int64_t k = 0;
    for (auto _ : state) {
        rz::UnscrambleBlock(block.data(), block.size(), rz::BlockCounter(k++ & 0xFFFF), table);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<std::uint8_t> from(rz::kBlockSize, 0x5A), to(rz::kBlockSize);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(to.size()));
}

// Argon2id with the limits a new strong container gets: the fixed cost of opening one.
void BM_StrongKeyDerivation(benchmark::State& state) {
    std::uint8_t key[rz::kStrongKeyBytes];
    const std::uint8_t salt[rz::kStrongSaltBytes] = {};
    for (auto _ : state) {
        if (!rz::DeriveStrongKey("Vergleich", salt, rz::KeyDerivation{}, key))
            return state.SkipWithError("the key could not be derived");
        benchmark::DoNotOptimize(key);
    }
}

// Argon2id with the most a container's header or key slot may ask of a reader: passes (the first
// argument) over MiB (the second) whose product is the readers' limit, and the limits readers took
// before (4 passes over 1 GiB), which is not accepted any more. A wrong password costs this once per
// key slot tried.
void BM_StrongKeyDerivationAtTheLimit(benchmark::State& state) {
    const rz::KeyDerivation cost{static_cast<std::uint64_t>(state.range(0)), static_cast<std::uint64_t>(state.range(1)) << 20};
    const bool accepted = rz::KeyDerivationAccepted(cost);
    state.SetLabel(accepted ? "accepted" : "refused by the readers");
    std::uint8_t key[rz::kStrongKeyBytes];
    const std::uint8_t salt[rz::kStrongSaltBytes] = {};
    for (auto _ : state) {
        if (!rz::DeriveStrongKey("Vergleich", salt, cost, key)) return state.SkipWithError("the key could not be derived");
        benchmark::DoNotOptimize(key);
    }
}

// Opening full messages of a stream in order, as a reader does; each one depends on the one before,
// so this is the most one thread can take out of a container. The messages stay in the cache, as the
// one a reader has just read does.
void BM_StrongOpenMessage(benchmark::State& state) {
    if (sodium_init() < 0) return state.SkipWithError("libsodium did not start");
    constexpr int kMessages = 8;
    unsigned char key[crypto_secretstream_xchacha20poly1305_KEYBYTES];
    unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
    crypto_secretstream_xchacha20poly1305_keygen(key);
    crypto_secretstream_xchacha20poly1305_state sealing;
    crypto_secretstream_xchacha20poly1305_init_push(&sealing, header, key);
    const std::vector<std::uint8_t> plain(rz::kStrongBlock, 0x5A);
    std::vector<std::vector<std::uint8_t>> sealed(kMessages, std::vector<std::uint8_t>(rz::kStrongBlock + rz::kStrongMessageOverhead));
    for (auto& message : sealed)
        crypto_secretstream_xchacha20poly1305_push(&sealing, message.data(), nullptr, plain.data(), plain.size(), nullptr,
                                                   0, 0);
    std::vector<std::uint8_t> opened(rz::kStrongBlock);
    crypto_secretstream_xchacha20poly1305_state opening;
    int next = kMessages;
    for (auto _ : state) {
        if (next == kMessages) {
            crypto_secretstream_xchacha20poly1305_init_pull(&opening, header, key);
            next = 0;
        }
        if (crypto_secretstream_xchacha20poly1305_pull(&opening, opened.data(), nullptr, nullptr, sealed[next].data(),
                                                       sealed[next].size(), nullptr, 0) != 0)
            return state.SkipWithError("a message did not authenticate");
        ++next;
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plain.size()));
}

// One 64 KiB chunk of the strong container from version 2 on opened as the readers open it
// (XChaCha20-Poly1305), beside AES-256-GCM over the same chunk where the processor has the
// instructions libsodium needs for it: what a container sealed with AES would save per GiB.
void BM_OpenChunkXChaCha20Poly1305(benchmark::State& state) {
    if (sodium_init() < 0) return state.SkipWithError("libsodium did not start");
    unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES] = {};
    crypto_aead_xchacha20poly1305_ietf_keygen(key);
    const std::vector<std::uint8_t> plain(rz::kStrongChunk, 0x5A);
    std::vector<std::uint8_t> sealed(plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data(), nullptr, plain.data(), plain.size(), nullptr, 0, nullptr,
                                               nonce, key);
    std::vector<std::uint8_t> opened(plain.size());
    for (auto _ : state) {
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(opened.data(), nullptr, nullptr, sealed.data(), sealed.size(),
                                                       nullptr, 0, nonce, key) != 0)
            return state.SkipWithError("the chunk did not authenticate");
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plain.size()));
}

void BM_OpenChunkAes256Gcm(benchmark::State& state) {
    if (sodium_init() < 0) return state.SkipWithError("libsodium did not start");
    if (!crypto_aead_aes256gcm_is_available()) return state.SkipWithError("no AES instructions on this processor");
    unsigned char key[crypto_aead_aes256gcm_KEYBYTES];
    unsigned char nonce[crypto_aead_aes256gcm_NPUBBYTES] = {};
    crypto_aead_aes256gcm_keygen(key);
    const std::vector<std::uint8_t> plain(rz::kStrongChunk, 0x5A);
    std::vector<std::uint8_t> sealed(plain.size() + crypto_aead_aes256gcm_ABYTES);
    crypto_aead_aes256gcm_encrypt(sealed.data(), nullptr, plain.data(), plain.size(), nullptr, 0, nullptr, nonce, key);
    std::vector<std::uint8_t> opened(plain.size());
    for (auto _ : state) {
        if (crypto_aead_aes256gcm_decrypt(opened.data(), nullptr, nullptr, sealed.data(), sealed.size(), nullptr, 0,
                                          nonce, key) != 0)
            return state.SkipWithError("the chunk did not authenticate");
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plain.size()));
}

}  // namespace

BENCHMARK(BM_OpenChunkXChaCha20Poly1305);
BENCHMARK(BM_OpenChunkAes256Gcm);
BENCHMARK(BM_StrongKeyDerivation)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StrongKeyDerivationAtTheLimit)
    ->Args({3, 256})
    ->Args({16, 48})
    ->Args({4, 1024})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_StrongOpenMessage);
BENCHMARK(BM_ScrambleBlock)->Arg(1)->Arg(7)->Arg(256);
BENCHMARK(BM_UnscrambleBlock)->Arg(1)->Arg(7)->Arg(256);
BENCHMARK(BM_Memcpy);
BENCHMARK_MAIN();
