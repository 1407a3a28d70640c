// Reads an arbitrary version 3 KRYX container the way unlocking and listing will: through the index
// when it is found (every entry decoded, its record held against the index, parts of it read on
// their own, its share of the container counted), by the walk from the start when not. The input is
// laid out in StrongV3FuzzInput.h.
//
// An input costs little besides the reader's own work, so that the fuzzer gets through many: the
// container a sealed input describes has a fixed file key whose slot is made once, under the
// cheapest limits; a block the target compresses is compressed again only when its bytes changed
// since the input before; a chunk is sealed only when the reader first reads it, and only when it is
// not the same as in the input before; the reader's workers start only where the input asks for
// them; and decoded data only passes through a small buffer, of which a few windows are kept.
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzWork.h"
#include "StrongSealV3.h"
#include "StrongV3FuzzInput.h"
#include "core/Secrets.h"
#include "core/strong/StrongContainerV3.h"
#include "platform/MemoryFile.h"

namespace {

using Reader = rz::StrongContainerV3Reader;
namespace t = rz::testing;

void Check(bool ok, const char* what) {
    if (!ok) rz::fuzz::Fail("kryx3", what);
}

std::uint64_t Le(std::string_view bytes, std::size_t at, int size) {
    return bytes.size() >= at + static_cast<std::size_t>(size) ? t::ReadLe(bytes, at, size) : 0;
}

// The number of whole index records in records, each its fixed part and its name.
std::uint64_t CountRecords(std::string_view records) {
    std::uint64_t count = 0;
    for (std::size_t at = 0; records.size() - at >= rz::kStrongIndexFixedBytes;) {
        const std::size_t name = Le(records, at + rz::kStrongIndexFixedBytes - 2, 2);
        if (records.size() - at - rz::kStrongIndexFixedBytes < name) break;
        at += rz::kStrongIndexFixedBytes + name;
        ++count;
    }
    return count;
}

// zstd at its fastest level, the frame made last at each place kept: a mutation that leaves a block
// as it was costs a comparison, not a compression.
class Compressor {
public:
    ~Compressor() { ZSTD_freeCCtx(context_); }
    const std::string& Compress(std::size_t place, std::string_view plain) {
        Made& m = made_[place];
        if (m.valid && m.plain == plain) return m.stored;
        m.plain.assign(plain);
        if (out_.size() < ZSTD_compressBound(plain.size())) out_.resize(ZSTD_compressBound(plain.size()));
        const std::size_t n = ZSTD_compressCCtx(context_, out_.data(), out_.size(), plain.data(), plain.size(), 1);
        Check(!ZSTD_isError(n), "zstd refused to compress");
        m.stored.assign(out_.data(), n);
        m.valid = true;
        return m.stored;
    }

private:
    struct Made {
        bool valid = false;
        std::string plain;
        std::string stored;
    };
    ZSTD_CCtx* context_ = ZSTD_createCCtx();
    std::array<Made, 4> made_;  // blocks 0 to 2 and the index
    std::vector<char> out_;     // room for any frame; never shrinks
};

// The container a sealed input describes (see StrongV3FuzzInput.h), sealed chunk by chunk as a
// reader first reads it: a reader that stops at damage, or reads only the index, costs no sealing of
// the chunks it never gets to. Sealing is deterministic, so the bytes are those of the container
// sealed whole; a chunk that lies where it lay in the input before, with the same number, flag and
// plain bytes, and was sealed there unchanged, is not sealed again.
class Sealing {
public:
    Sealing() {
        for (std::size_t i = 0; i < sizeof fileKey_; ++i) fileKey_[i] = static_cast<unsigned char>(0x40 + i);
        t::V3ChunkKey(fileKey_, chunkKey_);
        front_ = header_ + t::V3Slot(header_, fileKey_, "p", t::kCheapestKey, std::string(16, '\x5A'), std::string(24, '\x3C')) +
                 std::string(t::kV3Slot, '\0');
        Check(front_.size() == t::kV3Front, "no slot to seal with");
    }

