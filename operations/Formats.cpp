#include "operations/Formats.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/LittleEndian.h"
#include "core/kry/KeyTable.h"
#include "core/strong/StrongContainerV1.h"
#include "core/strong/StrongContainerV2.h"
#include "core/strong/StrongContainerV3.h"
#include "operations/ContainerHold.h"
#include "operations/Texts.h"

namespace rz {

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

// The bar by the bytes read of the container: the strong format tells its entry count only at its end.
int PositionOf(std::int64_t position, std::int64_t length) {
    if (length <= 0) return 0;
    return static_cast<int>(std::clamp<std::int64_t>(position, 0, length) * 100 / length);
}

// The writers: one module per format -----------------------------------------------------------------

// The key table of a KRY container is built from the password's Windows-1252 bytes where it has
// them; its entry count comes first.
bool WriteHeader(ContainerWriter& writer, const Secret& typed, std::int32_t count) {
    return writer.WriteContainerHeader(PasswordBytes(typed.view()).view(), count);
}

// A strong container's key is derived from the password's UTF-8 bytes as typed; its count comes last.
bool WriteHeader(StrongContainerV3Writer& writer, const Secret& typed, std::int32_t) {
    return writer.WriteContainerHeader(typed.view());
}

// KRY keeps no folders.
EntryOutcome WriteFolderEntry(ContainerWriter&, const std::string&, const std::string&, const FileInfo&) {
    return EntryOutcome::LeftOut;
}
EntryOutcome WriteFolderEntry(StrongContainerV3Writer& writer, const std::string& lockedFolder,
                              const std::string& name, const FileInfo& folder) {
    return writer.WriteFolder(lockedFolder, name, folder);
}

template <typename Writer>
class WriterOf final : public FormatWriter {
public:
    template <typename... Options>
    WriterOf(FileSystem& fs, File& container, Options&&... options)
        : writer_(fs, container, std::forward<Options>(options)...) {}
    bool WriteContainerHeader(const Secret& typed, std::int32_t count) override {
        return WriteHeader(writer_, typed, count);
    }
    void LeaveOut(const FileInfo& file) override { writer_.LeaveOut(file); }
    EntryOutcome WriteEntry(const std::string& folder, const std::string& name) override {
        return writer_.WriteEntry(folder, name);
    }
    EntryOutcome WriteFolder(const std::string& folder, const std::string& name, const FileInfo& info) override {
        return WriteFolderEntry(writer_, folder, name, info);
    }
    bool Finish() override { return writer_.Finish(); }
    void SetDataProgress(DataProgress progress) override { writer_.onData = std::move(progress); }

private:
    Writer writer_;
};

// KRY ------------------------------------------------------------------------------------------------

class KryReader final : public FormatReader {
public:
    explicit KryReader(std::unique_ptr<ContainerReader> reader) : reader_(std::move(reader)) {}

    Password CheckPassword(const Secret& typed) override {
        // At most one form of the password has the length the key-length field asks for, so at
        // most one is tested against the key values.
        for (const Secret& form : PasswordCandidates(typed.view())) {
            switch (reader_->CheckContainerPassword(form.view(), table_)) {
                case ContainerReader::Password::Refused: continue;
                case ContainerReader::Password::Accepted: return Password::Accepted;
                case ContainerReader::Password::Damaged: return Password::Damaged;
            }
        }
        return Password::Refused;
    }

    bool Start() override {
        std::int32_t count = 0;
        if (!reader_->ReadEntryCount(count, next_)) return false;
        count_ = count;
        first_ = next_;
        return true;
    }
    std::optional<std::int64_t> count() const override { return count_; }
    std::optional<std::int64_t> announcedCount() const override {
        // Every entry takes its fixed part at least, and none lies past the format's 2 GiB.
        const std::int64_t room = std::min(reader_->containerLength(), kMaxContainerLength) - first_;
        if (!count_ || *count_ < 0 || *count_ > std::max<std::int64_t>(room, 0) / kEntryFixedBytes) return std::nullopt;
        return count_;
    }

