// Reads an arbitrary container the way unlocking does, data decoded into memory.
// Input: one byte n, then n bytes of typed password, then the container's bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/kry/Container.h"
#include "platform/MemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t passwordLength = std::min<std::size_t>(data[0], size - 1);
    const std::string password(reinterpret_cast<const char*>(data + 1), passwordLength);
    rz::MemoryFile container(std::string(reinterpret_cast<const char*>(data + 1 + passwordLength),
                                         size - 1 - passwordLength));
    const auto length = container.length();

    rz::ContainerReader reader(container);
    if (reader.CheckContainerMagic() != rz::ContainerReader::Magic::Found) return 0;
    rz::KeyTable table;
    if (reader.CheckContainerPassword(password, table) != rz::ContainerReader::Password::Accepted) return 0;
    std::int32_t count = 0;
    std::int64_t next = 0;
    if (!reader.ReadEntryCount(count, next)) return 0;
    for (std::int32_t k = 0; k < count; ++k) {
        rz::EntryHeader header;
        const std::int64_t start = next;
        if (!reader.ReadEntryHeader(next, header, next)) break;
        // Every entry reported whole lies inside the container and moves the walk forward.
        if (next > length || next < start + rz::kEntryFixedBytes || header.length < 0) __builtin_trap();
        rz::MemoryFile sink;
        const auto restored = reader.DecodeEntryData(table, header.length, &sink);
        if (!restored.complete || restored.bytes != header.length ||
            sink.length() != static_cast<std::int64_t>(header.length))
            __builtin_trap();
    }
    return 0;
}
