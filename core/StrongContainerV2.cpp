#include "core/StrongContainerV2.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/LittleEndian.h"
#include "platform/Threads.h"

namespace rz {

static_assert(kStrongChunkOverhead == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(kStrongV2KeyCheckBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(kStrongKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(kStrongNoncePrefixBytes + 8 == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);

namespace {

// Plain header fields of version 2 beyond those every version has.
constexpr std::size_t kNoncePrefixAt = kStrongSaltAt + kStrongSaltBytes;
constexpr std::size_t kReservedAt = kNoncePrefixAt + kStrongNoncePrefixBytes;
static_assert(kReservedAt + 8 == kStrongHeaderBytes);

// Subkeys of the master key, both under one context so that no other use of the master key can
// meet them.
constexpr char kSubkeyContext[crypto_kdf_CONTEXTBYTES + 1] = "KRYXv2sk";
constexpr std::uint64_t kKeyCheckSubkey = 1;
constexpr std::uint64_t kChunkSubkey = 2;

// The nonce's last 8 bytes: the chunk's number, with the top bit set for the last chunk, so that a
// chunk authenticates only at its own place and only the last one as the end.
constexpr std::uint64_t kLastChunkFlag = std::uint64_t{1} << 63;

// A record after its name: kind, length, three times, attribute word, mode.
constexpr std::size_t kRecordFixedBytes = 1 + 8 + 3 * 8 + 4 + 4;
// An index record before its name: record offset, kind, state, length, three times, attribute word,
// mode, name length.
constexpr std::size_t kIndexFixedBytes = 8 + 1 + 1 + 8 + 3 * 8 + 4 + 4 + 2;

// "KRYXTAIL": the trailer's last field.
constexpr std::uint64_t kTrailerMagic = 0x4C494154'5859524BULL;

constexpr std::uint64_t kMaxLength = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Zero bytes that keep the trailer from straddling two chunks: when it does not fit behind stream
// bytes of the current chunk, the rest of that chunk is padding.
std::uint64_t PaddingBefore(std::uint64_t trailerAt) {
    const std::uint64_t used = trailerAt % kStrongChunk;
    return used + kStrongTrailerBytes > kStrongChunk ? kStrongChunk - used : 0;
}

// The smallest an entry can be in the stream: its record, and for a file each segment's length
// field, the data and the end mark. Fits in 64 bits for any length a record may hold.
std::uint64_t SmallestExtent(std::size_t nameBytes, StrongEntryKind kind, bool withdrawn, std::uint64_t length) {
    const std::uint64_t record = 2 + nameBytes + kRecordFixedBytes;
    if (kind == StrongEntryKind::Folder) return record;
    if (withdrawn) return record + 4;
    return record + length + 4 * ((length + kStrongBlock - 1) / kStrongBlock) + 4;
}

// Where the chunks lie in a container of a given length.
struct Layout {
    std::uint64_t chunks = 0;
    std::size_t lastSealed = 0;  // bytes of the last chunk; too few to open when 16 or less
    std::uint64_t plain = 0;     // the plain stream's length, as the chunks give it
};

Layout LayoutFor(std::int64_t length) {
    Layout layout;
    if (length <= kStrongFirstChunkOffset) return layout;
    const auto sealed = static_cast<std::uint64_t>(length - kStrongFirstChunkOffset);
    layout.chunks = (sealed + kStrongSealedChunk - 1) / kStrongSealedChunk;
    layout.lastSealed = static_cast<std::size_t>(sealed - (layout.chunks - 1) * kStrongSealedChunk);
    const std::size_t lastPlain = layout.lastSealed > kStrongChunkOverhead ? layout.lastSealed - kStrongChunkOverhead : 0;
    layout.plain = (layout.chunks - 1) * kStrongChunk + lastPlain;
    return layout;
}

std::uint64_t ChunkOf(std::uint64_t streamOffset) { return streamOffset / kStrongChunk; }

}  // namespace

// The chunk key with what every chunk's nonce and additional data are made of.
struct ChunkCrypto : InSecretMemory {
    std::uint8_t key[kStrongKeyBytes];
    std::array<std::uint8_t, kStrongHeaderBytes> header;
    std::array<std::uint8_t, kStrongNoncePrefixBytes> prefix;

    ~ChunkCrypto() { sodium_memzero(key, sizeof key); }

    void Nonce(std::uint64_t chunk, bool last, std::uint8_t (&nonce)[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES]) const {
        std::memcpy(nonce, prefix.data(), prefix.size());
        PutU64(nonce + prefix.size(), chunk | (last ? kLastChunkFlag : 0));
    }
    // plain (size bytes) into sealed (size + 16 bytes).
    void Seal(std::uint64_t chunk, bool last, const std::uint8_t* plain, std::size_t size, std::uint8_t* sealed) const {
        std::uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
        Nonce(chunk, last, nonce);
        crypto_aead_xchacha20poly1305_ietf_encrypt(sealed, nullptr, plain, size, header.data(), header.size(), nullptr,
                                                   nonce, key);
    }
    // sealed (size bytes) into plain (size - 16 bytes), which may be the same place.
    bool Open(std::uint64_t chunk, bool last, const std::uint8_t* sealed, std::size_t size, std::uint8_t* plain) const {
        if (size <= kStrongChunkOverhead) return false;
        std::uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
        Nonce(chunk, last, nonce);
        return crypto_aead_xchacha20poly1305_ietf_decrypt(plain, nullptr, nullptr, sealed, size, header.data(),
                                                          header.size(), nonce, key) == 0;
    }
};

namespace {

// Master key to the two subkeys; the master key is wiped.
void DeriveSubkeys(std::uint8_t (&master)[kStrongKeyBytes], std::uint8_t (&keyCheck)[kStrongKeyBytes],
                   std::uint8_t (&chunk)[kStrongKeyBytes]) {
    crypto_kdf_derive_from_key(keyCheck, sizeof keyCheck, kKeyCheckSubkey, kSubkeyContext, master);
    crypto_kdf_derive_from_key(chunk, sizeof chunk, kChunkSubkey, kSubkeyContext, master);
    sodium_memzero(master, sizeof master);
}

void KeyCheckNonce(const std::uint8_t* prefix, std::uint8_t (&nonce)[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES]) {
    std::memset(nonce, 0, sizeof nonce);
    std::memcpy(nonce, prefix, kStrongNoncePrefixBytes);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The pipelines. Chunks stand alone, so they are sealed and opened on worker threads in batches,
// while the caller's thread does all the reading and writing of the container: a File need not be
// shared between threads, and the order in which chunks reach the file is the caller's. A batch is
// large enough that handing it over costs little against sealing or opening it, and few enough are
// in flight that the buffers stay at 4 MiB for either direction. A buffer grows to what it holds,
// so a small container costs little more than its own size.

namespace {

constexpr std::size_t kBatchChunks = 8;     // 512 KiB of the plain stream
constexpr std::size_t kSealingBatches = 4;  // each holds its plain and its sealed chunks
constexpr std::size_t kOpeningBatches = 8;  // each is opened in place

// The worker threads to start: as asked, or one per core besides those the caller's own work keeps
// busy, and none on a single core or where the process has no threads to give. A writer's caller reads every source and writes the container,
// which keeps a core busy: a second sealer on two cores only took turns with it (lock of 1 GiB on
// the development machine: 0.74 to 0.83 s with one sealer, 0.88 to 0.97 s with two). A reader's
// caller mostly waits for chunks: there two openers were faster than one (verify: 0.52 to 0.56 s
// against 0.80 to 0.90 s).
int WorkerCount(int asked, unsigned busyCores) {
    if (!ThreadsAvailable()) return 0;
    if (asked >= 0) return std::min(asked, 16);
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores <= 1) return 0;
    return static_cast<int>(std::min(std::max(cores - busyCores, 1u), 16u));
}

// Starts up to count threads running work; as many as the system gives (none: the caller does it
// all).
void StartWorkers(std::vector<std::thread>& workers, int count, const std::function<void()>& work) {
    for (int i = 0; i < count; ++i) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
}

// Tells the workers started by StartWorkers to stop (stop, set under mutex, with changed told) and
// waits until they have.
void StopWorkers(std::vector<std::thread>& workers, std::mutex& mutex, bool& stop, std::condition_variable& changed) {
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    changed.notify_all();
    for (std::thread& t : workers) t.join();
}

}  // namespace

// Sealing: chunks on their way from the writer into the container. The writer fills the chunk that
// chunk() gives; Seal() hands it on. A batch goes to the workers once full (or holding the last
// chunk), and sealed batches are written in their order whenever the writer comes by.
struct StrongV2Sealing {
    StrongV2Sealing(File& file, std::unique_ptr<ChunkCrypto> crypto, int sealers)
        : file_(file), crypto_(std::move(crypto)), batches_(kSealingBatches) {
        StartWorkers(workers_, WorkerCount(sealers, 1), [this] { Work(); });
    }

    ~StrongV2Sealing() {
        StopWorkers(workers_, mutex_, stop_, changed_);
        for (Batch& b : batches_) sodium_memzero(b.plain.data(), b.plain.size());
    }

    // The chunk being filled: kStrongChunk bytes.
    std::uint8_t* chunk() {
        if (!filling_) filling_ = Acquire();
        std::vector<std::uint8_t>& plain = filling_->plain;
        const std::size_t end = (filling_->count + 1) * kStrongChunk;
        if (plain.size() < end) {
            plain.reserve(kBatchChunks * kStrongChunk);  // never moves what the batch holds
            plain.resize(end);
        }
        return plain.data() + filling_->count * kStrongChunk;
    }

    // Hands on the chunk's first size bytes, the last chunk of the stream when last. False once a
    // write to the container failed.
    bool Seal(std::size_t size, bool last) {
        if (!filling_) filling_ = Acquire();
        Batch& b = *filling_;
        if (b.count == 0) b.first = next_;
        b.sizes[b.count++] = size;
        ++next_;
        if (last) b.last = true;
        if (b.count == kBatchChunks || last) {
            Submit(b);
            filling_ = nullptr;
        }
        return !broken_;
    }

    // Waits until every chunk handed on is written. False when a write failed.
    bool Finish() {
        if (filling_ && filling_->count > 0) Submit(*filling_);
        filling_ = nullptr;
        while (!order_.empty()) {
            WriteSealed();
            if (!order_.empty()) AwaitFirst();
        }
        return !broken_;
    }

    // Writes what is sealed by now, without waiting for more. False once a write failed.
    bool Poll() {
        WriteSealed();
        return !broken_;
    }

private:
    enum class State { Free, Filling, Queued, Sealing, Sealed };
    struct Batch {
        State state = State::Free;
        std::uint64_t first = 0;  // the number of its first chunk
        std::size_t count = 0;
        bool last = false;  // its last chunk is the stream's
        std::array<std::size_t, kBatchChunks> sizes{};
        std::vector<std::uint8_t> plain;
        std::vector<std::uint8_t> sealed;
    };

    void SealBatch(Batch& b) const {
        if (b.sealed.size() < b.count * kStrongSealedChunk) b.sealed.resize(b.count * kStrongSealedChunk);
        for (std::size_t j = 0; j < b.count; ++j)
            crypto_->Seal(b.first + j, b.last && j + 1 == b.count, b.plain.data() + j * kStrongChunk, b.sizes[j],
                          b.sealed.data() + j * kStrongSealedChunk);
    }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            Batch* b = queue_.front();
            queue_.pop_front();
            b->state = State::Sealing;
            lock.unlock();
            SealBatch(*b);
            lock.lock();
            b->state = State::Sealed;
            changed_.notify_all();
        }
    }

    void Submit(Batch& b) {
        order_.push_back(&b);
        if (workers_.empty()) {
            SealBatch(b);
            b.state = State::Sealed;
        } else {
            {
                std::lock_guard lock(mutex_);
                b.state = State::Queued;
                queue_.push_back(&b);
            }
            changed_.notify_one();
        }
        WriteSealed();
    }

    // Writes the sealed batches at the front of the order; after a failed write, only lets them go.
    void WriteSealed() {
        while (!order_.empty()) {
            Batch& b = *order_.front();
            {
                std::lock_guard lock(mutex_);
                if (b.state != State::Sealed) return;
            }
            if (!broken_) {
                std::size_t total = 0;
                for (std::size_t j = 0; j < b.count; ++j) total += b.sizes[j] + kStrongChunkOverhead;
                if (file_.write(b.sealed.data(), total) != static_cast<std::int64_t>(total)) broken_ = true;
            }
            order_.pop_front();
            std::lock_guard lock(mutex_);
            b.state = State::Free;
        }
    }

    // Until the first batch in the order is sealed; sealed here when no worker has taken it yet.
    void AwaitFirst() {
        Batch& b = *order_.front();
        std::unique_lock lock(mutex_);
        if (b.state == State::Queued) {
            queue_.erase(std::find(queue_.begin(), queue_.end(), &b));
            b.state = State::Sealing;
            lock.unlock();
            SealBatch(b);
            lock.lock();
            b.state = State::Sealed;
            return;
        }
        changed_.wait(lock, [&] { return b.state == State::Sealed; });
    }

    Batch* Acquire() {
        for (;;) {
            WriteSealed();
            {
                std::lock_guard lock(mutex_);
                for (Batch& b : batches_) {
                    if (b.state == State::Free) {
                        b.state = State::Filling;
                        b.count = 0;
                        b.last = false;
                        return &b;
                    }
                }
            }
            AwaitFirst();
        }
    }

    File& file_;
    std::unique_ptr<ChunkCrypto> crypto_;
    std::vector<Batch> batches_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::deque<Batch*> queue_;  // waiting for a worker
    // Only the writer's thread touches these.
    std::deque<Batch*> order_;  // handed on and not yet written, in the stream's order
    Batch* filling_ = nullptr;
    std::uint64_t next_ = 0;
    bool broken_ = false;
};

// Opening: chunks on their way from the container to the reader. The reader says which chunks it
// will take next, in order (Expect). Where they are more than a batch, workers are started: batches
// of them are read from the container on the reader's thread and opened on the workers, up to
// kOpeningBatches ahead. Without workers, each chunk is read when the reader gets to it. Get()
// gives one chunk, opening it on the reader's thread when no worker has taken its batch yet: what
// the reader does not get to (past damage, say) is never decrypted.
struct StrongV2Opening {
    StrongV2Opening(File& file, std::unique_ptr<ChunkCrypto> crypto, Layout layout, int openers)
        : file_(file), crypto_(std::move(crypto)), layout_(layout), batches_(kOpeningBatches), openers_(openers) {}

    ~StrongV2Opening() {
        StopWorkers(workers_, mutex_, stop_, changed_);
        for (Batch& b : batches_)
            for (ChunkBuffer& chunk : b.chunks)
                if (chunk.bytes) sodium_memzero(chunk.bytes.get(), chunk.used);
    }

    const Layout& layout() const { return layout_; }
    std::int64_t opened() const { return opened_.load(); }

    // The caller will take chunks first to last, in this order, next. What is read ahead of them
    // already stays; anything else is let go, and reading ahead starts at first.
    void Expect(std::uint64_t first, std::uint64_t last) {
        if (Holds(first)) {
            DropBefore(first);
            planLast_ = last;
        } else {
            Reset(first, last);
        }
        TopUp(first);
    }

    // Chunk i's plain bytes (size of them), or null when it is not in the container, cannot be read
    // or does not authenticate at its place. Valid until the next call of Get or Expect.
    const std::uint8_t* Get(std::uint64_t i, std::size_t& size) {
        size = 0;
        if (i >= layout_.chunks) return nullptr;
        // Onwards from what is read ahead the plan holds; anywhere else it starts again at i.
        if (!Holds(i) && (i != next_ || i > planLast_)) Reset(i, i <= planLast_ && i >= next_ ? planLast_ : i);
        DropBefore(i);
        TopUp(i);
        Batch* b = nullptr;
        for (Batch* held : window_)
            if (i >= held->first && i < held->first + held->count) b = held;
        if (!b) return nullptr;  // TopUp always loads the batch of i; kept for safety
        const std::size_t j = static_cast<std::size_t>(i - b->first);
        AwaitOpened(*b, j);
        if (b->sizes[j] == 0) return nullptr;
        size = b->sizes[j];
        return b->chunks[j].bytes.get();
    }

private:
    // Taken: the reader took it before any worker did, and opens its chunks as it gets to them.
    enum class State { Free, Loaded, Opening, Opened, Taken };
    // A chunk's bytes, opened in place: allocated at a chunk's size once and kept, not filled before
    // the read fills it. A buffer of its own for each chunk keeps every allocation at one chunk,
    // which an allocator takes from memory it has, where a batch's would be mapped afresh for every
    // reader.
    struct ChunkBuffer {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t used = 0;  // the most it held: what is wiped at the end
        std::uint8_t* For(std::size_t size) {
            if (!bytes) bytes.reset(new std::uint8_t[kStrongSealedChunk]);
            used = std::max(used, size);
            return bytes.get();
        }
    };
    struct Batch {
        State state = State::Free;
        bool dropped = false;  // let go while a worker opens it: free once it is done
        std::uint64_t first = 0;
        std::size_t count = 0;
        // Sealed bytes of each chunk as read (0: not read whole), then its plain bytes (0: did not
        // authenticate).
        std::array<std::size_t, kBatchChunks> sizes{};
        std::array<bool, kBatchChunks> opened{};  // of a batch Taken
        std::array<ChunkBuffer, kBatchChunks> chunks;
    };

    std::size_t SealedSize(std::uint64_t i) const {
        return i + 1 == layout_.chunks ? layout_.lastSealed : kStrongSealedChunk;
    }

    bool Holds(std::uint64_t i) const { return !window_.empty() && i >= window_.front()->first && i < next_; }

    void OpenChunk(Batch& b, std::size_t j) {
        const std::size_t sealed = b.sizes[j];
        if (sealed == 0) return;
        const std::uint64_t i = b.first + j;
        opened_.fetch_add(1);
        std::uint8_t* at = b.chunks[j].bytes.get();
        b.sizes[j] = crypto_->Open(i, i + 1 == layout_.chunks, at, sealed, at) ? sealed - kStrongChunkOverhead : 0;
    }

    void OpenBatch(Batch& b) {
        for (std::size_t j = 0; j < b.count; ++j) OpenChunk(b, j);
    }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            Batch* b = queue_.front();
            queue_.pop_front();
            b->state = State::Opening;
            lock.unlock();
            OpenBatch(*b);
            lock.lock();
            b->state = b->dropped ? State::Free : State::Opened;
            b->dropped = false;
            changed_.notify_all();
        }
    }

    // Until chunk j of b is opened.
    void AwaitOpened(Batch& b, std::size_t j) {
        {
            std::unique_lock lock(mutex_);
            if (b.state == State::Loaded) {
                // No worker has taken it (or there are none): the reader takes it and opens each chunk
                // when it gets to it, so that nothing is decrypted past where it stops (at damage,
                // say). Only the reader's thread touches a batch it took.
                const auto queued = std::find(queue_.begin(), queue_.end(), &b);
                if (queued != queue_.end()) queue_.erase(queued);
                b.state = State::Taken;
                b.opened.fill(false);
            }
            if (b.state != State::Taken) {
                changed_.wait(lock, [&] { return b.state == State::Opened; });
                return;
            }
        }
        if (!b.opened[j]) {
            OpenChunk(b, j);
            b.opened[j] = true;
        }
    }

    void Release(Batch& b) {
        std::lock_guard lock(mutex_);
        if (b.state == State::Opening) {
            b.dropped = true;
            return;
        }
        if (b.state == State::Loaded) {
            const auto queued = std::find(queue_.begin(), queue_.end(), &b);
            if (queued != queue_.end()) queue_.erase(queued);
        }
        b.state = State::Free;
    }

    void DropBefore(std::uint64_t i) {
        while (!window_.empty() && window_.front()->first + window_.front()->count <= i) {
            Release(*window_.front());
            window_.pop_front();
        }
    }

    void Reset(std::uint64_t first, std::uint64_t last) {
        for (Batch* b : window_) Release(*b);
        window_.clear();
        next_ = first;
        planLast_ = last;
    }

    // Reads planned chunks into free batches, the first of them waiting for one to become free if
    // need be: with workers, batches of them while there are free ones, for the workers to open
    // ahead of the caller; without, one chunk a batch up to chunk need, the one the caller takes now.
    // Workers are started once the plan runs more than a batch ahead: a listing or a small container
    // needs none, and starting threads would cost more than opening its few chunks.
    void TopUp(std::uint64_t need) {
        if (layout_.chunks == 0) return;
        const std::uint64_t end = std::min(planLast_, layout_.chunks - 1);
        if (!workersStarted_ && next_ <= end && end - next_ >= kBatchChunks) {
            workersStarted_ = true;
            StartWorkers(workers_, WorkerCount(openers_, 0), [this] { Work(); });
        }
        const bool ahead = !workers_.empty();
        while (next_ <= end && window_.size() < batches_.size() && (ahead || next_ <= need)) {
            Batch* free = nullptr;
            {
                std::unique_lock lock(mutex_);
                const auto anyFree = [&] {
                    for (Batch& b : batches_)
                        if (b.state == State::Free) return &b;
                    return static_cast<Batch*>(nullptr);
                };
                // Batches let go while a worker opened them come free when it is done.
                if (window_.empty()) changed_.wait(lock, [&] { return anyFree() != nullptr; });
                free = anyFree();
                if (!free) return;
                free->state = State::Loaded;
            }
            Load(*free, next_, ahead ? static_cast<std::size_t>(std::min<std::uint64_t>(kBatchChunks, end + 1 - next_)) : 1);
            next_ += free->count;
            window_.push_back(free);
            // The first batch in the window is the caller's: it opens each chunk as it gets to it.
            // The workers take those read ahead of it.
            if (ahead && window_.size() > 1) {
                {
                    std::lock_guard lock(mutex_);
                    queue_.push_back(free);
                }
                changed_.notify_one();
            }
        }
    }

    // Reads chunks first.. of a batch from the container: the reader's thread only. A chunk not
    // read whole, and every one after it, is left with no bytes.
    void Load(Batch& b, std::uint64_t first, std::size_t count) {
        b.first = first;
        b.count = count;
        bool reading = file_.seek(static_cast<std::int64_t>(kStrongFirstChunkOffset + first * kStrongSealedChunk));
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t size = SealedSize(first + j);
            std::uint8_t* chunk = b.chunks[j].For(size);
            std::size_t done = 0;
            while (reading && done < size) {
                const std::int64_t got = file_.read(chunk + done, size - done);
                if (got <= 0) reading = false;
                else done += static_cast<std::size_t>(got);
            }
            b.sizes[j] = done == size ? size : 0;
        }
    }

