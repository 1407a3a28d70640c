#include "core/strong/StrongChunks.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/LittleEndian.h"
#include "platform/Threads.h"

namespace rz {

static_assert(kStrongChunkOverhead == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(kStrongKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(kStrongNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kStrongNoncePrefixBytes + 8 == kStrongNonceBytes);

namespace {

// The nonce's last 8 bytes: the chunk's number, with the top bit set for the last chunk, so that a
// chunk authenticates only at its own place and only the last one as the end.
constexpr std::uint64_t kLastChunkFlag = std::uint64_t{1} << 63;

}  // namespace

ChunkLayout ChunkLayoutFor(std::int64_t length, std::int64_t firstChunkOffset) {
    ChunkLayout layout;
    layout.first = firstChunkOffset;
    if (length <= firstChunkOffset) return layout;
    const auto sealed = static_cast<std::uint64_t>(length - firstChunkOffset);
    layout.chunks = (sealed + kStrongSealedChunk - 1) / kStrongSealedChunk;
    layout.lastSealed = static_cast<std::size_t>(sealed - (layout.chunks - 1) * kStrongSealedChunk);
    const std::size_t lastPlain = layout.lastSealed > kStrongChunkOverhead ? layout.lastSealed - kStrongChunkOverhead : 0;
    layout.plain = (layout.chunks - 1) * kStrongChunk + lastPlain;
    return layout;
}

ChunkCrypto::~ChunkCrypto() { sodium_memzero(key, sizeof key); }

namespace {

void ChunkNonce(const ChunkCrypto& crypto, std::uint64_t chunk, bool last, std::uint8_t (&nonce)[kStrongNonceBytes]) {
    std::memcpy(nonce, crypto.prefix.data(), crypto.prefix.size());
    PutU64(nonce + crypto.prefix.size(), chunk | (last ? kLastChunkFlag : 0));
}

}  // namespace

void ChunkCrypto::Seal(std::uint64_t chunk, bool last, const std::uint8_t* plain, std::size_t size,
                       std::uint8_t* sealed) const {
    std::uint8_t nonce[kStrongNonceBytes];
    ChunkNonce(*this, chunk, last, nonce);
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed, nullptr, plain, size, header.data(), header.size(), nullptr,
                                               nonce, key);
}

bool ChunkCrypto::Open(std::uint64_t chunk, bool last, const std::uint8_t* sealed, std::size_t size,
                       std::uint8_t* plain) const {
    if (size <= kStrongChunkOverhead) return false;
    std::uint8_t nonce[kStrongNonceBytes];
    ChunkNonce(*this, chunk, last, nonce);
    return crypto_aead_xchacha20poly1305_ietf_decrypt(plain, nullptr, nullptr, sealed, size, header.data(),
                                                      header.size(), nonce, key) == 0;
}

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

}  // namespace

// A writer's caller reads every source and writes the container, which keeps a core busy: a second
// sealer on two cores only took turns with it (lock of 1 GiB on the development machine: 0.74 to
// 0.83 s with one sealer, 0.88 to 0.97 s with two). A reader's caller mostly waits for chunks: there
// two openers were faster than one (verify: 0.52 to 0.56 s against 0.80 to 0.90 s).
int StrongWorkerCount(int asked, unsigned busyCores) {
    if (!ThreadsAvailable()) return 0;
    if (asked >= 0) return std::min(asked, 16);
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores <= 1) return 0;
    return static_cast<int>(std::min(std::max(cores - busyCores, 1u), 16u));
}

namespace {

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

// A worker's loop over queue, until stop is set: takes the batch at its front, marks it taken and
// works it outside the lock; then done marks it done, under the lock again, and everyone is told.
template <typename Batch, typename State, typename Work, typename Done>
void ServeQueue(std::mutex& mutex, std::condition_variable& changed, const bool& stop, std::deque<Batch*>& queue,
                State taken, Work&& work, Done&& done) {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return stop || !queue.empty(); });
        if (stop) return;
        Batch* b = queue.front();
        queue.pop_front();
        b->state = taken;
        lock.unlock();
        work(*b);
        lock.lock();
        done(*b);
        changed.notify_all();
    }
}

