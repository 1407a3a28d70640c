#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FaultyFileSystem.h"
#include "StrongSealV2.h"
#include "StrongTestSupport.h"
#include "TempTree.h"
#include "core/strong/StrongContainerV1.h"
#include "core/strong/StrongContainerV2.h"
#include "platform/MemoryFile.h"

namespace rz {
namespace {

using testing::AppendLe;
using testing::BuildV2Stream;
using testing::Call;
using testing::FaultyFileSystem;
using testing::Hex;
using testing::MemorySources;
using testing::PatternBytes;
using testing::ReadLe;
using testing::RecordedDerivations;
using testing::TempTree;
using testing::Unhex;
using testing::V2Item;
using testing::V2Stream;
using Reader = StrongContainerV2Reader;
using Data = Reader::Data;
using Header = Reader::Header;
using Index = Reader::Index;
using Next = Reader::Next;
using Password = Reader::Password;

const std::string kPassword = "Schl\xC3\xBCssel 1";  // "Schlüssel 1" as typed: UTF-8
constexpr std::size_t kChunk = kStrongChunk;
constexpr std::size_t kSealed = kStrongSealedChunk;

StrongV2WriterOptions Cheap() {
    StrongV2WriterOptions options;
    options.keyDerivation = testing::kCheapestKey;
    return options;
}

// What to lock: a file below "src", or an empty folder with the status given.
struct Put {
    std::string name;
    std::optional<FileInfo> folder = std::nullopt;
};

Put Folder(std::string name, FileTimes times = {7, 8, 9}, std::uint32_t mode = 0750) {
    FileInfo info;
    info.times = times;
    info.attributes = kAttrDirectory;
    info.mode = mode;
    return {std::move(name), info};
}

struct Locked {
    std::vector<EntryOutcome> outcomes;
    bool finished = false;
    std::string bytes;
};

Locked Lock(FileSystem& fs, const std::vector<Put>& puts, StrongV2WriterOptions options = Cheap(),
            const std::string& password = kPassword) {
    Locked locked;
    MemoryFile container;
    StrongContainerV2Writer writer(fs, container, std::move(options));
    if (!writer.WriteContainerHeader(password)) return locked;
    for (const auto& put : puts)
        locked.outcomes.push_back(put.folder ? writer.WriteFolder("src", put.name, *put.folder)
                                             : writer.WriteEntry("src", put.name));
    locked.finished = writer.Finish();
    locked.bytes = container.bytes();
    return locked;
}

const char* DataName(Data d) {
    switch (d) {
        case Data::Whole: return "whole";
        case Data::Withdrawn: return "withdrawn";
        case Data::Damaged: return "damaged";
        case Data::NotWritten: return "not written";
    }
    return "?";
}

struct Extracted {
    StrongEntry entry;
    Reader::Restored restored;
    std::string data;
};

// A container opened the way unlocking will: through the index when it is found, else by the walk.
struct Unlocked {
    Header header = Header::Missing;
    Password password = Password::Damaged;
    bool byIndex = false;
    std::vector<Extracted> entries;
    Next walkEnd = Next::Damaged;
    bool damage = false;
    bool indexDamaged = false;
    std::int64_t opened = 0;  // chunks decrypted