    File& file_;
    std::unique_ptr<ChunkCrypto> crypto_;
    Layout layout_;
    std::vector<Batch> batches_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    std::deque<Batch*> queue_;  // loaded, waiting for a worker
    std::atomic<std::int64_t> opened_{0};
    // Only the reader's thread touches these.
    std::deque<Batch*> window_;  // batches of chunks window_.front()->first up to next_, in order
    std::uint64_t next_ = 0;     // the next chunk to read from the container
    std::uint64_t planLast_ = 0;
    const int openers_;          // as asked: workers are counted and started once there is work ahead
    bool workersStarted_ = false;
};

// ---------------------------------------------------------------------------------------------
// Writing

StrongContainerV2Writer::StrongContainerV2Writer(FileSystem& fs, File& container, StrongV2WriterOptions options)
    : fs_(fs), container_(container), options_(std::move(options)), leftOut_(container) {}

StrongContainerV2Writer::~StrongContainerV2Writer() {
    if (!source_.empty()) sodium_memzero(source_.data(), source_.size());
    if (!index_.empty()) sodium_memzero(index_.data(), index_.size());
}

bool StrongContainerV2Writer::WriteContainerHeader(std::string_view password) {
    if (started_) return false;
    started_ = true;
    const KeyDerivation& cost = options_.keyDerivation;
    if (!StrongCryptoReady() || !KeyDerivationAccepted(cost)) return false;

    auto crypto = std::make_unique<ChunkCrypto>();
    std::array<std::uint8_t, kStrongSaltBytes> salt;
    if (options_.fixedSalt) salt = *options_.fixedSalt;
    else randombytes_buf(salt.data(), salt.size());
    if (options_.fixedNoncePrefix) crypto->prefix = *options_.fixedNoncePrefix;
    else randombytes_buf(crypto->prefix.data(), crypto->prefix.size());

    std::uint8_t front[kStrongFirstChunkOffset] = {};
    std::uint8_t* header = front;
    std::memcpy(header, kStrongMagic.data(), kStrongMagic.size());
    PutU16(header + kStrongVersionAt, kStrongVersion2);
    PutU16(header + kStrongAlgorithmAt, kStrongArgon2id13);
    PutU32(header + kStrongOpsAt, static_cast<std::uint32_t>(cost.opsLimit));
    PutU64(header + kStrongMemAt, cost.memLimit);
    std::memcpy(header + kStrongSaltAt, salt.data(), salt.size());
    std::memcpy(header + kNoncePrefixAt, crypto->prefix.data(), crypto->prefix.size());
    std::memcpy(crypto->header.data(), header, kStrongHeaderBytes);

    const auto masterKey = std::make_unique<StrongKey>();
    std::uint8_t (&master)[kStrongKeyBytes] = masterKey->bytes;
    if (!DeriveStrongKey(password, salt.data(), cost, master)) {
        sodium_memzero(master, sizeof master);
        return false;
    }
    const auto keyCheckKey = std::make_unique<StrongKey>();
    std::uint8_t (&keyCheck)[kStrongKeyBytes] = keyCheckKey->bytes;
    DeriveSubkeys(master, keyCheck, crypto->key);
    // The key check: an empty message that authenticates the plain header along with the key.
    std::uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    KeyCheckNonce(crypto->prefix.data(), nonce);
    const std::uint8_t nothing = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(front + kStrongHeaderBytes, nullptr, &nothing, 0, header,
                                               kStrongHeaderBytes, nullptr, nonce, keyCheck);
    sodium_memzero(keyCheck, sizeof keyCheck);
    if (container_.write(front, sizeof front) != static_cast<std::int64_t>(sizeof front)) {
        broken_ = true;
        return false;
    }
    sealing_ = std::make_unique<StrongV2Sealing>(container_, std::move(crypto), options_.sealers);
    source_.resize(kStrongBlock);
    ready_ = true;
    return true;
}