    // Lays out the container the input describes; false when it describes none.
    bool Describe(std::string_view in) {
        t::V3FuzzInput input;
        if (!t::SplitV3FuzzInput(in, input)) return false;
        std::swap(plain_, before_);
        std::swap(places_, placesBefore_);
        std::string& plain = plain_;
        plain.clear();

        // The blocks' frames, as the methods say, and their records for the index.
        t::ExpandRuns(input.sections[t::kV3FuzzEntries], entries_, t::kV3FuzzMaxEntries);
        const std::size_t blocks = (entries_.size() + t::kV3Block - 1) / t::kV3Block;
        std::string table;
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::string_view block = std::string_view(entries_).substr(b * t::kV3Block, t::kV3Block);
            Frame(input.method(b), block.size(), block, input.sections[t::kV3FuzzRawBlocks + b], t::kV3Entries, b, plain);
            table += t::V3BlockRecord(lastStored_, lastMethod_);
        }
        t::ExpandRuns(input.sections[t::kV3FuzzBetween], scratch_, t::kV3FuzzMaxSection);
        plain += scratch_;

        // The index, its records counted for the trailer.
        const std::size_t indexAt = plain.size();
        t::ExpandRuns(input.sections[t::kV3FuzzIndexRecords], scratch_, t::kV3FuzzMaxSection);
        std::uint64_t count = 0;
        if (input.changes & t::kV3FuzzOwnIndex) {
            index_ = scratch_;
            const std::uint64_t listed = Le(index_, 8, 8);
            if (index_.size() >= 16 && listed <= (index_.size() - 16) / 8)
                count = CountRecords(std::string_view(index_).substr(16 + listed * 8));
        } else {
            index_ = t::V3IndexHead(entries_.size(), blocks) + table + scratch_;
            count = CountRecords(scratch_);
        }
        Frame(input.method(3), index_.size(), index_, input.sections[t::kV3FuzzRawIndex], t::kV3Index, 3, plain);
        const std::size_t indexLength = plain.size() - indexAt;

        if (!(input.changes & t::kV3FuzzNoPadding)) plain.append(t::V2Padding(plain.size()), '\0');
        plain += (input.changes & t::kV3FuzzOwnTrailer)
                     ? std::string(input.trailer)
                     : t::V3Trailer(indexAt, indexLength, count + static_cast<std::uint64_t>(std::int64_t{input.countChange}));

        // The chunks' places.
        const std::size_t chunks = (plain.size() + t::kV2Chunk - 1) / t::kV2Chunk;
        const bool swap = (input.changes & t::kV3FuzzSwapFirstTwo) && chunks >= 2;
        places_.clear();
        std::size_t at = front_.size();
        for (std::size_t place = 0; place < chunks; ++place) {
            const std::size_t i = swap && place < 2 ? 1 - place : place;
            const bool last = i + 1 == chunks && !(input.changes & t::kV3FuzzLastNotFlagged);
            const std::size_t size = std::min(plain.size() - i * t::kV2Chunk, t::kV2Chunk);
            places_.push_back({i, last, size, at});
            at += size + 16;
        }
        // The chunk at the first place once more, as it is there.
        if ((input.changes & t::kV3FuzzRepeatFirst) && !places_.empty()) {
            places_.push_back(places_.front());
            places_.back().at = at;
            at += places_.back().size + 16;
        }
        if (input.damage != 0 && !places_.empty()) {
            Place& hit = places_[(input.damage - 1u) % places_.size()];
            hit.flip = input.damage * 251u % (hit.size + 16);
        }
        length_ = at;
        if (bytes_.size() < length_) bytes_.resize(length_);
        std::memcpy(bytes_.data(), front_.data(), front_.size());
        return true;
    }

    std::size_t length() const { return length_; }

    // Bytes from at on into out, each chunk among them sealed first where it is not yet.
    void Read(std::size_t at, std::size_t size, char* out) {
        for (std::size_t i = 0; i < places_.size(); ++i) {
            Place& p = places_[i];
            if (!p.sealed && p.at < at + size && at < p.at + p.size + 16) Seal(i);
        }
        std::memcpy(out, bytes_.data() + at, size);
    }

private:
    struct Place {
        std::uint64_t number;  // the chunk sealed there, and whether as the last one
        bool last;
        std::size_t size;  // its plain bytes
        std::size_t at;    // where it lies in the container
        std::size_t flip = SIZE_MAX;  // the byte changed once it is sealed
        bool sealed = false;
    };