// Reads from where file stands into out until size bytes are there or a read gives nothing more: the
// bytes read.
std::size_t ReadUpTo(File& file, std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t got = file.read(out + done, size - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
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
struct ChunkSealing::Pipeline {
    Pipeline(File& file, std::unique_ptr<ChunkCrypto> crypto, int sealers)
        : file_(file), crypto_(std::move(crypto)), batches_(kSealingBatches) {
        StartWorkers(workers_, StrongWorkerCount(sealers, 1), [this] { Work(); });
    }

    ~Pipeline() {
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
        ServeQueue(mutex_, changed_, stop_, queue_, State::Sealing, [this](Batch& b) { SealBatch(b); },
                   [](Batch& b) { b.state = State::Sealed; });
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
struct ChunkOpening::Pipeline {
    Pipeline(File& file, std::unique_ptr<ChunkCrypto> crypto, ChunkLayout layout, int openers)
        : file_(file), crypto_(std::move(crypto)), layout_(layout), batches_(kOpeningBatches), openers_(openers) {}

    ~Pipeline() {
        StopWorkers(workers_, mutex_, stop_, changed_);
        for (Batch& b : batches_)
            for (ChunkBuffer& chunk : b.chunks)
                if (chunk.bytes) sodium_memzero(chunk.bytes.get(), chunk.used);
        if (aside_.bytes) sodium_memzero(aside_.bytes.get(), aside_.used);
    }

    const ChunkLayout& layout() const { return layout_; }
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
        Batch* b = BatchOf(i);
        if (!b) return nullptr;  // TopUp always loads the batch of i; kept for safety
        const std::size_t j = static_cast<std::size_t>(i - b->first);
        AwaitOpened(*b, j);
        if (b->sizes[j] == 0) return nullptr;
        size = b->sizes[j];
        return b->chunks[j].bytes.get();
    }

    // Chunk i read and opened outside the plan, into a buffer of its own, on the reader's thread:
    // what is read ahead stays. Valid until the next call of GetAside.
    const std::uint8_t* GetAside(std::uint64_t i, std::size_t& size) {
        size = 0;
        if (i >= layout_.chunks) return nullptr;
        if (asideChunk_ == i) {
            size = asideSize_;
            return asideSize_ > 0 ? aside_.bytes.get() : nullptr;
        }
        asideChunk_ = i;
        const std::size_t sealed = SealedSize(i);
        std::uint8_t* chunk = aside_.For(sealed);
        // A chunk the plan holds opened already is not opened again (a last chunk that holds the
        // trailer and the index, say).
        asideSize_ = CopyOpened(i, chunk);
        if (asideSize_ == 0) asideSize_ = ReadAndOpen(i, chunk, sealed);
        size = asideSize_;
        return asideSize_ > 0 ? chunk : nullptr;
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

    // The batch of the window that holds chunk i, if any.
    Batch* BatchOf(std::uint64_t i) const {
        for (Batch* b : window_)
            if (i >= b->first && i < b->first + b->count) return b;
        return nullptr;
    }

    // Chunk i's plain bytes into out where the plan holds it opened already: their size, 0 where it
    // does not.
    std::size_t CopyOpened(std::uint64_t i, std::uint8_t* out) {
        const Batch* b = BatchOf(i);
        if (!b) return 0;
        const auto j = static_cast<std::size_t>(i - b->first);
        std::lock_guard lock(mutex_);
        if ((b->state != State::Opened && (b->state != State::Taken || !b->opened[j])) || b->sizes[j] == 0) return 0;
        std::memcpy(out, b->chunks[j].bytes.get(), b->sizes[j]);
        return b->sizes[j];
    }

    // Chunk i (sealed bytes of it) read from the container into chunk and opened there, on the
    // reader's thread: its plain size, 0 where it cannot be read or does not authenticate.
    std::size_t ReadAndOpen(std::uint64_t i, std::uint8_t* chunk, std::size_t sealed) {
        if (!file_.seek(static_cast<std::int64_t>(layout_.first + i * kStrongSealedChunk)) ||
            ReadUpTo(file_, chunk, sealed) != sealed)
            return 0;
        opened_.fetch_add(1);
        return crypto_->Open(i, i + 1 == layout_.chunks, chunk, sealed, chunk) ? sealed - kStrongChunkOverhead : 0;
    }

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
        ServeQueue(mutex_, changed_, stop_, queue_, State::Opening, [this](Batch& b) { OpenBatch(b); },
                   [](Batch& b) {
                       b.state = b.dropped ? State::Free : State::Opened;
                       b.dropped = false;
                   });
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
            StartWorkers(workers_, StrongWorkerCount(openers_, 0), [this] { Work(); });
        }
        const bool ahead = !workers_.empty();
        while (next_ <= end && window_.size() < batches_.size() && (ahead || next_ <= need)) {
            Batch* free = TakeFree();
            if (!free) return;
            Load(*free, next_, ahead ? static_cast<std::size_t>(std::min<std::uint64_t>(kBatchChunks, end + 1 - next_)) : 1);
            next_ += free->count;
            window_.push_back(free);
            // The first batch in the window is the caller's: it opens each chunk as it gets to it.
            // The workers take those read ahead of it.
            if (ahead && window_.size() > 1) Queue(*free);
        }
    }

    // A free batch, now Loaded, or null where none is free. With the window empty it waits for
    // one: batches let go while a worker opened them come free when it is done.
    Batch* TakeFree() {
        std::unique_lock lock(mutex_);
        const auto anyFree = [&] {
            for (Batch& b : batches_)
                if (b.state == State::Free) return &b;
            return static_cast<Batch*>(nullptr);
        };
        if (window_.empty()) changed_.wait(lock, [&] { return anyFree() != nullptr; });
        Batch* free = anyFree();
        if (free) free->state = State::Loaded;
        return free;
    }

    // Hands a loaded batch to the workers.
    void Queue(Batch& b) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(&b);
        }
        changed_.notify_one();
    }

    // Reads chunks first.. of a batch from the container: the reader's thread only. A chunk not
    // read whole, and every one after it, is left with no bytes.
    void Load(Batch& b, std::uint64_t first, std::size_t count) {
        b.first = first;
        b.count = count;
        bool reading = file_.seek(static_cast<std::int64_t>(layout_.first + first * kStrongSealedChunk));
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t size = SealedSize(first + j);
            std::uint8_t* chunk = b.chunks[j].For(size);
            reading = reading && ReadUpTo(file_, chunk, size) == size;
            b.sizes[j] = reading ? size : 0;
        }
    }

    File& file_;
    std::unique_ptr<ChunkCrypto> crypto_;
    ChunkLayout layout_;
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
    // The chunk read aside last (see GetAside), and its plain bytes.
    ChunkBuffer aside_;
    std::uint64_t asideChunk_ = ~std::uint64_t{0};
    std::size_t asideSize_ = 0;
};