bool StrongContainerV2Writer::Append(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        std::size_t used = static_cast<std::size_t>(streamLength_ % kStrongChunk);
        // A full chunk goes out only once more follows: the last chunk must carry the last flag.
        if (used == 0 && streamLength_ > 0 && !sealing_->Seal(kStrongChunk, false)) {
            broken_ = true;
            return false;
        }
        const std::size_t n = std::min(size, kStrongChunk - used);
        std::memcpy(sealing_->chunk() + used, data, n);
        streamLength_ += n;
        data += n;
        size -= n;
    }
    return true;
}

bool StrongContainerV2Writer::AppendSegment(const std::uint8_t* data, std::size_t size) {
    std::uint8_t field[4];
    PutU32(field, static_cast<std::uint32_t>(size));
    return Append(field, sizeof field) && Append(data, size);
}

bool StrongContainerV2Writer::AppendRecord(const std::string& stored, StrongEntryKind kind, std::uint64_t length,
                                           const FileInfo& info) {
    std::vector<std::uint8_t> record(2 + stored.size() + kRecordFixedBytes);
    std::uint8_t* p = record.data();
    PutU16(p, static_cast<std::uint16_t>(stored.size()));
    std::memcpy(p + 2, stored.data(), stored.size());
    p += 2 + stored.size();
    p[0] = static_cast<std::uint8_t>(kind);
    PutU64(p + 1, length);
    PutU64(p + 9, info.times.creation);
    PutU64(p + 17, info.times.lastAccess);
    PutU64(p + 25, info.times.lastWrite);
    PutU32(p + 33, info.attributes);
    PutU32(p + 37, info.mode & kStrongStoredModeBits);
    ++records_;
    return Append(record.data(), record.size());
}

