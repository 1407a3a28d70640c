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
}

void WipeBuffer(std::vector<std::uint8_t>& buffer) noexcept { WipeMemory(buffer.data(), buffer.capacity()); }

void GrowWiped(std::vector<std::uint8_t>& buffer, std::size_t size) {
    if (size <= buffer.capacity()) {
        buffer.resize(size);
        return;
    }
    std::vector<std::uint8_t> larger;
    larger.reserve(size);
    larger.assign(buffer.begin(), buffer.end());
    larger.resize(size);
    WipeBuffer(buffer);
    buffer.swap(larger);
}

}  // namespace rz
