#include "core/Secrets.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace rz {

namespace {

constexpr std::size_t kAlignment = 16;
// A password seldom needs more; the block takes whole pages anyway.
constexpr std::size_t kSmallestSecret = 64;

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

void* AllocateSecretMemory(std::size_t size) {
    // sodium_malloc puts the block's end at the guard page: a size of whole alignment units makes
    // its start aligned too.
    const std::size_t rounded = (std::max<std::size_t>(size, 1) + kAlignment - 1) / kAlignment * kAlignment;
    if (rounded < size || !SodiumReady()) throw std::bad_alloc();
    void* memory = sodium_malloc(rounded);
    if (!memory) throw std::bad_alloc();
    // sodium_malloc fills it with a pattern of its own.
    std::memset(memory, 0, rounded);
    return memory;
}

void FreeSecretMemory(void* memory) noexcept {
    // Wipes the whole block before it unmaps it; nothing for null.
    sodium_free(memory);
}

Secret::Secret(std::string_view bytes) { append(bytes); }

Secret::Secret(const Secret& other) { append(other.view()); }

Secret::Secret(Secret&& other) noexcept : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

Secret& Secret::operator=(const Secret& other) {
    if (this == &other) return *this;
    clear();
    append(other.view());
    return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this == &other) return *this;
    FreeSecretMemory(data_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
    return *this;
}

Secret::~Secret() { FreeSecretMemory(data_); }

void Secret::Grow(std::size_t atLeast) {
    const std::size_t capacity = std::max({atLeast, capacity_ * 2, kSmallestSecret});
    auto* larger = static_cast<char*>(AllocateSecretMemory(capacity));
    if (size_ > 0) std::memcpy(larger, data_, size_);
    FreeSecretMemory(data_);
    data_ = larger;
    capacity_ = capacity;
    WipeVectorRegisters();
}

void Secret::reserve(std::size_t capacity) {
    if (capacity > capacity_) Grow(capacity);
}

void Secret::push_back(char c) {
    if (size_ == capacity_) Grow(size_ + 1);
    data_[size_++] = c;
}

void Secret::append(std::string_view bytes) {
    if (bytes.empty()) return;
    if (bytes.size() > capacity_ - size_) {
        // bytes may lie in this very block: it is copied before the old block goes.
        const std::size_t capacity = std::max({size_ + bytes.size(), capacity_ * 2, kSmallestSecret});
        auto* larger = static_cast<char*>(AllocateSecretMemory(capacity));
        if (size_ > 0) std::memcpy(larger, data_, size_);
        std::memcpy(larger + size_, bytes.data(), bytes.size());
        FreeSecretMemory(data_);
        data_ = larger;
        capacity_ = capacity;
    } else {
        std::memmove(data_ + size_, bytes.data(), bytes.size());
    }
    size_ += bytes.size();
    WipeVectorRegisters();
}

void Secret::pop_back() noexcept {
    if (size_ == 0) return;
    --size_;
    sodium_memzero(data_ + size_, 1);
}

void Secret::resize(std::size_t size) {
    if (size < size_) {
        sodium_memzero(data_ + size, size_ - size);
    } else if (size > size_) {
        reserve(size);
        std::memset(data_ + size_, 0, size - size_);
    }
    size_ = size;
}

void Secret::clear() noexcept {
    if (data_) sodium_memzero(data_, capacity_);
    size_ = 0;
}

bool operator==(const Secret& a, const Secret& b) noexcept {
    if (a.size_ != b.size_) return false;
    return a.size_ == 0 || sodium_memcmp(a.data_, b.data_, a.size_) == 0;
}

void WipeMemory(void* data, std::size_t size) noexcept {
    if (size > 0) sodium_memzero(data, size);
    WipeVectorRegisters();
}

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
namespace {

enum class VectorUnit { Sse, Avx, Avx512 };

VectorUnit VectorUnitOfThisProcessor() {
    // libgcc asks the processor and the system (XGETBV): registers the system does not save are
    // not there to clear.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return VectorUnit::Avx512;
    if (__builtin_cpu_supports("avx")) return VectorUnit::Avx;
    return VectorUnit::Sse;
}

}  // namespace

// The registers every variant writes, told to the compiler of this function.
#define RZ_XMM_CLOBBERS                                                                                     \
    "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", \
        "xmm13", "xmm14", "xmm15"

__attribute__((noinline)) void WipeVectorRegisters() noexcept {
    static const VectorUnit unit = VectorUnitOfThisProcessor();
    // Every vector register is the caller's to save in this ABI: the call alone lets them go. The
    // clobbers tell the compiler of this function as much.
    switch (unit) {
        case VectorUnit::Avx512:
            // glibc's string functions for such processors copy through registers 16 to 31, which
            // VZEROALL leaves as they are.
            asm volatile(
                "vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
                "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
                "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
                "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
                "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
                "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
                "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
                "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31" ::);
            [[fallthrough]];
        case VectorUnit::Avx:
            // All of registers 0 to 15, also their upper halves (and those of the 512-bit forms).
            asm volatile("vzeroall" :: : RZ_XMM_CLOBBERS);
            break;
        case VectorUnit::Sse:
            asm volatile(
                "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\t"
                "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
                "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\tpxor %%xmm8, %%xmm8\n\t"
                "pxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
                "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\t"
                "pxor %%xmm15, %%xmm15" :: : RZ_XMM_CLOBBERS);
            break;
    }
}
#undef RZ_XMM_CLOBBERS
#elif defined(__aarch64__)
__attribute__((noinline)) void WipeVectorRegisters() noexcept {
    asm volatile(
        "movi v0.16b, #0\n\tmovi v1.16b, #0\n\tmovi v2.16b, #0\n\tmovi v3.16b, #0\n\t"
        "movi v4.16b, #0\n\tmovi v5.16b, #0\n\tmovi v6.16b, #0\n\tmovi v7.16b, #0\n\t"
        "movi v8.16b, #0\n\tmovi v9.16b, #0\n\tmovi v10.16b, #0\n\tmovi v11.16b, #0\n\t"
        "movi v12.16b, #0\n\tmovi v13.16b, #0\n\tmovi v14.16b, #0\n\tmovi v15.16b, #0\n\t"
        "movi v16.16b, #0\n\tmovi v17.16b, #0\n\tmovi v18.16b, #0\n\tmovi v19.16b, #0\n\t"
        "movi v20.16b, #0\n\tmovi v21.16b, #0\n\tmovi v22.16b, #0\n\tmovi v23.16b, #0\n\t"
        "movi v24.16b, #0\n\tmovi v25.16b, #0\n\tmovi v26.16b, #0\n\tmovi v27.16b, #0\n\t"
        "movi v28.16b, #0\n\tmovi v29.16b, #0\n\tmovi v30.16b, #0\n\tmovi v31.16b, #0" ::
            : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11", "v12", "v13", "v14",
              "v15", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31");
}
#else
// Elsewhere (32-bit builds, the page's WebAssembly) the registers are left as they are.
void WipeVectorRegisters() noexcept {}
#endif

}  // namespace rz
