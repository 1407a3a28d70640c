// Reads an arbitrary version 2 KRYX container the way unlocking will: through the index when it is
// found, by the walk from the start when not, data decoded into memory. The input is laid out in
// StrongV2FuzzInput.h.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzWork.h"
#include "StrongSealV2.h"
#include "StrongV2FuzzInput.h"
#include "core/StrongContainerV2.h"
#include "platform/MemoryFile.h"

namespace {

using Reader = rz::StrongContainerV2Reader;

void Check(bool ok, const char* what) {
    if (!ok) rz::fuzz::Fail("kryx2", what);
}

std::string Seal(std::string_view in) {
    if (in.size() < 1 + 32) return {};
    const auto changes = static_cast<std::uint8_t>(in[0]);
    const std::string_view trailer = in.substr(1, 32);
    const std::string front = rz::testing::ExpandRuns(in.substr(33));
    std::string plain = front;
    if (!(changes & rz::testing::kV2FuzzNoPadding)) plain.append(rz::testing::V2Padding(front.size()), '\0');
    plain += trailer;

    const rz::testing::V2SealOptions options;
    rz::testing::V2Container c = rz::testing::SealV2("p", plain, options);
    if (c.chunks.empty()) return {};
    if (changes & rz::testing::kV2FuzzLastNotFlagged) {
        const auto keys = rz::testing::DeriveV2Keys("p", options.salt, options.cost);
        const std::size_t last = c.chunks.size() - 1;
        c.chunks[last] = rz::testing::SealV2Chunk(*keys, c.front.substr(0, 64), options.prefix, last, false,
                                                  std::string_view(plain).substr(last * rz::testing::kV2Chunk));
    }
    if ((changes & rz::testing::kV2FuzzSwapFirstTwo) && c.chunks.size() >= 2) std::swap(c.chunks[0], c.chunks[1]);
    if (changes & rz::testing::kV2FuzzRepeatFirst) c.chunks.push_back(c.chunks[0]);
    return c.bytes();
}

struct Walked {
    std::string name;
    std::int64_t length;
    Reader::Data data;
};

// Every entry by the walk, checking what each gives.
std::vector<Walked> Walk(Reader& reader, Reader::Next& end) {
    std::vector<Walked> walked;
    for (;;) {
        rz::StrongEntry entry;
        end = reader.ReadNextEntry(entry);
        if (end != Reader::Next::Entry) {
            rz::StrongEntry again;
            Check(reader.ReadNextEntry(again) == end, "the walk went on after its end");
            return walked;
        }
        Check(entry.length >= 0 && !entry.name.empty() && entry.name.size() <= rz::kStrongMaxName &&
                  (entry.mode & ~rz::kStrongModeBits) == 0 && (entry.kind != rz::StrongEntryKind::Folder || entry.length == 0),
              "a walked record out of range");
        rz::MemoryFile sink;
        const Reader::Restored restored = reader.DecodeEntryData(&sink);
        Check(restored.bytes == sink.length() && restored.bytes <= entry.length, "more data than the record holds");
        if (restored.complete()) Check(restored.bytes == entry.length, "a whole entry of another length");
        walked.push_back({entry.name, entry.length, restored.data});
        if (restored.data == Reader::Data::Damaged) Check(reader.damageFound(), "damage not told");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool sealed = data[0] % 2 == 1;
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string password;
    std::string container;
    if (sealed) {
        password = "p";
        container = Seal(in);
        if (container.empty()) return 0;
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

    if (reader.ReadIndex() != Reader::Index::Found) {
        Check(reader.indexDamaged() && reader.damageFound() && reader.entries().empty(), "a lost index not told");
        Reader::Next end = Reader::Next::Damaged;
        Walk(reader, end);
        return 0;
    }
    const std::vector<rz::StrongEntry> entries = reader.entries();
    std::uint64_t before = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const rz::StrongEntry& e = entries[k];
        Check(e.length >= 0 && !e.name.empty() && e.name.size() <= rz::kStrongMaxName && (e.mode & ~rz::kStrongModeBits) == 0,
              "an index entry out of range");
        Check((k == 0 ? e.recordOffset == 0 : e.recordOffset > before) && e.recordOffset < reader.streamLength(),
              "index entries out of order");
        before = e.recordOffset;
    }
    std::vector<Reader::Data> outcomes;
    for (std::size_t k = entries.size(); k-- > 0;) {
        // Backwards first, then in order: each entry stands alone.
        rz::MemoryFile sink;
        const Reader::Restored restored = reader.DecodeEntry(k, &sink);
        Check(restored.bytes == sink.length() && restored.bytes <= entries[k].length, "more data than the index holds");
        if (restored.complete()) Check(restored.bytes == entries[k].length, "a whole entry of another length");
        if (restored.data == Reader::Data::Withdrawn) Check(entries[k].withdrawn, "withdrawn against the index");
        outcomes.insert(outcomes.begin(), restored.data);
    }
    for (std::size_t k = 0; k < entries.size(); ++k)
        Check(reader.DecodeEntry(k, nullptr).data == outcomes[k], "an entry read twice gave two outcomes");
    if (reader.damageFound()) return 0;

    // An index that holds together and entries that all match it: the walk finds the same.
    rz::MemoryFile again(container);
    Reader walker(again);
    Check(walker.CheckContainerHeader() == Reader::Header::Found &&
              walker.CheckContainerPassword(password) == Reader::Password::Accepted,
          "the container opened once only");
    Reader::Next end = Reader::Next::Damaged;
    const std::vector<Walked> walked = Walk(walker, end);
    Check(end == Reader::Next::End && walked.size() == entries.size(), "the walk and the index disagree on the entries");
    for (std::size_t k = 0; k < walked.size(); ++k)
        Check(walked[k].name == entries[k].name && walked[k].length == entries[k].length && walked[k].data == outcomes[k],
              "the walk and the index disagree on an entry");
    return 0;
}