void StrongContainerV2Writer::AddToIndex(const std::string& stored, StrongEntryKind kind, bool withdrawn,
                                         std::uint64_t length, const FileInfo& info, std::uint64_t recordOffset) {
    const std::size_t at = index_.size();
    index_.resize(at + kIndexFixedBytes + stored.size());
    std::uint8_t* p = index_.data() + at;
    PutU64(p, recordOffset);
    p[8] = static_cast<std::uint8_t>(kind);
    p[9] = withdrawn ? 1 : 0;
    PutU64(p + 10, length);
    PutU64(p + 18, info.times.creation);
    PutU64(p + 26, info.times.lastAccess);
    PutU64(p + 34, info.times.lastWrite);
    PutU32(p + 42, info.attributes);
    PutU32(p + 46, info.mode & kStrongStoredModeBits);
    PutU16(p + 50, static_cast<std::uint16_t>(stored.size()));
    std::memcpy(p + kIndexFixedBytes, stored.data(), stored.size());
}

EntryOutcome StrongContainerV2Writer::NotWritten() {
    broken_ = true;
    return EntryOutcome::ContainerNotWritten;
}

EntryOutcome StrongContainerV2Writer::WriteEntry(const std::string& lockedFolder, const std::string& relativeName) {
    const auto stored = ToStoredName(relativeName);
    if (!stored) return EntryOutcome::NameNotStorable;
    if (stored->empty() || stored->size() > kStrongMaxName) return EntryOutcome::SourceNotOpened;
    if (!ready_ || broken_ || finished_ || !sealing_->Poll()) return NotWritten();
    EntrySource source;
    if (const auto ended = OpenEntrySource(fs_, JoinPath(lockedFolder, relativeName), leftOut_, source)) return *ended;
    const FileInfo& info = source.info;

    // The record goes out only once the first 64 KiB are in: a file that ends within them is stored
    // with the length it really has, whatever it claimed, and one that fails or changed before that
    // leaves nothing behind.
    bool atEnd = false;
    const std::int64_t first = ReadFully(*source.file, source_.data(), source_.size(), atEnd);
    if (first < 0 || (atEnd && !source.unchanged())) return EntryOutcome::DataIncomplete;
    const std::int64_t length = atEnd ? first : info.length;
    // It has given more than it claims to hold and has not ended: its length is not known.
    if (length < first) return EntryOutcome::DataIncomplete;

    const std::uint64_t recordOffset = streamLength_;
    if (!AppendRecord(*stored, StrongEntryKind::File, static_cast<std::uint64_t>(length), info) ||
        (first > 0 && !AppendSegment(source_.data(), static_cast<std::size_t>(first))))
        return NotWritten();

    // From here on the entry is in the stream: a failure can only withdraw it.
    const StreamedData streamed = StreamEntryData(
        source, length, first, atEnd, source_,
        [this](const std::uint8_t* data, std::size_t size) { return AppendSegment(data, size); },
        [this](const std::uint8_t* data, std::size_t size) { return Append(data, size); }, onData);
    if (streamed == StreamedData::NotWritten) return NotWritten();
    const bool whole = streamed == StreamedData::Whole;
    AddToIndex(*stored, StrongEntryKind::File, !whole, static_cast<std::uint64_t>(length), info, recordOffset);
    if (!whole) return EntryOutcome::DataIncomplete;
    ++written_;
    return EntryOutcome::EntryWritten;
}