    // A frame of plain bytes into plain as method says; its stored length and method for the index
    // are left in lastStored_ and lastMethod_.
    void Frame(std::uint8_t method, std::size_t plainLength, std::string_view bytes, std::string_view section,
               std::uint8_t kind, std::size_t place, std::string& plain) {
        switch (method) {
            case t::kV3FuzzStored:
                lastStored_ = bytes.size();
                lastMethod_ = t::kV3Stored;
                plain += t::V3FrameHeader(plainLength, bytes.size(), t::kV3Stored, kind);
                plain += bytes;
                return;
            case t::kV3FuzzCompressed: {
                const std::string& stored = compressor_.Compress(place, bytes);
                lastStored_ = stored.size();
                lastMethod_ = t::kV3Zstd;
                plain += t::V3FrameHeader(plainLength, stored.size(), t::kV3Zstd, kind);
                plain += stored;
                return;
            }
            case t::kV3FuzzRawZstd:
                t::ExpandRuns(section, scratch_, t::kV3FuzzMaxSection);
                lastStored_ = scratch_.size();
                lastMethod_ = t::kV3Zstd;
                plain += t::V3FrameHeader(plainLength, scratch_.size(), t::kV3Zstd, kind);
                plain += scratch_;
                return;
            default:
                // The index lists what the frame's own header says.
                t::ExpandRuns(section, scratch_, t::kV3FuzzMaxSection);
                lastStored_ = Le(scratch_, 4, 4);
                lastMethod_ = static_cast<std::uint8_t>(Le(scratch_, 8, 1));
                plain += scratch_;
                return;
        }
    }

    // The chunk at place i, where the input before had another chunk or none at the same place.
    void Seal(std::size_t i) {
        Place& p = places_[i];
        p.sealed = true;
        const std::string_view plain = std::string_view(plain_).substr(p.number * t::kV2Chunk, p.size);
        const Place* q = i < placesBefore_.size() ? &placesBefore_[i] : nullptr;
        const bool same = q && q->sealed && q->flip == SIZE_MAX && q->at == p.at && q->number == p.number &&
                          q->last == p.last && q->size == p.size &&
                          std::string_view(before_).substr(q->number * t::kV2Chunk, q->size) == plain;
        if (!same) t::SealV3ChunkInto(bytes_.data() + p.at, chunkKey_, header_, prefix_, p.number, p.last, plain);
        if (p.flip != SIZE_MAX) bytes_[p.at + p.flip] ^= 0x01;
    }

    unsigned char fileKey_[32];
    unsigned char chunkKey_[32];
    std::string prefix_ = std::string(16, '\xA5');
    std::string header_ = t::V3Header(prefix_);
    std::string front_;
    Compressor compressor_;
    std::string entries_;
    std::string index_;
    std::string scratch_;
    std::size_t lastStored_ = 0;
    std::uint8_t lastMethod_ = 0;
    std::string plain_, before_;  // the plain stream, and the one of the input before
    std::vector<Place> places_, placesBefore_;
    std::vector<char> bytes_;  // the container, as far as sealed; never shrinks
    std::size_t length_ = 0;
};

using ContainerFile = rz::testing::ContainerFile<Sealing>;
using rz::testing::Sink;

