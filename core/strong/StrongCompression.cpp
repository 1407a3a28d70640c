#include "core/strong/StrongCompression.h"

#include <zstd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/LittleEndian.h"
#include "core/Secrets.h"
#include "core/strong/StrongChunks.h"

namespace rz {

void EncodeFrameHeader(std::uint8_t* out, const FrameHeader& header) {
    PutU32(out, header.plain);
    PutU32(out + 4, header.stored);
    out[8] = static_cast<std::uint8_t>(header.method);
    out[9] = static_cast<std::uint8_t>(header.kind);
    out[10] = 0;
    out[11] = 0;
}

bool DecodeFrameHeader(const std::uint8_t* in, FrameHeader& header) {
    header.plain = GetU32(in);
    header.stored = GetU32(in + 4);
    if (in[8] > 1 || in[9] > 1 || in[10] != 0 || in[11] != 0) return false;
    header.method = static_cast<FrameMethod>(in[8]);
    header.kind = static_cast<FrameKind>(in[9]);
    if (header.method == FrameMethod::Stored) return header.stored == header.plain;
    return header.stored > 0 && header.stored <= ZSTD_compressBound(header.plain);
}

namespace {

// A page in a browser runs on one thread, and WebAssembly without atomics has no thread-local
// storage: there the contexts are plain statics.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define RZ_PER_THREAD static
#else
#define RZ_PER_THREAD thread_local
#endif

// One compression context per thread, made once: a context of the default level takes about a
// MiB, which is not worth making again for every block.
struct ContextDeleter {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
ZSTD_CCtx* ThreadContext() {
    RZ_PER_THREAD std::unique_ptr<ZSTD_CCtx, ContextDeleter> context(ZSTD_createCCtx());
    return context.get();
}

// Samples of a block that tell, where it holds the data of one or two files, that compressing it
// would not pay: data compressed already or random (photos, videos, archives, encrypted files)
// shrinks in none of them, and the block is then stored without being compressed whole. They tell
// nothing of a block of many files: copies of one compressed file (the same changelog.gz in many
// folders) shrink only where the block is compressed whole, and so do the few text files between
// them. Compressing the samples at the fastest level costs a sixty-fourth of the block.
constexpr std::size_t kSampleBytes = 8 * 1024;
constexpr std::size_t kSamples = 8;

bool SamplesCompress(ZSTD_CCtx* context, const std::uint8_t* plain, std::size_t size) {
    if (size < 4 * kSamples * kSampleBytes) return true;
    std::uint8_t out[ZSTD_COMPRESSBOUND(kSampleBytes)];
    for (std::size_t i = 0; i < kSamples; ++i) {
        const std::size_t at = (size - kSampleBytes) / (kSamples - 1) * i;
        const std::size_t n = ZSTD_compressCCtx(context, out, sizeof out, plain + at, kSampleBytes, 1);
        if (!ZSTD_isError(n) && n < kSampleBytes - kSampleBytes / 32) return true;
    }
    return false;
}

}  // namespace

void MakeFrame(const std::uint8_t* plain, std::size_t size, int level, FrameKind kind, std::vector<std::uint8_t>& out,
               bool headerOnlyWhenStored, bool fewFiles) {
    FrameHeader header;
    header.plain = static_cast<std::uint32_t>(size);
    header.kind = kind;
    ZSTD_CCtx* context = level > 0 ? ThreadContext() : nullptr;
    if (context && (!fewFiles || SamplesCompress(context, plain, size))) {
        const std::size_t bound = ZSTD_compressBound(size);
        GrowWiped(out, kStrongFrameHeaderBytes + bound);
        const std::size_t n =
            ZSTD_compressCCtx(context, out.data() + kStrongFrameHeaderBytes, bound, plain, size, level);
        if (!ZSTD_isError(n) && n < size - size / 32) {
            header.method = FrameMethod::Zstd;
            header.stored = static_cast<std::uint32_t>(n);
            out.resize(kStrongFrameHeaderBytes + n);
            EncodeFrameHeader(out.data(), header);
            return;
        }
    }
    header.method = FrameMethod::Stored;
    header.stored = header.plain;
    const std::size_t copied = headerOnlyWhenStored ? 0 : size;
    GrowWiped(out, kStrongFrameHeaderBytes + copied);
    out.resize(kStrongFrameHeaderBytes + copied);
    if (copied > 0) std::memcpy(out.data() + kStrongFrameHeaderBytes, plain, copied);
    EncodeFrameHeader(out.data(), header);
}

namespace {

// The pieces of a zstd frame (RFC 8878) that a frame made from zero ranges takes: the magic, a
// header that gives the content's size in 4 bytes and makes the window that size (single segment),
// and blocks of at most 128 KiB, each raw (its bytes) or run-length (one byte, repeated).
constexpr std::uint32_t kZstdMagic = 0xFD2FB528;
constexpr std::uint8_t kZstdSingleSegmentSize4 = 0xA0;
constexpr std::size_t kZstdFrameHead = 4 + 1 + 4;
constexpr std::size_t kZstdBlockHead = 3;
constexpr std::size_t kZstdBlockMax = std::size_t{128} << 10;
enum ZstdBlock : std::uint32_t { kZstdRaw = 0, kZstdRun = 1 };

std::size_t ZstdBlocks(std::size_t size) { return (size + kZstdBlockMax - 1) / kZstdBlockMax; }

// plain (size bytes, its ranges zeros zero whatever it holds there) as a zstd frame behind the
// frame header's room in out.
void ZstdFrameAroundZeros(const std::uint8_t* plain, std::size_t size, const ZeroRanges& zeros,
                          std::vector<std::uint8_t>& out) {
    std::size_t bytes = kStrongFrameHeaderBytes + kZstdFrameHead;
    std::size_t at = 0;
    const auto count = [&](std::size_t literal, std::size_t run) {
        bytes += ZstdBlocks(literal) * kZstdBlockHead + literal + ZstdBlocks(run) * (kZstdBlockHead + 1);
    };
    for (const ZeroRange& z : zeros) {
        count(z.at - at, z.size);
        at = z.at + z.size;
    }
    count(size - at, 0);
    GrowWiped(out, bytes);
    out.resize(bytes);
    std::uint8_t* p = out.data() + kStrongFrameHeaderBytes;
    PutU32(p, kZstdMagic);
    p[4] = kZstdSingleSegmentSize4;
    PutU32(p + 5, static_cast<std::uint32_t>(size));
    p += kZstdFrameHead;
    std::uint8_t* last = nullptr;
    const auto blocks = [&](ZstdBlock type, const std::uint8_t* from, std::size_t n) {
        for (std::size_t done = 0; done < n;) {
            const std::size_t k = std::min(n - done, kZstdBlockMax);
            const std::uint32_t head = (type << 1) | static_cast<std::uint32_t>(k << 3);
            p[0] = static_cast<std::uint8_t>(head);
            p[1] = static_cast<std::uint8_t>(head >> 8);
            p[2] = static_cast<std::uint8_t>(head >> 16);
            last = p;
            p += kZstdBlockHead;
            if (type == kZstdRaw) std::memcpy(p, from + done, k);
            else *p = 0;
            p += type == kZstdRaw ? k : 1;
            done += k;
        }
    };
    at = 0;
    for (const ZeroRange& z : zeros) {
        blocks(kZstdRaw, plain + at, z.at - at);
        blocks(kZstdRun, nullptr, z.size);
        at = z.at + z.size;
    }
    blocks(kZstdRaw, plain + at, size - at);
    *last |= 1;  // the last block
}

}  // namespace

void MakeFrameAroundZeros(std::uint8_t* plain, std::size_t size, const ZeroRanges& zeros, int level, FrameKind kind,
                          std::vector<std::uint8_t>& out, bool headerOnlyWhenStored, bool fewFiles) {
    std::size_t zeroBytes = 0;
    for (const ZeroRange& z : zeros) zeroBytes += z.size;
    // A block that is nearly all zeros has nothing for zstd to find: its runs say it, at once. Not
    // for a container that is to be stored as it is.
    if (level > 0 && size > 0 && size - zeroBytes <= size / 16) {
        ZstdFrameAroundZeros(plain, size, zeros, out);
        const std::size_t stored = out.size() - kStrongFrameHeaderBytes;
        if (stored < size - size / 32) {
            EncodeFrameHeader(out.data(), {static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(stored),
                                           FrameMethod::Zstd, kind});
            return;
        }
    }
    for (const ZeroRange& z : zeros) std::memset(plain + z.at, 0, z.size);
    MakeFrame(plain, size, level, kind, out, headerOnlyWhenStored, fewFiles);
}

bool DecompressFrame(const std::uint8_t* stored, std::size_t storedSize, std::uint8_t* plain, std::size_t plainSize) {
    struct Deleter {
        void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
    };
    RZ_PER_THREAD std::unique_ptr<ZSTD_DCtx, Deleter> context(ZSTD_createDCtx());
    if (!context) return false;
    // One frame, of exactly the length the header gives: anything else was not written by a writer.
    if (ZSTD_findFrameCompressedSize(stored, storedSize) != storedSize) return false;
    const std::size_t n = ZSTD_decompressDCtx(context.get(), plain, plainSize, stored, storedSize);
    return !ZSTD_isError(n) && n == plainSize;
}

struct FrameReading::Stream {
    struct Deleter {
        void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
    };
    std::unique_ptr<ZSTD_DCtx, Deleter> context;
    ZSTD_inBuffer in{nullptr, 0, 0};
};

FrameReading::FrameReading(const FrameHeader& frame, Stored stored)
    : stream_(std::make_unique<Stream>()), frame_(frame), stored_(std::move(stored)) {
    if (frame_.method != FrameMethod::Zstd) return;
    stream_->context.reset(ZSTD_createDCtx());
    // Only a window a writer asks for is allocated; a frame that asks for more fails to decompress.
    if (!stream_->context ||
        ZSTD_isError(ZSTD_DCtx_setParameter(stream_->context.get(), ZSTD_d_windowLogMax, kStrongWindowLogMax)))
        failed_ = true;
    out_.resize(ZSTD_DStreamOutSize());
}

FrameReading::~FrameReading() {
    if (!out_.empty()) WipeMemory(out_.data(), out_.size());
}

void FrameReading::Restart() {
    failed_ = frame_.method == FrameMethod::Zstd && !stream_->context;
    plainRead_ = 0;
    storedRead_ = 0;
    ended_ = false;
    outAt_ = 0;
    outFill_ = 0;
    stream_->in = {nullptr, 0, 0};
    if (stream_->context) ZSTD_DCtx_reset(stream_->context.get(), ZSTD_reset_session_only);
}

bool FrameReading::Refill() {
    ZSTD_inBuffer& in = stream_->in;
    outAt_ = 0;
    outFill_ = 0;
    // The frame has ended: anything behind it in its stored bytes is not one zstd frame.
    while (!ended_) {
        if (in.pos == in.size) {
            // The stored bytes end within the frame.
            if (storedRead_ == frame_.stored) return false;
            std::size_t got = 0;
            const std::uint8_t* p = stored_(storedRead_, got);
            if (!p || got == 0) return false;
            got = static_cast<std::size_t>(std::min<std::uint64_t>(got, frame_.stored - storedRead_));
            in = {p, got, 0};
            storedRead_ += got;
        }
        ZSTD_outBuffer out{out_.data(), out_.size(), 0};
        const std::size_t left = ZSTD_decompressStream(stream_->context.get(), &out, &in);
        if (ZSTD_isError(left)) return false;
        ended_ = left == 0;
        outFill_ = out.pos;
        if (outFill_ > 0) return true;
    }
    return false;
}

bool FrameReading::Fail() {
    failed_ = true;
    return false;
}

bool FrameReading::Read(std::uint8_t* out, std::size_t size) {
    if (failed_ || size > frame_.plain - plainRead_) return Fail();
    plainRead_ += size;
    while (size > 0) {
        std::size_t n = 0;
        if (frame_.method == FrameMethod::Stored) {
            const std::uint8_t* p = stored_(storedRead_, n);
            if (!p || n == 0) return Fail();
            n = std::min(n, size);
            if (out) std::memcpy(out, p, n);
            storedRead_ += n;
        } else {
            if (outAt_ == outFill_ && !Refill()) return Fail();
            n = std::min(size, outFill_ - outAt_);
            if (out) std::memcpy(out, out_.data() + outAt_, n);
            outAt_ += n;
        }
        if (out) out += n;
        size -= n;
    }
    return true;
}

bool FrameReading::AtEnd() {
    if (failed_ || plainRead_ != frame_.plain) return false;
    if (frame_.method == FrameMethod::Stored) return true;
    // No plain byte beyond those the frame says it has, and no stored byte after the frame's end.
    if (outAt_ != outFill_ || (!ended_ && Refill())) return false;
    return ended_ && stream_->in.pos == stream_->in.size && storedRead_ == frame_.stored;
}

// The thread of a FrameDecompression: one job at a time, the buffers its owner's.
struct FrameDecompression::Worker {
    Worker() : thread([this] { Work(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        changed.notify_all();
        thread.join();
    }
    void Hand(const std::uint8_t* from, std::size_t fromSize, std::uint8_t* to, std::size_t toSize) {
        {
            std::lock_guard lock(mutex);
            stored = from;
            storedSize = fromSize;
            plain = to;
            plainSize = toSize;
            busy = true;
        }
        changed.notify_all();
    }
    bool Wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !busy; });
        return whole;
    }
    void Work() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stop || (busy && !working); });
            if (stop) return;
            working = true;
            lock.unlock();
            const bool done = DecompressFrame(stored, storedSize, plain, plainSize);
            lock.lock();
            whole = done;
            working = false;
            busy = false;
            changed.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    bool busy = false;
    bool working = false;
    bool whole = false;
    const std::uint8_t* stored = nullptr;
    std::size_t storedSize = 0;
    std::uint8_t* plain = nullptr;
    std::size_t plainSize = 0;
    std::thread thread;  // last: it starts once the rest is made
};