EntryOutcome StrongContainerV2Writer::WriteFolder(const std::string&, const std::string& relativeName,
                                                  const FileInfo& folder) {
    const auto stored = ToStoredName(relativeName);
    if (!stored) return EntryOutcome::NameNotStorable;
    if (stored->empty() || stored->size() > kStrongMaxName) return EntryOutcome::SourceNotOpened;
    if (!ready_ || broken_ || finished_ || !sealing_->Poll()) return NotWritten();
    const std::uint64_t recordOffset = streamLength_;
    if (!AppendRecord(*stored, StrongEntryKind::Folder, 0, folder)) return NotWritten();
    AddToIndex(*stored, StrongEntryKind::Folder, false, 0, folder, recordOffset);
    ++written_;
    return EntryOutcome::EntryWritten;
}

bool StrongContainerV2Writer::Finish() {
    if (!ready_ || broken_ || finished_) return false;
    finished_ = true;
    const std::uint64_t indexOffset = streamLength_;
    if (!index_.empty() && !Append(index_.data(), index_.size())) return false;
    const std::uint8_t zeros[kStrongTrailerBytes] = {};
    const std::uint64_t padding = PaddingBefore(streamLength_);
    if (padding > 0 && !Append(zeros, static_cast<std::size_t>(padding))) return false;
    std::uint8_t trailer[kStrongTrailerBytes];
    PutU64(trailer, indexOffset);
    PutU64(trailer + 8, index_.size());
    PutU64(trailer + 16, records_);
    PutU64(trailer + 24, kTrailerMagic);
    if (!Append(trailer, sizeof trailer)) return false;
    // The trailer ends the last chunk, which holds at least the trailer.
    const std::size_t used = static_cast<std::size_t>((streamLength_ - 1) % kStrongChunk) + 1;
    const bool sealed = sealing_->Seal(used, true);
    const bool written = sealing_->Finish();
    sealing_.reset();
    return sealed && written;
}

// ---------------------------------------------------------------------------------------------
// Reading