    Next NextEntry(FormatEntry& entry) override {
        if (!count_ || read_ >= *count_) return Next::End;
        EntryHeader header;
        if (!reader_->ReadEntryHeader(next_, header, next_)) return Next::Damaged;
        ++read_;
        length_ = header.length;
        entry = {};
        entry.name = std::move(header.name);
        entry.length = header.length;
        entry.times = header.times;
        entry.attributes = header.attributes;
        return Next::Entry;
    }

    Restored DecodeEntryData(File* destination) override {
        const auto restored = reader_->DecodeEntryData(table_, length_, destination);
        return {restored.bytes, restored.complete, false};
    }
    bool EntryAgrees() override { return true; }
    bool WithdrawsEntries() const override { return false; }

    std::int64_t BytesAfterLastEntry() const override {
        return std::max<std::int64_t>(0, reader_->containerLength() - next_);
    }
    // Damage ends a KRY walk.
    bool DamageFound() const override { return false; }
    void SetDataProgress(DataProgress progress) override { reader_->onData = std::move(progress); }

    // The data of the entry handed out last ends where the next entry starts.
    std::optional<EntryPlace> Place() const override {
        return EntryPlace{static_cast<std::uint64_t>(next_ - length_), static_cast<std::uint64_t>(next_), 0};
    }
    bool ReadPart(const EntryPlace& place, std::uint64_t length, std::uint64_t offset, std::uint8_t* out,
                  std::size_t size) override {
        return offset <= length && size <= length - offset &&
               reader_->ReadPart(table_, static_cast<std::int64_t>(place.at), static_cast<std::int64_t>(offset), out, size);
    }

    int PositionAfter(std::int64_t k) const override { return ProgressAfter(k, count_.value_or(1)); }
    int PositionWithin(std::int64_t k, std::int64_t done, std::int64_t length) const override {
        return ProgressWithin(k, count_.value_or(1), done, length);
    }

private:
    std::unique_ptr<ContainerReader> reader_;
    KeyTable table_;
    std::optional<std::int64_t> count_;
    std::int64_t read_ = 0;
    std::int64_t first_ = 0;  // where the first entry starts
    std::int64_t next_ = 0;
    std::int32_t length_ = 0;
};

// The strong format ----------------------------------------------------------------------------------

// Both versions of the strong format answer a password the same four ways.
template <typename Reader>
FormatReader::Password StrongPassword(typename Reader::Password answer) {
    switch (answer) {
        case Reader::Password::Accepted: return FormatReader::Password::Accepted;
        case Reader::Password::Refused: return FormatReader::Password::Refused;
        case Reader::Password::Damaged: return FormatReader::Password::Damaged;
        case Reader::Password::NoKey: return FormatReader::Password::NoKey;
    }
    return FormatReader::Password::Damaged;
}

class StrongReader final : public FormatReader {
public:
    StrongReader(std::unique_ptr<StrongContainerReader> reader, bool headerFound)
        : reader_(std::move(reader)), headerFound_(headerFound) {}

    Password CheckPassword(const Secret& typed) override {
        if (!headerFound_) return Password::Damaged;
        return StrongPassword<StrongContainerReader>(reader_->CheckContainerPassword(typed.view()));
    }

    bool Start() override { return true; }
    std::optional<std::int64_t> count() const override {
        if (!ended_) return std::nullopt;
        return read_;
    }
    std::optional<std::int64_t> announcedCount() const override { return std::nullopt; }

    Next NextEntry(FormatEntry& entry) override {
        StrongEntryHeader header;
        switch (reader_->ReadNextEntry(header)) {
            case StrongContainerReader::Next::End: ended_ = true; return Next::End;
            case StrongContainerReader::Next::Damaged: return Next::Damaged;
            case StrongContainerReader::Next::Entry: break;
        }
        ++read_;
        entry = {};
        entry.name = std::move(header.name);
        entry.length = header.length;
        entry.times = header.times;
        entry.attributes = header.attributes;
        return Next::Entry;
    }

