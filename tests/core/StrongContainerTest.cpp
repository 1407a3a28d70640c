#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "FaultyFileSystem.h"
#include "StrongSeal.h"
#include "StrongTestSupport.h"
#include "TempTree.h"
#include "core/strong/StrongContainerV1.h"
#include "platform/MemoryFile.h"

namespace rz {
namespace {

using testing::Call;
using testing::FaultyFileSystem;
using testing::Hex;
using testing::MemorySources;
using testing::PatternBytes;
using testing::TempTree;
using testing::Unhex;
using Data = StrongContainerReader::Data;
using Next = StrongContainerReader::Next;
using Header = StrongContainerReader::Header;
using Password = StrongContainerReader::Password;

const std::string kPassword = "Schl\xC3\xBCssel 1";  // "Schlüssel 1" as typed: UTF-8

StrongWriterOptions Cheap() {
    StrongWriterOptions options;
    options.keyDerivation = testing::kCheapestKey;
    return options;
}

struct Locked {
    bool headerWritten = false;
    std::vector<EntryOutcome> outcomes;
    bool finished = false;
    std::string bytes;
};

// Locks the names below "src" into a container in memory.
Locked Lock(FileSystem& fs, const std::vector<std::string>& names, StrongWriterOptions options = Cheap(),
            const std::string& password = kPassword) {
    Locked locked;
    MemoryFile container;
    StrongContainerWriter writer(fs, container, std::move(options));
    locked.headerWritten = writer.WriteContainerHeader(password);
    for (const auto& name : names) locked.outcomes.push_back(writer.WriteEntry("src", name));
    locked.finished = writer.Finish();
    locked.bytes = container.bytes();
    return locked;
}

struct Extracted {
    StrongEntryHeader header;
    std::string data;
    StrongContainerReader::Restored restored;
};

struct Unlocked {
    Header header = Header::Missing;
    Password password = Password::Damaged;
    std::vector<Extracted> entries;
    Next last = Next::Damaged;  // how the walk ended
    std::int64_t trailing = 0;  // bytes after the last message
    bool ended() const { return last == Next::End; }
    // "name=outcome/bytes" for each entry, then "end" (with "+N" for N bytes behind it) or "damaged".
    std::vector<std::string> trace() const;
};

const char* DataName(Data d) {
    switch (d) {
        case Data::Whole: return "whole";
        case Data::Withdrawn: return "withdrawn";
        case Data::Damaged: return "damaged";
        case Data::NotWritten: return "not written";
    }
    return "?";
}

std::vector<std::string> Unlocked::trace() const {
    std::vector<std::string> t;
    for (const auto& e : entries)
        t.push_back(e.header.name + "=" + DataName(e.restored.data) + "/" + std::to_string(e.restored.bytes));
    t.push_back(last != Next::End ? "damaged" : trailing == 0 ? "end" : "end+" + std::to_string(trailing));
    return t;
}

// Walks a container the way unlocking will: each entry's data decoded into memory.
Unlocked Unlock(File& file, const std::string& password = kPassword) {
    Unlocked u;
    StrongContainerReader reader(file);
    u.header = reader.CheckContainerHeader();
    if (u.header != Header::Found) return u;
    u.password = reader.CheckContainerPassword(password);
    if (u.password != Password::Accepted) return u;
    for (;;) {
        Extracted e;
        u.last = reader.ReadNextEntry(e.header);
        if (u.last != Next::Entry) {
            u.trailing = reader.trailingBytes();
            break;
        }
        MemoryFile sink;
        e.restored = reader.DecodeEntryData(&sink);
        e.data = sink.bytes();
        u.entries.push_back(std::move(e));
    }
    return u;
}

Unlocked Unlock(const std::string& bytes, const std::string& password = kPassword) {
    MemoryFile file(bytes);
    return Unlock(file, password);
}

// ---------------------------------------------------------------------------------------------
// The layout

// Two entries with fixed times, salt and stream header. The plain header and the entry stream are
// built here field by field as docs/kryx-format.md lays them out; the whole container was generated
// once and checked against docs/kryx-format.md.
TEST(StrongContainer, WriterReproducesAKnownContainer) {
    MemorySources fs;
    const FileTimes t1{132'000'000'000'000'000, 132'000'000'010'000'000, 132'000'000'020'000'000};
    const FileTimes t2{0x0123456789ABCDEF, 1, 0xFFFFFFFFFFFFFFFF};
    fs.add("src/Notiz.txt", "Hallo, Welt!\n", t1, kAttrArchive);
    fs.add("src/Ordner/\xC3\x9C" "ber.bin", std::string("\x00\x01\x02\xFF", 4), t2, kAttrArchive | kAttrReadOnly);
    StrongWriterOptions options = Cheap();
    options.fixedSalt.emplace();
    for (std::size_t i = 0; i < kStrongSaltBytes; ++i) (*options.fixedSalt)[i] = static_cast<std::uint8_t>(i);
    options.fixedStreamHeader.emplace();
    for (std::size_t i = 0; i < kStrongStreamHeaderBytes; ++i) (*options.fixedStreamHeader)[i] = static_cast<std::uint8_t>(0x10 + i);

    const auto locked = Lock(fs, {"Notiz.txt", "Ordner/\xC3\x9C" "ber.bin"}, options, "Kennwort");
    ASSERT_TRUE(locked.finished);
    ASSERT_EQ(locked.outcomes, std::vector<EntryOutcome>(2, EntryOutcome::EntryWritten));

    const std::string header("\x89KRYX\r\n\x1A"                          // magic
                             "\x01\x00" "\x02\x00"                       // version 1, Argon2id 1.3
                             "\x01\x00\x00\x00"                          // opslimit 1
                             "\x00\x20\x00\x00\x00\x00\x00\x00"          // memlimit 8192
                             "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"  // salt
                             "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"
                             "\x20\x21\x22\x23\x24\x25\x26\x27",         // stream header
                             64);
    EXPECT_EQ(Hex(locked.bytes.substr(0, 64)), Hex(header));

    // The entry stream: record (name length, name, length, times, attributes), one segment, the
    // whole mark; the count of 2 follows it in the only message.
    std::string stream;
    testing::AppendLe(stream, 9, 2);
    stream += "Notiz.txt";
    testing::AppendLe(stream, 13, 8);
    for (FileTime t : {t1.creation, t1.lastAccess, t1.lastWrite}) testing::AppendLe(stream, t, 8);
    testing::AppendLe(stream, 32, 4);
    testing::AppendLe(stream, 13, 4);
    stream += "Hallo, Welt!\n";
    testing::AppendLe(stream, 0, 4);
    testing::AppendLe(stream, 16, 2);
    stream += "Ordner\\\xC3\x9C" "ber.bin";
    testing::AppendLe(stream, 4, 8);
    for (FileTime t : {t2.creation, t2.lastAccess, t2.lastWrite}) testing::AppendLe(stream, t, 8);
    testing::AppendLe(stream, 33, 4);
    testing::AppendLe(stream, 4, 4);
    stream += std::string("\x00\x01\x02\xFF", 4);
    testing::AppendLe(stream, 0, 4);
    const auto opened = testing::OpenStream("Kennwort", locked.bytes);
    ASSERT_TRUE(opened);
    EXPECT_EQ(Hex(opened->stream), Hex(stream));
    EXPECT_EQ(opened->count, 2u);
    // Header, key check, one message: its length field, then the sealed stream and count.
    EXPECT_EQ(opened->messageStarts, (std::vector<std::size_t>{81, 81 + 4 + stream.size() + 8 + 17}));
    EXPECT_EQ(locked.bytes.size(), 81 + 4 + stream.size() + 8 + 17);

    const std::string expected = Unhex(
        // plain header
        "894b5259580d0a1a010002000100000000200000000000000001020304050607"
        "08090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f2021222324252627"
        // key check
        "4a3e860276b97196c7155385b0951e4447"
        // the only message: length field 159, sealed stream and count
        "9f000000"
        "c8ab2718db2885a6252f63989894da1e03655ef04df33e6f476ecb4381dc0e549ddeeec0026e1d6ef605a76c18ff044f"
        "48c0653ae032833a9d69230d7f637db016f0622dc6cdc3628e5a21eda3698cfec780e1f57ff376ed56740a59a82ac688"
        "262c111ee166fee1b5928e624168d73e23c6c2b3ae704dd78702e5e917a122d1c4f00509e495009fdc94e23be2ad714b"
        "f9d5e65fd07d65c75fe4a746326f69");
    EXPECT_EQ(Hex(locked.bytes), Hex(expected));

    const auto u = Unlock(locked.bytes, "Kennwort");
    EXPECT_EQ(u.trace(), (std::vector<std::string>{"Notiz.txt=whole/13", "Ordner\\\xC3\x9C" "ber.bin=whole/4", "end"}));
}

// The writer starts its stream with init_pull from a stream header it drew itself (or was given).
// That is sound only while init_push is that and nothing more: both must seal alike.
TEST(StrongContainer, StreamStartedFromADrawnHeaderSealsAsInitPush) {
    ASSERT_GE(sodium_init(), 0);
    for (int round = 0; round < 4; ++round) {
        unsigned char key[crypto_secretstream_xchacha20poly1305_KEYBYTES];
        crypto_secretstream_xchacha20poly1305_keygen(key);
        crypto_secretstream_xchacha20poly1305_state pushed, pulled;
        unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
        crypto_secretstream_xchacha20poly1305_init_push(&pushed, header, key);
        crypto_secretstream_xchacha20poly1305_init_pull(&pulled, header, key);
        const std::string ad = "additional", message = PatternBytes(1000, round);
        for (const unsigned char tag : {crypto_secretstream_xchacha20poly1305_TAG_MESSAGE, crypto_secretstream_xchacha20poly1305_TAG_FINAL}) {
            std::string a(message.size() + kStrongMessageOverhead, '\0'), b = a;
            for (auto [state, out] : {std::pair{&pushed, &a}, std::pair{&pulled, &b}})
                crypto_secretstream_xchacha20poly1305_push(state, reinterpret_cast<unsigned char*>(out->data()), nullptr,
                                                           reinterpret_cast<const unsigned char*>(message.data()),
                                                           message.size(), reinterpret_cast<const unsigned char*>(ad.data()),
                                                           ad.size(), tag);
            EXPECT_EQ(a, b) << round;
        }
    }
}

TEST(StrongContainer, AnEmptyContainerIsHeaderKeyCheckAndCount) {
    MemorySources fs;
    const auto locked = Lock(fs, {});
    ASSERT_TRUE(locked.finished);
    EXPECT_EQ(locked.bytes.size(), 64u + 17u + 4u + 8u + 17u);
    const auto u = Unlock(locked.bytes);
    EXPECT_EQ(u.trace(), std::vector<std::string>{"end"});
}

// A container written with the default limits holds libsodium's "moderate" ones, derives its key
// with them, and opens.
TEST(StrongContainer, DefaultLimitsAreModerate) {
    MemorySources fs;
    fs.add("src/a", "inhalt");
    testing::RecordedDerivations().clear();
    const auto locked = Lock(fs, {"a"}, {});
    ASSERT_TRUE(locked.finished);
    EXPECT_EQ(testing::ReadLe(locked.bytes, 12, 4), crypto_pwhash_OPSLIMIT_MODERATE);
    EXPECT_EQ(testing::ReadLe(locked.bytes, 16, 8), crypto_pwhash_MEMLIMIT_MODERATE);
    const auto u = Unlock(locked.bytes);
    EXPECT_EQ(u.trace(), (std::vector<std::string>{"a=whole/6", "end"}));
    ASSERT_EQ(testing::RecordedDerivations().list.size(), 2u);
    for (const auto& d : testing::RecordedDerivations().list) {
        EXPECT_EQ(d.opsLimit, crypto_pwhash_OPSLIMIT_MODERATE);
        EXPECT_EQ(d.memLimit, crypto_pwhash_MEMLIMIT_MODERATE);
    }
}

// ---------------------------------------------------------------------------------------------
// Round trips

TEST(StrongContainer, RoundTripKeepsNamesLengthsTimesAndData) {
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "Ebene" + std::to_string(i) + "/";
    deep += "tief.txt";
    struct Case {
        std::string name;
        std::size_t size;
    } cases[] = {
        {"leer", 0},
        {"block-1", kStrongBlock - 1},
        {"block", kStrongBlock},
        {"block+1", kStrongBlock + 1},
        {deep, 5},
        {"\xC3\x84rger/\xC3\x9C" "berma\xC3\x9F/gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC.txt", 300},  // Ärger/Übermaß/größe €.txt
        {"zwei Bl\xC3\xB6" "cke", 2 * kStrongBlock + 17},
    };
    MemorySources fs;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const FileTimes times{1000 + i, 2000 + i, 0xFFFF'0000'0000'0000 + i};
        fs.add("src/" + cases[i].name, PatternBytes(cases[i].size, static_cast<unsigned>(i)), times,
               static_cast<std::uint32_t>(i));
        names.push_back(cases[i].name);
    }
    const auto locked = Lock(fs, names);
    ASSERT_TRUE(locked.finished);
    EXPECT_EQ(locked.outcomes, std::vector<EntryOutcome>(names.size(), EntryOutcome::EntryWritten));
    const auto u = Unlock(locked.bytes);
    ASSERT_EQ(u.entries.size(), std::size(cases));
    EXPECT_TRUE(u.ended());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::string stored = cases[i].name;
        std::replace(stored.begin(), stored.end(), '/', '\\');
        const auto& e = u.entries[i];
        EXPECT_EQ(e.header.name, stored);
        EXPECT_EQ(e.header.length, static_cast<std::int64_t>(cases[i].size));
        EXPECT_EQ(e.header.times, (FileTimes{1000 + i, 2000 + i, 0xFFFF'0000'0000'0000 + i}));
        EXPECT_EQ(e.header.attributes, static_cast<std::uint32_t>(i));
        EXPECT_EQ(e.restored.data, Data::Whole);
        EXPECT_EQ(e.restored.bytes, static_cast<std::int64_t>(cases[i].size));
        EXPECT_TRUE(e.data == PatternBytes(cases[i].size, static_cast<unsigned>(i)));
    }
}

// Only what a walk needs is read: data that is not decoded is authenticated on the way to the next
// record, as a listing reads the container.
TEST(StrongContainer, EntriesWhoseDataIsNotDecodedAreSkipped) {
    MemorySources fs;
    fs.add("src/a", PatternBytes(3 * kStrongBlock, 1));
    fs.add("src/b", "b");
    const auto locked = Lock(fs, {"a", "b"});
    MemoryFile file(locked.bytes);
    StrongContainerReader reader(file);
    ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
    ASSERT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
    StrongEntryHeader h;
    ASSERT_EQ(reader.ReadNextEntry(h), Next::Entry);
    EXPECT_EQ(h.length, 3 * static_cast<std::int64_t>(kStrongBlock));
    ASSERT_EQ(reader.ReadNextEntry(h), Next::Entry);
    EXPECT_EQ(h.name, "b");
    EXPECT_EQ(reader.ReadNextEntry(h), Next::End);
    EXPECT_EQ(reader.position(), static_cast<std::int64_t>(locked.bytes.size()));

    // The same with a byte of a's data changed: the skip finds it.
    std::string changed = locked.bytes;
    changed[kStrongFirstMessageOffset + 4 + kStrongBlock + 40] ^= 1;
    MemoryFile bad(changed);
    StrongContainerReader badReader(bad);
    ASSERT_EQ(badReader.CheckContainerHeader(), Header::Found);
    ASSERT_EQ(badReader.CheckContainerPassword(kPassword), Password::Accepted);
    ASSERT_EQ(badReader.ReadNextEntry(h), Next::Entry);
    EXPECT_EQ(badReader.ReadNextEntry(h), Next::Damaged);
}

// The container on its way from a writer in another thread to a reader, through a small buffer:
// nothing of it is kept, so that a container of gigabytes costs no memory and no disk.
class Pipe {
public:
    class End final : public StreamFile {
    public:
        End(Pipe& pipe, bool writing) : pipe_(pipe), writing_(writing) {}
        std::int64_t read(void* data, std::size_t size) override { return writing_ ? -1 : pipe_.Read(data, size); }
        std::int64_t write(const void* data, std::size_t size) override { return writing_ ? pipe_.Write(data, size) : -1; }
        bool seek(std::int64_t position) override { return position == 0 && pipe_.moved_ == 0; }

    private:
        Pipe& pipe_;
        bool writing_;
    };
    End in{*this, true}, out{*this, false};

    // No more is written (the writer is done), or no more is read (the reader is done).
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

private:
    // A ring of kCapacity bytes: used_ bytes from head_ on.
    std::int64_t Write(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const char*>(data);
        for (std::size_t done = 0; done < size;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return closed_ || used_ < kCapacity; });
            if (closed_) return -1;
            const std::size_t tail = (head_ + used_) % kCapacity;
            const std::size_t n = std::min({size - done, kCapacity - used_, kCapacity - tail});
            std::memcpy(ring_.data() + tail, bytes + done, n);
            if (used_ == 0) changed_.notify_all();
            used_ += n;
            done += n;
        }
        return static_cast<std::int64_t>(size);
    }
    std::int64_t Read(void* data, std::size_t size) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || used_ > 0; });
        const std::size_t n = std::min({size, used_, kCapacity - head_});
        std::memcpy(data, ring_.data() + head_, n);
        if (used_ == kCapacity) changed_.notify_all();
        head_ = (head_ + n) % kCapacity;
        used_ -= n;
        moved_ += n;
        return static_cast<std::int64_t>(n);
    }

