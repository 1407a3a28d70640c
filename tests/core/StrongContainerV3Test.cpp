#include <gtest/gtest.h>
#include <sodium.h>
#include <zstd.h>

#include <algorithm>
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
#include "core/StrongContainerV3.h"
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
// index is lost, "walk", the entries the walk found and how it ended.
std::vector<std::string> Trace(const std::string& bytes, const std::string& password = kPassword,
                               StrongV3ReaderOptions options = {}) {
    MemoryFile file(bytes);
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
        }
        t.push_back(next == Reader::Next::End ? "end" : "damaged");
        return t;
    }
    for (std::size_t k = 0; k < reader.entries().size(); ++k) {
        MemoryFile sink;
        const auto restored = reader.DecodeEntry(k, &sink);
        t.push_back(reader.entries()[k].name + "=" + (restored.complete() ? "whole" : "damaged"));
    }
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
            ASSERT_EQ(reader.entries().size(), puts.size());
            // Listing decompresses nothing but the index.
            EXPECT_EQ(reader.blocksDecompressed(), 0);

            // A part of the big file from the middle of its third block: that block alone.
            const std::size_t k = 400;
            ASSERT_EQ(reader.entries()[k].name, "gross.bin");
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
                const StrongEntry& e = reader.entries()[i];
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
            ASSERT_EQ(reader.entries().size(), puts.size());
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

TEST(StrongContainerV3, EitherSlotOpensTheContainerAndNoOtherPasswordDoes) {
    std::array<std::uint8_t, kStrongKeyBytes> fileKey{};
    fileKey.fill(0x5A);
    StrongV3WriterOptions options = Cheap();
    options.fixedFileKey = fileKey;
    const std::string one = Lock({{"a.txt", Text(5000, 1)}}, options);
    const std::string both = WithSlot(one, 1, kOther, fileKey);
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
    const std::uint64_t streamEnd = reader.entries().back().recordOffset + 2 + 1 + kStrongRecordFixedBytes + (2 << 20) +
                                    4 * ((2 << 20) / kStrongBlock) + 4;
    for (std::uint64_t b = 0; b * kStrongBlockBytes < streamEnd; ++b) {
        std::vector<std::string> t;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::uint64_t from = reader.entries()[k].recordOffset;
            const std::uint64_t to = k + 1 < 4 ? reader.entries()[k + 1].recordOffset : streamEnd;
            const bool touches = from < (b + 1) * kStrongBlockBytes && to > b * kStrongBlockBytes;
            t.push_back(reader.entries()[k].name + (touches ? "=damaged" : "=whole"));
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

// The index's head says how long the stream of entries is and in how many blocks it lies; where the
// two do not fit together, the index is damaged, also for a length so close to 2^64 that rounding
// it up to whole blocks runs over.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFile file(testing::SealV3(kPassword, testing::V3PlainAround(c.frames, c.index, 1)));
        Reader reader(file);
        ASSERT_EQ(reader.CheckContainerHeader(), Header::Found);
        ASSERT_EQ(reader.CheckContainerPassword(kPassword), Password::Accepted);
        EXPECT_EQ(reader.ReadIndex(), c.expected);
        EXPECT_EQ(reader.entries().size(), c.expected == Index::Found ? 1u : 0u);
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

    // Stopped at each call in turn (the writes and flushes of the slots among them) until a run
    // goes through: each time the old password opens it, or the new one once the change is done.
    int writes = 0, flushes = 0;
    for (long k = 1;; ++k) {
        SCOPED_TRACE(k);
        ASSERT_LT(k, 200);
        WriteAll(path, original);
        testing::FaultyFileSystem fs;
        fs.failCallNumber(k);
        std::optional<PasswordChange> change;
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
        }
        if (change == PasswordChange::Changed) {
            EXPECT_FALSE(oldOpens);
            EXPECT_TRUE(newOpens);
            if (fs.injected().empty()) break;
        } else if (!newOpens) {
            // Stopped before the new slot was in: the container is as it was.
            EXPECT_EQ(bytes, original);
        }
    }
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(flushes, 2);

    // Changed back: the new slot goes where the old one was.
    WriteAll(path, original);
    auto file = SystemFileSystem().openUpdate(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(ChangeStrongPassword(*file, kPassword, newPassword, testing::kCheapestKey), PasswordChange::Changed);
    ASSERT_EQ(ChangeStrongPassword(*file, kOther, [] { return std::optional<Secret>(Secret(kPassword)); },
                                   testing::kCheapestKey),
              PasswordChange::Changed);
    file.reset();
    EXPECT_EQ(Trace(ReadAll(path), kPassword), whole);
    EXPECT_EQ(Trace(ReadAll(path), kOther), (std::vector<std::string>{"password"}));

    // A wrong old password, or no new one: nothing is written.
    WriteAll(path, original);
    file = SystemFileSystem().openUpdate(path);
    ASSERT_TRUE(file);
    bool asked = false;
    EXPECT_EQ(ChangeStrongPassword(*file, kOther, [&] { asked = true; return newPassword(); }, testing::kCheapestKey),
              PasswordChange::Refused);
    EXPECT_FALSE(asked);
    EXPECT_EQ(ChangeStrongPassword(*file, kPassword, [] { return std::optional<Secret>(); }, testing::kCheapestKey),
              PasswordChange::Cancelled);
    file.reset();
    EXPECT_EQ(ReadAll(path), original);
}

}  // namespace
}  // namespace rz
