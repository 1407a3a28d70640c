// Reads an arbitrary version 2 KRYX container the way unlocking will: through the index when it is
// found, by the walk from the start when not, data decoded and every record held against the index.
// The input is laid out in StrongV2FuzzInput.h.
//
// An input costs little besides the reader's own work, so that the fuzzer gets through many: the
// keys the target seals under are derived once, chunks it sealed before are taken as they were, the
// container is sealed into a buffer kept from input to input and read where it lies, and decoded
// data only passes through a small buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FuzzWork.h"
#include "StrongSealV2.h"
#include "StrongV2FuzzInput.h"
#include "core/StrongContainerV2.h"

namespace {

using Reader = rz::StrongContainerV2Reader;

void Check(bool ok, const char* what) {
    if (!ok) rz::fuzz::Fail("kryx2", what);
}

// The container's bytes as a file, read where they lie.
class ViewFile final : public rz::File {
public:
    explicit ViewFile(std::string_view bytes) : bytes_(bytes) {}
    std::int64_t read(void* data, std::size_t size) override {
        if (at_ >= bytes_.size()) return 0;
        const std::size_t n = std::min(size, bytes_.size() - at_);
        std::memcpy(data, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<std::int64_t>(n);
    }
    std::int64_t write(const void*, std::size_t) override { return -1; }
    bool seek(std::int64_t position) override {
        if (position < 0) return false;
        at_ = static_cast<std::size_t>(position);
        return true;
    }
    std::int64_t position() override { return static_cast<std::int64_t>(at_); }
    std::int64_t length() override { return static_cast<std::int64_t>(bytes_.size()); }
    bool truncate(std::int64_t) override { return false; }
    bool info(rz::FileInfo& out) override {
        out = rz::FileInfo{};
        out.length = length();
        out.regular = true;
        return true;
    }
    bool setTimes(const rz::FileTimes&) override { return false; }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// Where decoded data goes: every byte copied through one small buffer, so that the sanitizer sees
// each byte the reader hands out, and counted.
class Sink final : public rz::File {
public:
    std::int64_t write(const void* data, std::size_t size) override {
        static char scratch[16 * 1024];
        for (std::size_t done = 0; done < size;) {
            const std::size_t n = std::min(size - done, sizeof scratch);
            std::memcpy(scratch, static_cast<const char*>(data) + done, n);
            done += n;
        }
        written_ += static_cast<std::int64_t>(size);
        return static_cast<std::int64_t>(size);
    }
    std::int64_t read(void*, std::size_t) override { return -1; }
    bool seek(std::int64_t) override { return false; }
    std::int64_t position() override { return written_; }
    std::int64_t length() override { return written_; }
    bool truncate(std::int64_t) override { return false; }
    bool info(rz::FileInfo&) override { return false; }
    bool setTimes(const rz::FileTimes&) override { return false; }

private:
    std::int64_t written_ = 0;
};

// What every sealed input is sealed with: the keys under "p", derived once (a derivation per input
// would cost more than reading most inputs), the header and key check, and the buffers.
struct Sealing {
    rz::testing::V2SealOptions options;
    rz::testing::V2Keys keys{};
    std::string header = rz::testing::V2Header(options.cost, options.salt, options.prefix);
    std::string front;
    std::string plain;
    std::string container;

    // Chunks sealed before, by their number, last flag and a sample of their plain bytes: most chunks
    // of an input are chunks of inputs before it (long runs of one byte, the same corpus entry
    // mutated again), and sealing one costs more than finding it. The plain bytes are compared whole
    // before a chunk is taken, and sealing is deterministic, so a chunk found here is the very bytes
    // sealing would give. Emptied when full; chunks smaller than kCachedChunkBytes cost less to seal
    // than to keep.
    struct Sealed {
        std::uint64_t number;
        bool last;
        std::string plain;
        std::string sealed;
    };
    static constexpr std::size_t kCachedChunks = 256;
    static constexpr std::size_t kCachedChunkBytes = 4096;
    std::unordered_multimap<std::size_t, Sealed> sealed;

    void AppendChunk(std::uint64_t number, bool last, std::string_view bytes) {
        if (bytes.size() < kCachedChunkBytes) {
            rz::testing::AppendSealedV2Chunk(container, keys, header, options.prefix, number, last, bytes);
            return;
        }
        // Hashing every byte would cost a good part of what sealing does: 64 words spread over the
        // chunk tell most chunks apart, and chunks with equal samples are told apart by comparing.
        std::size_t key = bytes.size() ^ (number * 0x9E3779B97F4A7C15ULL) ^ (last ? 1 : 0);
        for (std::size_t at = 0; at + 8 <= bytes.size(); at += bytes.size() / 64) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at, sizeof word);
            key = (key ^ word) * 0x100000001B3ULL;
        }
        const auto [from, to] = sealed.equal_range(key);
        for (auto it = from; it != to; ++it) {
            if (it->second.number == number && it->second.last == last && it->second.plain == bytes) {
                container += it->second.sealed;
                return;
            }
        }
        const std::size_t at = container.size();
        rz::testing::AppendSealedV2Chunk(container, keys, header, options.prefix, number, last, bytes);
        if (sealed.size() >= kCachedChunks) sealed.clear();
        sealed.emplace(key, Sealed{number, last, std::string(bytes), container.substr(at)});
    }