    static constexpr std::size_t kCapacity = 4 << 20;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char> ring_ = std::vector<char>(kCapacity);
    std::size_t head_ = 0;
    std::size_t used_ = 0;
    bool closed_ = false;
    std::uint64_t moved_ = 0;
};

// A sparse file of more than 4 GiB, locked from the real file system and read back: lengths and
// positions are 64-bit all the way through. Marks at the start, across the 4 GiB line and at the
// end show that every byte is in its place.
TEST(StrongContainer, AFileOver4GiBRoundTrips) {
    TempTree tree;
    const std::int64_t size = (std::int64_t{1} << 32) + 70'000;
    const std::map<std::int64_t, std::string> marks = {
        {0, "Anfang"}, {(std::int64_t{1} << 32) - 3, "vier GiB"}, {size - 4, "Ende"}};
    tree.mkdir("src");
    {
        std::ofstream out(tree.path("src/gross.bin"), std::ios::binary);
        for (const auto& [at, text] : marks) {
            out.seekp(at);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
        }
    }
    ASSERT_EQ(std::filesystem::file_size(tree.path("src/gross.bin")), static_cast<std::uintmax_t>(size));

    Pipe pipe;
    EntryOutcome outcome = EntryOutcome::SourceNotOpened;
    bool finished = false;
    std::thread writing([&] {
        StrongContainerWriter writer(SystemFileSystem(), pipe.in, Cheap());
        if (writer.WriteContainerHeader(kPassword)) {
            outcome = writer.WriteEntry(tree.path("src"), "gross.bin");
            finished = writer.Finish();
        }
        pipe.Close();
    });
    StrongContainerReader reader(pipe.out);
    testing::ExpectingSparse sink(marks);
    StrongEntryHeader h;
    StrongContainerReader::Restored restored;
    Next next = Next::Damaged, end = Next::Damaged;
    if (reader.CheckContainerHeader() == Header::Found && reader.CheckContainerPassword(kPassword) == Password::Accepted) {
        next = reader.ReadNextEntry(h);
        if (next == Next::Entry) restored = reader.DecodeEntryData(&sink);
        end = reader.ReadNextEntry(h);
    }
    pipe.Close();
    writing.join();

    EXPECT_EQ(outcome, EntryOutcome::EntryWritten);
    EXPECT_TRUE(finished);
    ASSERT_EQ(next, Next::Entry);
    EXPECT_EQ(h.length, size);
    EXPECT_EQ(restored.data, Data::Whole);
    EXPECT_EQ(restored.bytes, size);
    EXPECT_EQ(sink.at, size);
    EXPECT_EQ(sink.wrong, 0);
    EXPECT_EQ(end, Next::End);
}

