#include <gtest/gtest.h>
#include <sodium.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "FaultyFileSystem.h"
#include "StrongSeal.h"
#include "StrongSealV3.h"
#include "StrongTestSupport.h"
#include "TempTree.h"
#include "core/LittleEndian.h"
#include "core/strong/StrongContainerV3.h"
#include "platform/MemoryFile.h"
#include "platform/Threads.h"

namespace rz {
namespace {

using testing::MemorySources;
using testing::PatternBytes;
using Reader = StrongContainerV3Reader;
using Data = Reader::Data;
using Header = Reader::Header;
using Index = Reader::Index;
using Password = Reader::Password;

const std::string kPassword = "Schl\xC3\xBCssel 1";
const std::string kOther = "anderes Passwort";

StrongV3WriterOptions Cheap(int compressors = -1) {
    StrongV3WriterOptions options;
    options.keyDerivation = testing::kCheapestKey;
    options.compressors = compressors;
    return options;
}

// Text that compresses as source code does: words from a small vocabulary, lines of varying length.
std::string Text(std::size_t size, unsigned seed) {
    static const char* const kWords[] = {"int", "return", "static", "const", "struct", "while", "for", "if",
                                         "(void)", "{", "}", "size_t", "char*", "#define", "namespace", "="};
    std::string out;
    unsigned x = seed * 2654435761u + 1;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        out += kWords[(x >> 16) % 16];
        out += (x >> 8) % 7 == 0 ? '\n' : ' ';
    }
    out.resize(size);
    return out;
}

std::string Random(std::size_t size) {
    std::string out(size, '\0');
    randombytes_buf(out.data(), out.size());
    return out;
}

struct Put {
    std::string name;
    std::optional<std::string> bytes;  // a folder without
};

std::string Lock(const std::vector<Put>& puts, StrongV3WriterOptions options = Cheap()) {
    MemorySources fs;
    for (const Put& p : puts)
        if (p.bytes) fs.add("src/" + p.name, *p.bytes, {1, 2, 3});
    MemoryFile container;
    StrongContainerV3Writer writer(fs, container, std::move(options));
    EXPECT_TRUE(writer.WriteContainerHeader(kPassword));
    for (const Put& p : puts) {
        FileInfo folder;
        folder.times = {4, 5, 6};
        folder.attributes = kAttrDirectory;
        folder.mode = 0750;
        const EntryOutcome outcome = p.bytes ? writer.WriteEntry("src", p.name) : writer.WriteFolder("src", p.name, folder);
        EXPECT_EQ(outcome, EntryOutcome::EntryWritten) << p.name;
    }
    EXPECT_TRUE(writer.Finish());
    return container.bytes();
}

// "name=outcome" for each entry in the order of the index, or what stopped the reader; where the
// index is lost, "walk", the entries the walk found and how it ended. The bytes each entry gave go
// into taken, where given.
std::vector<std::string> TraceOf(File& file, const std::string& password, StrongV3ReaderOptions options,
                                 std::vector<std::string>* taken) {
    Reader reader(file, options);
    if (reader.CheckContainerHeader() != Header::Found) return {"header"};
    if (reader.CheckContainerPassword(password) != Password::Accepted) return {"password"};
    std::vector<std::string> t;
    if (reader.ReadIndex() != Index::Found) {
        t.push_back("walk");
        StrongEntry e;
        Reader::Next next;
        while ((next = reader.ReadNextEntry(e)) == Reader::Next::Entry) {
            MemoryFile sink;
            t.push_back(e.name + "=" + (reader.DecodeEntryData(&sink).complete() ? "whole" : "damaged"));
            if (taken) taken->push_back(sink.bytes());
        }
        t.push_back(next == Reader::Next::End ? "end" : "damaged");
        return t;
    }
    for (std::size_t k = 0; k < reader.count(); ++k) {
        MemoryFile sink;
        const auto restored = reader.DecodeEntry(k, &sink);
        t.push_back(reader.Entry(k)->name + "=" + (restored.complete() ? "whole" : "damaged"));
        if (taken) taken->push_back(sink.bytes());
    }
    return t;
}

std::vector<std::string> Trace(const std::string& bytes, const std::string& password = kPassword,
                               StrongV3ReaderOptions options = {}, std::vector<std::string>* taken = nullptr) {
    MemoryFile file(bytes);
    return TraceOf(file, password, options, taken);
}

// Bytes as standard input gives them: no length, front to back; back only to the start, while no
// more than the first 64 KiB have been read (for telling the format). wentBack: the reader asked
// for more.
class ForwardOnly final : public File {
public:
    explicit ForwardOnly(std::string bytes) : bytes_(std::move(bytes)) {}
    std::int64_t read(void* data, std::size_t size) override {
        const std::size_t n = std::min(size, bytes_.size() - std::min(position_, bytes_.size()));
        std::memcpy(data, bytes_.data() + position_, n);
        position_ += n;
        furthest_ = std::max(furthest_, position_);
        return static_cast<std::int64_t>(n);
    }
    std::int64_t write(const void*, std::size_t) override { return -1; }
    bool seek(std::int64_t position) override {
        const auto to = static_cast<std::size_t>(position);
        if (position < 0 || (to < position_ && furthest_ > kHead)) {
            wentBack = true;
            return false;
        }
        position_ = std::min(to, bytes_.size());
        return to <= bytes_.size();
    }
    std::int64_t position() override { return static_cast<std::int64_t>(position_); }
    std::int64_t length() override { return -1; }
    bool truncate(std::int64_t) override { return false; }
    bool info(FileInfo&) override { return false; }
    bool setTimes(const FileTimes&) override { return false; }
    bool wentBack = false;

private:
    static constexpr std::size_t kHead = 64 * 1024;
    std::string bytes_;
    std::size_t position_ = 0;
    std::size_t furthest_ = 0;
};

// Trace of the bytes read front to back, as from standard input: always a walk.
std::vector<std::string> StreamTrace(const std::string& bytes, std::vector<std::string>* taken = nullptr) {
    ForwardOnly file(bytes);
    std::vector<std::string> t = TraceOf(file, kPassword, {}, taken);
    if (file.wentBack) t.push_back("went back");
    return t;
}

// A reader of bytes with the header, the password and the index taken: ready when all three were.
struct Opened {
    explicit Opened(const std::string& bytes, StrongV3ReaderOptions options = {}) : file(bytes), reader(file, options) {
        ready = reader.CheckContainerHeader() == Header::Found &&
                reader.CheckContainerPassword(kPassword) == Password::Accepted && reader.ReadIndex() == Index::Found;
    }
    MemoryFile file;
    Reader reader;
    bool ready = false;
};

// The construction as docs/kryx-format.md gives it, rebuilt here from libsodium and zstd alone: the
// header and slot fields, the wrapped file key, the chunk key and chunks, the frames and the trailer.
TEST(StrongContainerV3, TheLayoutIsAsTheFormatDocumentSays) {
    std::array<std::uint8_t, kStrongKeyBytes> fileKey{};
    std::array<std::uint8_t, kStrongSaltBytes> salt{};
    std::array<std::uint8_t, kStrongNoncePrefixBytes> prefix{};
    std::array<std::uint8_t, kStrongNonceBytes> slotNonce{};
    for (std::size_t i = 0; i < 32; ++i) fileKey[i] = static_cast<std::uint8_t>(0xA0 + i);
    for (std::size_t i = 0; i < 16; ++i) salt[i] = static_cast<std::uint8_t>(0x10 + i);
    for (std::size_t i = 0; i < 16; ++i) prefix[i] = static_cast<std::uint8_t>(0x30 + i);
    for (std::size_t i = 0; i < 24; ++i) slotNonce[i] = static_cast<std::uint8_t>(0x50 + i);
    StrongV3WriterOptions options = Cheap();
    options.fixedFileKey = fileKey;
    options.fixedSalt = salt;
    options.fixedNoncePrefix = prefix;
    options.fixedSlotNonce = slotNonce;
    const std::string text = Text(100'000, 7);
    const std::string bytes = Lock({{"a.txt", text}, {"d", std::nullopt}}, options);
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto zero = [&](std::size_t from, std::size_t to) { return std::all_of(b + from, b + to, [](std::uint8_t x) { return x == 0; }); };

    // The plain header.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89KRYX\r\n\x1A", 8));
    EXPECT_EQ(GetU16(b + 8), 3u);
    EXPECT_TRUE(zero(10, 16));
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), b + 16));
    EXPECT_TRUE(zero(32, 64));
    // The first slot: Argon2id 1.3, the limits, salt and nonce, the wrapped key; the second empty.
    EXPECT_EQ(GetU16(b + 64), 2u);
    EXPECT_EQ(GetU16(b + 66), 0u);
    EXPECT_EQ(GetU32(b + 68), testing::kCheapestKey.opsLimit);
    EXPECT_EQ(GetU64(b + 72), testing::kCheapestKey.memLimit);
    EXPECT_TRUE(std::equal(salt.begin(), salt.end(), b + 80));
    EXPECT_TRUE(std::equal(slotNonce.begin(), slotNonce.end(), b + 96));
    EXPECT_TRUE(zero(168, 192));
    EXPECT_TRUE(zero(192, 320));

    // K from the password, the file key unwrapped with header and slot fields as additional data.
    std::uint8_t k[32];
    ASSERT_EQ(crypto_pwhash(k, sizeof k, kPassword.data(), kPassword.size(), salt.data(), testing::kCheapestKey.opsLimit,
                            testing::kCheapestKey.memLimit, crypto_pwhash_ALG_ARGON2ID13),
              0);
    std::uint8_t ad[64 + 56];
    std::memcpy(ad, b, 64);
    std::memcpy(ad + 64, b + 64, 56);
    std::uint8_t unwrapped[32];
    ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt(unwrapped, nullptr, nullptr, b + 120, 48, ad, sizeof ad,
                                                         b + 96, k),
              0);
    EXPECT_TRUE(std::equal(fileKey.begin(), fileKey.end(), unwrapped));

    // The chunks under the chunk key, from offset 320.
    std::uint8_t chunkKey[32];
    crypto_kdf_derive_from_key(chunkKey, sizeof chunkKey, 1, "KRYXv3sk", fileKey.data());
    std::string plain;
    const std::size_t sealedBytes = bytes.size() - 320;
    const std::size_t chunks = (sealedBytes + 65552 - 1) / 65552;
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t at = 320 + i * 65552;
        const std::size_t n = std::min<std::size_t>(65552, bytes.size() - at);
        std::uint8_t nonce[24];
        std::memcpy(nonce, prefix.data(), 16);
        PutU64(nonce + 16, i | (i + 1 == chunks ? std::uint64_t{1} << 63 : 0));
        std::string out(n - 16, '\0');
        ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<std::uint8_t*>(out.data()), nullptr,
                                                             nullptr, b + at, n, b, 64, nonce, chunkKey),
                  0)
            << "chunk " << i;
        plain += out;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(plain.data());
    // The trailer names the index frame; one block frame before it, compressed with zstd.
    ASSERT_GE(plain.size(), 32u);
    const std::uint8_t* trailer = p + plain.size() - 32;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(trailer + 24), 8), "KRYXEND3");
    EXPECT_EQ(GetU64(trailer + 16), 2u);
    const std::uint64_t indexAt = GetU64(trailer);
    const std::uint32_t stored = GetU32(p + 4);
    EXPECT_EQ(p[8], 1);  // zstd
    EXPECT_EQ(p[9], 0);  // a block of the entries
    EXPECT_EQ(indexAt, 12u + stored);
    std::string entries(GetU32(p), '\0');
    EXPECT_EQ(ZSTD_decompress(entries.data(), entries.size(), p + 12, stored), entries.size());
    // The stream of entries: version 2's record of "a.txt", its two segments and mark, then "d".
    EXPECT_EQ(GetU16(reinterpret_cast<const std::uint8_t*>(entries.data())), 5u);
    EXPECT_EQ(entries.substr(2, 5), "a.txt");
    EXPECT_EQ(entries.substr(2 + 5 + 41 + 4, 65536), text.substr(0, 65536));
    EXPECT_EQ(entries.size(), (2 + 5 + 41) + (4 + 65536) + (4 + 100'000 - 65536) + 4 + (2 + 1 + 41));
    EXPECT_EQ(p[indexAt + 9], 1);  // the index frame
    EXPECT_EQ(GetU64(trailer + 8), 12u + GetU32(p + indexAt + 4));
}

// A container of fixed file key, salt and nonces, as docs/kryx-format.md gives it: any change of the
// bytes a writer makes shows here, and a reader written elsewhere can check itself against them.
TEST(StrongContainerV3, AKnownContainerHasItsBytes) {
    StrongV3WriterOptions options = Cheap();
    options.fixedFileKey.emplace();
    options.fixedSalt.emplace();
    options.fixedNoncePrefix.emplace();
    options.fixedSlotNonce.emplace();
    for (std::size_t i = 0; i < 32; ++i) (*options.fixedFileKey)[i] = static_cast<std::uint8_t>(0xA0 + i);
    for (std::size_t i = 0; i < 16; ++i) (*options.fixedSalt)[i] = static_cast<std::uint8_t>(0x10 + i);
    for (std::size_t i = 0; i < 16; ++i) (*options.fixedNoncePrefix)[i] = static_cast<std::uint8_t>(0x30 + i);
    for (std::size_t i = 0; i < 24; ++i) (*options.fixedSlotNonce)[i] = static_cast<std::uint8_t>(0x50 + i);
    // Stored: the bytes zstd makes of a block may differ between its releases.
    options.level = 0;
    // The same bytes whether the key slot is made beside the writing, on a thread of its own, or
    // before it, where the process has no threads.
    std::string bytes;
    for (const bool threads : {true, false}) {
        SCOPED_TRACE(threads ? "threads" : "no threads");
        SetThreadsAvailable(threads);
        bytes = Lock({{"Notiz.txt", "Hallo, Welt!\n"}, {"d", std::nullopt}}, options);
        SetThreadsAvailable(true);
        std::uint8_t digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        std::string hex(2 * sizeof digest + 1, '\0');
        sodium_bin2hex(hex.data(), hex.size(), digest, sizeof digest);
        hex.pop_back();
        EXPECT_EQ(bytes.size(), 647u);
        EXPECT_EQ(hex, "79b86d03b64b740d443db2865dea252b430bcd2568d78bee03432a76fb4bcbd4");
    }
    EXPECT_EQ(Trace(bytes), (std::vector<std::string>{"Notiz.txt=whole", "d=whole"}));
    // Its one block is stored.
    Opened opened(bytes);
    ASSERT_TRUE(opened.ready);
    Reader& reader = opened.reader;
    MemoryFile sink;
    EXPECT_TRUE(reader.DecodeEntry(0, &sink).complete());
    EXPECT_EQ(reader.blocksDecompressed(), 0);
}

// The same entries at the same level make a container of the same size, whatever the threads that
// compress and seal it and its random parts: with the same random parts, the same bytes.
TEST(StrongContainerV3, TheSameEntriesMakeTheSameSizeWhateverTheThreadsAndRandomParts) {
    const std::vector<Put> puts{{"text", Text(6 << 20, 1)}, {"d", std::nullopt}, {"zufall", Random(3 << 20)},
                                {"klein", Text(3000, 2)}};
    StrongV3WriterOptions alone = Cheap(0);
    alone.sealers = 0;
    alone.fixedFileKey.emplace();
    alone.fixedSalt.emplace();
    alone.fixedNoncePrefix.emplace();
    alone.fixedSlotNonce.emplace();
    StrongV3WriterOptions threads = alone;
    threads.compressors = 2;
    threads.sealers = 2;
    const std::string first = Lock(puts, alone);
    EXPECT_TRUE(Lock(puts, threads) == first);
    EXPECT_EQ(Lock(puts).size(), first.size());
}

TEST(StrongContainerV3, SmallFilesABigOneAndFoldersComeBackAndAPartIsReadFromItsBlockAlone) {
    std::vector<Put> puts;
    std::string stored;
    for (int i = 0; i < 400; ++i) {
        puts.push_back({"klein/f" + std::to_string(i) + ".h", Text(1024 + (i * 977) % 15360, i)});
        stored += *puts.back().bytes;
    }
    const std::string big = Text(11 << 20, 99);  // three blocks and more
    puts.push_back({"gross.bin", big});
    puts.push_back({"klein", std::nullopt});
    puts.push_back({"leer", std::nullopt});
    stored += big;

    for (const int compressors : {0, 2}) {
        for (const StrongV3ReaderOptions readerOptions : {StrongV3ReaderOptions{0}, StrongV3ReaderOptions{2}}) {
            SCOPED_TRACE(::testing::Message() << compressors << " compressors, " << readerOptions.openers << " openers");
            const std::string bytes = Lock(puts, Cheap(compressors));
            // Text shrinks to well below half.
            EXPECT_LT(bytes.size(), stored.size() / 2);
            Opened opened(bytes, readerOptions);
            ASSERT_TRUE(opened.ready);
            Reader& reader = opened.reader;
            const std::vector<StrongEntry> entries = testing::IndexedEntries(reader);
            ASSERT_EQ(entries.size(), puts.size());
            // Listing decompresses nothing but the index.
            EXPECT_EQ(reader.blocksDecompressed(), 0);

            // A part of the big file from the middle of its third block: that block alone.
            const std::size_t k = 400;
            ASSERT_EQ(entries[k].name, "gross.bin");
            std::string part(100'000, '\0');
            ASSERT_TRUE(reader.ReadPart(k, 9'000'000, reinterpret_cast<std::uint8_t*>(part.data()), part.size()));
            EXPECT_EQ(part, big.substr(9'000'000, part.size()));
            EXPECT_EQ(reader.blocksDecompressed(), 1);
            EXPECT_FALSE(reader.ReadPart(k, big.size() - 10, reinterpret_cast<std::uint8_t*>(part.data()), 11));
            EXPECT_GT(reader.StoredBytes(k), 0u);
            EXPECT_LT(reader.StoredBytes(k), big.size() / 2);

            for (std::size_t i = 0; i < puts.size(); ++i) {
                MemoryFile sink;
                const auto restored = reader.DecodeEntry(i, &sink);
                ASSERT_TRUE(restored.complete()) << puts[i].name;
                const StrongEntry& e = entries[i];
                std::string name = puts[i].name;
                std::replace(name.begin(), name.end(), '/', '\\');
                EXPECT_EQ(e.name, name);
                if (puts[i].bytes) {
                    EXPECT_EQ(sink.bytes(), *puts[i].bytes) << puts[i].name;
                    EXPECT_EQ(e.times, (FileTimes{1, 2, 3}));
                } else {
                    EXPECT_EQ(e.kind, StrongEntryKind::Folder);
                    EXPECT_EQ(e.mode, 0750u);
                    EXPECT_EQ(e.times, (FileTimes{4, 5, 6}));
                }
            }
            // Every block once when taken in order, besides the one the part came from.
            EXPECT_LE(reader.blocksDecompressed(), 1 + static_cast<std::int64_t>(stored.size() / kStrongBlockBytes + 1));
            for (std::size_t i = 0; i < puts.size(); ++i) EXPECT_TRUE(reader.CheckRecord(i)) << puts[i].name;
            EXPECT_FALSE(reader.damageFound());
        }
    }
}

TEST(StrongContainerV3, OneSmallFileComesOutOfItsOwnBlock) {
    std::vector<Put> puts;
    for (int i = 0; i < 3; ++i) puts.push_back({"b" + std::to_string(i), Text(3 << 20, i)});
    const std::string bytes = Lock(puts);
    Opened opened(bytes);
    ASSERT_TRUE(opened.ready);
    Reader& reader = opened.reader;
    MemoryFile sink;
    // The last file lies in the stream's 6th to 9th MiB: blocks 1 and 2 of 0 to 2.
    EXPECT_TRUE(reader.DecodeEntry(2, &sink).complete());
    EXPECT_EQ(sink.bytes(), *puts[2].bytes);
    EXPECT_EQ(reader.blocksDecompressed(), 2);
}

TEST(StrongContainerV3, DataThatDoesNotCompressIsStoredAsItIs) {
    const std::string random = Random(9 << 20);
    for (const int level : {kStrongLevelDefault, 0}) {
        StrongV3WriterOptions options = Cheap();
        options.level = level;
        const std::string bytes = Lock({{"notiz.txt", Text(20'000, 1)}, {"foto.jpg", random}}, options);
        // Stored blocks: the random data costs its own size and the framing (well under a percent).
        EXPECT_LT(bytes.size(), random.size() + 20'000 + random.size() / 100);
        if (level > 0) {
            EXPECT_LT(bytes.size(), random.size() + 30'000);
        }
        EXPECT_EQ(Trace(bytes), (std::vector<std::string>{"notiz.txt=whole", "foto.jpg=whole"}));
        Opened opened(bytes);
        ASSERT_TRUE(opened.ready);
        Reader& reader = opened.reader;
        MemoryFile sink;
        ASSERT_TRUE(reader.DecodeEntry(1, &sink).complete());
        EXPECT_EQ(sink.bytes(), random);
        // Stored blocks are read straight from the chunks.
        EXPECT_EQ(reader.blocksDecompressed(), 0);
    }
}

// A block whose zeros (a file's holes) were never written into it is framed from its ranges: a frame
// any zstd reader decompresses to the block with those zeros, whatever the buffer held there, and
// far smaller than the block. Where the zeros are not nearly all of it, or the block is to be
// stored, or too short to gain, the zeros are put in and the block goes the usual way.
TEST(StrongContainerV3, ABlockOfHolesIsFramedFromItsZerosAlone) {
    constexpr std::size_t kBlock = kStrongBlockBytes;
    struct Case {
        const char* what;
        std::size_t size;
        ZeroRanges zeros;
        int level;
        FrameMethod method;
        bool fromZeros;  // framed from its ranges, without zstd's compressor
    };
    const Case cases[] = {
        {"all zeros", kBlock, {{0, kBlock}}, kStrongLevelDefault, FrameMethod::Zstd, true},
        {"segments of a hole", kBlock, {{4, 65536}, {65544, 65536}, {131084, kBlock - 131084}}, kStrongLevelDefault,
         FrameMethod::Zstd, true},
        {"bytes at both ends", kBlock, {{1000, kBlock - 2000}}, kStrongLevelDefault, FrameMethod::Zstd, true},
        {"a short last block", 70000, {{10, 69990}}, kStrongLevelDefault, FrameMethod::Zstd, true},
        {"too short to gain", 20, {{4, 16}}, kStrongLevelDefault, FrameMethod::Stored, false},
        {"half data", kBlock, {{0, kBlock / 2}}, kStrongLevelDefault, FrameMethod::Zstd, false},
        {"to be stored", kBlock, {{0, kBlock}}, 0, FrameMethod::Stored, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Random bytes, with stale ones in the ranges that are to read as zeros.
        std::vector<std::uint8_t> plain(c.size);
        randombytes_buf(plain.data(), plain.size());
        std::vector<std::uint8_t> expected = plain;
        for (const ZeroRange& z : c.zeros) std::fill_n(expected.begin() + static_cast<std::ptrdiff_t>(z.at), z.size, 0);
        std::vector<std::uint8_t> frame;
        MakeFrameAroundZeros(plain.data(), plain.size(), c.zeros, c.level, FrameKind::Entries, frame);
        FrameHeader header;
        ASSERT_TRUE(DecodeFrameHeader(frame.data(), header));
        EXPECT_EQ(header.method, c.method);
        EXPECT_EQ(header.plain, c.size);
        ASSERT_EQ(frame.size(), kStrongFrameHeaderBytes + header.stored);
        std::vector<std::uint8_t> back(c.size);
        if (header.method == FrameMethod::Zstd) {
            ASSERT_TRUE(DecompressFrame(frame.data() + kStrongFrameHeaderBytes, header.stored, back.data(), back.size()));
            EXPECT_EQ(header.stored < c.size / 16 + 4096, c.fromZeros) << header.stored;
        } else {
            back.assign(frame.begin() + kStrongFrameHeaderBytes, frame.end());
        }
        EXPECT_TRUE(back == expected);
    }
}

// Copies of a file that does not compress (the same changelog.gz in many folders) shrink where a
// block holds them together: samples of such a block all miss, only compressing it whole finds them.
TEST(StrongContainerV3, ABlockOfManyFilesIsStoredOnlyWhereCompressingItWholeDoesNotPay) {
    std::vector<Put> puts;
    std::size_t plain = 0;
    for (int i = 0; i < 12; ++i) {
        const std::string once = Random(40'000);
        for (int copy = 0; copy < 5; ++copy) {
            puts.push_back({"p" + std::to_string(copy) + "/changelog" + std::to_string(i) + ".gz", once});
            plain += once.size();
        }
    }
    const std::string bytes = Lock(puts);
    // Each file's bytes about once.
    EXPECT_LT(bytes.size(), plain / 3);
    Opened opened(bytes);
    ASSERT_TRUE(opened.ready);
    for (std::size_t k = 0; k < puts.size(); ++k) {
        MemoryFile sink;
        ASSERT_TRUE(opened.reader.DecodeEntry(k, &sink).complete()) << puts[k].name;
        EXPECT_EQ(sink.bytes(), *puts[k].bytes) << puts[k].name;
    }
}

// Many small files, taken one after the other as an unlock takes them: each chunk is read and
// opened once, whether their blocks are stored or compressed, with worker threads or without.
TEST(StrongContainerV3, SmallFilesTakenInOrderOpenEachChunkOnce) {
    for (const bool compressible : {false, true}) {
        std::vector<Put> puts;
        for (int i = 0; i < 700; ++i) {
            const std::size_t size = 1024 + (i * 977) % 15360;
            puts.push_back({"d" + std::to_string(i % 7) + "/f" + std::to_string(i), compressible ? Text(size, i) : Random(size)});
        }
        const std::string bytes = Lock(puts);
        const auto chunks = static_cast<std::int64_t>(
            (bytes.size() - kStrongV3FirstChunkOffset + kStrongSealedChunk - 1) / kStrongSealedChunk);
        for (const int openers : {0, 2}) {
            SCOPED_TRACE(::testing::Message() << (compressible ? "text, " : "random, ") << openers << " openers");
            Opened opened(bytes, StrongV3ReaderOptions{openers});
            ASSERT_TRUE(opened.ready);
            Reader& reader = opened.reader;
            ASSERT_EQ(reader.count(), puts.size());
            const std::int64_t forIndex = reader.chunksOpened();
            for (std::size_t k = 0; k < puts.size(); ++k) {
                MemoryFile sink;
                ASSERT_TRUE(reader.DecodeEntry(k, &sink).complete()) << puts[k].name;
                ASSERT_EQ(sink.bytes(), *puts[k].bytes) << puts[k].name;
            }
            EXPECT_LE(reader.chunksOpened() - forIndex, chunks);
            EXPECT_LE(reader.blocksDecompressed(), compressible ? 2 : 0);
        }
    }
}

// The container with its trailer changed and sealed again: the index cannot be found, and a reader
// walks.
std::string WithTrailerLost(const std::string& bytes) {
    std::optional<std::string> plain = testing::OpenV3(kPassword, bytes);
    EXPECT_TRUE(plain);
    if (!plain) return {};
    plain->back() ^= 0x01;
    return testing::SealV3(kPassword, *plain);
}

// Every way a segment can meet the end of a 4 MiB block comes back byte for byte, through the index
// and, with the trailer lost, through the walk: a length field cut between two blocks or ending one,
// a full segment's data ending a block exactly or running over it by a few bytes (a segment is read
// straight into the block only where it fits there behind its length field), and a short last
// segment and the end mark around the block's end (at d = -4 the stream ends with the block).
// "a" of p bytes moves "b" along the stream: "a" takes its record (44), 4 + p and its mark (4), so
// that "b" has its record at 52 + p and the length field of its segment k at 96 + p + 65540 k.
TEST(StrongContainerV3, SegmentsThatMeetABlocksEndComeBackByteForByte) {
    constexpr std::int64_t kBlockEnd = kStrongBlockBytes;
    constexpr std::int64_t kToLastField = 96 + 63 * 65540;  // to b's 64th length field, less p
    for (const bool lastSegment : {false, true}) {
        for (std::int64_t d = -5; d <= 5; ++d) {
            SCOPED_TRACE(::testing::Message() << (lastSegment ? "last segment" : "full segments") << ", d = " << d);
            // Full segments (random bytes: stored blocks): b's 64th length field d bytes from the
            // block's end, where its 63rd segment ends. A short last segment (text: compressed
            // blocks): b's 64th segment, the last, ends d bytes from the block's end.
            const std::int64_t p = lastSegment ? 100 : kBlockEnd + d - kToLastField;
            const std::int64_t lastData = kBlockEnd + d - (p + kToLastField + 4);
            const std::string a = Text(static_cast<std::size_t>(p), 1);
            const std::string b = lastSegment ? Text(63 * kStrongBlock + static_cast<std::size_t>(lastData), 2)
                                              : PatternBytes(64 * kStrongBlock + 1000, 2);
            const std::string bytes = Lock({{"a", a}, {"b", b}});
            // "b" lies where the arithmetic above has it.
            if (Opened opened(bytes); opened.ready && opened.reader.count() == 2) {
                EXPECT_EQ(opened.reader.Entry(1)->recordOffset, static_cast<std::uint64_t>(52 + p));
            }
            for (const bool walk : {false, true}) {
                std::vector<std::string> taken;
                const std::vector<std::string> trace = Trace(walk ? WithTrailerLost(bytes) : bytes, kPassword, {}, &taken);
                const std::vector<std::string> expected =
                    walk ? std::vector<std::string>{"walk", "a=whole", "b=whole", "end"}
                         : std::vector<std::string>{"a=whole", "b=whole"};
                EXPECT_EQ(trace, expected);
                ASSERT_EQ(taken.size(), 2u);
                EXPECT_TRUE(taken[0] == a) << "a: " << taken[0].size() << " bytes of " << a.size();
                EXPECT_TRUE(taken[1] == b) << "b: " << taken[1].size() << " bytes of " << b.size();
            }
        }
    }
}

// The trailer lies wholly in the last chunk, behind zero padding reckoned from where the index frame
// ends. One file "a" of L bytes, stored: its block frame takes 12 + 52 + L, the index frame 89 after
// it, so that the index frame ends at 153 + L; the lengths move that end from 33 bytes before a
// chunk's end to one after it.
TEST(StrongContainerV3, TheTrailerNeverStraddlesTwoChunks) {
    StrongV3WriterOptions options = Cheap();
    options.level = 0;
    for (std::int64_t f = -33; f <= 1; ++f) {
        SCOPED_TRACE(::testing::Message() << "the index frame ends " << f << " from a chunk's end");
        const auto frameEnd = static_cast<std::size_t>(static_cast<std::int64_t>(kStrongChunk) + f);
        const std::string data = PatternBytes(frameEnd - 153, 5);
        const std::string bytes = Lock({{"a", data}}, options);
        const std::optional<std::string> plain = testing::OpenV3(kPassword, bytes);
        ASSERT_TRUE(plain);
        const std::size_t padding = f > -32 && f < 0 ? static_cast<std::size_t>(-f) : 0;
        ASSERT_EQ(plain->size(), frameEnd + padding + kStrongTrailerBytes);
        const std::string trailer = plain->substr(plain->size() - kStrongTrailerBytes);
        EXPECT_EQ(testing::ReadLe(trailer, 0, 8) + testing::ReadLe(trailer, 8, 8), frameEnd);
        EXPECT_EQ(plain->substr(frameEnd, padding), std::string(padding, '\0'));
        EXPECT_EQ(ChunkOf(plain->size() - kStrongTrailerBytes), ChunkOf(plain->size() - 1));
        std::vector<std::string> taken;
        EXPECT_EQ(Trace(bytes, kPassword, {}, &taken), (std::vector<std::string>{"a=whole"}));
        EXPECT_TRUE(taken == std::vector<std::string>{data});
    }
}

// The second slot made as a password change makes it: the same file key under another password.
std::string WithSlot(std::string bytes, std::size_t slot, const std::string& password,
                     const std::array<std::uint8_t, kStrongKeyBytes>& fileKey) {
    std::uint8_t header[kStrongHeaderBytes];
    std::memcpy(header, bytes.data(), sizeof header);
    StrongKeySlot made;
    std::uint8_t key[kStrongKeyBytes];
    std::memcpy(key, fileKey.data(), sizeof key);
    std::array<std::uint8_t, kStrongSaltBytes> salt{};
    salt[0] = static_cast<std::uint8_t>(slot + 1);
    std::array<std::uint8_t, kStrongNonceBytes> nonce{};
    nonce[0] = static_cast<std::uint8_t>(slot + 1);
    EXPECT_TRUE(WrapStrongKey(header, key, password, testing::kCheapestKey, salt, nonce, made));
    std::memcpy(bytes.data() + kStrongKeySlotsOffset + slot * kStrongKeySlotBytes, made.bytes.data(), kStrongKeySlotBytes);
    return bytes;
}

std::string ClearSlot(std::string bytes, std::size_t slot) {
    std::fill_n(bytes.begin() + kStrongKeySlotsOffset + static_cast<std::ptrdiff_t>(slot * kStrongKeySlotBytes),
                kStrongKeySlotBytes, '\0');
    return bytes;
}

// A container of one file under kPassword, and the same with kOther in its second slot.
struct OneAndTwoPasswords {
    OneAndTwoPasswords() {
        std::array<std::uint8_t, kStrongKeyBytes> fileKey{};
        fileKey.fill(0x5A);
        StrongV3WriterOptions options = Cheap();
        options.fixedFileKey = fileKey;
        one = Lock({{"a.txt", Text(5000, 1)}}, options);
        both = WithSlot(one, 1, kOther, fileKey);
    }
    std::string one, both;
};

TEST(StrongContainerV3, EitherSlotOpensTheContainerAndNoOtherPasswordDoes) {
    const OneAndTwoPasswords made;
    const std::string& one = made.one;
    const std::string& both = made.both;
    const std::string onlyOther = ClearSlot(both, 0);
    const std::vector<std::string> whole{"a.txt=whole"};

    struct Case {
        const char* what;
        const std::string& bytes;
        std::string password;
        std::vector<std::string> trace;
        std::size_t slot;
    };
    const Case cases[] = {
        {"first slot", one, kPassword, whole, 0},
        {"other password, one slot", one, kOther, {"password"}, 0},
        {"wrong password", one, "Schlussel 1", {"password"}, 0},
        {"both slots, the first", both, kPassword, whole, 0},
        {"both slots, the second", both, kOther, whole, 1},
        {"the first cleared, its password", onlyOther, kPassword, {"password"}, 0},
        {"the first cleared, the second", onlyOther, kOther, whole, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Trace(c.bytes, c.password), c.trace);
        MemoryFile file(c.bytes);
        Reader reader(file);
        ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
        if (reader.CheckContainerPassword(c.password) == Password::Accepted) {
            EXPECT_EQ(reader.openedSlot(), c.slot);
        }
    }
    // No slot left: nothing opens it, and no key is derived for it.
    MemoryFile none(ClearSlot(onlyOther, 1));
    EXPECT_EQ(Reader(none).CheckContainerHeader(), Header::Damaged);
}

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

// A byte of a slot changed costs that slot and no more: the other slot opens the container, a slot
// whose fields are not as a writer writes them is passed over without a key derived for it, and a
// password change through the other slot writes its new slot over the damaged one.
TEST(StrongContainerV3, ADamagedSlotCostsOnlyItselfAndAPasswordChangeRepairsIt) {
    const OneAndTwoPasswords made;
    const std::string& one = made.one;
    const std::string& both = made.both;
    const std::string passwords[] = {kPassword, kOther};
    const std::vector<std::string> whole{"a.txt=whole"};
    const std::string kNew = "neu";
    testing::TempTree t;
    const std::string path = t.path("c.kryx");

    // A byte of a slot flipped: at, in the slot, with flip.
    struct Field {
        const char* what;
        std::size_t at;
        std::uint8_t flip;
        KeySlotState state;
    };
    // The slot the writer leaves empty: a byte set anywhere makes no slot of it.
    const Field emptySlot[] = {
        {"empty slot, first byte", 0, 0x01, KeySlotState::Damaged},
        {"empty slot, a middle byte", 40, 0x01, KeySlotState::Damaged},
        {"empty slot, last reserved byte", 104, 0x01, KeySlotState::Damaged},
    };
    // Each field of either slot of a container with two passwords.
    const Field fields[] = {
        {"algorithm", 0, 0x01, KeySlotState::Unknown},
        {"reserved after the algorithm", 3, 0x80, KeySlotState::Damaged},
        {"opslimit 0", 4, 0x01, KeySlotState::Refused},
        {"opslimit 3", 4, 0x02, KeySlotState::Password},
        {"memlimit beyond the limits", 11, 0x40, KeySlotState::Refused},
        {"memlimit within them", 9, 0x01, KeySlotState::Password},
        {"salt", 16, 0x01, KeySlotState::Password},
        {"nonce", 40, 0x01, KeySlotState::Password},
        {"wrapped key", 60, 0x01, KeySlotState::Password},
        {"tag", 100, 0x01, KeySlotState::Password},
        {"reserved tail", 127, 0x01, KeySlotState::Damaged},
    };
    struct Case : Field {
        const std::string& bytes;
        std::size_t slot;
    };
    std::vector<Case> all;
    for (const Field& f : emptySlot) all.push_back({f, one, 1});
    for (std::size_t slot = 0; slot < 2; ++slot)
        for (const Field& f : fields) all.push_back({f, both, slot});

    for (const Case& c : all) {
        SCOPED_TRACE(std::string(c.what) + ", slot " + std::to_string(c.slot + 1));
        std::string bytes = c.bytes;
        bytes[kStrongKeySlotsOffset + c.slot * kStrongKeySlotBytes + c.at] ^= static_cast<char>(c.flip);
        const std::size_t good = 1 - c.slot;
        {
            MemoryFile file(bytes);
            Reader reader(file);
            ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
            EXPECT_EQ(reader.slotState(c.slot), c.state);
            EXPECT_EQ(reader.slotState(good), KeySlotState::Password);
            // A wrong password costs a key per slot that is tried, and only those.
            testing::RecordedDerivations().clear();
            EXPECT_EQ(reader.CheckContainerPassword("falsch"), Password::Refused);
            EXPECT_EQ(testing::RecordedDerivations().list.size(), c.state == KeySlotState::Password ? 2u : 1u);
        }
        EXPECT_EQ(Trace(bytes, passwords[good]), whole);
        if (&c.bytes == &both) {
            EXPECT_EQ(Trace(bytes, passwords[c.slot]), std::vector<std::string>{"password"});
        }

        WriteAll(path, bytes);
        auto file = SystemFileSystem().openUpdate(path);
        ASSERT_TRUE(file);
        const PasswordChangeReport report = ChangeStrongPassword(
            *file, passwords[good], [&] { return std::optional<Secret>(Secret(kNew)); }, testing::kCheapestKey);
        file.reset();
        EXPECT_EQ(report.outcome, PasswordChange::Changed);
        EXPECT_EQ(report.slot, c.slot);
        EXPECT_EQ(report.replaced, c.state);
        const std::string changed = ReadAll(path);
        EXPECT_EQ(Trace(changed, kNew), whole);
        EXPECT_EQ(Trace(changed, passwords[good]), std::vector<std::string>{"password"});
        MemoryFile repaired(changed);
        Reader reader(repaired);
        ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
        EXPECT_EQ(reader.slotState(c.slot), KeySlotState::Password);
        EXPECT_EQ(reader.slotState(good), KeySlotState::Empty);
    }

    // Only where no slot can be tried is the container damaged.
    std::string neither = both;
    neither[kStrongKeySlotsOffset + 127] ^= 1;
    neither[kStrongKeySlotsOffset + kStrongKeySlotBytes + 3] ^= 1;
    MemoryFile file(neither);
    EXPECT_EQ(Reader(file).CheckContainerHeader(), Header::Damaged);
}

TEST(StrongContainerV3, DamageCostsOnlyTheEntriesOfTheBlocksItTouches) {
    // Three blocks of 4 MiB: "a" and "b" in the first, "b", "c" and "d" in the second, "d" in the third.
    const std::vector<Put> puts{{"a", Text(3 << 20, 1)}, {"b", Text(3 << 20, 2)}, {"c", Text(1 << 20, 3)},
                                {"d", Text(2 << 20, 4)}};
    const std::string bytes = Lock(puts);
    Opened opened(bytes);
    ASSERT_TRUE(opened.ready);
    Reader& reader = opened.reader;
    // For each block, the trace of the entries with bytes in it lost and the others whole.
    std::vector<std::vector<std::string>> perBlock;
    const std::vector<StrongEntry> entries = testing::IndexedEntries(reader);
    ASSERT_EQ(entries.size(), 4u);
    const std::uint64_t streamEnd = entries.back().recordOffset + 2 + 1 + kStrongRecordFixedBytes + (2 << 20) +
                                    4 * ((2 << 20) / kStrongBlock) + 4;
    for (std::uint64_t b = 0; b * kStrongBlockBytes < streamEnd; ++b) {
        std::vector<std::string> t;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::uint64_t from = entries[k].recordOffset;
            const std::uint64_t to = k + 1 < 4 ? entries[k + 1].recordOffset : streamEnd;
            const bool touches = from < (b + 1) * kStrongBlockBytes && to > b * kStrongBlockBytes;
            t.push_back(entries[k].name + (touches ? "=damaged" : "=whole"));
        }
        perBlock.push_back(t);
    }
    ASSERT_EQ(perBlock.size(), 3u);
    const auto flipAt = [&](std::int64_t offset) {
        std::string damaged = bytes;
        damaged[static_cast<std::size_t>(offset)] ^= 0x01;
        return damaged;
    };
    const std::int64_t first = kStrongV3FirstChunkOffset;
    const std::int64_t length = static_cast<std::int64_t>(bytes.size());
    struct Case {
        const char* what;
        std::int64_t offset;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {"last chunk: the index, and the last block", length - 10,
         {"walk", "a=whole", "b=whole", "c=whole", "d=damaged", "damaged"}},
        {"the plain header", 20, {"password"}},
        {"the slot's wrapped key", kStrongKeySlotsOffset + 60, {"password"}},
        {"the slot's salt", kStrongKeySlotsOffset + 20, {"password"}},
        {"the slot's limits: refused before any key is derived", kStrongKeySlotsOffset + 4, {"header"}},
        {"a reserved header byte", 12, {"header"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Trace(flipAt(c.offset), kPassword), c.trace);
    }
    // A damaged chunk anywhere in the data costs the entries of the block it lies in and no more.
    std::vector<std::vector<std::string>> seen;
    for (std::int64_t at = first + 50; at < length - 70'000; at += 2 * static_cast<std::int64_t>(kStrongSealedChunk)) {
        const std::vector<std::string> t = Trace(flipAt(at));
        EXPECT_NE(std::find(perBlock.begin(), perBlock.end(), t), perBlock.end()) << ::testing::PrintToString(t);
        if (std::find(seen.begin(), seen.end(), t) == seen.end()) seen.push_back(t);
    }
    // Each of the three blocks was hit.
    EXPECT_EQ(seen.size(), 3u);
}

// Read front to back without its length (from standard input), a container is walked: every entry
// comes out as through the index, and the walk ends whole only at the true end of the container.
// Cut short anywhere, or with bytes behind it, it ends as damaged, having handed out only entries
// that are whole; a damaged chunk in the middle costs what it costs a walk: its entry and those
// behind it. Nothing is read twice or sought back.
TEST(StrongContainerV3, AContainerReadFrontToBackIsWalkedAndEndsWholeOnlyAtItsEnd) {
    // Blocks of 4 MiB, stored (so that a place in the file is a place in the stream of entries): "a"
    // and "b" in the first, "b", "c" and "d" in the second, "d" and "e" in the third.
    const std::vector<Put> puts{{"a", Text(3 << 20, 1)}, {"b", Text(3 << 20, 2)}, {"c", Text(1 << 20, 3)},
                                {"d", Random(2 << 20)}, {"e", Text(1000, 5)}};
    StrongV3WriterOptions options = Cheap();
    options.level = 0;
    const std::string bytes = Lock(puts, options);
    std::vector<std::string> contents;
    const std::vector<std::string> streamed = StreamTrace(bytes, &contents);
    EXPECT_EQ(streamed, (std::vector<std::string>{"walk", "a=whole", "b=whole", "c=whole", "d=whole", "e=whole", "end"}));
    ASSERT_EQ(contents.size(), puts.size());
    for (std::size_t k = 0; k < puts.size(); ++k) EXPECT_TRUE(contents[k] == *puts[k].bytes) << puts[k].name;

    // Cut at chunk boundaries and beside them, within the index and the trailer, or with more behind.
    const std::int64_t first = kStrongV3FirstChunkOffset;
    const std::int64_t length = static_cast<std::int64_t>(bytes.size());
    std::vector<std::int64_t> cuts = {first - 1, first + 10, length - 1, length - 20, length - 40};
    for (std::int64_t at = first + static_cast<std::int64_t>(kStrongSealedChunk); at < length;
         at += 37 * static_cast<std::int64_t>(kStrongSealedChunk))
        for (std::int64_t beside : {-1, 0, 1}) cuts.push_back(at + beside);
    for (const std::int64_t cut : cuts) {
        SCOPED_TRACE(::testing::Message() << "cut at " << cut << " of " << length);
        const std::vector<std::string> t = StreamTrace(bytes.substr(0, static_cast<std::size_t>(cut)));
        ASSERT_FALSE(t.empty());
        EXPECT_NE(t.back(), "end");
        // What came out before the end is a part of the whole walk, in its order.
        for (std::size_t k = 1; k + 1 < t.size(); ++k) {
            if (t[k].ends_with("=whole")) {
                EXPECT_EQ(t[k], streamed[k]);
            }
        }
    }
    // Where the index runs over chunks of its own, a cut within it leaves every entry whole, and
    // only the end of the stream tells that the container is not.
    std::vector<Put> many;
    for (int i = 0; i < 1000; ++i) many.push_back({"Ordner mit langem Namen/Datei " + std::to_string(i), Text(20 + i % 50, i)});
    const std::string listed = Lock(many, options);
    EXPECT_EQ(StreamTrace(listed).size(), many.size() + 2);
    EXPECT_EQ(StreamTrace(listed).back(), "end");
    EXPECT_EQ(StreamTrace(listed.substr(0, listed.size() - 100)).back(), "damaged");
    EXPECT_EQ(StreamTrace(bytes + "x").back(), "damaged");
    EXPECT_EQ(StreamTrace(bytes + std::string(kStrongSealedChunk, '\0')).back(), "damaged");

    // A chunk of the second block damaged: "a" whole, "b" lost, and the walk ends there.
    std::string damaged = bytes;
    damaged[static_cast<std::size_t>(first) + (4 << 20) + 300'000] ^= 0x01;
    EXPECT_EQ(StreamTrace(damaged), (std::vector<std::string>{"walk", "a=whole", "b=damaged", "damaged"}));
    // A wrong password opens nothing.
    ForwardOnly file(bytes);
    Reader reader(file);
    ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
    EXPECT_EQ(reader.CheckContainerPassword(kOther), Password::Refused);
}

// The index's head says how long the stream of entries is and in how many blocks it lies; where the
// two do not fit together, the index is damaged, also for a length so close to 2^64 that rounding
// it up to whole blocks runs over. Blocks beyond what the index has room to list are not looked for
// past its end (the sanitizer build sees any byte read there).
TEST(StrongContainerV3, AnIndexIsTakenOnlyWhereItsBlocksHoldTheStreamOfEntries) {
    std::string entries = testing::V2Record("a", 0, 5);
    testing::AppendLe(entries, 5, 4);
    entries += "Hallo";
    testing::AppendLe(entries, 0, 4);
    const std::string block =
        testing::V3FrameHeader(entries.size(), entries.size(), testing::kV3Stored, testing::kV3Entries) + entries;
    const std::string listed = testing::V3BlockRecord(entries.size(), testing::kV3Stored);
    const std::string record = testing::V2IndexRecord(0, 0, 0, 5, "a");
    struct Case {
        const char* what;
        std::string frames;
        std::string index;
        Index expected;
    };
    const Case cases[] = {
        {"as written", block, testing::V3IndexHead(entries.size(), 1) + listed + record, Index::Found},
        {"no block for the stream", "", testing::V3IndexHead(entries.size(), 0) + record, Index::Damaged},
        {"2^64 - 1 bytes in no block", "", testing::V3IndexHead(~std::uint64_t{0}, 0) + record, Index::Damaged},
        {"2^18 blocks, one of them listed", "",
         testing::V3IndexHead(std::uint64_t{1} << 40, 1 << 18) + testing::V3BlockRecord(testing::kV3Block, testing::kV3Stored),
         Index::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFile file(testing::SealV3(kPassword, testing::V3PlainAround(c.frames, c.index, 1)));
        Reader reader(file);
        ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
        ASSERT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
        EXPECT_EQ(reader.ReadIndex(), c.expected);
        EXPECT_EQ(reader.count(), c.expected == Index::Found ? 1u : 0u);
    }
}

// The index lists every block from the start of the stream up to its own frame. One that lists
// fewer, and the entries in them alone, is as consistent as one a writer makes of a stream that ends
// there: it is damaged all the same, and the walk finds every entry behind it.
TEST(StrongContainerV3, AnIndexWhoseBlocksEndBeforeItsFrameIsDamagedAndHidesNoEntry) {
    // "a" fills the first block exactly: its record (44), 64 segments with their fields, its mark.
    const testing::V2Stream s = testing::BuildV2Stream({{"a", PatternBytes(4'194'000, 1)}, {"b", "Hallo"}});
    ASSERT_EQ(s.offsets[1], kStrongBlockBytes);
    const std::string first = s.entries.substr(0, kStrongBlockBytes);
    const std::string second = s.entries.substr(kStrongBlockBytes);
    const auto frame = [](const std::string& block) {
        return testing::V3FrameHeader(block.size(), block.size(), testing::kV3Stored, testing::kV3Entries) + block;
    };
    const std::string frames = frame(first) + frame(second);
    const std::string recordOfA = s.index.substr(0, kStrongIndexFixedBytes + 1);
    struct Case {
        const char* what;
        std::string index;
        std::uint64_t count;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {"as written",
         testing::V3IndexHead(s.entries.size(), 2) + testing::V3BlockRecord(first.size(), testing::kV3Stored) +
             testing::V3BlockRecord(second.size(), testing::kV3Stored) + s.index,
         2, {"a=whole", "b=whole"}},
        {"the first block and its entry alone",
         testing::V3IndexHead(first.size(), 1) + testing::V3BlockRecord(first.size(), testing::kV3Stored) + recordOfA,
         1, {"walk", "a=whole", "b=whole", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Trace(testing::SealV3(kPassword, testing::V3PlainAround(frames, c.index, c.count))), c.trace);
    }
}

// A whole file's data lies in segments of 64 KiB, the last one the rest, as the writer cuts it: only
// so does byte d lie where a part of the file is read from, and any other cut is damage.
TEST(StrongContainerV3, AWholeFileLiesInSegmentsOf64KiBTheLastOneTheRest) {
    const std::string data = Text(kStrongBlock + 10, 3);
    struct Case {
        const char* what;
        std::vector<std::size_t> segments;
        Data expected;
    };
    const Case cases[] = {
        {"as written", {kStrongBlock, 10}, Data::Whole},
        {"the short one first", {10, kStrongBlock}, Data::Damaged},
        {"three", {kStrongBlock, 5, 5}, Data::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string entries = testing::V2Record("a", 0, data.size());
        std::size_t at = 0;
        for (const std::size_t n : c.segments) {
            testing::AppendLe(entries, n, 4);
            entries += data.substr(at, n);
            at += n;
        }
        testing::AppendLe(entries, 0, 4);
        const std::string frames =
            testing::V3FrameHeader(entries.size(), entries.size(), testing::kV3Stored, testing::kV3Entries) + entries;
        const std::string index = testing::V3IndexHead(entries.size(), 1) +
                                  testing::V3BlockRecord(entries.size(), testing::kV3Stored) +
                                  testing::V2IndexRecord(0, 0, 0, data.size(), "a");
        MemoryFile file(testing::SealV3(kPassword, testing::V3PlainAround(frames, index, 1)));
        Reader reader(file);
        ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
        ASSERT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
        ASSERT_EQ(reader.ReadIndex(), Index::Found);
        MemoryFile sink;
        EXPECT_EQ(reader.DecodeEntry(0, &sink).data, c.expected);
        if (c.expected != Data::Whole) continue;
        EXPECT_EQ(sink.bytes(), data);
        std::string part(20, '\0');
        ASSERT_TRUE(reader.ReadPart(0, kStrongBlock - 10, reinterpret_cast<std::uint8_t*>(part.data()), part.size()));
        EXPECT_EQ(part, data.substr(kStrongBlock - 10, 20));
    }
}

// Where only the last chunk is lost, with the trailer and the end of a long index frame, the walk
// reads every entry and ends at the index's frame, whose header lies in a chunk before: the entries
// are all there, and their number is known. The last block is shorter than 4 MiB, as nearly always.
TEST(StrongContainerV3, AWalkEndsAtTheIndexFrameBehindAShortLastBlock) {
    std::vector<Put> puts;
    for (int i = 0; i < 1000; ++i) puts.push_back({"Ordner mit langem Namen/Datei " + std::to_string(i), Text(20 + i % 50, i)});
    // Stored: the index frame spans chunks, and the stream of entries is one short block.
    StrongV3WriterOptions options = Cheap();
    options.level = 0;
    std::string bytes = Lock(puts, options);
    bytes[bytes.size() - 40] ^= 0x01;
    const std::vector<std::string> trace = Trace(bytes);
    ASSERT_EQ(trace.size(), puts.size() + 2);
    EXPECT_EQ(trace.front(), "walk");
    for (std::size_t k = 0; k < puts.size(); ++k) EXPECT_EQ(trace[k + 1], "Ordner mit langem Namen\\Datei " + std::to_string(k) + "=whole");
    EXPECT_EQ(trace.back(), "end");
}

// The index is read as it is decompressed, in memory that does not depend on its length, so its
// frame is taken only as a writer makes it: one zstd frame of exactly its stored length that gives
// exactly its plain length, with a window of at most 8 MiB (levels 1 to 19 ask no more).
TEST(StrongContainerV3, AnIndexFrameIsTakenOnlyAsAWriterCompressesIt) {
    std::string entries;
    std::string index;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "Ordner " + std::to_string(i);
        index += testing::V2IndexRecord(entries.size(), 1, 0, 0, name, {}, kAttrDirectory, 0755);
        entries += testing::V2Record(name, 1, 0, {}, kAttrDirectory, 0755);
    }
    const std::string plain = testing::V3IndexHead(entries.size(), 1) +
                              testing::V3BlockRecord(entries.size(), testing::kV3Stored) + index;
    const auto compressed = [&](int windowLog) {
        // Handed over in two pieces, so that zstd does not learn the length and keeps the window asked.
        ZSTD_CCtx* context = ZSTD_createCCtx();
        ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1);
        if (windowLog > 0) ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
        std::string out(ZSTD_compressBound(plain.size()) + 64, '\0');
        ZSTD_outBuffer o{out.data(), out.size(), 0};
        ZSTD_inBuffer first{plain.data(), plain.size() / 2, 0};
        ZSTD_compressStream2(context, &o, &first, ZSTD_e_continue);
        ZSTD_inBuffer rest{plain.data() + plain.size() / 2, plain.size() - plain.size() / 2, 0};
        while (ZSTD_compressStream2(context, &o, &rest, ZSTD_e_end) != 0) {
        }
        ZSTD_freeCCtx(context);
        out.resize(o.pos);
        return out;
    };
    struct Case {
        const char* what;
        std::string stored;
        std::size_t plainLength;
        Index expected;
    };
    const std::string made = compressed(0);
    const Case cases[] = {
        {"as a writer makes it", made, plain.size(), Index::Found},
        {"a window of 8 MiB", compressed(23), plain.size(), Index::Found},
        {"a window of 16 MiB", compressed(24), plain.size(), Index::Damaged},
        {"a byte more than it gives", made, plain.size() + 1, Index::Damaged},
        {"a byte less than it gives", made, plain.size() - 1, Index::Damaged},
        {"a byte after the zstd frame", made + '\0', plain.size(), Index::Damaged},
        {"cut short", made.substr(0, made.size() - 1), plain.size(), Index::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string stream =
            testing::V3FrameHeader(entries.size(), entries.size(), testing::kV3Stored, testing::kV3Entries) + entries;
        const std::size_t indexAt = stream.size();
        stream +=
            testing::V3FrameHeader(c.plainLength, c.stored.size(), testing::kV3Zstd, testing::kV3Index) + c.stored;
        const std::size_t indexLength = stream.size() - indexAt;
        stream.append(testing::V2Padding(stream.size()), '\0');
        stream += testing::V3Trailer(indexAt, indexLength, 300);
        MemoryFile file(testing::SealV3(kPassword, stream));
        Reader reader(file);
        ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
        ASSERT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
        ASSERT_EQ(reader.ReadIndex(), c.expected);
        if (c.expected != Index::Found) continue;
        // Taken in any order, each entry is the one the index lists at its place.
        for (const std::uint64_t k : {299u, 0u, 150u, 151u, 7u}) {
            const StrongEntry* e = reader.Entry(k);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->name, "Ordner " + std::to_string(k));
            EXPECT_TRUE(reader.CheckRecord(k));
        }
        EXPECT_FALSE(reader.damageFound());
    }
}

// The index is checked whole before the first entry is handed out, and read again as the entries
// are taken: where it then reads otherwise (the file changed, a disk that fails), that is damage,
// and no entry is made up.
TEST(StrongContainerV3, AnIndexThatNoLongerReadsAsItWasCheckedIsDamage) {
    std::vector<Put> puts;
    for (int i = 0; i < 2500; ++i)
        puts.push_back({"Ordner mit langem Namen/Datei " + std::to_string(i), Text(20 + i % 50, i)});
    StrongV3WriterOptions options = Cheap();
    options.level = 0;  // the index frame spans chunks
    const std::string bytes = Lock(puts, options);
    const auto plain = testing::OpenV3(kPassword, bytes);
    ASSERT_TRUE(plain);
    // A chunk in the middle of the index, read when the entries listed there are taken.
    const std::uint64_t middle = testing::ReadLe(*plain, plain->size() - 32, 8) / kStrongChunk + 1;
    ASSERT_LT(middle + 1, (bytes.size() - kStrongV3FirstChunkOffset + kStrongSealedChunk - 1) / kStrongSealedChunk);

    Opened opened(bytes);
    ASSERT_TRUE(opened.ready);
    ASSERT_EQ(opened.reader.count(), puts.size());
    const auto at = static_cast<std::int64_t>(kStrongV3FirstChunkOffset + middle * kStrongSealedChunk + 100);
    const auto flipped = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(at)] ^ 1);
    ASSERT_TRUE(opened.file.seek(at));
    ASSERT_EQ(opened.file.write(&flipped, 1), 1);
    std::uint64_t k = 0;
    while (k < puts.size() && opened.reader.Entry(k)) ++k;
    EXPECT_GT(k, 0u);
    EXPECT_LT(k, puts.size());
    EXPECT_TRUE(opened.reader.damageFound());
    EXPECT_EQ(opened.reader.DecodeEntry(k, nullptr).data, Data::Damaged);
    // The entries before are still those the index lists.
    ASSERT_TRUE(opened.reader.Entry(0));
    EXPECT_EQ(opened.reader.Entry(0)->name, "Ordner mit langem Namen\\Datei 0");
}

// A walk reads no more entries than an index frame could list: a stream that goes on past that was
// not written as one container (the bound lowered here, as 4 GiB of index is out of reach).
TEST(StrongContainerV3, AWalkEndsWhereTheEntriesWouldNeedMoreIndexThanAFrameHolds) {
    std::string entries;
    std::string index;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "d" + std::to_string(i);
        index += testing::V2IndexRecord(entries.size(), 1, 0, 0, name);
        entries += testing::V2Record(name, 1, 0);
    }
    const std::string frames =
        testing::V3FrameHeader(entries.size(), entries.size(), testing::kV3Stored, testing::kV3Entries) + entries;
    const std::string listed = testing::V3IndexHead(entries.size(), 1) +
                               testing::V3BlockRecord(entries.size(), testing::kV3Stored) + index;
    // The trailer counts one entry more than the index lists: the index is lost, the walk reads on.
    const std::string bytes = testing::SealV3(kPassword, testing::V3PlainAround(frames, listed, 11));
    StrongV3ReaderOptions options;
    options.walkIndexMax = StrongV3IndexBytes(1, 5, 5 * 2);
    std::vector<std::string> expected{"walk"};
    for (int i = 0; i < 5; ++i) expected.push_back("d" + std::to_string(i) + "=whole");
    expected.push_back("damaged");
    EXPECT_EQ(Trace(bytes, kPassword, options), expected);
    options.walkIndexMax = StrongV3IndexBytes(1, 10, 10 * 2);
    EXPECT_EQ(Trace(bytes, kPassword, options).back(), "end");
}

// The writer stores no entry that would take the index past its limit (lowered here), counting the
// record each block of the stream then needs; it goes on with the entries that still fit, and the
// container it makes reads through its index.
TEST(StrongContainerV3, AnEntryTheIndexCannotListIsNotStoredAndTheOthersAre) {
    MemorySources fs;
    fs.add("src/b", Text(5 << 20, 1), {1, 2, 3});
    MemoryFile container;
    StrongV3WriterOptions options = Cheap();
    options.indexMax = StrongV3IndexBytes(1, 2, 2);
    StrongContainerV3Writer writer(fs, container, options);
    ASSERT_TRUE(writer.WriteContainerHeader(kPassword));
    FileInfo folder;
    folder.mode = 0755;
    EXPECT_EQ(writer.WriteFolder("src", "a", folder), EntryOutcome::EntryWritten);
    // 5 MiB take a second block, whose record leaves no room for this one's.
    EXPECT_EQ(writer.WriteEntry("src", "b"), EntryOutcome::ContainerTooLarge);
    EXPECT_EQ(writer.WriteFolder("src", "c", folder), EntryOutcome::EntryWritten);
    EXPECT_EQ(writer.WriteFolder("src", "d", folder), EntryOutcome::ContainerTooLarge);
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(Trace(container.bytes()), (std::vector<std::string>{"a=whole", "c=whole"}));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(StrongContainerV3, APasswordChangeStoppedAtAnyCallLeavesTheOldPasswordOrTheNewOne) {
    testing::TempTree t;
    const std::string path = t.path("c.kryx");
    const std::string original = Lock({{"a.txt", Text(300'000, 1)}, {"b", std::nullopt}});
    const std::vector<std::string> whole{"a.txt=whole", "b=whole"};
    const auto newPassword = [] { return std::optional<Secret>(Secret(kOther)); };

    // Stopped at each call in turn (the writes, flushes and reads from the disk of the slots among
    // them) until a run goes through: each time the old password opens it, or the new one once the
    // change is done, and the report says which.
    int writes = 0, flushes = 0, readBacks = 0;
    for (long k = 1;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 200);
        WriteAll(path, original);
        testing::FaultyFileSystem fs;
        fs.failCallNumber(k);
        std::optional<PasswordChangeReport> change;
        if (const auto file = fs.openUpdate(path))
            change = ChangeStrongPassword(*file, kPassword, newPassword, testing::kCheapestKey);
        const std::string bytes = ReadAll(path);
        const bool oldOpens = Trace(bytes, kPassword) == whole;
        const bool newOpens = Trace(bytes, kOther) == whole;
        EXPECT_TRUE(oldOpens || newOpens);
        // The data is never touched.
        EXPECT_EQ(bytes.substr(kStrongV3FirstChunkOffset), original.substr(kStrongV3FirstChunkOffset));
        for (const std::string& call : fs.injected()) {
            writes += call.starts_with("Write ");
            flushes += call.starts_with("Flush ");
            readBacks += call.starts_with("ReadFromDisk ");
        }
        if (change && change->outcome == PasswordChange::Changed) {
            EXPECT_FALSE(oldOpens);
            EXPECT_TRUE(newOpens);
            if (fs.injected().empty()) break;
        } else if (!newOpens) {
            // Stopped before the new slot was in: the container is as it was.
            EXPECT_EQ(bytes, original);
        }
        if (change && change->outcome == PasswordChange::NotWritten) {
            const PasswordsOpening opens = oldOpens && newOpens ? PasswordsOpening::Both
                                           : oldOpens           ? PasswordsOpening::Old
                                                                : PasswordsOpening::New;
            EXPECT_EQ(change->opens, opens);
        }
    }
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(flushes, 2);
    // The state before the change, then each slot written.
    EXPECT_EQ(readBacks, 3);

    // Changed back: the new slot goes where the old one was.
    WriteAll(path, original);
    auto file = SystemFileSystem().openUpdate(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(ChangeStrongPassword(*file, kPassword, newPassword, testing::kCheapestKey).outcome,
              PasswordChange::Changed);
    ASSERT_EQ(ChangeStrongPassword(*file, kOther, [] { return std::optional<Secret>(Secret(kPassword)); },
                                   testing::kCheapestKey)
                  .outcome,
              PasswordChange::Changed);
    file.reset();
    EXPECT_EQ(Trace(ReadAll(path), kPassword), whole);
    EXPECT_EQ(Trace(ReadAll(path), kOther), (std::vector<std::string>{"password"}));

    // A wrong old password, or no new one: nothing is written.
    WriteAll(path, original);
    file = SystemFileSystem().openUpdate(path);
    ASSERT_TRUE(file);
    bool asked = false;
    EXPECT_EQ(ChangeStrongPassword(*file, kOther, [&] { asked = true; return newPassword(); }, testing::kCheapestKey)
                  .outcome,
              PasswordChange::Refused);
    EXPECT_FALSE(asked);
    EXPECT_EQ(ChangeStrongPassword(*file, kPassword, [] { return std::optional<Secret>(); }, testing::kCheapestKey)
                  .outcome,
              PasswordChange::Cancelled);
    file.reset();
    EXPECT_EQ(ReadAll(path), original);
}

}  // namespace
}  // namespace rz