    Restored DecodeEntryData(File* destination) override {
        const auto restored = reader_->DecodeEntryData(destination);
        return {restored.bytes, restored.complete(), restored.data == StrongContainerReader::Data::Withdrawn};
    }
    bool EntryAgrees() override { return true; }
    bool WithdrawsEntries() const override { return true; }

    std::int64_t BytesAfterLastEntry() const override { return reader_->trailingBytes(); }
    // Damage ends a walk of the first version.
    bool DamageFound() const override { return false; }
    void SetDataProgress(DataProgress progress) override { reader_->onData = std::move(progress); }

    int PositionAfter(std::int64_t) const override {
        return PositionOf(reader_->position(), reader_->containerLength());
    }
    int PositionWithin(std::int64_t, std::int64_t, std::int64_t) const override {
        return PositionOf(reader_->position(), reader_->containerLength());
    }

private:
    std::unique_ptr<StrongContainerReader> reader_;
    bool headerFound_;
    bool ended_ = false;
    std::int64_t read_ = 0;
};

// Versions 2 and 3 of the strong format: with the index, the entries are known before any data is
// read and each is read on its own (in version 3 from the compressed blocks its bytes lie in), so
// that damage costs only the entries it touches; without it (lost or damaged), the entries are
// walked from the start as in version 1. Version 3 keeps its key in key slots, so its password can
// be changed in place, tells what each file takes in the container and holds files of one name
// together.
template <typename Reader>
class IndexedStrongReader final : public FormatReader {
    static constexpr bool kKeySlots = std::is_same_v<Reader, StrongContainerV3Reader>;

public:
    IndexedStrongReader(std::unique_ptr<Reader> reader, bool headerFound)
        : reader_(std::move(reader)), headerFound_(headerFound) {}

    bool PasswordChangeable() const override { return kKeySlots; }
    std::vector<PassedOver> slotsPassedOver() const override {
        std::vector<PassedOver> passed;
        if constexpr (kKeySlots) {
            for (std::size_t i = 0; headerFound_ && i < reader_->slotCount(); ++i) {
                const KeySlotState state = reader_->slotState(i);
                const int number = static_cast<int>(i) + 1;
                if (state == KeySlotState::Damaged) passed.push_back({number, SlotPassedOver::Damaged});
                else if (state == KeySlotState::Unknown) passed.push_back({number, SlotPassedOver::Unknown});
                else if (state == KeySlotState::Refused) passed.push_back({number, SlotPassedOver::Refused});
            }
        }
        return passed;
    }

    Password CheckPassword(const Secret& typed) override {
        if (!headerFound_) return Password::Damaged;
        return StrongPassword<Reader>(reader_->CheckContainerPassword(typed.view()));
    }
    Password CheckIdentities(const std::vector<std::unique_ptr<X25519Identity>>& identities) override {
        if constexpr (kKeySlots) {
            if (!headerFound_) return Password::Damaged;
            return StrongPassword<Reader>(reader_->CheckContainerIdentities(identities));
        }
        return FormatReader::CheckIdentities(identities);
    }
    Keys keys() const override {
        Keys keys;
        if constexpr (kKeySlots) {
            keys.passwords = 0;
            for (std::size_t i = 0; headerFound_ && i < reader_->slotCount(); ++i) {
                keys.passwords += reader_->slotState(i) == KeySlotState::Password ? 1 : 0;
                keys.recipients += reader_->slotState(i) == KeySlotState::Recipient ? 1 : 0;
            }
        }
        return keys;
    }

    bool Start() override {
        indexed_ = reader_->ReadIndex() == Reader::Index::Found;
        return true;
    }
    std::optional<std::int64_t> count() const override {
        if (indexed_) return static_cast<std::int64_t>(reader_->count());
        if (!ended_) return std::nullopt;
        return read_;
    }
    std::optional<std::int64_t> announcedCount() const override {
        if (indexed_) return static_cast<std::int64_t>(reader_->count());
        return std::nullopt;
    }
    bool TellsStoredBytes() const override { return kKeySlots && indexed_; }

