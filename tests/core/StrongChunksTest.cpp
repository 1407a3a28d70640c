// The chunks of a container read as a stream (standard input): opened as they come, a worker ahead
// of the caller where there are threads, and none where there are not, with the same outcome.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/strong/StrongChunks.h"
#include "platform/MemoryFile.h"
#include "platform/Threads.h"

namespace rz {
namespace {

constexpr std::uint64_t kChunks = 40;  // more than the stream reads ahead
constexpr std::size_t kLastPlain = 1000;

std::unique_ptr<ChunkCrypto> Crypto() {
    auto crypto = std::make_unique<ChunkCrypto>();
    for (std::size_t i = 0; i < sizeof crypto->key; ++i) crypto->key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t i = 0; i < crypto->header.size(); ++i) crypto->header[i] = static_cast<std::uint8_t>(i);
    for (std::size_t i = 0; i < crypto->prefix.size(); ++i) crypto->prefix[i] = static_cast<std::uint8_t>(0xA0 + i);
    return crypto;
}

std::string Plain(std::uint64_t chunk) {
    std::string plain(chunk + 1 == kChunks ? kLastPlain : kStrongChunk, '\0');
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>((chunk * 131 + i * 7) & 0xFF);
    return plain;
}

std::string SealedStream() {
    const auto crypto = Crypto();
    std::string stream;
    for (std::uint64_t c = 0; c < kChunks; ++c) {
        const std::string plain = Plain(c);
        std::string sealed(plain.size() + kStrongChunkOverhead, '\0');
        crypto->Seal(c, c + 1 == kChunks, reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(),
                     reinterpret_cast<std::uint8_t*>(sealed.data()));
        stream += sealed;
    }
    return stream;
}

TEST(ChunkStream, EveryChunkInItsOrderAndTheFirstLostOneEndsItAlsoWherePassedOver) {
    const std::string whole = SealedStream();
    const auto damaged = [&](std::uint64_t chunk) {
        std::string bytes = whole;
        bytes[chunk * kStrongSealedChunk + 100] ^= 1;
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::uint64_t> asked;
        std::uint64_t firstLost;  // kChunks: none of those asked
    };
    std::vector<std::uint64_t> all;
    for (std::uint64_t c = 0; c <= kChunks; ++c) all.push_back(c);
    const Case cases[] = {
        {"whole, each taken, then past the end", whole, all, kChunks},
        {"whole, most passed over", whole, {0, 1, 30, 39}, kChunks},
        {"a damaged chunk passed over", damaged(10), {0, 30, 31}, 30},
        {"a damaged chunk taken", damaged(10), {9, 10, 11}, 10},
        {"damage after what is taken", damaged(35), {0, 20, 34}, kChunks},
        // Without its last chunk, the one before it is taken for the last and fails its tag.
        {"cut short", whole.substr(0, (kChunks - 1) * kStrongSealedChunk), {0, 37, 38}, 38},
        {"cut within a chunk", whole.substr(0, 20 * kStrongSealedChunk + 500), {19, 20}, 20},
    };
    for (const bool threads : {true, false}) {
        SetThreadsAvailable(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (threads ? ", with a worker" : ", on one thread"));
            MemoryFile file(c.bytes);
            ChunkOpening opening(file, Crypto(), 0, ChunkOpening::Streamed{});
            for (const std::uint64_t chunk : c.asked) {
                std::size_t size = 0;
                const std::uint8_t* plain = opening.Get(chunk, size);
                if (chunk >= c.firstLost || chunk >= kChunks) {
                    EXPECT_EQ(plain, nullptr) << "chunk " << chunk;
                    continue;
                }
                ASSERT_NE(plain, nullptr) << "chunk " << chunk;
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain), size), Plain(chunk)) << "chunk " << chunk;
                // Asked again, the chunk held is there still.
                EXPECT_EQ(opening.Get(chunk, size), plain);
            }
        }
    }
    SetThreadsAvailable(true);
}

}  // namespace
}  // namespace rz