// A container whose slots a password change writes: a copy of the input's bytes.
class UpdatedFile final : public rz::UpdateFile {
public:
    explicit UpdatedFile(std::string_view bytes) : bytes_(bytes) {}
    const std::string& bytes() const { return bytes_; }
    std::int64_t read(void* data, std::size_t size) override { return rz::ReadBytesAt(bytes_, at_, data, size); }
    std::int64_t write(const void* data, std::size_t size) override { return rz::WriteBytesAt(bytes_, at_, data, size); }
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
    bool flush() override { return true; }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

// The windows of a file of length bytes that parts are read from: its start and end, the first
// segment's end and the middle, each a little over the boundary where the file is long enough.
std::vector<Sink::Window> Windows(std::uint64_t length) {
    std::vector<Sink::Window> windows;
    const auto add = [&](std::uint64_t from, std::uint64_t to) {
        to = std::min(to, length);
        if (from < to) windows.push_back({from, to, {}});
    };
    add(0, 200);
    add(rz::kStrongBlock - 100, rz::kStrongBlock + 100);
    add(length / 2 - std::min<std::uint64_t>(length / 2, 100), length / 2 + 100);
    add(length - std::min<std::uint64_t>(length, 200), length);
    return windows;
}

struct Walked {
    std::string name;
    std::int64_t length;
    Reader::Data data;
};

// Every entry by the walk, checking what each gives.
std::vector<Walked> Walk(Reader& reader, Reader::Next& end) {
    std::vector<Walked> walked;
    std::uint64_t position = reader.walkPosition();
    for (;;) {
        rz::StrongEntry entry;
        end = reader.ReadNextEntry(entry);
        Check(reader.walkPosition() >= position, "the walk went back");
        position = reader.walkPosition();
        if (end != Reader::Next::Entry) {
            rz::StrongEntry again;
            Check(reader.ReadNextEntry(again) == end, "the walk went on after its end");
            if (end == Reader::Next::Damaged) Check(reader.damageFound(), "a walk that broke off without damage told");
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
        // Once only after each entry.
        Check(reader.DecodeEntryData(nullptr).data == Reader::Data::Damaged, "an entry's data decoded twice by the walk");
    }
}

// Every entry through the index, as unlock, list and verify take them; what each decoded to.
std::vector<Reader::Data> ReadByIndex(Reader& reader, const std::vector<rz::StrongEntry>& entries) {
    std::uint64_t before = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const rz::StrongEntry& e = entries[k];
        Check(e.length >= 0 && !e.name.empty() && e.name.size() <= rz::kStrongMaxName &&
                  (e.mode & ~rz::kStrongModeBits) == 0 && (e.kind != rz::StrongEntryKind::Folder || e.length == 0) &&
                  (e.kind != rz::StrongEntryKind::Folder || !e.withdrawn),
              "an index entry out of range");
        Check(k == 0 ? e.recordOffset == 0 : e.recordOffset > before, "index entries out of order");
        before = e.recordOffset;
    }

    // Backwards first, then in order: each entry stands alone.
    std::vector<Reader::Data> outcomes(entries.size());
    std::vector<std::vector<Sink::Window>> kept(entries.size());
    for (std::size_t k = entries.size(); k-- > 0;) {
        const rz::StrongEntry& e = entries[k];
        Sink sink;
        if (e.kind == rz::StrongEntryKind::File) sink.windows = Windows(static_cast<std::uint64_t>(e.length));
        const Reader::Restored restored = reader.DecodeEntry(k, &sink);
        Check(restored.bytes == sink.length() && restored.bytes <= e.length, "more data than the index holds");
        if (restored.complete()) Check(restored.bytes == e.length, "a whole entry of another length");
        if (restored.data == Reader::Data::Withdrawn) Check(e.withdrawn, "withdrawn against the index");
        if (restored.data == Reader::Data::Damaged) Check(reader.damageFound(), "damage not told");
        Check(restored.data != Reader::Data::NotWritten, "a write that did not fail told as failed");
        outcomes[k] = restored.data;
        kept[k] = std::move(sink.windows);
    }

    double shares = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const rz::StrongEntry& e = entries[k];
        Check(reader.DecodeEntry(k, nullptr).data == outcomes[k], "an entry read twice gave two outcomes");
        // The record alone, as unlock holds it against the index where it decodes nothing: an entry
        // that decodes as the index says agrees, and one that does not agree is damage.
        const bool agrees = reader.CheckRecord(k);
        if (outcomes[k] == Reader::Data::Whole || outcomes[k] == Reader::Data::Withdrawn)
            Check(agrees, "an entry that decodes as indexed has a record unlike the index");
        if (!agrees) Check(reader.damageFound(), "a record unlike the index not told as damage");

        // Parts: of a whole file, the bytes it decoded to; of a folder or a withdrawn file, none.
        const auto length = static_cast<std::uint64_t>(e.length);
        std::string part;
        for (const Sink::Window& w : kept[k]) {
            part.assign(w.to - w.from, '\0');
            const bool read = reader.ReadPart(k, w.from, reinterpret_cast<std::uint8_t*>(part.data()), part.size());
            if (outcomes[k] != Reader::Data::Whole) continue;
            Check(read, "a part of a whole file not read");
            Check(part == w.bytes, "a part read unlike the data decoded");
        }
        std::uint8_t two[2] = {};
        const bool file = e.kind == rz::StrongEntryKind::File && !e.withdrawn;
        Check(reader.ReadPart(k, length, two, 0) == file, "an empty part at the end");
        Check(!reader.ReadPart(k, length - std::min<std::uint64_t>(length, 1), two, length == 0 ? 1 : 2) &&
                  !reader.ReadPart(k, length + 1, two, 0),
              "a part read past the end");
        shares += static_cast<double>(reader.StoredBytes(k));
    }
    // Each entry's share of the frames it lies in: together no more than the frames of all blocks.
    Check(shares <= static_cast<double>(reader.streamLength()) + static_cast<double>(entries.size()),
          "shares larger than the container");
    return outcomes;
}

