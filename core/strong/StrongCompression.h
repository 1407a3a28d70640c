// Compression of the KRYX container from version 3 on: the stream of entries is cut into blocks of
// 4 MiB, each compressed on its own with zstd (or stored as it is where that does not pay), so that
// any block can be read alone. Blocks are compressed on worker threads, in order, while the caller
// reads the sources; docs/kryx-format.md describes a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Secrets.h"

namespace rz {

// Entry-stream bytes in every block but the last.
inline constexpr std::size_t kStrongBlockBytes = std::size_t{4} << 20;
// A frame: plain length (4), stored length (4), method (1), what it holds (1), 2 zero bytes, then
// the stored bytes.
inline constexpr std::size_t kStrongFrameHeaderBytes = 12;
enum class FrameMethod : std::uint8_t { Stored = 0, Zstd = 1 };
enum class FrameKind : std::uint8_t { Entries = 0, Index = 1 };

// zstd's levels as kry takes them; the default is fast.
inline constexpr int kStrongLevelMin = 1;
inline constexpr int kStrongLevelMax = 19;
inline constexpr int kStrongLevelDefault = 3;

struct FrameHeader {
    std::uint32_t plain = 0;
    std::uint32_t stored = 0;
    FrameMethod method = FrameMethod::Stored;
    FrameKind kind = FrameKind::Entries;
};
void EncodeFrameHeader(std::uint8_t* out, const FrameHeader& header);
// False when it is not what a writer writes: an unknown method or kind, reserved bytes not zero, a
// stored frame whose lengths differ, a compressed one larger than zstd's bound for its plain length.
bool DecodeFrameHeader(const std::uint8_t* in, FrameHeader& header);

// plain (size bytes) as one frame into out (header included): compressed at level (0: stored),
// stored where compressing it whole does not save a thirty-second. Only where it holds the data of
// few files (fewFiles: at most two) is it stored without that, when samples of it do not compress
// (a photo, a video, an archive). With headerOnlyWhenStored, a stored frame gives only its header in
// out: its bytes are plain's.
void MakeFrame(const std::uint8_t* plain, std::size_t size, int level, FrameKind kind, std::vector<std::uint8_t>& out,
               bool headerOnlyWhenStored = false, bool fewFiles = false);

// Ranges of a block that are zeros not written into it (a hole of a file), in order, apart.
struct ZeroRange {
    std::size_t at = 0;
    std::size_t size = 0;
};
using ZeroRanges = std::vector<ZeroRange>;

// As MakeFrame, for plain whose ranges zeros hold zeros that are not in it (their bytes there may be
// anything). Where the zeros are nearly all of it, the frame is made from the ranges without
// compressing: zstd's run-length blocks for the zeros, the bytes between them as they are, which any
// zstd reader decompresses. Otherwise the zeros are put into plain and it goes to MakeFrame.
void MakeFrameAroundZeros(std::uint8_t* plain, std::size_t size, const ZeroRanges& zeros, int level, FrameKind kind,
                          std::vector<std::uint8_t>& out, bool headerOnlyWhenStored = false, bool fewFiles = false);

// A compressed frame's stored bytes into plain (exactly plainSize bytes); false when they do not
// decompress to exactly that.
bool DecompressFrame(const std::uint8_t* stored, std::size_t storedSize, std::uint8_t* plain, std::size_t plainSize);

// The largest window a frame read piece by piece (FrameReading) may ask for: zstd's levels 1 to 19
// ask at most 8 MiB (windowLog 23); a frame that asks for more was not made by a writer.
inline constexpr int kStrongWindowLogMax = 23;

// A frame's plain bytes read front to back, a piece at a time, without holding them whole: a
// compressed frame is decompressed as it is read, in memory that does not grow with the frame (its
// window and zstd's buffers). stored(at, got) gives the frame's stored bytes from at on (got of
// them, at least one), or null where they are lost.
class FrameReading {
public:
    using Stored = std::function<const std::uint8_t*(std::uint64_t at, std::size_t& got)>;
    FrameReading(const FrameHeader& frame, Stored stored);
    ~FrameReading();
    FrameReading(const FrameReading&) = delete;
    FrameReading& operator=(const FrameReading&) = delete;

