// The progress position after an item, as every operation advances it.
#pragma once

#include <cstdint>

namespace rz {

// After the item with 0-based index k of count items: k * 100 / count, remainder dropped.
inline int ProgressAfter(std::int64_t k, std::int64_t count) { return static_cast<int>(k * 100 / count); }

}  // namespace rz
