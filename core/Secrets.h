// Passwords and keys in memory of their own: locked so that it is never written to swap, left out
// of core dumps, fenced by guard pages, and wiped before it is given back (libsodium's
// sodium_malloc). Nothing else that the program makes of a password may outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace rz {

// Size bytes of such memory, zeroed; std::bad_alloc when there is none. Given back, wiped, by
// FreeSecretMemory. The address is aligned for any type when size is a multiple of 16, and the
// block ends right at a guard page, so that a write past its end faults.
void* AllocateSecretMemory(std::size_t size);
void FreeSecretMemory(void* memory) noexcept;

// A base for what holds a key: objects of a class derived from it are made in secret memory by
// new (and make_unique), and wiped when deleted.
struct InSecretMemory {
    static void* operator new(std::size_t size) { return AllocateSecretMemory(size); }
    static void operator delete(void* memory) noexcept { FreeSecretMemory(memory); }
};

// A password, or a form of one: bytes in secret memory. Growing moves them to a larger block and
// wipes the old one, so that no copy stays behind; whatever is cut off is wiped at once. Copies
// are secrets of their own. Code that reads the bytes takes view(), which copies nothing.
class Secret {
public:
    Secret() noexcept = default;
    explicit Secret(std::string_view bytes);
    Secret(const Secret& other);
    Secret(Secret&& other) noexcept;
    Secret& operator=(const Secret& other);
    Secret& operator=(Secret&& other) noexcept;
    ~Secret();

    std::string_view view() const noexcept { return {data_ ? data_ : "", size_}; }
    const char* data() const noexcept { return data_ ? data_ : ""; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }
    char back() const noexcept { return data_[size_ - 1]; }

    void reserve(std::size_t capacity);
    void push_back(char c);
    void append(std::string_view bytes);
    // The last byte, wiped.
    void pop_back() noexcept;
    // To size bytes: new ones are zero, those cut off are wiped.
    void resize(std::size_t size);
    // Wipes every byte; the block is kept for what comes next.
    void clear() noexcept;

    // Equal bytes; the time taken does not depend on where two secrets of one length differ.
    friend bool operator==(const Secret& a, const Secret& b) noexcept;

private:
    void Grow(std::size_t atLeast);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// Overwrites size bytes at data with zeros in a way no compiler leaves out, and then the vector
// registers (WipeVectorRegisters): what is wiped was copied through them.
void WipeMemory(void* data, std::size_t size) noexcept;

// Zeroes the processor's vector registers. A copy made with them (memcpy of a password) leaves the
// bytes it moved there until something else uses them, and the next save of the registers to the
// stack (the first call of a lazily bound function in a library, a signal) puts those bytes into
// memory that nothing wipes. Called where a secret has been copied or wiped.
void WipeVectorRegisters() noexcept;

// A vector's allocator that leaves the bytes it adds as the heap gives them, not zeroed: for buffers
// that are always written before they are read (a block decompressed into, a frame read into),
// where zeroing would write every byte twice, and fault in a new block's pages on the thread that
// grows it rather than the one that fills it.
template <typename T>
struct LeftAsGiven : std::allocator<T> {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = LeftAsGiven<U>;
    };
    LeftAsGiven() = default;
    template <typename U>
    LeftAsGiven(const LeftAsGiven<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
// Bytes that are written before they are read (see LeftAsGiven).
using FilledBytes = std::vector<std::uint8_t, LeftAsGiven<std::uint8_t>>;

// Wipes buffer's whole block: beyond its size, a buffer cut down still holds what it held before.
template <typename Allocator>
void WipeBuffer(std::vector<std::uint8_t, Allocator>& buffer) noexcept {
    WipeMemory(buffer.data(), buffer.capacity());
}

// Makes buffer hold size bytes, keeping what it holds. Where it has to move to a larger block, the
// old block is wiped before it is freed: a buffer of plain bytes leaves nothing behind as it grows.
template <typename Allocator>
void GrowWiped(std::vector<std::uint8_t, Allocator>& buffer, std::size_t size) {
    if (size <= buffer.capacity()) {
        buffer.resize(size);
        return;
    }
    std::vector<std::uint8_t, Allocator> larger;
    larger.reserve(size);
    larger.assign(buffer.begin(), buffer.end());
    larger.resize(size);
    WipeBuffer(buffer);
    buffer.swap(larger);
}

}  // namespace rz