    // Back to the first plain byte.
    void Restart();
    // The next size plain bytes into out, or passed over with a null out. False when they are lost,
    // lie beyond the frame's plain length or do not decompress; from then on until Restart, every
    // call is false.
    bool Read(std::uint8_t* out, std::size_t size);
    // Whether every plain byte has been read and the frame ends there: a compressed one decompresses
    // to no more and is one zstd frame of exactly its stored length.
    bool AtEnd();

private:
    // Decompresses into the buffer what the next stored bytes give; false when nothing more comes.
    bool Refill();
    bool Fail();

    struct Stream;
    std::unique_ptr<Stream> stream_;
    FrameHeader frame_;
    Stored stored_;
    bool failed_ = false;
    std::uint64_t plainRead_ = 0;   // handed out
    std::uint64_t storedRead_ = 0;  // taken from stored_
    bool ended_ = false;            // zstd has seen the frame's end
    std::vector<std::uint8_t> out_;
    std::size_t outAt_ = 0;
    std::size_t outFill_ = 0;
};

// One block decompressed on a thread of its own while the reader goes on with the one before it:
// the reader hands over the next block's stored bytes and takes its plain bytes when it gets there.
// The thread is started with the first block handed over, and only where the process has threads
// to give (threads false: every block is decompressed on the caller's thread, in Take).
class FrameDecompression {
public:
    explicit FrameDecompression(bool threads);
    ~FrameDecompression();
    FrameDecompression(const FrameDecompression&) = delete;
    FrameDecompression& operator=(const FrameDecompression&) = delete;

    // Buffers for the block to hand over: stored bytes, then room for its plain bytes (kept, wiped
    // when they grow and at the end). Valid while nothing is handed over.
    std::uint8_t* stored(std::size_t size);
    // Starts decompressing the first storedSize bytes of stored() into plainSize bytes, for block.
    void Start(std::int64_t block, std::size_t storedSize, std::size_t plainSize);
    // The block handed over last (-1: none).
    std::int64_t block() const { return block_; }
    // Waits for the block handed over and swaps its plain bytes into plain (whose old bytes become
    // the room for the next). False when they did not decompress to exactly their length.
    bool Take(FilledBytes& plain);
    // Forgets the block handed over, once it is done.
    void Drop();

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
    bool threads_;
    std::int64_t block_ = -1;
    FilledBytes stored_;
    FilledBytes plain_;
    std::size_t storedSize_ = 0;
    std::size_t plainSize_ = 0;
};

// Blocks on their way from the writer into frames. The writer fills the block that block() gives and
// hands it on with Submit; finished frames go to emit in their order as they are done, as the
// frame's header and its stored bytes (a stored block's are handed over from where the writer put
// them, not copied). Whatever the number of workers, at most a few blocks are held.
class BlockCompression {
public:
    using Emit = std::function<bool(const std::uint8_t* header, const std::uint8_t* stored, std::size_t size)>;
    // workers: -1 one per core, 0 none (the caller compresses each block itself).
    BlockCompression(int level, int workers, Emit emit);
    ~BlockCompression();
    BlockCompression(const BlockCompression&) = delete;
    BlockCompression& operator=(const BlockCompression&) = delete;

    // The block being filled: kStrongBlockBytes.
    std::uint8_t* block();
    // Hands on the block's first size bytes, of which zeros are zeros not written into it; fewFiles as
    // MakeFrame takes it. False once emit failed.
    bool Submit(std::size_t size, bool fewFiles, ZeroRanges zeros = {});
    // Emits what is done by now, without waiting. False once emit failed.
    bool Poll();
    // Waits until every block handed on is emitted. False when emit failed.
    bool Finish();

private:
    struct Pipeline;
    std::unique_ptr<Pipeline> pipeline_;
};

}  // namespace rz