    Next NextEntry(FormatEntry& entry) override {
        if (indexed_) {
            if (next_ >= reader_->count()) return Next::End;
            // The index is read again as the entries are handed out; it was checked whole before the
            // first, so it only fails here where its bytes no longer read as they did.
            const StrongEntry* indexed = reader_->Entry(next_);
            if (!indexed) return Next::Damaged;
            Convert(*indexed, entry);
            place_ = {indexed->recordOffset, reader_->entryEnd(), indexed->name.size()};
            if constexpr (kKeySlots)
                if (!entry.folder) entry.storedBytes = static_cast<std::int64_t>(reader_->StoredBytes(next_));
            ++next_;
            return Next::Entry;
        }
        StrongEntry walked;
        switch (reader_->ReadNextEntry(walked)) {
            case Reader::Next::End: ended_ = true; return Next::End;
            case Reader::Next::Damaged: return Next::Damaged;
            case Reader::Next::Entry: break;
        }
        ++read_;
        Convert(walked, entry);
        // A walked entry ends where the walk finds the next; its segments hold it to its record.
        place_ = {walked.recordOffset, ~std::uint64_t{0}, walked.name.size()};
        return Next::Entry;
    }

    Restored DecodeEntryData(File* destination) override {
        const auto restored =
            indexed_ ? reader_->DecodeEntry(next_ - 1, destination) : reader_->DecodeEntryData(destination);
        return {restored.bytes, restored.complete(), restored.data == Reader::Data::Withdrawn};
    }
    // Only the index can say of an entry what its record does not.
    bool EntryAgrees() override { return !indexed_ || reader_->CheckRecord(next_ - 1); }
    // Only a walk learns of a withdrawn entry at its end; the index tells it first.
    bool WithdrawsEntries() const override { return !indexed_; }
    // Bytes appended to a container make its last chunk fail: damage, found as such.
    std::int64_t BytesAfterLastEntry() const override { return 0; }
    bool DamageFound() const override { return reader_->damageFound(); }
    void SetDataProgress(DataProgress progress) override { reader_->onData = std::move(progress); }

    std::optional<EntryPlace> Place() const override { return place_; }
    void KeepBlocks(std::size_t blocks) override {
        if constexpr (kKeySlots) reader_->KeepBlocks(blocks);
    }
    bool ReadPart(const EntryPlace& place, std::uint64_t length, std::uint64_t offset, std::uint8_t* out,
                  std::size_t size) override {
        return reader_->ReadFilePart(place.at, place.nameBytes, length, place.end, offset, out, size, segment_);
    }

    int PositionAfter(std::int64_t k) const override {
        if (indexed_) return ProgressAfter(k, std::max<std::int64_t>(*count(), 1));
        return PositionOf(static_cast<std::int64_t>(reader_->walkPosition()),
                          static_cast<std::int64_t>(reader_->streamLength()));
    }
    int PositionWithin(std::int64_t k, std::int64_t done, std::int64_t length) const override {
        if (indexed_) return ProgressWithin(k, std::max<std::int64_t>(*count(), 1), done, length);
        return PositionAfter(k);
    }

private:
    static void Convert(const StrongEntry& from, FormatEntry& to) {
        to = {};
        to.name = from.name;
        to.length = from.length;
        to.times = from.times;
        to.attributes = from.attributes;
        to.folder = from.kind == StrongEntryKind::Folder;
        to.withdrawn = from.withdrawn;
        to.mode = from.mode;
    }

    std::unique_ptr<Reader> reader_;
    bool headerFound_;
    EntryPlace place_;
    // Where a part was read last (see StrongEntryReading::SegmentPlace).
    typename Reader::SegmentPlace segment_;
    bool indexed_ = false;
    bool ended_ = false;
    std::uint64_t next_ = 0;  // of the index: the entry after the one handed out last
    std::int64_t read_ = 0;
};

}  // namespace

