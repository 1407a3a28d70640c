// Reads an arbitrary KRYX container the way unlocking will, data decoded into memory.
// Input: one byte, then
//   even: a byte n, n bytes of typed password, the container's bytes;
//   odd:  an entry count (8 bytes, little-endian) and an entry stream, which the target seals into a
//         container under the password "p" itself: the way to the reader's handling of content that
//         authenticates.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzWork.h"
#include "StrongSeal.h"
#include "core/StrongContainer.h"
#include "platform/MemoryFile.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) rz::fuzz::Fail("kryx", what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Reader = rz::StrongContainerReader;
    if (size < 1) return 0;
    const bool sealed = data[0] % 2 == 1;
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string password;
    std::string container;
    std::uint64_t count = 0;
    if (sealed) {
        if (in.size() < 8) return 0;
        password = "p";
        count = rz::testing::ReadLe(in, 0, 8);
        container = rz::testing::SealStream(password, in.substr(8), count);
    } else {
        if (in.empty()) return 0;
        const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(in[0]), in.size() - 1);
        password = in.substr(1, n);
        container = in.substr(1 + n);
    }

    rz::MemoryFile file(container);
    Reader reader(file);
    if (reader.CheckContainerHeader() != Reader::Header::Found) return 0;
    // Only cheap limits are followed further: a header may ask for seconds of work per input.
    const rz::KeyDerivation& cost = reader.keyDerivation();
    if (cost.opsLimit > 2 || cost.memLimit > 64 * 1024) return 0;
    if (reader.CheckContainerPassword(password) != Reader::Password::Accepted) return 0;
    std::uint64_t entries = 0;
    for (;;) {
        rz::StrongEntryHeader header;
        const Reader::Next next = reader.ReadNextEntry(header);
        if (next != Reader::Next::Entry) {
            // A walk that has ended stays where it ended.
            Check(reader.ReadNextEntry(header) == next, "the walk went on after its end");
            if (next == Reader::Next::End && sealed) Check(entries == count, "an end with another count");
            break;
        }
        ++entries;
        Check(header.length >= 0 && header.name.size() <= rz::kStrongMaxName, "a record out of range");
        rz::MemoryFile sink;
        const Reader::Restored restored = reader.DecodeEntryData(&sink);
        Check(restored.bytes == sink.length() && restored.bytes <= header.length, "more data than the record holds");
        if (restored.complete()) Check(restored.bytes == header.length, "a whole entry of another length");
    }
    Check(reader.position() <= static_cast<std::int64_t>(container.size()), "read past the end");
    return 0;
}
