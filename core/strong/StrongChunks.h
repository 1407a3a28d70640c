// The chunk pipeline of the KRYX container from version 2 on: a plain stream cut into chunks of
// 64 KiB, each sealed on its own with XChaCha20-Poly1305 (the nonce from a random prefix and the
// chunk's number with a last-chunk flag, the plain header as additional data), so that any chunk can
// be read alone and a damaged one costs only what lies in it. Sealing and opening run on worker
// threads in batches, in order, while the caller's thread does every read and write of the
// container. This unit knows nothing of what the stream holds: records, index and blocks are the
// versions' own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/Secrets.h"
#include "core/strong/StrongFormat.h"
#include "platform/FileSystem.h"

namespace rz {

inline constexpr std::size_t kStrongNoncePrefixBytes = 16;
inline constexpr std::size_t kStrongNonceBytes = 24;
// Plain-stream bytes in every chunk but the last, and what sealing adds to a chunk.
inline constexpr std::size_t kStrongChunk = 64 * 1024;
inline constexpr std::size_t kStrongChunkOverhead = 16;
inline constexpr std::size_t kStrongSealedChunk = kStrongChunk + kStrongChunkOverhead;

// The chunk key with what every chunk's nonce and additional data are made of.
struct ChunkCrypto : InSecretMemory {
    std::uint8_t key[kStrongKeyBytes];
    std::array<std::uint8_t, kStrongHeaderBytes> header;
    std::array<std::uint8_t, kStrongNoncePrefixBytes> prefix;

    ~ChunkCrypto();
    // plain (size bytes) into sealed (size + 16 bytes).
    void Seal(std::uint64_t chunk, bool last, const std::uint8_t* plain, std::size_t size, std::uint8_t* sealed) const;
    // sealed (size bytes) into plain (size - 16 bytes), which may be the same place.
    bool Open(std::uint64_t chunk, bool last, const std::uint8_t* sealed, std::size_t size, std::uint8_t* plain) const;
};

// Where the chunks lie in a container of a given length whose first chunk starts at first.
struct ChunkLayout {
    std::int64_t first = 0;
    std::uint64_t chunks = 0;
    std::size_t lastSealed = 0;  // bytes of the last chunk; too few to open when 16 or less
    std::uint64_t plain = 0;     // the plain stream's length, as the chunks give it
};
ChunkLayout ChunkLayoutFor(std::int64_t length, std::int64_t firstChunkOffset);

inline std::uint64_t ChunkOf(std::uint64_t streamOffset) { return streamOffset / kStrongChunk; }

// The worker threads to start: as asked (-1: one per core besides busyCores the caller's own work
// keeps busy), none on a single core or where the process has no threads to give.
int StrongWorkerCount(int asked, unsigned busyCores);

// The plain stream on its way into the container, written front to back after what the caller
// wrote before it (the header). A failed write to the container breaks it for good.
class ChunkSealing {
public:
    ChunkSealing(File& file, std::unique_ptr<ChunkCrypto> crypto, int sealers);
    ~ChunkSealing();
    ChunkSealing(const ChunkSealing&) = delete;
    ChunkSealing& operator=(const ChunkSealing&) = delete;

    // Appends to the plain stream. False once a write to the container failed.
    bool Append(const std::uint8_t* data, std::size_t size);
    // Plain-stream bytes so far.
    std::uint64_t length() const { return length_; }
    // Writes what is sealed by now, without waiting. False once a write failed.
    bool Poll();
    // Seals the last chunk (the stream holds at least one byte) and waits for every chunk to be
    // written. False when a write failed.
    bool Close();

private:
    struct Pipeline;
    std::unique_ptr<Pipeline> pipeline_;
    std::uint64_t length_ = 0;
    bool broken_ = false;
};

// The plain stream on its way out of the container. The caller says which chunks it will take
// next, in order (Expect); where they are more than a batch, workers decrypt them ahead. What the
// caller does not get to (past damage, say) is never decrypted, but for a stream's few chunks read
// ahead.
class ChunkOpening {
public:
    ChunkOpening(File& file, std::unique_ptr<ChunkCrypto> crypto, ChunkLayout layout, int openers);
    // A container whose length is not known (standard input): its chunks are read front to back
    // from where the file stands, the first at firstChunkOffset, on the caller's thread, up to 1 MiB
    // ahead of the one it takes (so that the last is known by the end of input that follows it),
    // and opened by a worker meanwhile. Nothing before the chunk last handed out can be had again;
    // the first chunk that is lost (cut short, or not authentic at its place) ends the stream, also
    // one the caller passes over. The layout tells no chunk count and no length.
    struct Streamed {};
    ChunkOpening(File& file, std::unique_ptr<ChunkCrypto> crypto, std::int64_t firstChunkOffset, Streamed);
    ~ChunkOpening();
    ChunkOpening(const ChunkOpening&) = delete;
    ChunkOpening& operator=(const ChunkOpening&) = delete;

    const ChunkLayout& layout() const;
    std::int64_t opened() const;
    // The caller will take chunks first to last, in this order, next.
    void Expect(std::uint64_t first, std::uint64_t last);
    // Chunk i's plain bytes (size of them), or null when it is not in the container, cannot be read
    // or does not authenticate at its place. Valid until the next call of Get, Read or Expect.
    const std::uint8_t* Get(std::uint64_t i, std::size_t& size);
    // Up to want plain-stream bytes at at, as they lie in their chunk (got of them), or null where
    // that chunk is lost or ends before at. Valid as Get's.
    const std::uint8_t* Peek(std::uint64_t at, std::size_t want, std::size_t& got);
    // size plain-stream bytes from at into out; false when a chunk on the way is lost.
    bool Read(std::uint64_t at, std::uint8_t* out, std::size_t size);
    // As Get, for a second place read along the planned one (an index beside the entries it lists):
    // chunk i is read and opened into a buffer of its own, and what is read ahead for the plan
    // stays. The last chunk read so is kept; valid until the next call of GetAside.
    const std::uint8_t* GetAside(std::uint64_t i, std::size_t& size);
    // As Peek and Read, through GetAside.
    const std::uint8_t* PeekAside(std::uint64_t at, std::size_t want, std::size_t& got);
    bool ReadAside(std::uint64_t at, std::uint8_t* out, std::size_t size);

    // Streamed: reads and opens every chunk from the one at plain-stream offset from on to the last,
    // and gives the last 32 plain bytes (where a trailer lies) and the plain stream's length. False
    // where a chunk on the way is lost or the last one holds fewer bytes. Not for a layout of known
    // length.
    bool ReadToEnd(std::uint64_t from, std::uint8_t (&tail)[32], std::uint64_t& plainLength);
    bool streamed() const { return stream_ != nullptr; }

private:
    struct Pipeline;
    struct Stream;
    std::unique_ptr<Pipeline> pipeline_;
    std::unique_ptr<Stream> stream_;
};

}  // namespace rz