ContainerFormat FormatForName(const std::string& path) {
    return EndsWithNoCase(path, ".kryx") ? ContainerFormat::Strong : ContainerFormat::Kry;
}

std::string StrongContainerName(const std::string& oldPath, int number) {
    // A KRY container already named as a strong one keeps its name, with " (neu)" before the ending,
    // rather than a second ending.
    if (EndsWithNoCase(oldPath, ".kryx"))
        return oldPath.substr(0, oldPath.size() - 5) +
               (number > 1 ? " (neu " + std::to_string(number) + ").kryx" : std::string(" (neu).kryx"));
    return EndsWithNoCase(oldPath, ".kry") ? oldPath.substr(0, oldPath.size() - 4) + ".kryx" : oldPath + ".kryx";
}

std::string FreeStrongContainerName(FileSystem& fs, const std::string& oldPath) {
    std::string name = StrongContainerName(oldPath);
    if (!EndsWithNoCase(oldPath, ".kryx")) return name;
    // The old one's name with " (neu)" is offered free, so that nothing is replaced by accident;
    // a hundred taken ones end the search with the last.
    for (int number = 2; number <= 100 && (fs.isFolder(name) || fs.openRead(name)); ++number)
        name = StrongContainerName(oldPath, number);
    return name;
}

std::shared_ptr<NewSlotKey> BeginContainerKey(ContainerFormat format, const Secret& typed) {
    if (format != ContainerFormat::Strong) return nullptr;
    return std::make_shared<NewSlotKey>(typed.view(), NewContainerKeyDerivation());
}

std::unique_ptr<FormatWriter> MakeFormatWriter(ContainerFormat format, FileSystem& fs, File& container,
                                               std::shared_ptr<NewSlotKey> key, const NewContainerKeys& keys) {
    // Only the latest version of the strong format is written: 3, or 4 with a table of slots for
    // recipients.
    if (format == ContainerFormat::Strong) {
        StrongV3WriterOptions options;
        options.slotKey = std::move(key);
        options.recipients = keys.recipients;
        options.password = keys.password;
        options.seekable = keys.seekable;
        return std::make_unique<WriterOf<StrongContainerV3Writer>>(fs, container, std::move(options));
    }
    return std::make_unique<WriterOf<ContainerWriter>>(fs, container);
}

bool PlaceContainer(LockerUi& ui, FileSystem& fs, const std::string& path, NewFile& container,
                    std::optional<StopsHeld>& held) {
    if (!container.flush()) return false;
    // The file it replaces, held until it is replaced: a password change in another program that
    // waits for it then finds it replaced, instead of changing a file no name leads to any more.
    FileInfo replacing, named;
    std::unique_ptr<File> replaced = container.replaced(replacing) ? fs.openRead(path) : nullptr;
    if (replaced && !(replaced->info(named) && named.sameFileAs(replacing))) replaced.reset();
    std::optional<ContainerHold> hold;
    if (replaced && !hold.emplace(ui, *replaced).take(FileLock::Shared)) {
        ui.addError(texts::LineNotReplacedBusy(path));
        return false;
    }
    held.emplace();
    return container.commit();
}

namespace {

// A container of the strong format's version 3 or 4, its header read.
Recognition RecognizeLatest(File& container) {
    auto strong = std::make_unique<StrongContainerV3Reader>(container);
    switch (strong->CheckContainerHeader()) {
        case StrongContainerV3Reader::Header::Found:
            return {Recognised::Strong, std::make_unique<IndexedStrongReader<StrongContainerV3Reader>>(std::move(strong), true)};
        case StrongContainerV3Reader::Header::Damaged:
        case StrongContainerV3Reader::Header::Refused:
            return {Recognised::StrongDamaged, std::make_unique<IndexedStrongReader<StrongContainerV3Reader>>(std::move(strong), false)};
        case StrongContainerV3Reader::Header::Unsupported: return {Recognised::Unsupported, nullptr};
        case StrongContainerV3Reader::Header::Missing: return {Recognised::Missing, nullptr};
        case StrongContainerV3Reader::Header::Unreadable: return {Recognised::Unreadable, nullptr};
    }
    return {Recognised::Missing, nullptr};
}

}  // namespace