// ---------------------------------------------------------------------------------------------

ChunkSealing::ChunkSealing(File& file, std::unique_ptr<ChunkCrypto> crypto, int sealers)
    : pipeline_(std::make_unique<Pipeline>(file, std::move(crypto), sealers)) {}

ChunkSealing::~ChunkSealing() = default;

bool ChunkSealing::Append(const std::uint8_t* data, std::size_t size) {
    if (broken_ || !pipeline_) return false;
    while (size > 0) {
        const auto used = static_cast<std::size_t>(length_ % kStrongChunk);
        // A full chunk goes out only once more follows: the last chunk must carry the last flag.
        if (used == 0 && length_ > 0 && !pipeline_->Seal(kStrongChunk, false)) {
            broken_ = true;
            return false;
        }
        const std::size_t n = std::min(size, kStrongChunk - used);
        std::memcpy(pipeline_->chunk() + used, data, n);
        length_ += n;
        data += n;
        size -= n;
    }
    return true;
}

bool ChunkSealing::Poll() {
    if (broken_ || !pipeline_ || !pipeline_->Poll()) broken_ = true;
    return !broken_;
}

bool ChunkSealing::Close() {
    if (broken_ || !pipeline_ || length_ == 0) return false;
    const std::size_t used = static_cast<std::size_t>((length_ - 1) % kStrongChunk) + 1;
    const bool sealed = pipeline_->Seal(used, true);
    const bool written = pipeline_->Finish();
    pipeline_.reset();
    broken_ = !(sealed && written);
    return !broken_;
}

