// Reads an arbitrary version 2 KRYX container the way unlocking will: through the index when it is
// found, by the walk from the start when not, data decoded and every record held against the index.
// The input is laid out in StrongV2FuzzInput.h.
//
// An input costs little besides the reader's own work, so that the fuzzer gets through many: the
// keys the target seals under are derived once, a chunk is sealed only when the reader first reads
// it, into a buffer kept from input to input, the reader's workers start only where the input asks
// for them, and decoded data only passes through a small buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzWork.h"
#include "StrongSealV2.h"
#include "StrongV2FuzzInput.h"
#include "core/strong/StrongContainerV2.h"

namespace {

using Reader = rz::StrongContainerV2Reader;

void Check(bool ok, const char* what) {
    if (!ok) rz::fuzz::Fail("kryx2", what);
}

// What every sealed input is sealed with: the keys under "p", derived once (a derivation per input
// would cost more than reading most inputs), the header and key check, and the buffers, kept from
// input to input. The container an input describes (see StrongV2FuzzInput.h) is sealed chunk by
// chunk as a reader first reads it: a reader that stops at damage, or reads only the index, costs no
// sealing of the chunks it never gets to. Sealing is deterministic, so the bytes are those of the
// container sealed whole.
class Sealing {
public:
    Sealing() {
        const auto derived = rz::testing::DeriveV2Keys("p", options_.salt, options_.cost);
        Check(derived.has_value(), "no keys to seal with");
        keys_ = *derived;
        front_ = header_ + rz::testing::V2Seal(keys_.keyCheck, rz::testing::V2Nonce(options_.prefix, 0), header_, "");
    }

    // Lays out the container the input describes; false when it describes none.
    bool Describe(std::string_view in) {
        if (in.size() < 1 + 32) return false;
        const auto changes = static_cast<std::uint8_t>(in[0]);
        const std::string_view trailer = in.substr(1, 32);
        rz::testing::ExpandRuns(in.substr(33), plain_);
        if (!(changes & rz::testing::kV2FuzzNoPadding)) plain_.append(rz::testing::V2Padding(plain_.size()), '\0');
        plain_ += trailer;

        const std::size_t count = (plain_.size() + rz::testing::kV2Chunk - 1) / rz::testing::kV2Chunk;
        const bool swap = (changes & rz::testing::kV2FuzzSwapFirstTwo) && count >= 2;
        places_.clear();
        std::size_t at = front_.size();
        for (std::size_t place = 0; place < count; ++place) {
            const std::size_t i = swap && place < 2 ? 1 - place : place;
            const bool last = i + 1 == count && !(changes & rz::testing::kV2FuzzLastNotFlagged);
            const std::size_t size = std::min(plain_.size() - i * rz::testing::kV2Chunk, rz::testing::kV2Chunk);
            places_.push_back({i, last, size, at, false});
            at += size + 16;
        }
        // The chunk at the first place once more, as it is there.
        if (changes & rz::testing::kV2FuzzRepeatFirst) {
            places_.push_back(places_.front());
            places_.back().at = at;
            at += places_.back().size + 16;
        }
        length_ = at;
        if (bytes_.size() < length_) bytes_.resize(length_);
        std::memcpy(bytes_.data(), front_.data(), front_.size());
        return true;
    }

    std::size_t length() const { return length_; }

    // Bytes from at on into out, each chunk among them sealed first where it is not yet.
    void Read(std::size_t at, std::size_t size, char* out) {
        for (Place& p : places_)
            if (!p.sealed && p.at < at + size && at < p.at + p.size + 16) Seal(p);
        std::memcpy(out, bytes_.data() + at, size);
    }

private:
    struct Place {
        std::uint64_t number;  // the chunk sealed there, and whether as the last one
        bool last;
        std::size_t size;  // its plain bytes
        std::size_t at;    // where it lies in the container
        bool sealed;
    };

    void Seal(Place& p) {
        rz::testing::SealV2ChunkInto(bytes_.data() + p.at, keys_, header_, options_.prefix, p.number, p.last,
                                     std::string_view(plain_).substr(p.number * rz::testing::kV2Chunk, p.size));
        p.sealed = true;
    }

    rz::testing::V2SealOptions options_;
    rz::testing::V2Keys keys_{};
    std::string header_ = rz::testing::V2Header(options_.cost, options_.salt, options_.prefix);
    std::string front_;
    std::string plain_;
    std::vector<Place> places_;
    std::vector<char> bytes_;  // the container, as far as sealed; never shrinks
    std::size_t length_ = 0;
};

using ContainerFile = rz::testing::ContainerFile<Sealing>;
using rz::testing::Sink;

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
    // With a worker, as unlocking has it, or on the caller's thread alone: the results are the same
    // either way. One worker takes every path more would; each costs a thread's start.
    const rz::StrongV2ReaderOptions options{(data[0] & rz::testing::kV2FuzzWorkers) ? 1 : 0};
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    rz::testing::ContainerInput input;
    if (!rz::testing::SplitContainerInput(in, sealed, input) || (sealed && !sealing.Describe(in))) return 0;
    const std::string_view password = input.password;
    const std::string_view bytes = input.bytes;
    const auto container = [&] { return sealed ? ContainerFile(sealing) : ContainerFile(bytes); };

    ContainerFile file = container();
    Reader reader(file, options);
    if (reader.CheckContainerHeader() != Reader::Header::Found) return 0;
    // Only cheap limits are followed further: a header may ask for seconds of work per input.
    const rz::KeyDerivation& cost = reader.keyDerivation();
    if (cost.opsLimit > 2 || cost.memLimit > 64 * 1024) return 0;
    if (reader.CheckContainerPassword(password) != Reader::Password::Accepted) return 0;

    if (reader.ReadIndex() != Reader::Index::Found) {
        Check(reader.indexDamaged() && reader.damageFound() && reader.count() == 0, "a lost index not told");
        Reader::Next end = Reader::Next::Damaged;
        Walk(reader, end);
        return 0;
    }
    // The index is read again as the entries are taken: every entry it was checked with comes.
    const std::vector<rz::StrongEntry> entries = rz::testing::IndexedEntries(reader);
    Check(entries.size() == reader.count() && !reader.damageFound(), "an index checked whole not read again");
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
    ContainerFile again = container();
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