FrameDecompression::FrameDecompression(bool threads) : threads_(threads) {}

FrameDecompression::~FrameDecompression() {
    worker_.reset();
    WipeBuffer(stored_);
    WipeBuffer(plain_);
}

std::uint8_t* FrameDecompression::stored(std::size_t size) {
    Drop();
    GrowWiped(stored_, size);
    return stored_.data();
}

void FrameDecompression::Start(std::int64_t block, std::size_t storedSize, std::size_t plainSize) {
    Drop();
    if (plain_.size() < plainSize) GrowWiped(plain_, plainSize);
    if (plain_.size() < plainSize) plain_.resize(plainSize);
    block_ = block;
    storedSize_ = storedSize;
    plainSize_ = plainSize;
    if (threads_ && !worker_) {
        try {
            worker_ = std::make_unique<Worker>();
        } catch (const std::system_error&) {
            threads_ = false;
        }
    }
    if (worker_) worker_->Hand(stored_.data(), storedSize, plain_.data(), plainSize);
}

bool FrameDecompression::Take(FilledBytes& plain) {
    if (block_ < 0) return false;
    const bool whole = worker_ ? worker_->Wait() : DecompressFrame(stored_.data(), storedSize_, plain_.data(), plainSize_);
    block_ = -1;
    std::swap(plain, plain_);
    return whole;
}