// Opening a stream: chunks read front to back on the caller's thread, each with the start of the
// next one behind it, so that the last is known by the end of input that follows it. A worker opens
// them in their order, as far ahead of the one the caller takes as the ring (kStreamRing) holds,
// while the caller works on what it took; without one, each is opened when the caller gets to it.
// The worker never reads: a caller that stops (at damage, say) waits for no input.
struct ChunkOpening::Stream {
    Stream(File& file, std::unique_ptr<ChunkCrypto> crypto, std::int64_t firstChunkOffset)
        : file_(file), crypto_(std::move(crypto)) {
        layout_.first = firstChunkOffset;
        // No count is known: every number is taken as one that may be in the container.
        layout_.chunks = ~std::uint64_t{0} >> 1;
    }
    ~Stream() {
        StopWorkers(workers_, mutex_, stop_, changed_);
        for (Slot& slot : slots_)
            if (slot.bytes) sodium_memzero(slot.bytes.get(), kStrongSealedChunk);
    }

    const ChunkLayout& layout() const { return layout_; }
    std::int64_t opened() const { return opened_.load(); }

    const std::uint8_t* Get(std::uint64_t i, std::size_t& size) {
        size = 0;
        // What is handed out stays while it is asked for again; what lies before it is gone.
        if (held_ && i == number_) {
            size = plain_;
            return lost_ ? nullptr : slots_[i % kStreamRing].bytes.get();
        }
        if (lost_ || (held_ && i < number_)) return nullptr;
        if (!started_) Start();
        // Every chunk up to i in its order, each opened and held against its tag: the first that is
        // lost ends the stream, whether the caller takes it or passes over it.
        for (std::uint64_t n = held_ ? number_ + 1 : 0; n <= i; ++n) {
            if (lost_) return nullptr;
            if (held_ && last_) return nullptr;  // past the end
            // Chunk n and the one after it read (or the input's end behind n), then as many beyond
            // as the ring holds besides n, for the worker to open meanwhile.
            while (!ended_ && read_ < n + 2) ReadNext();
            if (n >= read_ || !Known(n)) return Lose();
            while (!ended_ && read_ < n + kStreamRing) ReadNext();
            Slot& slot = slots_[n % kStreamRing];
            AwaitOpened(slot, n);
            if (!slot.authentic) return Lose();
            held_ = true;
            number_ = n;
            last_ = slot.last;
            plain_ = slot.sealed - kStrongChunkOverhead;
        }
        size = plain_;
        return slots_[i % kStreamRing].bytes.get();
    }

    bool ReadToEnd(std::uint64_t from, std::uint8_t (&tail)[32], std::uint64_t& plainLength) {
        std::size_t size = 0;
        if (!Get(ChunkOf(from), size)) return false;
        while (!last_)
            if (!Get(number_ + 1, size)) return false;
        if (plain_ < sizeof tail) return false;
        std::memcpy(tail, slots_[number_ % kStreamRing].bytes.get() + plain_ - sizeof tail, sizeof tail);
        plainLength = number_ * kStrongChunk + plain_;
        return true;
    }

private:
    // 1 MiB of sealed chunks: the one the caller holds, and those read ahead of it.
    static constexpr std::size_t kStreamRing = 16;
    enum class State { Empty, Read, Queued, Opening, Opened, Taken };
    struct Slot {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::uint64_t number = 0;
        std::size_t sealed = 0;
        bool last = false;
        bool authentic = false;
        State state = State::Empty;
    };

