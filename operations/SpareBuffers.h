// Buffers kept for reuse by two threads that hand bytes over.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace rz {

// Memory the process has touched once costs nothing to fill again, while fresh memory is slow to
// fault in; and a buffer freed by another thread than the one that took it makes both wait for the
// allocator. So buffers go round: at most count of them are kept, holding at most bytes together.
// Not locked: its owner guards it.
class SpareBuffers {
public:
    SpareBuffers(std::size_t count, std::size_t bytes) : count_(count), bytes_(bytes) { spares_.reserve(count); }

    // An empty buffer, one that was kept where there is one.
    std::string take() {
        if (spares_.empty()) return {};
        std::string spare = std::move(spares_.back());
        spares_.pop_back();
        kept_ -= spare.capacity();
        spare.clear();
        return spare;
    }

    // Keeps buffer, moved from, when it has memory of its own and there is room; else it stays.
    void keep(std::string& buffer) {
        const std::size_t size = buffer.capacity();
        if (size <= std::string().capacity() || spares_.size() >= count_ || kept_ + size > bytes_) return;
        kept_ += size;
        spares_.push_back(std::move(buffer));
    }

private:
    const std::size_t count_;
    const std::size_t bytes_;
    std::size_t kept_ = 0;  // the capacity of the spares together
    std::vector<std::string> spares_;
};

}  // namespace rz