// A record as the stream holds it, before anything is handed out.
struct StrongContainerV2Reader::Raw {
    std::string name;
    std::uint8_t kind = 0;
    std::uint64_t length = 0;
    FileTimes times;
    std::uint32_t attributes = 0;
    std::uint32_t mode = 0;
};

StrongContainerV2Reader::StrongContainerV2Reader(File& container, StrongV2ReaderOptions options)
    : container_(container), options_(options) {
    length_ = container_.length();
}

StrongContainerV2Reader::~StrongContainerV2Reader() = default;

std::uint64_t StrongContainerV2Reader::streamLength() const { return opening_ ? opening_->layout().plain : 0; }

std::int64_t StrongContainerV2Reader::chunksOpened() const { return opening_ ? opening_->opened() : 0; }

StrongContainerV2Reader::Header StrongContainerV2Reader::CheckContainerHeader() {
    phase_ = Phase::Start;
    keyCheckRead_ = false;
    if (!container_.seek(0)) return Header::Unreadable;
    std::size_t got = 0;
    while (got < header_.size()) {
        const std::int64_t n = container_.read(header_.data() + got, header_.size() - got);
        if (n < 0) return Header::Unreadable;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < kStrongMagic.size() || std::memcmp(header_.data(), kStrongMagic.data(), kStrongMagic.size()) != 0)
        return Header::Missing;
    if (got < kStrongHeaderBytes) return Header::Damaged;
    if (GetU16(header_.data() + kStrongVersionAt) != kStrongVersion2 ||
        GetU16(header_.data() + kStrongAlgorithmAt) != kStrongArgon2id13)
        return Header::Unsupported;
    // A writer leaves them zero; anything else there was not written by one.
    if (GetU64(header_.data() + kReservedAt) != 0) return Header::Damaged;
    cost_.opsLimit = GetU32(header_.data() + kStrongOpsAt);
    cost_.memLimit = GetU64(header_.data() + kStrongMemAt);
    // Checked here, before anything is derived or allocated for them.
    if (!KeyDerivationAccepted(cost_)) return Header::Refused;
    phase_ = Phase::Password;
    return Header::Found;
}

StrongContainerV2Reader::Password StrongContainerV2Reader::CheckContainerPassword(std::string_view password) {
    if (phase_ != Phase::Password || !KeyDerivationAccepted(cost_)) return Password::Damaged;
    // A container cut before the end of its key check is damaged whatever the password; that is
    // known before a key is derived.
    if (!keyCheckRead_) {
        std::size_t got = 0;
        if (!container_.seek(kStrongHeaderBytes)) return Password::Damaged;
        while (got < keyCheck_.size()) {
            const std::int64_t n = container_.read(keyCheck_.data() + got, keyCheck_.size() - got);
            if (n <= 0) return Password::Damaged;
            got += static_cast<std::size_t>(n);
        }
        keyCheckRead_ = true;
    }
    if (!StrongCryptoReady()) return Password::NoKey;
    const auto masterKey = std::make_unique<StrongKey>();
    std::uint8_t (&master)[kStrongKeyBytes] = masterKey->bytes;
    if (!DeriveStrongKey(password, header_.data() + kStrongSaltAt, cost_, master)) {
        sodium_memzero(master, sizeof master);
        return Password::NoKey;
    }
    auto crypto = std::make_unique<ChunkCrypto>();
    const auto keyCheckKey = std::make_unique<StrongKey>();
    std::uint8_t (&keyCheck)[kStrongKeyBytes] = keyCheckKey->bytes;
    DeriveSubkeys(master, keyCheck, crypto->key);
    std::uint8_t nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
    KeyCheckNonce(header_.data() + kNoncePrefixAt, nonce);
    std::uint8_t nothing[1];
    const bool accepted =
        crypto_aead_xchacha20poly1305_ietf_decrypt(nothing, nullptr, nullptr, keyCheck_.data(), keyCheck_.size(),
                                                   header_.data(), header_.size(), nonce, keyCheck) == 0;
    sodium_memzero(keyCheck, sizeof keyCheck);
    if (!accepted) return Password::Refused;
    crypto->header = header_;
    std::memcpy(crypto->prefix.data(), header_.data() + kNoncePrefixAt, kStrongNoncePrefixBytes);
    opening_ = std::make_unique<StrongV2Opening>(container_, std::move(crypto), LayoutFor(length_), options_.openers);
    phase_ = Phase::Open;
    return Password::Accepted;
}

bool StrongContainerV2Reader::Take(Cursor& cursor, std::uint8_t* out, std::size_t size) {
    if (cursor.at > cursor.end || size > cursor.end - cursor.at) {
        damage_ = true;
        return false;
    }
    while (size > 0) {
        std::size_t chunkSize = 0;
        const std::uint8_t* plain = opening_->Get(ChunkOf(cursor.at), chunkSize);
        const auto within = static_cast<std::size_t>(cursor.at % kStrongChunk);
        if (!plain || within >= chunkSize) {
            damage_ = true;
            return false;
        }
        const std::size_t n = std::min(size, chunkSize - within);
        std::memcpy(out, plain + within, n);
        cursor.at += n;
        out += n;
        size -= n;
    }
    return true;
}

StrongContainerV2Reader::Parsed StrongContainerV2Reader::ParseRecord(Cursor& cursor, Raw& raw) {
    std::uint8_t field[kRecordFixedBytes];
    if (!Take(cursor, field, 2)) return Parsed::Damaged;
    const std::size_t nameBytes = GetU16(field);
    // No entry has an empty name: two zero bytes where a record would start end the entries (the
    // index's first record offset, or with no entries the padding or the trailer's index offset).
    if (nameBytes == 0) return Parsed::End;
    raw.name.resize(nameBytes);
    if (!Take(cursor, reinterpret_cast<std::uint8_t*>(raw.name.data()), nameBytes)) return Parsed::Damaged;
    if (!Take(cursor, field, kRecordFixedBytes)) return Parsed::Damaged;
    raw.kind = field[0];
    raw.length = GetU64(field + 1);
    raw.times = {GetU64(field + 9), GetU64(field + 17), GetU64(field + 25)};
    raw.attributes = GetU32(field + 33);
    raw.mode = GetU32(field + 37);
    const bool folder = raw.kind == static_cast<std::uint8_t>(StrongEntryKind::Folder);
    if ((!folder && raw.kind != static_cast<std::uint8_t>(StrongEntryKind::File)) || raw.length > kMaxLength ||
        (folder && raw.length != 0) || (raw.mode & ~kStrongStoredModeBits) != 0) {
        damage_ = true;
        return Parsed::Damaged;
    }
    return Parsed::Record;
}