Recognition RecognizeContainer(File& container) {
    // A container whose length is not known (standard input) is read front to back: only the strong
    // format's versions 3 and 4 are walked so. KRY checks its fields against the container's
    // length, and versions 1 and 2 find their last chunk by it.
    if (container.length() < 0) {
        const int version = StrongContainerVersion(container);
        if (version < 0 || !container.seek(0)) return {Recognised::Unreadable, nullptr};
        if (version == kStrongVersion3 || version == kStrongVersion4) return RecognizeLatest(container);
        if (version > 0) return {Recognised::OnlyFromFile, nullptr};
        std::uint8_t front[4];
        std::size_t got = 0;
        if (!container.seek(kMagicOffset)) return {Recognised::Unreadable, nullptr};
        while (got < sizeof front) {
            const std::int64_t n = container.read(front + got, sizeof front - got);
            if (n < 0) return {Recognised::Unreadable, nullptr};
            if (n == 0) return {Recognised::Missing, nullptr};
            got += static_cast<std::size_t>(n);
        }
        return {GetU32(front) == kContainerMagic ? Recognised::OnlyFromFile : Recognised::Missing, nullptr};
    }
    auto kry = std::make_unique<ContainerReader>(container);
    switch (kry->CheckContainerMagic()) {
        case ContainerReader::Magic::Found: return {Recognised::Kry, std::make_unique<KryReader>(std::move(kry))};
        case ContainerReader::Magic::Unreadable: return {Recognised::Unreadable, nullptr};
        case ContainerReader::Magic::Missing: break;
    }
    // The KRY reader may have read ahead: the strong one starts from the first byte again.
    const int version = StrongContainerVersion(container);
    if (version < 0 || !container.seek(0)) return {Recognised::Unreadable, nullptr};
    if (version == kStrongVersion3 || version == kStrongVersion4) return RecognizeLatest(container);
    if (version == kStrongVersion2) {
        auto strong = std::make_unique<StrongContainerV2Reader>(container);
        switch (strong->CheckContainerHeader()) {
            case StrongContainerV2Reader::Header::Found:
                return {Recognised::Strong, std::make_unique<IndexedStrongReader<StrongContainerV2Reader>>(std::move(strong), true)};
            case StrongContainerV2Reader::Header::Damaged:
            case StrongContainerV2Reader::Header::Refused:
                return {Recognised::StrongDamaged, std::make_unique<IndexedStrongReader<StrongContainerV2Reader>>(std::move(strong), false)};
            case StrongContainerV2Reader::Header::Unsupported: return {Recognised::Unsupported, nullptr};
            case StrongContainerV2Reader::Header::Missing: return {Recognised::Missing, nullptr};
            case StrongContainerV2Reader::Header::Unreadable: return {Recognised::Unreadable, nullptr};
        }
        return {Recognised::Missing, nullptr};
    }
    auto strong = std::make_unique<StrongContainerReader>(container);
    switch (strong->CheckContainerHeader()) {
        case StrongContainerReader::Header::Found:
            return {Recognised::Strong, std::make_unique<StrongReader>(std::move(strong), true)};
        case StrongContainerReader::Header::Damaged:
        case StrongContainerReader::Header::Refused:
            return {Recognised::StrongDamaged, std::make_unique<StrongReader>(std::move(strong), false)};
        case StrongContainerReader::Header::Unsupported: return {Recognised::Unsupported, nullptr};
        case StrongContainerReader::Header::Missing: return {Recognised::Missing, nullptr};
        case StrongContainerReader::Header::Unreadable: return {Recognised::Unreadable, nullptr};
    }
    return {Recognised::Missing, nullptr};
}

}  // namespace rz
