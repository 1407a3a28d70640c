// Throughput of the scrambling kernels against memcpy over the same 4096-byte block, and the two
// costs of a strong container that no layout can hide: deriving its key, and opening its 64 KiB
// messages one after the other.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstring>
#include <vector>

#include "core/KeyTable.h"
#include "core/StrongContainer.h"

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

}  // namespace

BENCHMARK(BM_StrongKeyDerivation)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StrongOpenMessage);
BENCHMARK(BM_ScrambleBlock)->Arg(1)->Arg(7)->Arg(256);
BENCHMARK(BM_UnscrambleBlock)->Arg(1)->Arg(7)->Arg(256);
BENCHMARK(BM_Memcpy);
BENCHMARK_MAIN();