    Sealing() {
        const auto derived = rz::testing::DeriveV2Keys("p", options.salt, options.cost);
        Check(derived.has_value(), "no keys to seal with");
        keys = *derived;
        front = header + rz::testing::V2Seal(keys.keyCheck, rz::testing::V2Nonce(options.prefix, 0), header, "");
    }

    // The container the input describes (see StrongV2FuzzInput.h), or nothing.
    std::string_view Seal(std::string_view in) {
        if (in.size() < 1 + 32) return {};
        const auto changes = static_cast<std::uint8_t>(in[0]);
        const std::string_view trailer = in.substr(1, 32);
        rz::testing::ExpandRuns(in.substr(33), plain);
        if (!(changes & rz::testing::kV2FuzzNoPadding)) plain.append(rz::testing::V2Padding(plain.size()), '\0');
        plain += trailer;

        const std::size_t count = (plain.size() + rz::testing::kV2Chunk - 1) / rz::testing::kV2Chunk;
        const bool swap = (changes & rz::testing::kV2FuzzSwapFirstTwo) && count >= 2;
        container.assign(front);
        for (std::size_t place = 0; place < count; ++place) {
            const std::size_t i = swap && place < 2 ? 1 - place : place;
            const bool last = i + 1 == count && !(changes & rz::testing::kV2FuzzLastNotFlagged);
            AppendChunk(i, last, std::string_view(plain).substr(i * rz::testing::kV2Chunk, rz::testing::kV2Chunk));
        }
        if (changes & rz::testing::kV2FuzzRepeatFirst) {
            // The chunk at the first place once more, as it is there.
            const std::size_t i = swap ? 1 : 0;
            const std::size_t first = std::min(plain.size() - i * rz::testing::kV2Chunk, rz::testing::kV2Chunk) + 16;
            container.reserve(container.size() + first);
            container.append(container, front.size(), first);
        }
        return container;
    }
};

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
        Sink sink;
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
    static Sealing sealing;
    const bool sealed = (data[0] & rz::testing::kV2FuzzSealed) != 0;
    // As unlocking has it, or on the caller's thread alone: the results are the same either way.
    const rz::StrongV2ReaderOptions options{(data[0] & rz::testing::kV2FuzzWorkers) ? -1 : 0};
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string_view password;
    std::string_view container;
    if (sealed) {
        password = "p";
        container = sealing.Seal(in);
        if (container.empty()) return 0;
    } else {
        if (in.empty()) return 0;
        const std::size_t n = std::min<std::size_t>(static_cast<std::uint8_t>(in[0]), in.size() - 1);
        password = in.substr(1, n);
        container = in.substr(1 + n);
    }

    ViewFile file(container);
    Reader reader(file, options);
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
        Sink sink;
        const Reader::Restored restored = reader.DecodeEntry(k, &sink);
        Check(restored.bytes == sink.length() && restored.bytes <= entries[k].length, "more data than the index holds");
        if (restored.complete()) Check(restored.bytes == entries[k].length, "a whole entry of another length");
        if (restored.data == Reader::Data::Withdrawn) Check(entries[k].withdrawn, "withdrawn against the index");
        outcomes.insert(outcomes.begin(), restored.data);
    }
    for (std::size_t k = 0; k < entries.size(); ++k) {
        Check(reader.DecodeEntry(k, nullptr).data == outcomes[k], "an entry read twice gave two outcomes");
        // The record alone, as unlock holds it against the index where it decodes nothing: an entry
        // that decodes as the index says agrees, and one that does not agree is damage.
        const bool agrees = reader.CheckRecord(k);
        if (outcomes[k] == Reader::Data::Whole || outcomes[k] == Reader::Data::Withdrawn)
            Check(agrees, "an entry that decodes as indexed has a record unlike the index");
        if (!agrees) Check(reader.damageFound(), "a record unlike the index not told as damage");
    }
    if (reader.damageFound()) return 0;

    // An index that holds together and entries that all match it: the walk finds the same.
    ViewFile again(container);
    Reader walker(again, options);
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