StrongContainerV2Reader::Restored StrongContainerV2Reader::DecodeData(Cursor& cursor, std::uint64_t length,
                                                                      File* destination, bool& withdrawn,
                                                                      bool toItsEnd) {
    Restored restored;
    bool refused = false;  // the destination refused a write; the rest is only read
    std::uint64_t left = length;  // bytes the record promises beyond the segments begun
    std::int64_t nextReport = kDataProgressStep;
    const auto entryLength = static_cast<std::int64_t>(length);
    for (;;) {
        std::uint8_t field[4];
        if (!Take(cursor, field, sizeof field)) return restored;
        const std::uint32_t mark = GetU32(field);
        if (mark == kStrongEntryWithdrawn || mark == kStrongEntryWhole) {
            // Whole only with every byte the record promised.
            if (mark == kStrongEntryWhole && left != 0) {
                damage_ = true;
                return restored;
            }
            withdrawn = mark == kStrongEntryWithdrawn;
            restored.data = refused ? Data::NotWritten : withdrawn ? Data::Withdrawn : Data::Whole;
            return restored;
        }
        // A segment is never handed out in part: it lies wholly before where the entry has to end.
        if (mark > kStrongBlock || mark > left || mark > cursor.end - cursor.at) {
            damage_ = true;
            return restored;
        }
        left -= mark;
        std::size_t segment = mark;
        while (segment > 0) {
            std::size_t chunkSize = 0;
            const std::uint8_t* plain = opening_->Get(ChunkOf(cursor.at), chunkSize);
            const auto within = static_cast<std::size_t>(cursor.at % kStrongChunk);
            if (!plain || within >= chunkSize) {
                damage_ = true;
                return restored;
            }
            const std::size_t n = std::min(segment, chunkSize - within);
            if (destination && destination->write(plain + within, n) != static_cast<std::int64_t>(n)) {
                restored.data = Data::NotWritten;
                if (!toItsEnd) return restored;
                refused = true;
                destination = nullptr;
            }
            cursor.at += n;
            segment -= n;
            if (refused) continue;
            restored.bytes += static_cast<std::int64_t>(n);
            if (restored.bytes >= nextReport && restored.bytes < entryLength) {
                nextReport = restored.bytes + kDataProgressStep;
                if (onData) onData(restored.bytes, entryLength);
            }
        }
    }
}

StrongContainerV2Reader::Index StrongContainerV2Reader::IndexDamaged() {
    damage_ = true;
    indexDamaged_ = true;
    indexFound_ = false;
    entries_.clear();
    storedModes_.clear();
    return Index::Damaged;
}

StrongContainerV2Reader::Index StrongContainerV2Reader::ReadIndex() {
    // Nothing is known of the container before the password: that is no damage.
    if (phase_ != Phase::Open) return Index::Damaged;
    if (indexFound_) return Index::Found;
    const Layout& layout = opening_->layout();
    // The trailer lies wholly in the last chunk.
    if (layout.chunks == 0 || layout.lastSealed < kStrongChunkOverhead + kStrongTrailerBytes) return IndexDamaged();
    const std::uint64_t trailerAt = layout.plain - kStrongTrailerBytes;
    opening_->Expect(layout.chunks - 1, layout.chunks - 1);
    Cursor cursor{trailerAt};
    std::uint8_t trailer[kStrongTrailerBytes];
    if (!Take(cursor, trailer, sizeof trailer)) return IndexDamaged();
    const std::uint64_t indexOffset = GetU64(trailer);
    const std::uint64_t indexLength = GetU64(trailer + 8);
    const std::uint64_t count = GetU64(trailer + 16);
    if (GetU64(trailer + 24) != kTrailerMagic) return IndexDamaged();
    // The index ends where the padding the writer would put before this trailer begins, and holds
    // at least the fixed part and one name byte of each record.
    if (indexOffset > trailerAt || indexLength > trailerAt - indexOffset) return IndexDamaged();
    const std::uint64_t indexEnd = indexOffset + indexLength;
    if (indexEnd + PaddingBefore(indexEnd) != trailerAt) return IndexDamaged();
    if (count > indexLength / (kIndexFixedBytes + 1) || (count == 0) != (indexLength == 0) ||
        (count == 0) != (indexOffset == 0))
        return IndexDamaged();
    // Where the entries end is known now, even if the index turns out not to hold together.
    trailerRead_ = true;
    indexOffset_ = indexOffset;

    opening_->Expect(ChunkOf(indexOffset), layout.chunks - 1);
    cursor.at = indexOffset;
    entries_.clear();
    storedModes_.clear();
    std::uint8_t field[kIndexFixedBytes];
    for (std::uint64_t k = 0; k < count; ++k) {
        if (indexEnd - cursor.at < kIndexFixedBytes || !Take(cursor, field, kIndexFixedBytes)) return IndexDamaged();
        StrongEntry e;
        e.recordOffset = GetU64(field);
        const std::uint8_t kind = field[8];
        const std::uint8_t state = field[9];
        const std::uint64_t length = GetU64(field + 10);
        e.times = {GetU64(field + 18), GetU64(field + 26), GetU64(field + 34)};
        e.attributes = GetU32(field + 42);
        const std::uint32_t mode = GetU32(field + 46);
        const std::size_t nameBytes = GetU16(field + 50);
        const bool folder = kind == static_cast<std::uint8_t>(StrongEntryKind::Folder);
        if ((!folder && kind != static_cast<std::uint8_t>(StrongEntryKind::File)) || state > 1 ||
            (folder && (state != 0 || length != 0)) || length > kMaxLength || (mode & ~kStrongStoredModeBits) != 0 ||
            nameBytes == 0 || indexEnd - cursor.at < nameBytes)
            return IndexDamaged();
        e.kind = static_cast<StrongEntryKind>(kind);
        e.withdrawn = state == 1;
        e.length = static_cast<std::int64_t>(length);
        e.mode = mode & kStrongModeBits;
        e.name.resize(nameBytes);
        if (!Take(cursor, reinterpret_cast<std::uint8_t*>(e.name.data()), nameBytes)) return IndexDamaged();
        // The entries lie one after the other from the start of the stream up to the index, each
        // at least as long as its record and data can be.
        const std::uint64_t expected = entries_.empty() ? 0 : entries_.back().recordOffset;
        if (entries_.empty() ? e.recordOffset != 0 : e.recordOffset <= expected) return IndexDamaged();
        if (!entries_.empty()) {
            const StrongEntry& before = entries_.back();
            if (e.recordOffset - before.recordOffset <
                SmallestExtent(before.name.size(), before.kind, before.withdrawn, static_cast<std::uint64_t>(before.length)))
                return IndexDamaged();
        }
        if (e.recordOffset >= indexOffset ||
            indexOffset - e.recordOffset < SmallestExtent(nameBytes, e.kind, e.withdrawn, length))
            return IndexDamaged();
        storedModes_.push_back(mode);
        entries_.push_back(std::move(e));
    }
    if (cursor.at != indexEnd) return IndexDamaged();
    // The padding, if any, is zero.
    std::uint8_t padding[kStrongTrailerBytes];
    const auto paddingBytes = static_cast<std::size_t>(trailerAt - indexEnd);
    if (!Take(cursor, padding, paddingBytes)) return IndexDamaged();
    for (std::size_t i = 0; i < paddingBytes; ++i)
        if (padding[i] != 0) return IndexDamaged();
    indexFound_ = true;
    return Index::Found;
}