// ---------------------------------------------------------------------------------------------
// Password and header

TEST(StrongContainer, OnlyTheTypedPasswordOpens) {
    MemorySources fs;
    fs.add("src/a", "geheim");
    const auto locked = Lock(fs, {"a"});
    // Another case, a space more, nothing, the Windows-1252 form of the same text.
    for (const std::string typed : {"schl\xC3\xBCssel 1", "Schl\xC3\xBCssel 1 ", "", "Schl\xFCssel 1"}) {
        MemoryFile file(locked.bytes);
        StrongContainerReader reader(file);
        ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
        EXPECT_EQ(reader.CheckContainerPassword(typed), Password::Refused) << typed;
        // A refused password leaves the reader ready for the next try.
        EXPECT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
        StrongEntryHeader h;
        EXPECT_EQ(reader.ReadNextEntry(h), Next::Entry);
    }
}

// Limits beyond the accepted ones, another version or another algorithm: the header is refused and
// no key is derived, whatever is asked afterwards.
TEST(StrongContainer, HostileHeadersAreRefusedBeforeAnyKeyIsDerived) {
    MemorySources fs;
    fs.add("src/a", "x");
    const auto locked = Lock(fs, {"a"});
    const std::string rest = locked.bytes.substr(kStrongHeaderBytes);
    const std::string salt(16, 's'), stream(24, 'h');
    struct Case {
        const char* what;
        std::string header;
        Header expected;
    } cases[] = {
        {"memory 2^40", testing::StrongHeader({1, std::uint64_t{1} << 40}, salt, stream), Header::Refused},
        {"memory 2^64 - 1", testing::StrongHeader({1, ~std::uint64_t{0}}, salt, stream), Header::Refused},
        {"memory 1 KiB over 256 MiB", testing::StrongHeader({1, kStrongMemMax + 1024}, salt, stream), Header::Refused},
        {"4 passes over 256 MiB", testing::StrongHeader({4, kStrongMemMax}, salt, stream), Header::Refused},
        {"16 passes over 64 MiB", testing::StrongHeader({16, kStrongMemMax / 4}, salt, stream), Header::Refused},
        {"memory below libsodium's minimum", testing::StrongHeader({1, 8191}, salt, stream), Header::Refused},
        {"no pass", testing::StrongHeader({0, 8192}, salt, stream), Header::Refused},
        {"17 passes", testing::StrongHeader({17, 8192}, salt, stream), Header::Refused},
        {"5 passes over 1 GiB", testing::StrongHeader({5, kStrongMemMax}, salt, stream), Header::Refused},
        {"version 2", testing::StrongHeader({1, 8192}, salt, stream, 2), Header::Unsupported},
        {"version 0", testing::StrongHeader({1, 8192}, salt, stream, 0), Header::Unsupported},
        // No writer of version 1 wrote another key derivation: damage, not something newer.
        {"Argon2i", testing::StrongHeader({1, 8192}, salt, stream, kStrongVersion, 1), Header::Damaged},
        {"no key derivation", testing::StrongHeader({1, 8192}, salt, stream, kStrongVersion, 0), Header::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFile file(c.header + rest);
        StrongContainerReader reader(file);
        testing::RecordedDerivations().clear();
        EXPECT_EQ(reader.CheckContainerHeader(), c.expected);
        EXPECT_EQ(reader.CheckContainerPassword(kPassword), Password::Damaged);
        EXPECT_TRUE(testing::RecordedDerivations().list.empty());
    }
    // At the limits a header is taken, as are the limits every writer of the program wrote (the
    // defaults); its key is derived with exactly its limits.
    for (const KeyDerivation cost : {KeyDerivation{3, kStrongMemMax}, KeyDerivation{16, kStrongWorkMax / 16},
                                     KeyDerivation{}}) {
        MemoryFile file(testing::StrongHeader(cost, salt, stream));
        EXPECT_EQ(StrongContainerReader(file).CheckContainerHeader(), Header::Found);
    }
    MemoryFile file(locked.bytes);
    StrongContainerReader reader(file);
    testing::RecordedDerivations().clear();
    ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
    EXPECT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
    ASSERT_EQ(testing::RecordedDerivations().list.size(), 1u);
    EXPECT_EQ(testing::RecordedDerivations().list[0].opsLimit, 1u);
    EXPECT_EQ(testing::RecordedDerivations().list[0].memLimit, 8192u);
}

// ---------------------------------------------------------------------------------------------
// Damage

// Three entries in one message. Every cut is refused: in the header, as no container or a damaged
// one; in the key check, as damaged before a key is derived; after it, with no entry at all, since
// the one message does not authenticate.
TEST(StrongContainer, EveryCutOfASmallContainerIsFound) {
    MemorySources fs;
    fs.add("src/a", PatternBytes(100, 1));
    fs.add("src/b/c", "");
    fs.add("src/d", "d");
    const auto locked = Lock(fs, {"a", "b/c", "d"});
    ASSERT_TRUE(locked.finished);
    ASSERT_EQ(Unlock(locked.bytes).trace(), (std::vector<std::string>{"a=whole/100", "b\\c=whole/0", "d=whole/1", "end"}));
    for (std::size_t cut = 0; cut < locked.bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        testing::RecordedDerivations().clear();
        const auto u = Unlock(locked.bytes.substr(0, cut));
        if (cut < 8) {
            EXPECT_EQ(u.header, Header::Missing);
        } else if (cut < 64) {
            EXPECT_EQ(u.header, Header::Damaged);
        } else if (cut < 81) {
            EXPECT_EQ(u.password, Password::Damaged);
            EXPECT_TRUE(testing::RecordedDerivations().list.empty());
        } else {
            EXPECT_EQ(u.password, Password::Accepted);
            EXPECT_EQ(u.trace(), std::vector<std::string>{"damaged"});
        }
    }
}

// Three entries over three messages: a (70000 bytes) begins in the first and ends in the second, b
// (100 bytes) lies in the second, c (64 KiB) begins in the second and ends in the last. Entry stream
// offsets: a's record 0-39, a's data from 43; b's data ends at 70194; c's data begins at 70241.
struct ThreeMessages {
    std::string bytes;
    std::vector<std::size_t> starts;  // of the three messages, and the end
    std::string a = PatternBytes(70'000, 1), b = PatternBytes(100, 2), c = PatternBytes(kStrongBlock, 3);
    ThreeMessages() {
        MemorySources fs;
        fs.add("src/a", a);
        fs.add("src/b", b);
        fs.add("src/c", c);
        bytes = Lock(fs, {"a", "b", "c"}).bytes;
        starts = testing::OpenStream(kPassword, bytes).value().messageStarts;
    }
};

TEST(StrongContainer, CutsAroundEveryMessageBoundaryAreFound) {
    const ThreeMessages m;
    ASSERT_EQ(m.starts.size(), 4u);
    ASSERT_EQ(Unlock(m.bytes).trace(), (std::vector<std::string>{"a=whole/70000", "b=whole/100", "c=whole/65536", "end"}));
    const std::int64_t aFirst = kStrongBlock - 43, cFirst = 2 * kStrongBlock - 70241;
    for (std::size_t k = 0; k < m.starts.size(); ++k) {
        for (const std::size_t cut : {m.starts[k] - 1, m.starts[k], m.starts[k] + 1, m.starts[k] + 4, m.starts[k] + 5}) {
            if (cut >= m.bytes.size()) continue;
            SCOPED_TRACE(cut);
            // Entry data is handed out only from the messages that are there whole.
            std::vector<std::string> expected;
            if (cut < m.starts[1]) expected = {"damaged"};
            else if (cut < m.starts[2]) expected = {"a=damaged/" + std::to_string(aFirst), "damaged"};
            else expected = {"a=whole/70000", "b=whole/100", "c=damaged/" + std::to_string(cFirst), "damaged"};
            const auto u = Unlock(m.bytes.substr(0, cut));
            EXPECT_EQ(u.trace(), expected);
            for (const auto& e : u.entries) {
                const std::string& original = e.header.name == "a" ? m.a : e.header.name == "b" ? m.b : m.c;
                EXPECT_TRUE(original.compare(0, e.data.size(), e.data) == 0) << e.header.name;
            }
        }
    }
}

TEST(StrongContainer, AChangedByteIsFoundWhereverItIs) {
    const ThreeMessages m;
    const std::string aFirst = "a=damaged/" + std::to_string(kStrongBlock - 43);
    const std::string cFirst = "c=damaged/" + std::to_string(2 * kStrongBlock - 70241);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t mask;
        Header header;
        Password password;
        std::vector<std::string> trace;
    } cases[] = {
        {"magic", 1, 0x01, Header::Missing, {}, {}},
        {"version", 8, 0x01, Header::Unsupported, {}, {}},
        {"algorithm", 10, 0x03, Header::Damaged, {}, {}},
        {"opslimit out of range", 12, 0x01, Header::Refused, {}, {}},
        {"opslimit in range", 12, 0x02, Header::Found, Password::Refused, {}},
        {"memlimit in range", 17, 0x01, Header::Found, Password::Refused, {}},
        {"salt", 30, 0x80, Header::Found, Password::Refused, {}},
        {"stream header", 63, 0x01, Header::Found, Password::Refused, {}},
        {"key check tag", 64, 0x01, Header::Found, Password::Refused, {}},
        {"key check MAC", 80, 0x40, Header::Found, Password::Refused, {}},
        {"length field of the first message", m.starts[0], 0x01, Header::Found, Password::Accepted, {"damaged"}},
        {"a's record", m.starts[0] + 4 + 5, 0x01, Header::Found, Password::Accepted, {"damaged"}},
        {"a's data, first message", m.starts[0] + 4 + 1000, 0x01, Header::Found, Password::Accepted, {"damaged"}},
        {"a's data, second message", m.starts[1] + 4 + 100, 0x01, Header::Found, Password::Accepted, {aFirst, "damaged"}},
        {"MAC of the second message", m.starts[2] - 1, 0x01, Header::Found, Password::Accepted, {aFirst, "damaged"}},
        {"c's data, last message", m.starts[2] + 4 + 10, 0x01, Header::Found, Password::Accepted,
         {"a=whole/70000", "b=whole/100", cFirst, "damaged"}},
        {"count in the last message", m.starts[3] - 20, 0x01, Header::Found, Password::Accepted,
         {"a=whole/70000", "b=whole/100", cFirst, "damaged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string changed = m.bytes;
        changed[c.at] = static_cast<char>(changed[c.at] ^ c.mask);
        const auto u = Unlock(changed);
        EXPECT_EQ(u.header, c.header);
        if (c.header != Header::Found) continue;
        EXPECT_EQ(u.password, c.password);
        if (c.password == Password::Accepted) {
            EXPECT_EQ(u.trace(), c.trace);
        }
    }
}

// Whole messages taken out, put in twice, swapped, or bytes put behind the end.
TEST(StrongContainer, MessagesRemovedReorderedOrAddedAreFound) {
    const ThreeMessages m;
    const auto message = [&](std::size_t k) { return m.bytes.substr(m.starts[k], m.starts[k + 1] - m.starts[k]); };
    const std::string front = m.bytes.substr(0, m.starts[0]);
    const std::string aFirst = "a=damaged/" + std::to_string(kStrongBlock - 43);
    const std::string cFirst = "c=damaged/" + std::to_string(2 * kStrongBlock - 70241);
    const std::vector<std::string> all = {"a=whole/70000", "b=whole/100", "c=whole/65536"};
    const auto then = [](std::vector<std::string> t, const std::string& last) {
        t.push_back(last);
        return t;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> trace;
    } cases[] = {
        {"as written", m.bytes, then(all, "end")},
        {"one byte behind the end", m.bytes + std::string(1, '\0'), then(all, "end+1")},
        {"the last message twice", m.bytes + message(2), then(all, "end+" + std::to_string(message(2).size()))},
        {"a second container behind it", m.bytes + m.bytes, then(all, "end+" + std::to_string(m.bytes.size()))},
        {"without the last message", front + message(0) + message(1), {"a=whole/70000", "b=whole/100", cFirst, "damaged"}},
        {"without the second message", front + message(0) + message(2), {aFirst, "damaged"}},
        {"without the first message", front + message(1) + message(2), {"damaged"}},
        {"first and second swapped", front + message(1) + message(0) + message(2), {"damaged"}},
        {"the first message twice", front + message(0) + message(0) + message(1) + message(2), {aFirst, "damaged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Unlock(c.bytes).trace(), c.trace);
    }
}

// Content that only someone with the password could have sealed, and that the writer never writes:
// the reader takes none of it for an intact container.
TEST(StrongContainer, MalformedContentBehindAValidPasswordIsDamage) {
    using testing::SealedMessage;
    using testing::StreamEntry;
    using testing::StreamMark;
    using testing::StreamRecord;
    using testing::StreamSegment;
    constexpr unsigned char kFinal = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    const auto withCount = [](std::string plain, std::uint64_t count) {
        testing::AppendLe(plain, count, 8);
        return plain;
    };
    struct Case {
        const char* what;
        std::vector<SealedMessage> messages;
        std::vector<std::string> trace;
    } cases[] = {
        {"sound", testing::SplitStream(StreamEntry("a", "xyz"), 1), {"a=whole/3", "end"}},
        {"nothing", testing::SplitStream("", 0), {"end"}},
        {"an empty name", testing::SplitStream(StreamEntry("", "x"), 1), {"=whole/1", "end"}},
        {"a withdrawn entry",
         testing::SplitStream(StreamRecord("a", 10) + StreamSegment("12345") + StreamMark(kStrongEntryWithdrawn) + StreamEntry("b", "b"), 2),
         {"a=withdrawn/5", "b=whole/1", "end"}},
        {"a count one short", testing::SplitStream(StreamEntry("a", "x") + StreamEntry("b", "y"), 1), {"a=whole/1", "b=whole/1", "damaged"}},
        {"a count one over", testing::SplitStream(StreamEntry("a", "x"), 2), {"a=whole/1", "damaged"}},
        {"a segment beyond the record's length", testing::SplitStream(StreamRecord("a", 2) + StreamSegment("xyz") + StreamMark(0), 1),
         {"a=damaged/0", "damaged"}},
        {"the whole mark before all data", testing::SplitStream(StreamRecord("a", 5) + StreamSegment("ab") + StreamMark(0), 1),
         {"a=damaged/2", "damaged"}},
        {"a segment longer than a block", testing::SplitStream(StreamRecord("a", 100'000) + StreamMark(kStrongBlock + 1), 1),
         {"a=damaged/0", "damaged"}},
        {"a length beyond 2^63 - 1", testing::SplitStream(StreamRecord("a", std::uint64_t{1} << 63), 1), {"damaged"}},
        {"a record cut by the end", testing::SplitStream(StreamRecord("abc", 1).substr(0, 20), 1), {"damaged"}},
        {"data cut by the end", testing::SplitStream(StreamRecord("a", 5) + StreamMark(5) + "ab", 1), {"a=damaged/2", "damaged"}},
        {"no end mark", testing::SplitStream(StreamRecord("a", 1) + StreamSegment("x"), 1), {"a=damaged/1", "damaged"}},
        {"a short message that is not the last", {{"abc"}, {withCount("", 0), kFinal}}, {"damaged"}},
        {"a long message that is not the last",
         {{StreamEntry("a", std::string(kStrongBlock, 'a'))}, {withCount("", 1), kFinal}}, {"damaged"}},
        {"a message tagged PUSH", {{withCount("", 0), crypto_secretstream_xchacha20poly1305_TAG_PUSH}}, {"damaged"}},
        {"a last message without a whole count", {{"1234567", kFinal}}, {"damaged"}},
        // An entry of exactly one block, and no message after it.
        {"no last message", {{StreamEntry("a", std::string(kStrongBlock - 47, 'a'))}}, {"a=whole/65489", "damaged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Unlock(testing::SealMessages(kPassword, c.messages)).trace(), c.trace);
    }
}

// The largest message is the last one when it holds a whole block of the entry stream and the
// count: a stream that ends exactly on a block boundary. The writer frames such a stream so (a full
// block goes out only once more follows), and it reads whole, made by the writer or by hand.
TEST(StrongContainer, AStreamEndingOnABlockFillsTheLargestMessageAndReadsWhole) {
    // Entry a alone fills the stream: its record 39 bytes, a mark before each segment, the end mark.
    const struct {
        const char* what;
        std::size_t dataBytes;
        std::vector<std::uint64_t> lengths;  // the length fields of the messages
    } cases[] = {
        {"one block", kStrongBlock - 47, {kStrongMaxMessage}},
        {"two blocks", 2 * kStrongBlock - 51, {kStrongBlock + kStrongMessageOverhead, kStrongMaxMessage}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = PatternBytes(c.dataBytes, 5);
        const std::string stream = testing::StreamEntry("a", data);
        ASSERT_EQ(stream.size(), c.lengths.size() * kStrongBlock);
        MemorySources fs;
        fs.add("src/a", data);
        const auto locked = Lock(fs, {"a"});
        ASSERT_TRUE(locked.finished);
        const std::string byHand = testing::SealStream(kPassword, stream, 1);
        for (const auto& [who, bytes] : {std::pair{"writer", locked.bytes}, std::pair{"by hand", byHand}}) {
            SCOPED_TRACE(who);
            const auto opened = testing::OpenStream(kPassword, bytes);
            ASSERT_TRUE(opened);
            EXPECT_EQ(opened->stream, stream);
            std::vector<std::uint64_t> lengths;
            for (std::size_t k = 0; k + 1 < opened->messageStarts.size(); ++k)
                lengths.push_back(testing::ReadLe(bytes, opened->messageStarts[k], 4));
            EXPECT_EQ(lengths, c.lengths);
            const auto u = Unlock(bytes);
            EXPECT_EQ(u.trace(), (std::vector<std::string>{"a=whole/" + std::to_string(c.dataBytes), "end"}));
            ASSERT_EQ(u.entries.size(), 1u);
            EXPECT_TRUE(u.entries[0].data == data);
        }
    }
}

// A message one byte over the largest is damage, last or not, whatever it holds: the reader refuses
// it from its length field alone, before it reads anything of it into buffers sized for the
// largest. The same entry stream framed as the writer frames it reads whole.
TEST(StrongContainer, AMessageOneByteOverTheLargestIsDamage) {
    using testing::SealedMessage;
    constexpr unsigned char kFinal = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    const auto withCount = [](std::string plain) {
        testing::AppendLe(plain, 1, 8);
        return plain;
    };
    // Streams of one entry: one block and 1 byte, which with the count is one byte over a last
    // message's largest plaintext; one block and 9 bytes, as much over a block in a message before it.
    const std::string lastOver = testing::StreamEntry("a", PatternBytes(kStrongBlock - 46, 6));
    const std::string earlierOver = testing::StreamEntry("a", PatternBytes(kStrongBlock - 38, 7));
    ASSERT_EQ(lastOver.size() + 8, kStrongBlock + 9);
    ASSERT_EQ(earlierOver.size(), kStrongBlock + 9);
    const struct {
        const char* what;
        std::vector<SealedMessage> messages;
        std::vector<std::string> trace;
    } cases[] = {
        {"one block and 1 byte as written", testing::SplitStream(lastOver, 1), {"a=whole/65490", "end"}},
        {"one block and 1 byte in one last message", {{withCount(lastOver), kFinal}}, {"damaged"}},
        {"one block and 9 bytes as written", testing::SplitStream(earlierOver, 1), {"a=whole/65498", "end"}},
        {"one block and 9 bytes in a message before the last", {{earlierOver}, {withCount(""), kFinal}}, {"damaged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = testing::SealMessages(kPassword, c.messages);
        EXPECT_EQ(Unlock(bytes).trace(), c.trace);
        const std::uint64_t first = testing::ReadLe(bytes, kStrongFirstMessageOffset, 4);
        if (c.trace.back() == "end") {
            EXPECT_EQ(first, kStrongBlock + kStrongMessageOverhead);
            continue;
        }
        EXPECT_EQ(first, kStrongMaxMessage + 1);
        MemoryFile file(bytes);
        StrongContainerReader reader(file);
        ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
        ASSERT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
        StrongEntryHeader header;
        EXPECT_EQ(reader.ReadNextEntry(header), Next::Damaged);
        EXPECT_EQ(reader.position(), kStrongFirstMessageOffset + 4);
        EXPECT_EQ(reader.ReadNextEntry(header), Next::Damaged);
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

// A file that cannot be read before its first 64 KiB are in leaves nothing behind; one that fails
// later, or shrinks or grows while it is read, is withdrawn: the reader tells it and goes on.
TEST(StrongContainer, SourcesThatFailAreLeftOutOrWithdrawn) {
    const std::string big = PatternBytes(3 * kStrongBlock + 5, 9);
    const std::int64_t bigSize = static_cast<std::int64_t>(big.size());
    struct Case {
        const char* what;
        std::vector<testing::Fault> faults;
        std::int64_t claimed;  // the length "big" claims when opened; -1: its own
        EntryOutcome outcome;
        std::string bigTrace;  // how "big" reads back; empty: not in the container
    } cases[] = {
        {"cannot be opened", {{Call::OpenRead, 1, "big"}}, -1, EntryOutcome::SourceNotOpened, ""},
        {"first read fails", {{Call::Read, 1, "big"}}, -1, EntryOutcome::DataIncomplete, ""},
        {"third read fails", {{Call::Read, 3, "big"}}, -1, EntryOutcome::DataIncomplete, "big=withdrawn/131072"},
        {"shrank: claims more than it holds", {}, bigSize + 1, EntryOutcome::DataIncomplete, "big=withdrawn/196613"},
        {"grew: claims less than it holds", {}, 2 * kStrongBlock, EntryOutcome::DataIncomplete, "big=withdrawn/131072"},
        {"claims less than its first 64 KiB", {}, 100, EntryOutcome::DataIncomplete, ""},
        {"every read short", {{Call::Read, 0, "big", true}}, -1, EntryOutcome::EntryWritten, "big=whole/196613"},
        {"times unreadable", {{Call::Info, 1, "big"}}, -1, EntryOutcome::EntryWritten, "big=whole/196613"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySources sources;
        sources.add("src/first", "first");
        sources.add("src/big", big, {1, 2, 3});
        sources.add("src/last", "last");
        FaultyFileSystem fs(sources);
        for (const auto& f : c.faults) fs.add(f);
        if (c.claimed >= 0) fs.fakeLength("big", c.claimed);
        const auto locked = Lock(fs, {"first", "big", "last"});
        ASSERT_TRUE(locked.finished);
        EXPECT_EQ(locked.outcomes, (std::vector<EntryOutcome>{EntryOutcome::EntryWritten, c.outcome, EntryOutcome::EntryWritten}));
        const auto u = Unlock(locked.bytes);
        std::vector<std::string> expected = {"first=whole/5"};
        if (!c.bigTrace.empty()) expected.push_back(c.bigTrace);
        expected.insert(expected.end(), {"last=whole/4", "end"});
        EXPECT_EQ(u.trace(), expected);
        for (const auto& e : u.entries) {
            if (e.header.name == "big") {
                EXPECT_TRUE(big.compare(0, e.data.size(), e.data) == 0);
            }
        }
    }
    // A file whose length is read wrong but that ends within its first 64 KiB is stored as it reads.
    MemorySources sources;
    sources.add("src/a", "12345");
    FaultyFileSystem fs(sources);
    fs.fakeLength("src/a", 100'000);
    const auto locked = Lock(fs, {"a"});
    EXPECT_EQ(Unlock(locked.bytes).trace(), (std::vector<std::string>{"a=whole/5", "end"}));
    // Times that cannot be read are stored as now and "unreadable".
    FaultyFileSystem noInfo(sources);
    noInfo.add({Call::Info, 1, "src/a"});
    const auto u = Unlock(Lock(noInfo, {"a"}).bytes);
    ASSERT_EQ(u.entries.size(), 1u);
    EXPECT_EQ(u.entries[0].header.times, (FileTimes{MemorySources::kNow, MemorySources::kNow, MemorySources::kNow}));
    EXPECT_EQ(u.entries[0].header.attributes, kAttrUnreadable);
}

TEST(StrongContainer, NamesThatCannotBeStoredAreRefused) {
    MemorySources fs;
    const std::string longest(kStrongMaxName, 'n');
    fs.add("src/" + longest, "x");
    fs.add("src/" + longest + "n", "x");
    const auto locked = Lock(fs, {longest, longest + "n", "back\\slash", "missing"});
    ASSERT_TRUE(locked.finished);
    EXPECT_EQ(locked.outcomes, (std::vector<EntryOutcome>{EntryOutcome::EntryWritten, EntryOutcome::SourceNotOpened,
                                                          EntryOutcome::SourceNotOpened, EntryOutcome::SourceNotOpened}));
    const auto u = Unlock(locked.bytes);
    ASSERT_EQ(u.entries.size(), 1u);
    EXPECT_EQ(u.entries[0].header.name, longest);
    EXPECT_TRUE(u.ended());
}

TEST(StrongContainer, TheContainerAndTheFileItReplacesAreLeftOut) {
    TempTree tree;
    tree.write("src/a", "a");
    tree.write("src/c.kryx", "old container");
    FileSystem& fs = SystemFileSystem();
    auto file = fs.createReplacement(tree.path("src/c.kryx"));
    ASSERT_TRUE(file);
    StrongContainerWriter writer(fs, *file, Cheap());
    FileInfo replaced;
    ASSERT_TRUE(file->replaced(replaced));
    writer.LeaveOut(replaced);
    ASSERT_TRUE(writer.WriteContainerHeader(kPassword));
    EXPECT_EQ(writer.WriteEntry(tree.path("src"), "a"), EntryOutcome::EntryWritten);
    EXPECT_EQ(writer.WriteEntry(tree.path("src"), "c.kryx"), EntryOutcome::LeftOut);
    ASSERT_TRUE(writer.Finish());
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(Unlock(tree.read("src/c.kryx")).trace(), (std::vector<std::string>{"a=whole/1", "end"}));
}

// A container that cannot be written is never finished: what was written of it is not whole.
TEST(StrongContainer, AFailedWriteToTheContainerEndsIt) {
    class FailingFile final : public File {
    public:
        explicit FailingFile(int failingWrite) : failing_(failingWrite) {}
        MemoryFile bytes;
        std::int64_t read(void* d, std::size_t n) override { return bytes.read(d, n); }
        std::int64_t write(const void* d, std::size_t n) override {
            return ++writes_ == failing_ ? static_cast<std::int64_t>(n / 2) : bytes.write(d, n);
        }
        bool seek(std::int64_t p) override { return bytes.seek(p); }
        std::int64_t position() override { return bytes.position(); }
        std::int64_t length() override { return bytes.length(); }
        bool truncate(std::int64_t l) override { return bytes.truncate(l); }
        bool info(FileInfo& out) override { return bytes.info(out); }
        bool setTimes(const FileTimes& t) override { return bytes.setTimes(t); }

    private:
        int failing_;
        int writes_ = 0;
    };
    MemorySources fs;
    fs.add("src/a", "a");
    fs.add("src/big", PatternBytes(2 * kStrongBlock, 4));
    fs.add("src/z", "z");
    {
        FailingFile header(1);
        StrongContainerWriter writer(fs, header, Cheap());
        EXPECT_FALSE(writer.WriteContainerHeader(kPassword));
        EXPECT_EQ(writer.WriteEntry("src", "a"), EntryOutcome::ContainerNotWritten);
        EXPECT_FALSE(writer.Finish());
    }
    // Writes: 1 the header and key check, 2 the first full message (while "big" is stored).
    FailingFile container(2);
    StrongContainerWriter writer(fs, container, Cheap());
    ASSERT_TRUE(writer.WriteContainerHeader(kPassword));
    EXPECT_EQ(writer.WriteEntry("src", "a"), EntryOutcome::EntryWritten);
    EXPECT_EQ(writer.WriteEntry("src", "big"), EntryOutcome::ContainerNotWritten);
    EXPECT_EQ(writer.WriteEntry("src", "z"), EntryOutcome::ContainerNotWritten);
    EXPECT_FALSE(writer.Finish());
    EXPECT_EQ(Unlock(container.bytes.bytes()).trace(), std::vector<std::string>{"damaged"});
}

// ---------------------------------------------------------------------------------------------
// Reading into a destination

// A destination that refuses a write loses its entry, not the walk: the next entry is whole.
TEST(StrongContainer, ADestinationThatRefusesAWriteLosesOnlyItsEntry) {
    class Refusing final : public File {
    public:
        std::int64_t write(const void*, std::size_t) override { return -1; }
        std::int64_t read(void*, std::size_t) override { return -1; }
        bool seek(std::int64_t) override { return false; }
        std::int64_t position() override { return 0; }
        std::int64_t length() override { return 0; }
        bool truncate(std::int64_t) override { return false; }
        bool info(FileInfo&) override { return false; }
        bool setTimes(const FileTimes&) override { return false; }
    };
    MemorySources fs;
    fs.add("src/a", PatternBytes(2 * kStrongBlock, 5));
    fs.add("src/b", "b");
    const auto locked = Lock(fs, {"a", "b"});
    MemoryFile file(locked.bytes);
    StrongContainerReader reader(file);
    ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
    ASSERT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
    StrongEntryHeader h;
    ASSERT_EQ(reader.ReadNextEntry(h), Next::Entry);
    Refusing refusing;
    const auto restored = reader.DecodeEntryData(&refusing);
    EXPECT_EQ(restored.data, Data::NotWritten);
    EXPECT_EQ(restored.bytes, 0);
    ASSERT_EQ(reader.ReadNextEntry(h), Next::Entry);
    EXPECT_EQ(h.name, "b");
    MemoryFile sink;
    EXPECT_EQ(reader.DecodeEntryData(&sink).data, Data::Whole);
    EXPECT_EQ(sink.bytes(), "b");
    EXPECT_EQ(reader.ReadNextEntry(h), Next::End);
}

}  // namespace
}  // namespace rz