    void Start() {
        started_ = true;
        if (!file_.seek(layout_.first)) {
            lost_ = true;
            return;
        }
        // One worker: the caller's thread reads, decompresses and writes, a second opener would wait.
        if (StrongWorkerCount(-1, 0) > 0) StartWorkers(workers_, 1, [this] { Work(); });
    }

    // Whether chunk n's place in the stream is known: the last or not.
    bool Known(std::uint64_t n) const {
        const Slot& slot = slots_[n % kStreamRing];
        return slot.last || n + 1 < read_;
    }

    // Reads chunk read_ into its slot. A chunk of the full size is the last where nothing follows
    // it; a shorter one is the last in any case (or cut short, which its tag tells). A chunk whose
    // place is known goes to the worker.
    void ReadNext() {
        Slot& slot = slots_[read_ % kStreamRing];
        if (!slot.bytes) slot.bytes.reset(new std::uint8_t[kStrongSealedChunk]);
        const std::size_t got = ReadUpTo(file_, slot.bytes.get(), kStrongSealedChunk);
        if (got == 0) {
            ended_ = true;
            if (read_ > 0) Queue(read_ - 1, true);
            return;
        }
        if (read_ > 0) Queue(read_ - 1, false);
        {
            // The worker may still look at the slot for an earlier chunk it was handed.
            std::lock_guard lock(mutex_);
            slot.number = read_;
            slot.sealed = got;
            slot.last = false;
            slot.authentic = false;
            slot.state = State::Read;
        }
        ++read_;
        if (got < kStrongSealedChunk) {
            ended_ = true;
            Queue(read_ - 1, true);
        }
    }

    // Chunk n read, its place now known: handed to the worker where there is one.
    void Queue(std::uint64_t n, bool last) {
        Slot& slot = slots_[n % kStreamRing];
        if (slot.state != State::Read) return;
        std::lock_guard lock(mutex_);
        slot.last = last;
        slot.state = State::Queued;
        if (workers_.empty()) return;
        queue_.push_back(n);
        changed_.notify_all();
    }

    void Open(Slot& slot, std::uint64_t n) {
        opened_.fetch_add(1);
        slot.authentic = crypto_->Open(n, slot.last, slot.bytes.get(), slot.sealed, slot.bytes.get());
    }

    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            const std::uint64_t n = queue_.front();
            queue_.pop_front();
            Slot& slot = slots_[n % kStreamRing];
            // Passed over meanwhile: opened by the caller, its slot maybe holding a later chunk.
            if (slot.state != State::Queued || slot.number != n) continue;
            slot.state = State::Opening;
            lock.unlock();
            Open(slot, n);
            lock.lock();
            slot.state = State::Opened;
            changed_.notify_all();
        }
    }

    // Until chunk n in slot is opened: by the worker, or here where no worker has taken it yet.
    void AwaitOpened(Slot& slot, std::uint64_t n) {
        {
            std::unique_lock lock(mutex_);
            if (slot.state == State::Opening) changed_.wait(lock, [&] { return slot.state == State::Opened; });
            if (slot.state == State::Opened) return;
            slot.state = State::Taken;
        }
        Open(slot, n);
    }

    const std::uint8_t* Lose() {
        lost_ = true;
        return nullptr;
    }

    File& file_;
    std::unique_ptr<ChunkCrypto> crypto_;
    ChunkLayout layout_;
    std::array<Slot, kStreamRing> slots_;
    std::uint64_t read_ = 0;    // chunks read from the input
    std::uint64_t number_ = 0;  // of the chunk handed out last, once held_
    std::size_t plain_ = 0;
    bool started_ = false;
    bool ended_ = false;  // the input gave its last chunk
    bool held_ = false;
    bool last_ = false;
    bool lost_ = false;
    std::atomic<std::int64_t> opened_{0};
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::uint64_t> queue_;
    bool stop_ = false;
};