std::uint64_t StrongContainerV2Reader::EntryEnd(std::size_t k) const {
    return k + 1 < entries_.size() ? entries_[k + 1].recordOffset : indexOffset_;
}

bool StrongContainerV2Reader::RecordAsIndexed(const Raw& raw, std::size_t k) const {
    const StrongEntry& e = entries_[k];
    return raw.name == e.name && raw.kind == static_cast<std::uint8_t>(e.kind) &&
           raw.length == static_cast<std::uint64_t>(e.length) && raw.times == e.times &&
           raw.attributes == e.attributes && raw.mode == storedModes_[k];
}

bool StrongContainerV2Reader::TakenOnwards(std::size_t k) {
    const bool onwards = lastDecoded_ >= 0 && static_cast<std::int64_t>(k) > lastDecoded_;
    lastDecoded_ = static_cast<std::int64_t>(k);
    return onwards;
}

StrongContainerV2Reader::Restored StrongContainerV2Reader::DecodeEntry(std::size_t k, File* destination) {
    Restored restored;
    if (!indexFound_ || k >= entries_.size()) return restored;
    const StrongEntry& e = entries_[k];
    const std::uint64_t end = EntryEnd(k);
    // Taken in rising order, the entries after this one are decrypted ahead while it is written out.
    const bool onwards = TakenOnwards(k);
    opening_->Expect(ChunkOf(e.recordOffset), ChunkOf((onwards ? indexOffset_ : end) - 1));

    Cursor cursor{e.recordOffset, end};
    Raw raw;
    if (ParseRecord(cursor, raw) != Parsed::Record || !RecordAsIndexed(raw, k)) {
        damage_ = true;
        return restored;
    }
    if (e.kind == StrongEntryKind::Folder) {
        if (cursor.at != end) {
            damage_ = true;
            return restored;
        }
        restored.data = Data::Whole;
        return restored;
    }
    bool withdrawn = false;
    restored = DecodeData(cursor, raw.length, destination, withdrawn, false);
    if (restored.data == Data::NotWritten || restored.data == Data::Damaged) return restored;
    // The entry ends where the next one begins, with the mark the index gives it.
    if (cursor.at != end || withdrawn != e.withdrawn) {
        damage_ = true;
        restored.data = Data::Damaged;
    }
    return restored;
}

bool StrongContainerV2Reader::CheckRecord(std::size_t k) {
    if (!indexFound_ || k >= entries_.size()) return false;
    const StrongEntry& e = entries_[k];
    const std::uint64_t end = EntryEnd(k);
    const bool folder = e.kind == StrongEntryKind::Folder;
    const bool onwards = TakenOnwards(k);
    // The index was checked to leave room for the record before the next entry.
    const std::uint64_t recordEnd = e.recordOffset + 2 + e.name.size() + kRecordFixedBytes;
    opening_->Expect(ChunkOf(e.recordOffset), ChunkOf((onwards && folder ? indexOffset_ : recordEnd) - 1));
    Cursor cursor{e.recordOffset, end};
    Raw raw;
    if (ParseRecord(cursor, raw) != Parsed::Record || !RecordAsIndexed(raw, k)) {
        damage_ = true;
        return false;
    }
    if (folder) {
        if (cursor.at == end) return true;
        damage_ = true;
        return false;
    }
    // A file's end mark is the last field before the next entry: whole or withdrawn as the index
    // says. Only its chunk is decrypted, not the data between.
    opening_->Expect(ChunkOf(end - 4), ChunkOf((onwards ? indexOffset_ : end) - 1));
    cursor.at = end - 4;
    std::uint8_t field[4];
    if (!Take(cursor, field, sizeof field)) return false;
    if (GetU32(field) == (e.withdrawn ? kStrongEntryWithdrawn : kStrongEntryWhole)) return true;
    damage_ = true;
    return false;
}

StrongContainerV2Reader::Next StrongContainerV2Reader::WalkDamaged() {
    damage_ = true;
    walkDamaged_ = true;
    return Next::Damaged;
}

StrongContainerV2Reader::Next StrongContainerV2Reader::ReadNextEntry(StrongEntry& entry) {
    if (walkEnded_) return Next::End;
    if (walkDamaged_ || phase_ != Phase::Open) return Next::Damaged;
    if (walkPending_ && DecodeEntryData(nullptr).data == Data::Damaged) return Next::Damaged;
    if (walkAt_ == 0) opening_->Expect(0, opening_->layout().chunks - 1);

    // With the trailer read, the entries end where it says the index begins, whatever is there.
    if (trailerRead_ && walkAt_ >= indexOffset_) {
        if (walkAt_ != indexOffset_) return WalkDamaged();
        walkEnded_ = true;
        return Next::End;
    }
    Cursor cursor{walkAt_, WalkEnd()};
    Raw raw;
    switch (ParseRecord(cursor, raw)) {
        case Parsed::Damaged: return WalkDamaged();
        case Parsed::End:
            if (trailerRead_) return WalkDamaged();
            walkEnded_ = true;
            return Next::End;
        case Parsed::Record: break;
    }
    ++walked_;
    entry.name = std::move(raw.name);
    entry.kind = static_cast<StrongEntryKind>(raw.kind);
    entry.length = static_cast<std::int64_t>(raw.length);
    entry.times = raw.times;
    entry.attributes = raw.attributes;
    entry.mode = raw.mode & kStrongModeBits;
    entry.withdrawn = false;
    entry.recordOffset = walkAt_;
    walkAt_ = cursor.at;
    walkPending_ = true;
    walkKind_ = entry.kind;
    walkLength_ = raw.length;
    return Next::Entry;
}

StrongContainerV2Reader::Restored StrongContainerV2Reader::DecodeEntryData(File* destination) {
    Restored restored;
    if (!walkPending_ || walkDamaged_ || phase_ != Phase::Open) return restored;
    walkPending_ = false;
    if (walkKind_ == StrongEntryKind::Folder) {
        restored.data = Data::Whole;
        return restored;
    }
    // Read to the entry's end even when the destination refuses a write: the next record follows it.
    Cursor cursor{walkAt_, WalkEnd()};
    bool withdrawn = false;
    restored = DecodeData(cursor, walkLength_, destination, withdrawn, true);
    walkAt_ = cursor.at;
    if (restored.data == Data::Damaged) WalkDamaged();
    return restored;
}

}  // namespace rz
