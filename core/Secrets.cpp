#include "core/Secrets.h"

#include <sodium.h>

namespace rz {

void WipeText(std::string& text) {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

}  // namespace rz