    // "index" or "walk", then "name=outcome" for each entry ("/bytes" after whole and withdrawn
    // ones), then for the index whether damage was found ("whole", "damaged"), for the walk how it
    // ended ("end", "damaged").
    std::vector<std::string> trace() const {
        std::vector<std::string> t{byIndex ? "index" : "walk"};
        for (const auto& e : entries) {
            std::string line = e.entry.name + "=" + DataName(e.restored.data);
            if (e.restored.data == Data::Whole || e.restored.data == Data::Withdrawn)
                line += "/" + std::to_string(e.restored.bytes);
            t.push_back(line);
        }
        if (byIndex) t.push_back(damage ? "damaged" : "whole");
        else t.push_back(walkEnd == Next::End ? "end" : "damaged");
        return t;
    }
};

Unlocked Unlock(const std::string& bytes, const std::string& password = kPassword, StrongV2ReaderOptions options = {}) {
    Unlocked u;
    MemoryFile file(bytes);
    Reader reader(file, options);
    u.header = reader.CheckContainerHeader();
    if (u.header != Header::Found) return u;
    u.password = reader.CheckContainerPassword(password);
    if (u.password != Password::Accepted) return u;
    if (reader.ReadIndex() == Index::Found) {
        u.byIndex = true;
        for (std::size_t k = 0; k < reader.count(); ++k) {
            Extracted e;
            e.entry = *reader.Entry(k);
            MemoryFile sink;
            e.restored = reader.DecodeEntry(k, &sink);
            e.data = sink.bytes();
            u.entries.push_back(std::move(e));
        }
    } else {
        for (;;) {
            Extracted e;
            u.walkEnd = reader.ReadNextEntry(e.entry);
            if (u.walkEnd != Next::Entry) break;
            MemoryFile sink;
            e.restored = reader.DecodeEntryData(&sink);
            e.data = sink.bytes();
            u.entries.push_back(std::move(e));
        }
    }
    u.damage = reader.damageFound();
    u.indexDamaged = reader.indexDamaged();
    u.opened = reader.chunksOpened();
    return u;
}

std::vector<std::string> Lines(std::initializer_list<std::string> lines) { return lines; }

// The same container with its trailer's magic changed, sealed again under the same key: the index
// cannot be found, and every chunk still authenticates.
std::string WithoutTrailer(const std::string& bytes) {
    auto plain = testing::OpenV2(kPassword, bytes);
    if (!plain) return {};
    plain->back() ^= 1;
    testing::V2SealOptions options;
    options.salt = bytes.substr(24, 16);
    options.prefix = bytes.substr(40, 16);
    return testing::SealV2(kPassword, *plain, options).bytes();
}

// Reader options for both ways of decrypting: on the caller's thread and ahead of it on two more.
const StrongV2ReaderOptions kOpeners[] = {{0}, {2}};

// ---------------------------------------------------------------------------------------------
// The layout

// Two files and an empty folder with fixed times, salt and nonce prefix. The plain header and the
// plain stream are built here field by field as docs/kryx-format.md lays them out, and sealed by
// the test's own framing (StrongSealV2.h); the whole container was generated once and checked
// against both.
TEST(StrongContainerV2, WriterReproducesAKnownContainer) {
    MemorySources fs;
    const FileTimes t1{132'000'000'000'000'000, 132'000'000'010'000'000, 132'000'000'020'000'000};
    const FileTimes t2{0x0123456789ABCDEF, 1, 0xFFFFFFFFFFFFFFFF};
    const FileTimes t3{5, 6, 7};
    fs.add("src/Notiz.txt", "Hallo, Welt!\n", t1, kAttrArchive).mode = 0644;
    fs.add("src/Ordner/\xC3\x9C" "ber.bin", std::string("\x00\x01\x02\xFF", 4), t2, kAttrArchive | kAttrReadOnly).mode = 04755;
    StrongV2WriterOptions options = Cheap();
    options.fixedSalt.emplace();
    for (std::size_t i = 0; i < kStrongSaltBytes; ++i) (*options.fixedSalt)[i] = static_cast<std::uint8_t>(i);
    options.fixedNoncePrefix.emplace();
    for (std::size_t i = 0; i < kStrongNoncePrefixBytes; ++i) (*options.fixedNoncePrefix)[i] = static_cast<std::uint8_t>(0x10 + i);

    const auto locked = Lock(fs, {{"Notiz.txt"}, {"Ordner/\xC3\x9C" "ber.bin"}, Folder("Leer", t3, 0700)}, options, "Kennwort");
    ASSERT_TRUE(locked.finished);
    ASSERT_EQ(locked.outcomes, std::vector<EntryOutcome>(3, EntryOutcome::EntryWritten));

    const std::string header("\x89KRYX\r\n\x1A"                          // magic
                             "\x02\x00" "\x02\x00"                       // version 2, Argon2id 1.3
                             "\x01\x00\x00\x00"                          // opslimit 1
                             "\x00\x20\x00\x00\x00\x00\x00\x00"          // memlimit 8192
                             "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F"  // salt
                             "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F"  // nonce prefix
                             "\x00\x00\x00\x00\x00\x00\x00\x00",         // reserved
                             64);
    EXPECT_EQ(Hex(locked.bytes.substr(0, 64)), Hex(header));

    // The plain stream: per entry its record (name length, name, kind, length, times, attributes,
    // mode), then a file's one segment and the whole mark; the index; no padding; the trailer.
    std::string stream, index;
    const auto record = [&](std::string_view name, int kind, std::uint64_t length, const FileTimes& t, std::uint32_t attributes,
                            std::uint32_t mode) {
        const std::uint64_t offset = stream.size();
        AppendLe(stream, name.size(), 2);
        stream += name;
        AppendLe(stream, kind, 1);
        AppendLe(stream, length, 8);
        for (FileTime time : {t.creation, t.lastAccess, t.lastWrite}) AppendLe(stream, time, 8);
        AppendLe(stream, attributes, 4);
        AppendLe(stream, mode, 4);
        AppendLe(index, offset, 8);
        AppendLe(index, kind, 1);
        AppendLe(index, 0, 1);  // whole
        AppendLe(index, length, 8);
        for (FileTime time : {t.creation, t.lastAccess, t.lastWrite}) AppendLe(index, time, 8);
        AppendLe(index, attributes, 4);
        AppendLe(index, mode, 4);
        AppendLe(index, name.size(), 2);
        index += name;
    };
    record("Notiz.txt", 0, 13, t1, 32, 0644);
    AppendLe(stream, 13, 4);
    stream += "Hallo, Welt!\n";
    AppendLe(stream, 0, 4);
    record("Ordner\\\xC3\x9C" "ber.bin", 0, 4, t2, 33, 04755);
    AppendLe(stream, 4, 4);
    stream += std::string("\x00\x01\x02\xFF", 4);
    AppendLe(stream, 0, 4);
    record("Leer", 1, 0, t3, 16, 0700);
    const std::uint64_t indexOffset = stream.size();
    stream += index;
    AppendLe(stream, indexOffset, 8);
    AppendLe(stream, index.size(), 8);
    AppendLe(stream, 3, 8);
    stream += "KRYXTAIL";

    const auto opened = testing::OpenV2("Kennwort", locked.bytes);
    ASSERT_TRUE(opened);
    EXPECT_EQ(Hex(*opened), Hex(stream));
    testing::V2SealOptions seal;
    seal.salt = header.substr(24, 16);
    seal.prefix = header.substr(40, 16);
    EXPECT_EQ(Hex(testing::SealV2("Kennwort", stream, seal).bytes()), Hex(locked.bytes));
    // Header, key check, one chunk of the stream and its tag.
    EXPECT_EQ(locked.bytes.size(), 64 + 16 + stream.size() + 16);

    const std::string expected = Unhex(
        // plain header
        "894b5259580d0a1a020002000100000000200000000000000001020304050607"
        "08090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f0000000000000000"
        // key check
        "a53da57acb267e836c1da7bab00492b0"
        // the only chunk: the stream and its tag
        "0ccb097ac095bf619fc505eee97c713c707512f7b406a7dc77a4c2787e95664a959fd89049d48e15d730d6706e9fba07"
        "d4e3c6793caa733b9b159fb9c62cba7c2852b98aea5aa7ae54f24de987e83230ac8f7f3597b261cee648a175b365c44f"
        "2789418eacc1fd4d5e08c5e74c44021b085f1691bfd27cfd72ef935d1ca85feb40c074a5c44c9b2aa7052602d4ae8a9a"
        "2d0efd84cd1cd3bdd00665ab3bc20ac09d79d77296f40a01f3723f1f40857bfe62232fe4c9b34423c595166f91df2ff2"
        "00cfec897736aebf3215b967b2fdf6aa3d6b6539cac1d71531b2149ca42976d5da57103cbc343aa85f0dd73062395a6c"
        "cb3c3100bb216e76b1c2f37223353c75f252b258af6b8fde81e8d7938ff18f5663646905821b6a6288d2fd9b946c00d0"
        "486e2dd8e6b65590f9b0035cdf3a071e0cdc36c2b1afd2ac61e09561890ee95300969382a06227ba99f45f63582a22d6"
        "c696bdc2b39cbb0e9f17c8a19834c5c81486228dfe327910cd43fb64d13e166f65768c5b7f33bda6bd38058788633c4b"
        "2246d2e0e334f08930f787734504801e3a8612545fc52539c613e3c4b74708e09da1c16b22a816a8");
    EXPECT_EQ(Hex(locked.bytes), Hex(expected));

    const auto u = Unlock(locked.bytes, "Kennwort");
    EXPECT_EQ(u.trace(), Lines({"index", "Notiz.txt=whole/13", "Ordner\\\xC3\x9C" "ber.bin=whole/4", "Leer=whole/0", "whole"}));
    ASSERT_EQ(u.entries.size(), 3u);
    EXPECT_EQ(u.entries[1].entry.mode, 0755u);  // stored 04755: set-user-ID is not handed out
    EXPECT_EQ(u.entries[2].entry.kind, StrongEntryKind::Folder);
    EXPECT_EQ(u.entries[2].entry.mode, 0700u);
    EXPECT_EQ(u.entries[2].entry.times, t3);
}

// Chunks sealed on worker threads go out in their order, each once: the bytes are those sealed on
// the caller's thread, for a container of several batches.
TEST(StrongContainerV2, SealingOnWorkersWritesTheSameBytes) {
    MemorySources fs;
    std::vector<Put> puts;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "f" + std::to_string(i);
        fs.add("src/" + name, PatternBytes(static_cast<std::size_t>(i) * 37'000, static_cast<unsigned>(i)));
        puts.push_back({name});
    }
    puts.push_back(Folder("leer"));
    std::string bytes[2];
    for (const int sealers : {0, 2}) {
        StrongV2WriterOptions options = Cheap();
        options.fixedSalt.emplace();
        options.fixedNoncePrefix.emplace();
        options.sealers = sealers;
        const auto locked = Lock(fs, puts, options);
        ASSERT_TRUE(locked.finished);
        bytes[sealers / 2] = locked.bytes;
    }
    EXPECT_GT(bytes[0].size(), 4 * 16 * kSealed);  // more batches than are in flight at once
    EXPECT_TRUE(bytes[0] == bytes[1]);
    EXPECT_EQ(testing::OpenV2(kPassword, bytes[0]), testing::OpenV2(kPassword, bytes[1]));
}

TEST(StrongContainerV2, AnEmptyContainerIsHeaderKeyCheckAndTrailer) {
    MemorySources fs;
    const auto locked = Lock(fs, {});
    ASSERT_TRUE(locked.finished);
    EXPECT_EQ(locked.bytes.size(), 64u + 16u + 32u + 16u);
    EXPECT_EQ(testing::OpenV2(kPassword, locked.bytes), testing::V2Trailer(0, 0, 0));
    EXPECT_EQ(Unlock(locked.bytes).trace(), Lines({"index", "whole"}));
}

// The trailer lies wholly in the last chunk: a stream whose trailer would straddle two chunks gets
// zero padding up to the boundary, and the last chunk then holds the trailer alone.
TEST(StrongContainerV2, TheTrailerNeverStraddlesTwoChunks) {
    // One file "a" of L bytes: record 44, segment field 4, the data, mark 4, index record 53, so the
    // trailer starts at 105 + L (plus padding).
    struct Case {
        const char* what;
        std::size_t length;
        std::size_t padding;
        std::size_t chunks;
    } cases[] = {
        {"the stream ends one byte before a boundary", kChunk - 32 - 105 - 1, 0, 1},
        {"the stream ends on a boundary", kChunk - 32 - 105, 0, 1},
        {"the stream would end one byte after a boundary", kChunk - 32 - 105 + 1, 31, 2},
        {"the trailer starts on a boundary", kChunk - 105, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySources fs;
        fs.add("src/a", PatternBytes(c.length, 3));
        const auto locked = Lock(fs, {{"a"}});
        ASSERT_TRUE(locked.finished);
        const std::size_t plain = 105 + c.length + c.padding + 32;
        EXPECT_EQ((plain + kChunk - 1) / kChunk, c.chunks);
        EXPECT_EQ(locked.bytes.size(), 80 + plain + 16 * c.chunks);
        const auto stream = testing::OpenV2(kPassword, locked.bytes);
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->size(), plain);
        EXPECT_EQ(stream->substr(105 + c.length, c.padding), std::string(c.padding, '\0'));
        EXPECT_EQ(stream->substr(plain - 32), testing::V2Trailer(105 + c.length - 53, 53, 1));
        EXPECT_EQ(Unlock(locked.bytes).trace(), Lines({"index", "a=whole/" + std::to_string(c.length), "whole"}));

        // Padding that is not zero, or no padding where it is due, does not read as the trailer's.
        if (c.padding > 0) {
            std::string changed = *stream;
            changed[105 + c.length + 3] = 1;
            const auto u = Unlock(testing::SealV2(kPassword, changed).bytes());
            EXPECT_EQ(u.trace(), Lines({"walk", "a=whole/" + std::to_string(c.length), "end"}));
            EXPECT_TRUE(u.indexDamaged);
            const std::string unpadded = stream->substr(0, 105 + c.length) + stream->substr(plain - 32);
            EXPECT_TRUE(Unlock(testing::SealV2(kPassword, unpadded).bytes()).indexDamaged);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Round trips

// A sparse file of more than 4 GiB, locked from the real file system into a container on disk and
// taken out again through the index: lengths, chunk numbers and offsets are 64-bit all the way
// through. Marks at the start, across the 4 GiB line and at the end show every byte in its place.
TEST(StrongContainerV2, AFileOver4GiBRoundTrips) {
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
    {
        auto container = SystemFileSystem().createReplacement(tree.path("c.kryx"));
        ASSERT_TRUE(container);
        StrongContainerV2Writer writer(SystemFileSystem(), *container, Cheap());
        ASSERT_TRUE(writer.WriteContainerHeader(kPassword));
        EXPECT_EQ(writer.WriteEntry(tree.path("src"), "gross.bin"), EntryOutcome::EntryWritten);
        ASSERT_TRUE(writer.Finish());
        ASSERT_TRUE(container->commit());
    }
    std::filesystem::remove(tree.path("src/gross.bin"));

    const auto file = SystemFileSystem().openRead(tree.path("c.kryx"));
    ASSERT_TRUE(file);
    Reader reader(*file);
    ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
    ASSERT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
    ASSERT_EQ(reader.ReadIndex(), Index::Found);
    ASSERT_EQ(reader.count(), 1u);
    EXPECT_EQ(reader.Entry(0)->length, size);
    testing::ExpectingSparse sink(marks);
    const auto restored = reader.DecodeEntry(0, &sink);
    EXPECT_EQ(restored.data, Data::Whole);
    EXPECT_EQ(restored.bytes, size);
    EXPECT_EQ(sink.at, size);
    EXPECT_EQ(sink.wrong, 0);
    EXPECT_FALSE(reader.damageFound());
}

TEST(StrongContainerV2, RoundTripKeepsNamesKindsLengthsTimesModesAndData) {
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "Ebene" + std::to_string(i) + "/";
    struct Case {
        std::string name;
        std::size_t size;
        std::uint32_t mode;
        std::uint32_t handedOut;
        bool folder = false;
    } cases[] = {
        {"leer", 0, 0644, 0644},
        {"block-1", kChunk - 1, 0600, 0600},
        {"block", kChunk, 0755, 0755},
        {"block+1", kChunk + 1, 04755, 0755},
        {"alle Bits", 10, 07777, 01777},
        {"keine Bits", 10, 0, 0},
        {deep + "tief.txt", 5, 0640, 0640},
        {"\xC3\x84rger/\xC3\x9C" "berma\xC3\x9F/gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC.txt", 300, 0444, 0444},  // Ärger/Übermaß/größe €.txt
        {"zwei Bl\xC3\xB6" "cke", 2 * kChunk + 17, 02755, 0755},
        {"leerer Ordner", 0, 01777, 01777, true},
        {deep + "\xC3\x96" "de", 0, 0700, 0700, true},  // Öde
    };
    MemorySources fs;
    std::vector<Put> puts;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const FileTimes times{1000 + i, 2000 + i, 0xFFFF'0000'0000'0000 + i};
        if (cases[i].folder) {
            Put folder = Folder(cases[i].name, times, cases[i].mode);
            folder.folder->attributes = static_cast<std::uint32_t>(i);
            puts.push_back(folder);
            continue;
        }
        fs.add("src/" + cases[i].name, PatternBytes(cases[i].size, static_cast<unsigned>(i)), times,
               static_cast<std::uint32_t>(i)).mode = cases[i].mode;
        puts.push_back({cases[i].name});
    }
    const auto locked = Lock(fs, puts);
    ASSERT_TRUE(locked.finished);
    EXPECT_EQ(locked.outcomes, std::vector<EntryOutcome>(puts.size(), EntryOutcome::EntryWritten));

    // Through the index, and by the walk when the trailer is lost.
    const std::string noTrailer = WithoutTrailer(locked.bytes);
    for (const std::string* bytes : {&locked.bytes, &noTrailer}) {
        for (const auto& options : kOpeners) {
            SCOPED_TRACE(bytes == &locked.bytes ? "index" : "walk");
            SCOPED_TRACE(options.openers);
            const auto u = Unlock(*bytes, kPassword, options);
            EXPECT_EQ(u.byIndex, bytes == &locked.bytes);
            ASSERT_EQ(u.entries.size(), std::size(cases));
            for (std::size_t i = 0; i < std::size(cases); ++i) {
                SCOPED_TRACE(cases[i].name);
                std::string stored = cases[i].name;
                std::replace(stored.begin(), stored.end(), '/', '\\');
                const auto& e = u.entries[i];
                EXPECT_EQ(e.entry.name, stored);
                EXPECT_EQ(e.entry.kind, cases[i].folder ? StrongEntryKind::Folder : StrongEntryKind::File);
                EXPECT_EQ(e.entry.length, static_cast<std::int64_t>(cases[i].size));
                EXPECT_EQ(e.entry.times, (FileTimes{1000 + i, 2000 + i, 0xFFFF'0000'0000'0000 + i}));
                EXPECT_EQ(e.entry.attributes, static_cast<std::uint32_t>(i));
                EXPECT_EQ(e.entry.mode, cases[i].handedOut);
                EXPECT_FALSE(e.entry.withdrawn);
                EXPECT_EQ(e.restored.data, Data::Whole);
                EXPECT_TRUE(e.data == PatternBytes(cases[i].folder ? 0 : cases[i].size, static_cast<unsigned>(i)));
            }
            EXPECT_EQ(u.damage, bytes != &locked.bytes);
            if (!u.byIndex) {
                EXPECT_EQ(u.walkEnd, Next::End);
            }
        }
    }
}

// Three entries around a 32 KiB file in a container of 16 chunks: the listing decrypts only the
// last chunk (index and trailer), taking the small file out only its own chunks.
TEST(StrongContainerV2, OneEntryCostsOnlyItsOwnChunks) {
    MemorySources fs;
    fs.add("src/vorher", PatternBytes(500'000, 1));
    fs.add("src/klein", PatternBytes(32 * 1024, 2));
    fs.add("src/nachher", PatternBytes(500'000, 3));
    const auto locked = Lock(fs, {{"vorher"}, {"klein"}, {"nachher"}});
    ASSERT_TRUE(locked.finished);
    const std::size_t chunks = (locked.bytes.size() - 80 + kSealed - 1) / kSealed;
    ASSERT_EQ(chunks, 16u);
    for (const auto& options : kOpeners) {
        SCOPED_TRACE(options.openers);
        MemoryFile file(locked.bytes);
        Reader reader(file, options);
        ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
        ASSERT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
        ASSERT_EQ(reader.ReadIndex(), Index::Found);
        EXPECT_EQ(reader.chunksOpened(), 1);
        ASSERT_EQ(reader.count(), 3u);
        const std::vector<StrongEntry> entries = testing::IndexedEntries(reader);
        ASSERT_EQ(entries.size(), 3u);
        const StrongEntry& small = entries[1];
        EXPECT_EQ(small.name, "klein");
        EXPECT_EQ(small.length, 32 * 1024);
        MemoryFile sink;
        EXPECT_EQ(reader.DecodeEntry(1, &sink).data, Data::Whole);
        EXPECT_TRUE(sink.bytes() == PatternBytes(32 * 1024, 2));
        const std::uint64_t first = small.recordOffset / kChunk, last = (entries[2].recordOffset - 1) / kChunk;
        EXPECT_EQ(reader.chunksOpened(), static_cast<std::int64_t>(1 + last - first + 1));
        EXPECT_LE(reader.chunksOpened(), 3);

        // Checking every entry authenticates every chunk.
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(reader.DecodeEntry(k, nullptr).data, Data::Whole);
        EXPECT_GE(reader.chunksOpened(), static_cast<std::int64_t>(chunks));
        EXPECT_FALSE(reader.damageFound());
    }
}

// Entries taken in rising order, backwards, and in a mixed order, from a container of more chunks
// than are read ahead, with two chunks damaged: each entry comes out as it went in, or damaged when
// it has bytes in a damaged chunk, whatever was read ahead and let go before.
TEST(StrongContainerV2, EntriesComeOutInAnyOrder) {
    MemorySources fs;
    std::vector<Put> puts;
    std::vector<std::string> data;
    for (int i = 0; i < 120; ++i) {
        data.push_back(PatternBytes(static_cast<std::size_t>(i % 7) * 30'000 + 11, static_cast<unsigned>(i)));
        fs.add("src/e" + std::to_string(i), data.back());
        puts.push_back({"e" + std::to_string(i)});
    }
    const auto locked = Lock(fs, puts);
    ASSERT_TRUE(locked.finished);
    const std::size_t chunks = (locked.bytes.size() - 80 + kSealed - 1) / kSealed;
    ASSERT_GT(chunks, 8u * 16u);
    std::string damaged = locked.bytes;
    const std::size_t bad[] = {20, 100};
    for (const std::size_t c : bad) damaged[80 + c * kSealed + 1000] ^= 1;

    std::vector<std::size_t> rising(puts.size()), backwards, mixed;
    for (std::size_t k = 0; k < rising.size(); ++k) rising[k] = k;
    backwards.assign(rising.rbegin(), rising.rend());
    for (std::size_t k = 0; k < rising.size(); ++k) mixed.push_back((k * 47) % rising.size());
    for (const auto& options : kOpeners) {
        for (const auto* order : {&rising, &backwards, &mixed}) {
            SCOPED_TRACE(options.openers);
            SCOPED_TRACE(order == &rising ? "rising" : order == &backwards ? "backwards" : "mixed");
            MemoryFile file(damaged);
            Reader reader(file, options);
            ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
            ASSERT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
            ASSERT_EQ(reader.ReadIndex(), Index::Found);
            const std::vector<StrongEntry> entries = testing::IndexedEntries(reader);
            ASSERT_EQ(entries.size(), puts.size());
            for (const std::size_t k : *order) {
                SCOPED_TRACE(k);
                const std::uint64_t first = entries[k].recordOffset / kChunk;
                const std::uint64_t last = ((k + 1 < entries.size() ? entries[k + 1].recordOffset : 0) - 1) / kChunk;
                const bool lost = std::any_of(std::begin(bad), std::end(bad), [&](std::size_t c) {
                    return c >= first && (k + 1 == entries.size() || c <= last);
                });
                MemoryFile sink;
                const auto restored = reader.DecodeEntry(k, &sink);
                EXPECT_EQ(restored.data, lost ? Data::Damaged : Data::Whole);
                if (!lost) {
                    EXPECT_TRUE(sink.bytes() == data[k]);
                }
            }
            EXPECT_TRUE(reader.damageFound());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Password and header

TEST(StrongContainerV2, OnlyTheTypedPasswordOpens) {
    MemorySources fs;
    fs.add("src/a", "geheim");
    const auto locked = Lock(fs, {{"a"}});
    // Another case, a space more, nothing, the Windows-1252 form of the same text.
    for (const std::string typed : {"schl\xC3\xBCssel 1", "Schl\xC3\xBCssel 1 ", "", "Schl\xFCssel 1"}) {
        MemoryFile file(locked.bytes);
        Reader reader(file);
        ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
        EXPECT_EQ(reader.CheckContainerPassword(typed), Password::Refused) << typed;
        EXPECT_EQ(reader.ReadIndex(), Index::Damaged);
        // A refused password leaves the reader ready for the next try, and was no damage.
        EXPECT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
        EXPECT_EQ(reader.ReadIndex(), Index::Found);
        EXPECT_FALSE(reader.indexDamaged());
        EXPECT_FALSE(reader.damageFound());
    }
}

// Limits beyond the accepted ones, another version or algorithm, reserved bytes in use: the header
// is refused and no key is derived, whatever is asked afterwards. A changed byte anywhere in the
// header or the key check refuses the password.
TEST(StrongContainerV2, HostileOrChangedHeadersAreRefused) {
    MemorySources fs;
    fs.add("src/a", "x");
    const auto locked = Lock(fs, {{"a"}});
    const std::string rest = locked.bytes.substr(kStrongHeaderBytes);
    const std::string salt(16, 's'), prefix(16, 'p');
    const auto header = [&](KeyDerivation cost, std::uint16_t version = 2, std::uint16_t algorithm = 2,
                            std::string_view reserved = std::string_view("\0\0\0\0\0\0\0\0", 8)) {
        return testing::V2Header(cost, salt, prefix, version, algorithm, reserved);
    };
    struct Case {
        const char* what;
        std::string header;
        Header expected;
    } cases[] = {
        {"memory 2^40", header({1, std::uint64_t{1} << 40}), Header::Refused},
        {"memory below libsodium's minimum", header({1, 8191}), Header::Refused},
        {"no pass", header({0, 8192}), Header::Refused},
        {"5 passes over 1 GiB", header({5, kStrongMemMax}), Header::Refused},
        {"4 passes over 256 MiB", header({4, kStrongMemMax}), Header::Refused},
        {"version 1", header({1, 8192}, 1), Header::Unsupported},
        {"version 3", header({1, 8192}, 3), Header::Unsupported},
        // No writer of version 2 wrote another key derivation: damage, not something newer.
        {"Argon2i", header({1, 8192}, 2, 1), Header::Damaged},
        {"a reserved byte set", header({1, 8192}, 2, 2, std::string_view("\0\0\0\0\0\0\0\1", 8)), Header::Damaged},
        {"cut within", locked.bytes.substr(0, 63), Header::Damaged},
        {"no magic", "\x89KRYX\r\n\x1B" + locked.bytes.substr(8), Header::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFile file(c.header.size() == 64 ? c.header + rest : c.header);
        Reader reader(file);
        RecordedDerivations().clear();
        EXPECT_EQ(reader.CheckContainerHeader(), c.expected);
        EXPECT_EQ(reader.CheckContainerPassword(kPassword), Password::Damaged);
        EXPECT_TRUE(RecordedDerivations().list.empty());
    }
    // Any bit of the header that leaves it acceptable, or of the key check, refuses the password.
    for (const std::size_t at : {12u, 17u, 24u, 39u, 40u, 55u, 64u, 79u}) {
        SCOPED_TRACE(at);
        std::string changed = locked.bytes;
        changed[at] ^= at == 12 ? 2 : 1;
        const auto u = Unlock(changed);
        EXPECT_EQ(u.header, Header::Found);
        EXPECT_EQ(u.password, Password::Refused);
    }
    RecordedDerivations().clear();
    EXPECT_EQ(Unlock(locked.bytes).password, Password::Accepted);
    ASSERT_EQ(RecordedDerivations().list.size(), 1u);
    EXPECT_EQ(RecordedDerivations().list[0].opsLimit, 1u);
    EXPECT_EQ(RecordedDerivations().list[0].memLimit, 8192u);
}

TEST(StrongContainerV2, DefaultLimitsAreModerate) {
    MemorySources fs;
    fs.add("src/a", "inhalt");
    const auto locked = Lock(fs, {{"a"}}, {});
    ASSERT_TRUE(locked.finished);
    EXPECT_EQ(ReadLe(locked.bytes, 12, 4), crypto_pwhash_OPSLIMIT_MODERATE);
    EXPECT_EQ(ReadLe(locked.bytes, 16, 8), crypto_pwhash_MEMLIMIT_MODERATE);
    EXPECT_EQ(Unlock(locked.bytes).trace(), Lines({"index", "a=whole/6", "whole"}));
}

// The version field tells which reader to take: each reader refuses the other's containers, and
// version 1 containers still open through version 1's reader.
TEST(StrongContainerV2, TheVersionFieldPicksTheReader) {
    MemorySources fs;
    fs.add("src/a", "eins");
    const std::string v2 = Lock(fs, {{"a"}}).bytes;
    MemoryFile v1;
    {
        StrongWriterOptions options;
        options.keyDerivation = testing::kCheapestKey;
        StrongContainerWriter writer(fs, v1, options);
        ASSERT_TRUE(writer.WriteContainerHeader(kPassword));
        ASSERT_EQ(writer.WriteEntry("src", "a"), EntryOutcome::EntryWritten);
        ASSERT_TRUE(writer.Finish());
    }
    MemoryFile v2File(v2), v1File(v1.bytes()), kry(std::string("\xCA\xFF\x00\x00", 4)), shortFile("\x89KRYX\r\n\x1A\x02");
    EXPECT_EQ(StrongContainerVersion(v2File), 2);
    EXPECT_EQ(StrongContainerVersion(v1File), 1);
    EXPECT_EQ(StrongContainerVersion(kry), 0);
    EXPECT_EQ(StrongContainerVersion(shortFile), 0);

    EXPECT_EQ(Reader(v1File).CheckContainerHeader(), Header::Unsupported);
    StrongContainerReader oldReader(v2File);
    EXPECT_EQ(oldReader.CheckContainerHeader(), StrongContainerReader::Header::Unsupported);
    StrongContainerReader v1Reader(v1File);
    ASSERT_EQ(v1Reader.CheckContainerHeader(), StrongContainerReader::Header::Found);
    ASSERT_EQ(v1Reader.CheckContainerPassword(kPassword), StrongContainerReader::Password::Accepted);
    StrongEntryHeader h;
    ASSERT_EQ(v1Reader.ReadNextEntry(h), StrongContainerReader::Next::Entry);
    MemoryFile sink;
    EXPECT_EQ(v1Reader.DecodeEntryData(&sink).data, StrongContainerReader::Data::Whole);
    EXPECT_EQ(sink.bytes(), "eins");
    EXPECT_EQ(v1Reader.ReadNextEntry(h), StrongContainerReader::Next::End);
}

// ---------------------------------------------------------------------------------------------
// Damage

// Three entries in one chunk. Every cut is refused: in the header, as no container or a damaged
// one; in the key check, as damaged before a key is derived; after it, the only chunk does not
// authenticate at the last place, so neither the index nor any entry is read.
TEST(StrongContainerV2, EveryCutOfASmallContainerIsFound) {
    MemorySources fs;
    fs.add("src/a", PatternBytes(100, 1));
    fs.add("src/b/c", "");
    fs.add("src/d", "d");
    const auto locked = Lock(fs, {{"a"}, Folder("b"), {"b/c"}, {"d"}});
    ASSERT_TRUE(locked.finished);
    ASSERT_EQ(Unlock(locked.bytes).trace(), Lines({"index", "a=whole/100", "b=whole/0", "b\\c=whole/0", "d=whole/1", "whole"}));
    for (std::size_t cut = 0; cut < locked.bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        RecordedDerivations().clear();
        const auto u = Unlock(locked.bytes.substr(0, cut));
        if (cut < 8) {
            EXPECT_EQ(u.header, Header::Missing);
        } else if (cut < 64) {
            EXPECT_EQ(u.header, Header::Damaged);
        } else if (cut < 80) {
            EXPECT_EQ(u.password, Password::Damaged);
            EXPECT_TRUE(RecordedDerivations().list.empty());
        } else {
            EXPECT_EQ(u.trace(), Lines({"walk", "damaged"}));
            EXPECT_TRUE(u.damage);
        }
    }
}

// Eight entries over four chunks. Stream offsets (records of 44 bytes, as every name is one letter):
//   a [0, 1052)            chunk 0       e [101254, 181310)   chunks 1-2
//   b [1052, 101108)       chunks 0-1    f [181310, 181372)   chunk 2
//   c [101108, 101152)     chunk 1       g [181372, 241424)   chunks 2-3
//   d [101152, 101254)     chunk 1       h [241424, 241481)   chunk 3, then the index and trailer
struct FourChunks {
    std::vector<Put> puts = {{"a"}, {"b"}, Folder("c"), {"d"}, {"e"}, {"f"}, {"g"}, {"h"}};
    std::map<std::string, std::string> data = {{"a", PatternBytes(1000, 1)},  {"b", PatternBytes(100'000, 2)},
                                               {"d", PatternBytes(50, 4)},    {"e", PatternBytes(80'000, 5)},
                                               {"f", PatternBytes(10, 6)},    {"g", PatternBytes(60'000, 7)},
                                               {"h", PatternBytes(5, 8)}};
    MemorySources fs;
    std::string bytes;
    FourChunks() {
        for (const auto& [name, content] : data) fs.add("src/" + name, content);
        bytes = Lock(fs, puts).bytes;
    }
    std::string Again() { return Lock(fs, puts).bytes; }
    std::string Chunk(std::size_t i) const { return bytes.substr(80 + i * kSealed, kSealed); }
    std::string Whole(const std::string& name) const {
        const auto it = data.find(name);
        return name + "=whole/" + std::to_string(it == data.end() ? 0 : it->second.size());
    }
    // Each entry whole except those named in lost, which are damaged.
    std::vector<std::string> ByIndex(const std::string& lost) const {
        std::vector<std::string> t{"index"};
        for (const auto& put : puts)
            t.push_back(lost.find(put.name) != std::string::npos ? put.name + "=damaged" : Whole(put.name));
        t.push_back(lost.empty() ? "whole" : "damaged");
        return t;
    }
    // The walk: the entries before `stop` whole, `stop` damaged, and there it ends; with chunk 0
    // lost, not even the first record is read.
    std::vector<std::string> Walk(const std::string& stop) const {
        std::vector<std::string> t{"walk"};
        if (stop.empty()) return {"walk", "damaged"};
        for (const auto& put : puts) {
            if (put.name == stop) {
                t.push_back(stop + "=damaged");
                break;
            }
            t.push_back(Whole(put.name));
        }
        t.push_back("damaged");
        return t;
    }
    // The data a damaged entry handed out came from its start.
    void CheckPrefixes(const Unlocked& u) const {
        for (const auto& e : u.entries) {
            const auto it = data.find(e.entry.name);
            const std::string& original = it == data.end() ? std::string() : it->second;
            EXPECT_TRUE(original.compare(0, e.data.size(), e.data) == 0) << e.entry.name;
        }
    }
};

TEST(StrongContainerV2, AChangedByteCostsOnlyTheEntriesInItsChunk) {
    const FourChunks m;
    ASSERT_EQ(m.bytes.size(), 80 + 3 * kSealed + (241481 + 8 * 53 + 32 - 3 * kChunk) + 16);
    struct Case {
        const char* what;
        std::size_t at;
        std::vector<std::string> trace;
    } cases[] = {
        {"chunk 0", 80 + 500, m.ByIndex("ab")},
        {"chunk 0's tag", 80 + kSealed - 1, m.ByIndex("ab")},
        {"chunk 1", 80 + kSealed + 40'000, m.ByIndex("bcde")},
        {"chunk 2", 80 + 2 * kSealed + 7, m.ByIndex("efg")},
        // The last chunk holds the index and the trailer: the walk reads up to it.
        {"chunk 3", 80 + 3 * kSealed + 100, m.Walk("g")},
        {"chunk 3's tag", m.bytes.size() - 1, m.Walk("g")},
    };
    for (const auto& c : cases) {
        for (const auto& options : kOpeners) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(options.openers);
            std::string changed = m.bytes;
            changed[c.at] ^= 0x10;
            const auto u = Unlock(changed, kPassword, options);
            EXPECT_EQ(u.trace(), c.trace);
            EXPECT_TRUE(u.damage);
            m.CheckPrefixes(u);
        }
    }
}

// A walk stops at the first chunk that does not authenticate and decrypts nothing behind it: with
// chunk 0 and the last one damaged, those two are all the reader tries.
TEST(StrongContainerV2, AWalkDecryptsNothingPastWhereItStops) {
    const FourChunks m;
    std::string changed = m.bytes;
    changed[80 + 500] ^= 0x10;
    changed[m.bytes.size() - 1] ^= 0x10;
    for (const auto& options : kOpeners) {
        SCOPED_TRACE(options.openers);
        const auto u = Unlock(changed, kPassword, options);
        EXPECT_EQ(u.trace(), m.Walk(""));
        EXPECT_EQ(u.opened, 2);
    }
}

// Chunks taken out, put in twice, swapped, brought from another container under the same
// password, or bytes put behind the end: each is found, and costs what its chunks held.
TEST(StrongContainerV2, ChunksRemovedReorderedOrAddedAreFound) {
    FourChunks m;
    const std::string front = m.bytes.substr(0, 80);
    const std::string other = m.Again();  // the same entries, another salt and nonce prefix
    const std::string otherChunk1 = other.substr(80 + kSealed, kSealed);
    ASSERT_EQ(other.size(), m.bytes.size());
    ASSERT_NE(otherChunk1, m.Chunk(1));
    const std::string last = m.bytes.substr(80 + 3 * kSealed);
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> trace;
    } cases[] = {
        {"as written", m.bytes, m.ByIndex("")},
        {"chunks 0 and 1 swapped", front + m.Chunk(1) + m.Chunk(0) + m.Chunk(2) + last, m.ByIndex("abcde")},
        {"chunk 1 in place of chunk 2", front + m.Chunk(0) + m.Chunk(1) + m.Chunk(1) + last, m.ByIndex("efg")},
        {"chunk 1 from another container", front + m.Chunk(0) + otherChunk1 + m.Chunk(2) + last, m.ByIndex("bcde")},
        {"the other container's front", other.substr(0, 80) + m.bytes.substr(80), {"walk", "damaged"}},
        {"without chunk 2", front + m.Chunk(0) + m.Chunk(1) + last, m.Walk("e")},
        // Chunk 2 is now at the last place, where only a chunk sealed as the last authenticates.
        {"without the last chunk", front + m.Chunk(0) + m.Chunk(1) + m.Chunk(2), m.Walk("e")},
        {"one byte behind the end", m.bytes + std::string(1, '\0'), m.Walk("g")},
        {"the last chunk twice", m.bytes + last, m.Walk("g")},
        {"a second container behind it", m.bytes + m.bytes, m.Walk("g")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto u = Unlock(c.bytes);
        if (std::string(c.what) == "the other container's front") {
            // Its key check holds for its own header, which every chunk here is not sealed with.
            EXPECT_EQ(u.password, Password::Accepted);
        }
        EXPECT_EQ(u.trace(), c.trace);
        EXPECT_EQ(u.damage, c.trace != m.ByIndex(""));
        m.CheckPrefixes(u);
    }
}

// Cuts at and around each chunk boundary: the walk reads what lies in chunks that are there whole
// and not at the last place (only the last chunk may authenticate there).
TEST(StrongContainerV2, CutsAroundEveryChunkBoundaryAreFound) {
    const FourChunks m;
    const char* stops[] = {"", "b", "e", "g"};  // the first entry with bytes in chunk k
    for (std::size_t k = 1; k <= 3; ++k) {
        const std::size_t boundary = 80 + k * kSealed;
        struct Cut {
            std::size_t at;
            std::size_t readable;  // chunks the walk can read
        } cuts[] = {{boundary - 1, k - 1}, {boundary, k - 1}, {boundary + 1, k}, {boundary + 16, k}, {boundary + 17, k}};
        for (const auto& cut : cuts) {
            SCOPED_TRACE(cut.at);
            const auto u = Unlock(m.bytes.substr(0, cut.at));
            EXPECT_EQ(u.trace(), m.Walk(stops[cut.readable]));
            m.CheckPrefixes(u);
        }
    }
}

// The index or the trailer lost, or written with content that does not hold together (sealed
// under the right key, so only the checks can find it): the index is reported damaged and the
// walk reads every entry.
TEST(StrongContainerV2, ADamagedIndexOrTrailerLeavesTheWalk) {
    const std::vector<V2Item> items = {{"a", PatternBytes(10, 1)},
                                       {"b", "", true},
                                       {"c", PatternBytes(70'000, 3)},
                                       {"d", "xyz"}};
    const V2Stream s = BuildV2Stream(items);
    const std::vector<std::string> walked = {"walk", "a=whole/10", "b=whole/0", "c=whole/70000", "d=whole/3", "end"};
    ASSERT_EQ(Unlock(testing::SealV2(kPassword, s.Plain()).bytes()).trace(),
              Lines({"index", "a=whole/10", "b=whole/0", "c=whole/70000", "d=whole/3", "whole"}));

    const auto assemble = [](const std::string& entries, const std::string& index, const std::string& trailer) {
        const std::string front = entries + index;
        return front + std::string(testing::V2Padding(front.size()), '\0') + trailer;
    };
    // The index with one field of record k changed: at is the field's offset in the record.
    const auto indexWith = [&](std::size_t k, std::size_t at, std::uint64_t value, int size) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < k; ++i) start += 52 + items[i].name.size();
        std::string index = s.index;
        std::string field;
        AppendLe(field, value, size);
        index.replace(start + at, static_cast<std::size_t>(size), field);
        return assemble(s.entries, index, s.Trailer());
    };
    const std::uint64_t e = s.entries.size(), n = s.index.size();
    struct Case {
        const char* what;
        std::string plain;
    } cases[] = {
        {"another trailer magic", assemble(s.entries, s.index, testing::V2Trailer(e, n, 4, "KRYXTAIM"))},
        {"index offset one later", assemble(s.entries, s.index, testing::V2Trailer(e + 1, n, 4))},
        {"index offset one earlier", assemble(s.entries, s.index, testing::V2Trailer(e - 1, n, 4))},
        {"index offset past the end", assemble(s.entries, s.index, testing::V2Trailer(~std::uint64_t{0} - 3, n, 4))},
        {"index one byte shorter", assemble(s.entries, s.index, testing::V2Trailer(e, n - 1, 4))},
        {"index length past the end", assemble(s.entries, s.index, testing::V2Trailer(e, ~std::uint64_t{0}, 4))},
        {"one entry more", assemble(s.entries, s.index, testing::V2Trailer(e, n, 5))},
        {"one entry less", assemble(s.entries, s.index, testing::V2Trailer(e, n, 3))},
        {"no entries", assemble(s.entries, s.index, testing::V2Trailer(e, n, 0))},
        {"2^64 - 1 entries", assemble(s.entries, s.index, testing::V2Trailer(e, n, ~std::uint64_t{0}))},
        {"no trailer at all", s.entries + s.index},
        {"the first record not at 0", indexWith(0, 0, 1, 8)},
        {"a record offset inside the entry before", indexWith(1, 0, 20, 8)},
        {"a record offset before the one before", indexWith(2, 0, 0, 8)},
        {"a record offset at the index", indexWith(3, 0, e, 8)},
        {"a record offset past the end", indexWith(3, 0, std::uint64_t{1} << 62, 8)},
        {"a kind of 2", indexWith(0, 8, 2, 1)},
        {"a state of 2", indexWith(0, 9, 2, 1)},
        {"a withdrawn folder", indexWith(1, 9, 1, 1)},
        {"a folder with a length", indexWith(1, 10, 5, 8)},
        {"a length past 2^63 - 1", indexWith(2, 10, std::uint64_t{1} << 63, 8)},
        {"a length that does not fit before the next entry", indexWith(0, 10, 100, 8)},
        {"a length that does not fit before the index", indexWith(3, 10, 1000, 8)},
        {"a mode beyond 07777", indexWith(0, 46, 010000, 4)},
        {"an empty name", indexWith(0, 50, 0, 2)},
        {"a name running past the index", indexWith(3, 50, 2, 2)},
        {"a name running far past the index", indexWith(3, 50, 0xFFFF, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto u = Unlock(testing::SealV2(kPassword, c.plain).bytes());
        EXPECT_EQ(u.trace(), walked);
        EXPECT_TRUE(u.indexDamaged);
        EXPECT_TRUE(u.damage);
    }
}

// An index that holds together but says of an entry what its record does not: only that entry is
// lost. Names are handed out as stored, whatever they hold; the operations check them.
TEST(StrongContainerV2, AnIndexEntryUnlikeItsRecordCostsThatEntry) {
    const std::vector<V2Item> items = {{"a", PatternBytes(10, 1)},
                                       {"..\\..\\etc\\passwd", "root"},
                                       {"c", PatternBytes(70'000, 3)}};
    const V2Stream s = BuildV2Stream(items);
    const auto indexWith = [&](std::size_t k, std::size_t at, std::string_view bytes) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < k; ++i) start += 52 + items[i].name.size();
        V2Stream changed = s;
        changed.index.replace(start + at, bytes.size(), bytes);
        return changed.Plain();
    };
    const auto le = [](std::uint64_t value, int size) {
        std::string field;
        AppendLe(field, value, size);
        return field;
    };
    const std::string dots = "..\\..\\etc\\passwd=whole/4";
    struct Case {
        const char* what;
        std::string plain;
        std::vector<std::string> trace;
    } cases[] = {
        {"as written", s.Plain(), {"index", "a=whole/10", dots, "c=whole/70000", "whole"}},
        {"another name", indexWith(0, 52, "b"), {"index", "b=damaged", dots, "c=whole/70000", "damaged"}},
        {"another length", indexWith(2, 10, le(69'999, 8)), {"index", "a=whole/10", dots, "c=damaged", "damaged"}},
        {"another time", indexWith(0, 26, le(1, 8)), {"index", "a=damaged", dots, "c=whole/70000", "damaged"}},
        {"other attributes", indexWith(2, 42, le(1, 4)), {"index", "a=whole/10", dots, "c=damaged", "damaged"}},
        {"another mode", indexWith(0, 46, le(0755, 4)), {"index", "a=damaged", dots, "c=whole/70000", "damaged"}},
        {"withdrawn, where the record is whole", indexWith(0, 9, le(1, 1)), {"index", "a=damaged", dots, "c=whole/70000", "damaged"}},
        {"a folder, where the record is a file", indexWith(1, 8, std::string("\x01\x00", 2) + le(0, 8)),
         {"index", "a=whole/10", "..\\..\\etc\\passwd=damaged", "c=whole/70000", "damaged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = testing::SealV2(kPassword, c.plain).bytes();
        const auto u = Unlock(bytes);
        EXPECT_EQ(u.trace(), c.trace);
        EXPECT_FALSE(u.indexDamaged);
        // Holding only the records (and marks) against the index finds what decoding finds, each
        // entry on its own, backwards, so that nothing read before helps.
        MemoryFile file(bytes);
        Reader reader(file);
        ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
        ASSERT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
        ASSERT_EQ(reader.ReadIndex(), Index::Found);
        for (std::size_t k = items.size(); k-- > 0;)
            EXPECT_EQ(reader.CheckRecord(k), c.trace[k + 1].find("=damaged") == std::string::npos) << k;
        EXPECT_EQ(reader.damageFound(), c.trace.back() == "damaged");
    }
}

// Checking a record decrypts the chunk it lies in and the one of the entry's end mark, nothing of
// the data between: a damaged chunk there goes unseen, one under the mark does not.
TEST(StrongContainerV2, CheckingARecordReadsOnlyItsRecordAndEndMark) {
    MemorySources fs;
    fs.add("src/vorher", PatternBytes(100'000, 1));
    fs.add("src/gross", PatternBytes(400'000, 2));
    fs.add("src/nachher", PatternBytes(100'000, 3));  // keeps the index out of the mark's chunk
    const auto locked = Lock(fs, {{"vorher"}, {"gross"}, {"nachher"}});
    ASSERT_TRUE(locked.finished);
    const auto plain = testing::OpenV2(kPassword, locked.bytes);
    ASSERT_TRUE(plain);
    // "vorher": its record, two segments and the mark; then the record of "gross", seven segments.
    const std::size_t record = 2 + 6 + 41 + 100'000 + 2 * 4 + 4;
    const std::size_t mark = record + 2 + 5 + 41 + 400'000 + 7 * 4;
    ASSERT_EQ(plain->substr(record, 7), std::string("\x05\x00gross", 7));
    ASSERT_EQ(ReadLe(*plain, mark, 4), 0u);
    ASSERT_EQ(ReadLe(*plain, mark + 4, 2), 7u);  // "nachher" follows
    const std::size_t recordChunk = record / kChunk, markChunk = mark / kChunk;
    ASSERT_EQ(markChunk - recordChunk, 6u);
    struct Case {
        const char* what;
        std::optional<std::size_t> damagedChunk;
        bool agrees;
    } cases[] = {
        {"intact", std::nullopt, true},
        {"a damaged chunk of data only", recordChunk + 3, true},
        {"the record's chunk damaged", recordChunk, false},
        {"the mark's chunk damaged", markChunk, false},
    };
    for (const auto& options : kOpeners) {
        for (const auto& c : cases) {
            SCOPED_TRACE(options.openers);
            SCOPED_TRACE(c.what);
            std::string bytes = locked.bytes;
            if (c.damagedChunk) bytes[80 + *c.damagedChunk * kSealed + 100] ^= 1;
            MemoryFile file(bytes);
            Reader reader(file, options);
            ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
            ASSERT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
            ASSERT_EQ(reader.ReadIndex(), Index::Found);
            const std::int64_t before = reader.chunksOpened();
            EXPECT_EQ(reader.CheckRecord(1), c.agrees);
            EXPECT_EQ(reader.damageFound(), !c.agrees);
            EXPECT_LE(reader.chunksOpened() - before, 2);
            // What was checked is still taken out as it is, and so are the entries around it, which
            // share the record's and the mark's chunks.
            EXPECT_EQ(reader.DecodeEntry(1, nullptr).data, c.damagedChunk ? Data::Damaged : Data::Whole);
            EXPECT_EQ(reader.DecodeEntry(0, nullptr).data, c.damagedChunk == recordChunk ? Data::Damaged : Data::Whole);
            EXPECT_EQ(reader.CheckRecord(2), c.damagedChunk != markChunk);
        }
    }
}

// With the trailer read and the index lost, the walk's entries end where the trailer says the index
// starts: an entry whose record, data or end mark reaches past that is damaged, and nothing of it
// beyond is handed out.
TEST(StrongContainerV2, WithTheTrailerReadTheWalkTakesNothingPastTheIndexOffset) {
    const V2Stream s = BuildV2Stream({{"a", PatternBytes(10, 1)}, {"b", PatternBytes(3000, 2)}, {"c", "xyz"}});
    const std::uint64_t b = s.offsets[1];
    const std::uint64_t bData = b + 2 + 1 + 41 + 4;
    // The stream as written, but with a trailer that puts the index at indexOffset: what lies from
    // there on does not read as an index, so the walk is taken.
    const auto indexAt = [&](std::uint64_t indexOffset) {
        const std::string front = s.entries + s.index;
        return front + std::string(testing::V2Padding(front.size()), '\0') +
               testing::V2Trailer(indexOffset, front.size() - indexOffset, 1);
    };
    struct Case {
        const char* what;
        std::string plain;
        std::vector<std::string> trace;
        std::size_t bBytes;  // handed out of b, all before the index offset
    } cases[] = {
        {"the record across it", indexAt(b + 10), {"walk", "a=whole/10", "damaged"}, 0},
        {"a segment across it", indexAt(bData + 100), {"walk", "a=whole/10", "b=damaged", "damaged"}, 0},
        {"the end mark across it", indexAt(bData + 3000 + 2), {"walk", "a=whole/10", "b=damaged", "damaged"}, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto u = Unlock(testing::SealV2(kPassword, c.plain).bytes());
        EXPECT_EQ(u.trace(), c.trace);
        EXPECT_TRUE(u.indexDamaged);
        if (u.entries.size() > 1) {
            EXPECT_EQ(u.entries[1].data.size(), c.bBytes);
        }
    }
}

// Content only someone with the password could have sealed, and that the writer never writes: the
// walk takes none of it for an intact container.
TEST(StrongContainerV2, MalformedRecordsEndTheWalk) {
    using testing::V2Record;
    const auto segment = [](std::string_view bytes) {
        std::string s;
        AppendLe(s, bytes.size(), 4);
        return s + std::string(bytes);
    };
    const auto mark = [](std::uint32_t value) {
        std::string s;
        AppendLe(s, value, 4);
        return s;
    };
    // Without a trailer, the walk ends at two zero bytes where a record would start.
    const std::string end(34, '\0');
    struct Case {
        const char* what;
        std::string plain;
        std::vector<std::string> trace;
    } cases[] = {
        {"sound", V2Record("a", 0, 3) + segment("xyz") + mark(0) + end, {"walk", "a=whole/3", "end"}},
        {"nothing", end, {"walk", "end"}},
        {"a withdrawn entry", V2Record("a", 0, 10) + segment("12345") + mark(0xFFFFFFFF) + V2Record("b", 0, 1) + segment("b") + mark(0) + end,
         {"walk", "a=withdrawn/5", "b=whole/1", "end"}},
        {"a kind of 2", V2Record("a", 2, 0) + end, {"walk", "damaged"}},
        {"a folder with a length", V2Record("a", 1, 1) + end, {"walk", "damaged"}},
        {"a mode beyond 07777", V2Record("a", 0, 0, {}, kAttrArchive, 010644) + mark(0) + end, {"walk", "damaged"}},
        {"a segment beyond the record's length", V2Record("a", 0, 2) + segment("xyz") + mark(0) + end, {"walk", "a=damaged", "damaged"}},
        {"the whole mark before all data", V2Record("a", 0, 5) + segment("ab") + mark(0) + end, {"walk", "a=damaged", "damaged"}},
        {"a segment longer than a chunk", V2Record("a", 0, 100'000) + mark(kChunk + 1) + end, {"walk", "a=damaged", "damaged"}},
        {"a length beyond 2^63 - 1", V2Record("a", 0, std::uint64_t{1} << 63) + end, {"walk", "damaged"}},
        {"a record cut by the end", V2Record("abc", 0, 1).substr(0, 20), {"walk", "damaged"}},
        {"data cut by the end", V2Record("a", 0, 5) + mark(5) + "ab", {"walk", "a=damaged", "damaged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto u = Unlock(testing::SealV2(kPassword, c.plain).bytes());
        EXPECT_EQ(u.trace(), c.trace);
        EXPECT_TRUE(u.damage);  // there is no trailer
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

// A file that cannot be read before its first 64 KiB are in leaves nothing behind; one that fails
// later, or shrinks or grows while it is read, is withdrawn: the index says so, and the reader tells
// it and goes on.
TEST(StrongContainerV2, SourcesThatFailAreLeftOutOrWithdrawn) {
    const std::string big = PatternBytes(3 * kChunk + 5, 9);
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
        {"grew: claims less than it holds", {}, 2 * kChunk, EntryOutcome::DataIncomplete, "big=withdrawn/131072"},
        {"claims less than its first 64 KiB", {}, 100, EntryOutcome::DataIncomplete, ""},
        {"every read short", {{Call::Read, 0, "big", true}}, -1, EntryOutcome::EntryWritten, "big=whole/196613"},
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
        const auto locked = Lock(fs, {{"first"}, {"big"}, {"last"}});
        ASSERT_TRUE(locked.finished);
        EXPECT_EQ(locked.outcomes, (std::vector<EntryOutcome>{EntryOutcome::EntryWritten, c.outcome, EntryOutcome::EntryWritten}));
        std::vector<std::string> expected = {"first=whole/5"};
        if (!c.bigTrace.empty()) expected.push_back(c.bigTrace);
        expected.push_back("last=whole/4");
        // The index, and the walk of the same container with its trailer lost.
        const std::string noTrailer = WithoutTrailer(locked.bytes);
        for (const std::string* bytes : {&locked.bytes, &noTrailer}) {
            const auto u = Unlock(*bytes);
            std::vector<std::string> trace = expected;
            trace.insert(trace.begin(), u.byIndex ? "index" : "walk");
            trace.push_back(u.byIndex ? "whole" : "end");
            EXPECT_EQ(u.trace(), trace);
            for (const auto& e : u.entries) {
                if (e.entry.name != "big") continue;
                EXPECT_EQ(e.entry.withdrawn, u.byIndex && c.outcome != EntryOutcome::EntryWritten);
                EXPECT_EQ(e.entry.length, c.claimed >= 0 ? c.claimed : bigSize);
                EXPECT_TRUE(big.compare(0, e.data.size(), e.data) == 0);
            }
        }
    }
}

TEST(StrongContainerV2, NamesThatCannotBeStoredAreRefused) {
    MemorySources fs;
    const std::string longest(kStrongMaxName, 'n');
    fs.add("src/" + longest, "x");
    fs.add("src/" + longest + "n", "x");
    const auto locked = Lock(fs, {{longest}, {longest + "n"}, {"back\\slash"}, {"missing"}, {""}, Folder(""),
                                  Folder(longest + "n"), Folder("back\\slash")});
    ASSERT_TRUE(locked.finished);
    std::vector<EntryOutcome> expected(8, EntryOutcome::SourceNotOpened);
    expected[0] = EntryOutcome::EntryWritten;
    expected[2] = expected[7] = EntryOutcome::NameNotStorable;
    EXPECT_EQ(locked.outcomes, expected);
    const auto u = Unlock(locked.bytes);
    ASSERT_EQ(u.entries.size(), 1u);
    EXPECT_EQ(u.entries[0].entry.name, longest);
    EXPECT_FALSE(u.damage);
}

TEST(StrongContainerV2, TheContainerAndTheFileItReplacesAreLeftOut) {
    TempTree tree;
    tree.write("src/a", "a");
    tree.write("src/c.kryx", "old container");
    FileSystem& fs = SystemFileSystem();
    auto file = fs.createReplacement(tree.path("src/c.kryx"));
    ASSERT_TRUE(file);
    StrongContainerV2Writer writer(fs, *file, Cheap());
    FileInfo replaced;
    ASSERT_TRUE(file->replaced(replaced));
    writer.LeaveOut(replaced);
    ASSERT_TRUE(writer.WriteContainerHeader(kPassword));
    EXPECT_EQ(writer.WriteEntry(tree.path("src"), "a"), EntryOutcome::EntryWritten);
    EXPECT_EQ(writer.WriteEntry(tree.path("src"), "c.kryx"), EntryOutcome::LeftOut);
    ASSERT_TRUE(writer.Finish());
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(Unlock(tree.read("src/c.kryx")).trace(), Lines({"index", "a=whole/1", "whole"}));
}

// A container file whose nth write transfers only half its bytes.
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
    int writes() const { return writes_; }

private:
    int failing_;
    int writes_ = 0;
};

// A container that cannot be written is never finished: once a failed write is seen, every entry
// gives ContainerNotWritten, Finish() gives false in any case, and what was written is not whole.
// Sealed on the caller's thread, the failure is seen in the entry whose bytes were lost; sealed by
// workers, it may be seen later.
TEST(StrongContainerV2, AFailedWriteToTheContainerEndsIt) {
    MemorySources fs;
    fs.add("src/a", "a");
    fs.add("src/big", PatternBytes(40 * kChunk, 4));
    fs.add("src/z", "z");
    {
        FailingFile header(1);
        StrongContainerV2Writer writer(fs, header, Cheap());
        EXPECT_FALSE(writer.WriteContainerHeader(kPassword));
        EXPECT_EQ(writer.WriteEntry("src", "a"), EntryOutcome::ContainerNotWritten);
        EXPECT_EQ(writer.WriteFolder("src", "f", FileInfo{}), EntryOutcome::ContainerNotWritten);
        EXPECT_FALSE(writer.Finish());
    }
    for (const int sealers : {0, 2}) {
        SCOPED_TRACE(sealers);
        // Write 2 is the first with chunks in it, while "big" is stored.
        FailingFile container(2);
        StrongV2WriterOptions options = Cheap();
        options.sealers = sealers;
        StrongContainerV2Writer writer(fs, container, options);
        ASSERT_TRUE(writer.WriteContainerHeader(kPassword));
        EXPECT_EQ(writer.WriteEntry("src", "a"), EntryOutcome::EntryWritten);
        std::vector<EntryOutcome> outcomes = {writer.WriteEntry("src", "big")};
        for (int i = 0; i < 20; ++i) outcomes.push_back(writer.WriteEntry("src", "z"));
        outcomes.push_back(writer.WriteFolder("src", "f", FileInfo{}));
        if (sealers == 0) {
            EXPECT_EQ(outcomes[0], EntryOutcome::ContainerNotWritten);
        }
        const auto seen = std::find(outcomes.begin(), outcomes.end(), EntryOutcome::ContainerNotWritten);
        EXPECT_TRUE(std::all_of(outcomes.begin(), seen, [](EntryOutcome o) { return o == EntryOutcome::EntryWritten; }));
        EXPECT_TRUE(std::all_of(seen, outcomes.end(), [](EntryOutcome o) { return o == EntryOutcome::ContainerNotWritten; }));
        EXPECT_FALSE(writer.Finish());
        const auto u = Unlock(container.bytes.bytes());
        EXPECT_TRUE(u.damage);
        EXPECT_FALSE(u.byIndex);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading into a destination

// A destination that refuses a write loses its entry, not the others, through the index and by the
// walk.
TEST(StrongContainerV2, ADestinationThatRefusesAWriteLosesOnlyItsEntry) {
    class Refusing final : public StreamFile {
    public:
        std::int64_t write(const void*, std::size_t) override { return -1; }
    };
    MemorySources fs;
    fs.add("src/a", PatternBytes(2 * kChunk, 5));
    fs.add("src/b", "b");
    const auto locked = Lock(fs, {{"a"}, {"b"}});
    const std::string noTrailer = WithoutTrailer(locked.bytes);
    for (const std::string* bytes : {&locked.bytes, &noTrailer}) {
        MemoryFile file(*bytes);
        Reader reader(file);
        ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
        ASSERT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
        Refusing refusing;
        MemoryFile sink;
        if (reader.ReadIndex() == Index::Found) {
            const auto restored = reader.DecodeEntry(0, &refusing);
            EXPECT_EQ(restored.data, Data::NotWritten);
            EXPECT_EQ(restored.bytes, 0);
            EXPECT_EQ(reader.DecodeEntry(1, &sink).data, Data::Whole);
        } else {
            StrongEntry entry;
            ASSERT_EQ(reader.ReadNextEntry(entry), Next::Entry);
            const auto restored = reader.DecodeEntryData(&refusing);
            EXPECT_EQ(restored.data, Data::NotWritten);
            EXPECT_EQ(restored.bytes, 0);
            ASSERT_EQ(reader.ReadNextEntry(entry), Next::Entry);
            EXPECT_EQ(entry.name, "b");
            EXPECT_EQ(reader.DecodeEntryData(&sink).data, Data::Whole);
            EXPECT_EQ(reader.ReadNextEntry(entry), Next::End);
        }
        EXPECT_EQ(sink.bytes(), "b");
    }
}

}  // namespace
}  // namespace rz
