// Throughput of the scrambling kernels against memcpy over the same 4096-byte block.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/KeyTable.h"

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

}  // namespace

BENCHMARK(BM_ScrambleBlock)->Arg(1)->Arg(7)->Arg(256);
BENCHMARK(BM_UnscrambleBlock)->Arg(1)->Arg(7)->Arg(256);
BENCHMARK(BM_Memcpy);
BENCHMARK_MAIN();
