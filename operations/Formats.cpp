#include "operations/Formats.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/KeyTable.h"
#include "core/StrongContainer.h"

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
bool WriteHeader(ContainerWriter& writer, const std::string& typed, std::int32_t count) {
    return writer.WriteContainerHeader(PasswordBytes(typed), count);
}

// A strong container's key is derived from the password's UTF-8 bytes as typed; its count comes last.
bool WriteHeader(StrongContainerWriter& writer, const std::string& typed, std::int32_t) {
    return writer.WriteContainerHeader(typed);
}

// KRY and the strong format's first version keep no folders.
EntryOutcome WriteFolderEntry(ContainerWriter&, const std::string&, const std::string&, const FileInfo&) {
    return EntryOutcome::LeftOut;
}
EntryOutcome WriteFolderEntry(StrongContainerWriter&, const std::string&, const std::string&, const FileInfo&) {
    return EntryOutcome::LeftOut;
}

template <typename Writer>
class WriterOf final : public FormatWriter {
public:
    WriterOf(FileSystem& fs, File& container) : writer_(fs, container) {}
    bool WriteContainerHeader(const std::string& typed, std::int32_t count) override {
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

    Password CheckPassword(const std::string& typed) override {
        // At most one form of the password has the length the key-length field asks for, so at
        // most one is tested against the key values.
        for (const std::string& form : PasswordCandidates(typed)) {
            switch (reader_->CheckContainerPassword(form, table_)) {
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
        return true;
    }
    std::optional<std::int64_t> count() const override { return count_; }

    Next NextEntry(FormatEntry& entry) override {
        if (!count_ || read_ >= *count_) return Next::End;
        EntryHeader header;
        if (!reader_->ReadEntryHeader(next_, header, next_)) return Next::Damaged;
        ++read_;
        length_ = header.length;
        entry = {std::move(header.name), header.length, header.times, header.attributes};
        return Next::Entry;
    }

    Restored DecodeEntryData(File* destination) override {
        const auto restored = reader_->DecodeEntryData(table_, length_, destination);
        return {restored.bytes, restored.complete, false};
    }
    bool WithdrawsEntries() const override { return false; }

    std::int64_t BytesAfterLastEntry() const override {
        return std::max<std::int64_t>(0, reader_->containerLength() - next_);
    }
    // Damage ends a KRY walk.
    bool DamageFound() const override { return false; }
    void SetDataProgress(DataProgress progress) override { reader_->onData = std::move(progress); }

    int PositionAfter(std::int64_t k) const override { return ProgressAfter(k, count_.value_or(1)); }
    int PositionWithin(std::int64_t k, std::int64_t done, std::int64_t length) const override {
        return ProgressWithin(k, count_.value_or(1), done, length);
    }

private:
    std::unique_ptr<ContainerReader> reader_;
    KeyTable table_;
    std::optional<std::int64_t> count_;
    std::int64_t read_ = 0;
    std::int64_t next_ = 0;
    std::int32_t length_ = 0;
};

// The strong format ----------------------------------------------------------------------------------

class StrongReader final : public FormatReader {
public:
    StrongReader(std::unique_ptr<StrongContainerReader> reader, bool headerFound)
        : reader_(std::move(reader)), headerFound_(headerFound) {}

    Password CheckPassword(const std::string& typed) override {
        if (!headerFound_) return Password::Damaged;
        switch (reader_->CheckContainerPassword(typed)) {
            case StrongContainerReader::Password::Accepted: return Password::Accepted;
            case StrongContainerReader::Password::Refused: return Password::Refused;
            case StrongContainerReader::Password::Damaged: return Password::Damaged;
            case StrongContainerReader::Password::NoKey: return Password::NoKey;
        }
        return Password::Damaged;
    }

    bool Start() override { return true; }
    std::optional<std::int64_t> count() const override {
        if (!ended_) return std::nullopt;
        return read_;
    }

    Next NextEntry(FormatEntry& entry) override {
        StrongEntryHeader header;
        switch (reader_->ReadNextEntry(header)) {
            case StrongContainerReader::Next::End: ended_ = true; return Next::End;
            case StrongContainerReader::Next::Damaged: return Next::Damaged;
            case StrongContainerReader::Next::Entry: break;
        }
        ++read_;
        entry = {std::move(header.name), header.length, header.times, header.attributes};
        return Next::Entry;
    }

    Restored DecodeEntryData(File* destination) override {
        const auto restored = reader_->DecodeEntryData(destination);
        return {restored.bytes, restored.complete(), restored.data == StrongContainerReader::Data::Withdrawn};
    }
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

}  // namespace

ContainerFormat FormatForName(const std::string& path) {
    return EndsWithNoCase(path, ".kryx") ? ContainerFormat::Strong : ContainerFormat::Kry;
}

std::unique_ptr<FormatWriter> MakeFormatWriter(ContainerFormat format, FileSystem& fs, File& container) {
    if (format == ContainerFormat::Strong) return std::make_unique<WriterOf<StrongContainerWriter>>(fs, container);
    return std::make_unique<WriterOf<ContainerWriter>>(fs, container);
}

Recognition RecognizeContainer(File& container) {
    auto kry = std::make_unique<ContainerReader>(container);
    switch (kry->CheckContainerMagic()) {
        case ContainerReader::Magic::Found: return {Recognised::Kry, std::make_unique<KryReader>(std::move(kry))};
        case ContainerReader::Magic::Unreadable: return {Recognised::Unreadable, nullptr};
        case ContainerReader::Magic::Missing: break;
    }
    // The KRY reader may have read ahead: the strong one starts from the first byte again.
    if (!container.seek(0)) return {Recognised::Unreadable, nullptr};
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