// The password of the container in bytes changed from password to another on a copy: only the
// slots change, and afterwards the new password opens it and reads what the old one did.
void ChangePassword(std::string_view bytes, std::string_view password, const std::optional<Reader::Index>& index,
                    std::uint64_t entries) {
    const std::string_view next = password == "neu" ? "neu2" : "neu";
    UpdatedFile file(bytes);
    const rz::PasswordChange change =
        rz::ChangeStrongPassword(file, password, [&] { return std::optional<rz::Secret>(rz::Secret(next)); },
                                 t::kCheapestKey)
            .outcome;
    if (change != rz::PasswordChange::Changed) {
        Check(file.bytes() == bytes, "a password change that did not happen wrote");
        Check(change != rz::PasswordChange::NotWritten && change != rz::PasswordChange::Unverified &&
                  change != rz::PasswordChange::Cancelled && change != rz::PasswordChange::Overtaken,
              "a password change failed where nothing can");
        Check(!index, "a password that opens the container not changed");
        return;
    }
    Check(index.has_value(), "a password changed that does not open the container");
    Check(file.bytes().size() == bytes.size() && file.bytes().compare(0, 64, bytes.substr(0, 64)) == 0 &&
              file.bytes().compare(t::kV3Front, std::string::npos, bytes.substr(t::kV3Front)) == 0,
          "a password change wrote outside the slots");
    ContainerFile changed(file.bytes());
    Reader reader(changed, {0});
    Check(reader.CheckContainerHeader() == Reader::Header::Found, "a changed container's header refused");
    Check(reader.CheckContainerPassword(password) != Reader::Password::Accepted, "the old password opens after a change");
    Check(reader.CheckContainerPassword(next) == Reader::Password::Accepted, "the new password does not open");
    Check(reader.ReadIndex() == *index && reader.count() == entries, "the index reads otherwise after a change");
}

bool CheapSlots(std::string_view bytes) {
    // Only cheap limits are followed: a slot may ask for seconds of work per input.
    for (std::size_t i = 0; i < 2; ++i) {
        const std::size_t at = t::kV3SlotAt + i * t::kV3Slot;
        if (bytes.size() < at + t::kV3Slot) continue;
        const std::string_view slot = bytes.substr(at, t::kV3Slot);
        if (slot.find_first_not_of('\0') == std::string_view::npos) continue;
        if (t::ReadLe(slot, 4, 4) > 2 || t::ReadLe(slot, 8, 8) > 64 * 1024) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static Sealing sealing;
    const bool sealed = (data[0] & t::kV3FuzzSealed) != 0;
    // With workers, as unlocking has them on two cores, or on the caller's thread alone: the results
    // are the same either way.
    const rz::StrongV3ReaderOptions options{(data[0] & t::kV3FuzzWorkers) ? 2 : 0};
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    rz::testing::ContainerInput input;
    if (!rz::testing::SplitContainerInput(in, sealed, input) || (sealed && !sealing.Describe(in))) return 0;
    const std::string_view password = input.password;
    const std::string_view bytes = input.bytes;
    const auto container = [&] { return sealed ? ContainerFile(sealing) : ContainerFile(bytes); };

    ContainerFile file = container();
    Reader reader(file, options);
    const bool cheap = sealed || CheapSlots(bytes);
    std::optional<Reader::Index> index;
    const Reader::Header header = reader.CheckContainerHeader();
    const Reader::Password opened =
        header == Reader::Header::Found && cheap ? reader.CheckContainerPassword(password) : Reader::Password::Damaged;
    // The target's own header and slot open whatever follows them.
    if (sealed) Check(opened == Reader::Password::Accepted && reader.openedSlot() == 0, "the target's slot not opened");
    if (opened == Reader::Password::Accepted) index = reader.ReadIndex();
    if (!sealed && cheap && (data[0] & t::kV3FuzzChangePassword))
        ChangePassword(bytes, password, index, reader.count());
    if (!index) return 0;

    if (*index != Reader::Index::Found) {
        Check(reader.indexDamaged() && reader.damageFound() && reader.count() == 0, "a lost index not told");
        Reader::Next end = Reader::Next::Damaged;
        Walk(reader, end);
        return 0;
    }
    // The index is read again as the entries are taken: every entry it was checked with comes.
    const std::vector<rz::StrongEntry> entries = rz::testing::IndexedEntries(reader);
    Check(entries.size() == reader.count() && !reader.damageFound(), "an index checked whole not read again");
    const std::vector<Reader::Data> outcomes = ReadByIndex(reader, entries);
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