ChunkOpening::ChunkOpening(File& file, std::unique_ptr<ChunkCrypto> crypto, ChunkLayout layout, int openers)
    : pipeline_(std::make_unique<Pipeline>(file, std::move(crypto), layout, openers)) {}

ChunkOpening::ChunkOpening(File& file, std::unique_ptr<ChunkCrypto> crypto, std::int64_t firstChunkOffset, Streamed)
    : stream_(std::make_unique<Stream>(file, std::move(crypto), firstChunkOffset)) {}

ChunkOpening::~ChunkOpening() = default;

const ChunkLayout& ChunkOpening::layout() const { return stream_ ? stream_->layout() : pipeline_->layout(); }
std::int64_t ChunkOpening::opened() const { return stream_ ? stream_->opened() : pipeline_->opened(); }
void ChunkOpening::Expect(std::uint64_t first, std::uint64_t last) {
    // A stream is read in its order anyway.
    if (!stream_) pipeline_->Expect(first, last);
}
const std::uint8_t* ChunkOpening::Get(std::uint64_t i, std::size_t& size) {
    return stream_ ? stream_->Get(i, size) : pipeline_->Get(i, size);
}
const std::uint8_t* ChunkOpening::GetAside(std::uint64_t i, std::size_t& size) {
    return stream_ ? stream_->Get(i, size) : pipeline_->GetAside(i, size);
}
bool ChunkOpening::ReadToEnd(std::uint64_t from, std::uint8_t (&tail)[32], std::uint64_t& plainLength) {
    return stream_ && stream_->ReadToEnd(from, tail, plainLength);
}

namespace {

// Up to want plain-stream bytes at at (got of them) from the chunk get(i, size) gives.
template <typename Get>
const std::uint8_t* PeekChunk(Get&& get, std::uint64_t at, std::size_t want, std::size_t& got) {
    std::size_t chunkSize = 0;
    const std::uint8_t* plain = get(ChunkOf(at), chunkSize);
    const auto within = static_cast<std::size_t>(at % kStrongChunk);
    if (!plain || within >= chunkSize) return nullptr;
    got = std::min(want, chunkSize - within);
    return plain + within;
}

// size plain-stream bytes from at into out, chunk after chunk as get(i, size) gives them.
template <typename Get>
bool ReadChunks(Get&& get, std::uint64_t at, std::uint8_t* out, std::size_t size) {
    while (size > 0) {
        std::size_t n = 0;
        const std::uint8_t* plain = PeekChunk(get, at, size, n);
        if (!plain) return false;
        std::memcpy(out, plain, n);
        at += n;
        out += n;
        size -= n;
    }
    return true;
}

}  // namespace

const std::uint8_t* ChunkOpening::Peek(std::uint64_t at, std::size_t want, std::size_t& got) {
    return PeekChunk([this](std::uint64_t i, std::size_t& size) { return Get(i, size); }, at, want, got);
}

const std::uint8_t* ChunkOpening::PeekAside(std::uint64_t at, std::size_t want, std::size_t& got) {
    return PeekChunk([this](std::uint64_t i, std::size_t& size) { return GetAside(i, size); }, at, want, got);
}

bool ChunkOpening::Read(std::uint64_t at, std::uint8_t* out, std::size_t size) {
    return ReadChunks([this](std::uint64_t i, std::size_t& got) { return Get(i, got); }, at, out, size);
}

bool ChunkOpening::ReadAside(std::uint64_t at, std::uint8_t* out, std::size_t size) {
    return ReadChunks([this](std::uint64_t i, std::size_t& got) { return GetAside(i, got); }, at, out, size);
}

}  // namespace rz