void FrameDecompression::Drop() {
    if (block_ < 0) return;
    if (worker_) worker_->Wait();
    block_ = -1;
}

// The pipeline: as the sealing of chunks, with blocks in place of batches. The caller compresses a
// block itself when it has to wait for it and no worker has taken it yet.
struct BlockCompression::Pipeline {
    enum class State { Free, Filling, Queued, Working, Done };
    struct Slot {
        State state = State::Free;
        std::vector<std::uint8_t> plain;
        std::size_t size = 0;
        ZeroRanges zeros;
        bool fewFiles = false;
        std::vector<std::uint8_t> frame;
    };

    Pipeline(int level, int workers, Emit emit) : level_(level), emit_(std::move(emit)) {
        const int count = StrongWorkerCount(workers, 0);
        slots_.resize(static_cast<std::size_t>(count) + 2);
        for (int i = 0; i < count; ++i) {
            try {
                workers_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    ~Pipeline() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : workers_) t.join();
        for (Slot& s : slots_) {
            WipeBuffer(s.plain);
            WipeBuffer(s.frame);
        }
    }

    std::uint8_t* block() {
        if (!filling_) filling_ = Acquire();
        if (filling_->plain.size() < kStrongBlockBytes) filling_->plain.resize(kStrongBlockBytes);
        return filling_->plain.data();
    }

    bool Submit(std::size_t size, bool fewFiles, ZeroRanges zeros) {
        if (!filling_) filling_ = Acquire();
        Slot& s = *filling_;
        filling_ = nullptr;
        s.size = size;
        s.zeros = std::move(zeros);
        s.fewFiles = fewFiles;
        order_.push_back(&s);
        if (workers_.empty()) {
            Compress(s);
            s.state = State::Done;
        } else {
            {
                std::lock_guard lock(mutex_);
                s.state = State::Queued;
                queue_.push_back(&s);
            }
            changed_.notify_one();
        }
        EmitDone();
        return !broken_;
    }

    bool Poll() {
        EmitDone();
        return !broken_;
    }

    bool Finish() {
        while (!order_.empty()) {
            EmitDone();
            if (!order_.empty()) AwaitFirst();
        }
        return !broken_;
    }

private:
    void Compress(Slot& s) const {
        MakeFrameAroundZeros(s.plain.data(), s.size, s.zeros, level_, FrameKind::Entries, s.frame, true, s.fewFiles);
    }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            Slot* s = queue_.front();
            queue_.pop_front();
            s->state = State::Working;
            lock.unlock();
            Compress(*s);
            lock.lock();
            s->state = State::Done;
            changed_.notify_all();
        }
    }

    void EmitDone() {
        while (!order_.empty()) {
            Slot& s = *order_.front();
            {
                std::lock_guard lock(mutex_);
                if (s.state != State::Done) return;
            }
            if (!broken_) {
                const bool stored = s.frame.size() == kStrongFrameHeaderBytes;
                const std::uint8_t* bytes = stored ? s.plain.data() : s.frame.data() + kStrongFrameHeaderBytes;
                const std::size_t size = stored ? s.size : s.frame.size() - kStrongFrameHeaderBytes;
                if (!emit_(s.frame.data(), bytes, size)) broken_ = true;
            }
            order_.pop_front();
            std::lock_guard lock(mutex_);
            s.state = State::Free;
        }
    }

    void AwaitFirst() {
        Slot& s = *order_.front();
        std::unique_lock lock(mutex_);
        if (s.state == State::Queued) {
            queue_.erase(std::find(queue_.begin(), queue_.end(), &s));
            s.state = State::Working;
            lock.unlock();
            Compress(s);
            lock.lock();
            s.state = State::Done;
            return;
        }
        changed_.wait(lock, [&] { return s.state == State::Done; });
    }

    Slot* Acquire() {
        for (;;) {
            EmitDone();
            {
                std::lock_guard lock(mutex_);
                for (Slot& s : slots_) {
                    if (s.state == State::Free) {
                        s.state = State::Filling;
                        return &s;
                    }
                }
            }
            AwaitFirst();
        }
    }

    const int level_;
    Emit emit_;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::deque<Slot*> queue_;
    std::deque<Slot*> order_;
    Slot* filling_ = nullptr;
    bool broken_ = false;
};

BlockCompression::BlockCompression(int level, int workers, Emit emit)
    : pipeline_(std::make_unique<Pipeline>(level, workers, std::move(emit))) {}
BlockCompression::~BlockCompression() = default;
std::uint8_t* BlockCompression::block() { return pipeline_->block(); }
bool BlockCompression::Submit(std::size_t size, bool fewFiles, ZeroRanges zeros) {
    return pipeline_->Submit(size, fewFiles, std::move(zeros));
}
bool BlockCompression::Poll() { return pipeline_->Poll(); }
bool BlockCompression::Finish() { return pipeline_->Finish(); }

}  // namespace rz
