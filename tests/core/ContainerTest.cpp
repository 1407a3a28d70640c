/*
 * Tests the container writer and reader against each other, against bytes built by hand, and
 * against damaged or faulty input. WriteContainer drives a ContainerWriter over a replacement file
 * in the order the writer needs: header, entries, Finish, then commit. ReadContainer walks a
 * ContainerReader in the order magic, password, entry count, then header and data per entry, and
 * records the stage where it stopped. Cut or altered copies held in MemoryFile, and the ThreeGiB
 * file, test how the reader handles damage. FaultyFileSystem injects failures on both the source
 * and the container side to check entry outcomes, rollbacks, and that an unfinished container
 * leaves the old file in place.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "FaultyFileSystem.h"
#include "TempTree.h"
#include "core/kry/Container.h"
#include "platform/MemoryFile.h"

namespace rz {
namespace {

using testing::Call;
using testing::FaultyFileSystem;
using testing::PatternBytes;
using testing::TempTree;

// What WriteContainer achieved. It holds one outcome per name it got to, and finished is true only
// if both Finish and commit succeeded. Outcomes stay empty when the replacement or the header
// fails.
struct Written {
    std::vector<EntryOutcome> outcomes;
    bool finished = false;
};

// Returns early, with finished false, when the replacement cannot be created or the header cannot
// be written. Because of the &&, commit runs only after Finish succeeded, and a failed commit also
// leaves finished false.
Written WriteContainer(FileSystem& fs, const std::string& container, const std::string& folder,
                       const std::vector<std::string>& names, const std::string& password) {
    Written w;
    auto file = fs.createReplacement(container);
    if (!file) return w;
    ContainerWriter writer(fs, *file);
    // If the replacement reports the file it is about to replace, the writer is told to leave that
    // file out. This is why a container written inside its own source folder reports LeftOut for
    // itself rather than storing itself.
    if (FileInfo replaced; file->replaced(replaced)) writer.LeaveOut(replaced);
    // The header is given the number of names. Even so, FailuresOfASourceLeaveAReadableContainer
    // reads back a count of only the entries that were actually written.
    if (!writer.WriteContainerHeader(password, static_cast<std::int32_t>(names.size()))) return w;
    for (const auto& name : names) w.outcomes.push_back(writer.WriteEntry(folder, name));
    w.finished = writer.Finish() && file->commit();
    return w;
}

// How far ReadContainer got and what it found. Fields after the stage that failed keep their
// defaults. headers and data grow together, one pair per entry whose header was read, including an
// entry whose data came back incomplete.
struct ReadBack {
    bool magic = false;
    bool accepted = false;
    ContainerReader::Password password = ContainerReader::Password::Refused;
    std::int32_t count = 0;
    std::vector<EntryHeader> headers;
    std::vector<std::string> data;
    // damaged means the count or a header could not be read or did not fit; incomplete means
    // DecodeEntryData reported missing data for some entry.
    bool damaged = false;  // the walk stopped at an entry that does not fit
    bool incomplete = false;
};

// Walks a whole container the way the unlock operation does, data decoded into memory.
ReadBack ReadContainer(File& file, const std::string& password) {
    // Each stage returns as soon as it fails, so a test can tell from magic, password, damaged and
    // count where the walk stopped.
    ReadBack r;
    ContainerReader reader(file);
    r.magic = reader.CheckContainerMagic() == ContainerReader::Magic::Found;
    if (!r.magic) return r;
    KeyTable table;
    // The password check fills table, and DecodeEntryData needs that table to decode the data.
    r.password = reader.CheckContainerPassword(password, table);
    r.accepted = r.password == ContainerReader::Password::Accepted;
    if (!r.accepted) return r;
    // next is the offset of the next entry header. ReadEntryCount sets it, and ReadEntryHeader
    // both reads from it and advances it.
    std::int64_t next = 0;
    if (!reader.ReadEntryCount(r.count, next)) {
        r.damaged = true;
        return r;
    }
    // A negative count runs no iteration and is not marked damaged; see the "negative count" case.
    // A count larger than the entries present ends at the first header that fails.
    for (std::int32_t k = 0; k < r.count; ++k) {
        EntryHeader header;
        if (!reader.ReadEntryHeader(next, header, next)) {
            r.damaged = true;
            break;
        }
        // The data is decoded into memory so the tests can compare it with what was written.
        MemoryFile sink;
        const auto restored = reader.DecodeEntryData(table, header.length, &sink);
        // An incomplete entry is still recorded, so data holds whatever part of it was decoded.
        if (!restored.complete) r.incomplete = true;
        r.headers.push_back(header);
        r.data.push_back(sink.bytes());
    }
    return r;
}

// Loads the whole file into a MemoryFile first, so that the reader touches no file system.
ReadBack ReadContainerFile(const std::string& path, const std::string& password) {
    MemoryFile file(testing::ReadFile(path));
    return ReadContainer(file, password);
}

// Appends v as four bytes, least significant first. For example, 354 = 0x162 gives 62 01 00 00,
// the second field of the hand-built headers.
void PutLe32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The expected bytes are laid out by hand: a header for a one-character password, then one entry
// made of name length, name, size field, three times, attributes and data.
TEST(Container, WriterReproducesAContainerBuiltByHand) {
    TempTree tree;
    tree.write("src/s/ab", "Hi!");
    // Last access in the future, so that reading the file does not move it.
    const timespec times[2] = {{::time(nullptr) + 3600, 0}, {1'600'000'000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, tree.path("src/s/ab").c_str(), times, 0), 0);
    const std::string container = tree.path("out.kry");
    // The name is given with '/' but is read back as "s\\ab". The four name bytes below are that
    // stored form after TransformName.
    const auto w = WriteContainer(SystemFileSystem(), container, tree.path("src"), {"s/ab"}, "k");
    ASSERT_TRUE(w.finished);
    ASSERT_EQ(w.outcomes, std::vector<EntryOutcome>{EntryOutcome::EntryWritten});

    FileInfo info;
    // The times are taken from the source file after writing, so the expected bytes hold exactly
    // what the writer read. The future access time keeps this read from changing them.
    ASSERT_TRUE(SystemFileSystem().openRead(tree.path("src/s/ab"))->info(info));
    // Password "k" (107): L = 1, K(1) = 589430 * 107 = 0x03C25B52.
    std::string expected("\xCA\xFF\x00\x00"   // magic
                         "\x62\x01\x00\x00"   // 354
                         "\x52\x5B\xC2\x03"   // key value
                         "\x01\x00\x00\x00"   // one entry
                         "\x04\x00\x00\x00"   // name length
                         "\x9C\xB3\xAE\xAD"   // "s\ab"
                         "\x09\x00\x00\x00",  // 3 * 3 bytes
                         28);
    // Each FileTime is split into its low and then its high 32 bits, in the order creation, last
    // access, last write. That makes 24 bytes, followed by 4 bytes of attributes, giving the 28
    // fixed bytes after the size field.
    for (FileTime t : {info.times.creation, info.times.lastAccess, info.times.lastWrite}) {
        PutLe32(expected, static_cast<std::uint32_t>(t));
        PutLe32(expected, static_cast<std::uint32_t>(t >> 32));
    }
    PutLe32(expected, kAttrArchive);
    // "Hi!" in block 0: x - 0x52 + (2291 mod 256 = 0xF3).
    expected += "\xE9\x0A\xC2";
    // A byte-for-byte comparison of the whole file: header, entry fields and data.
    EXPECT_EQ(testing::ReadFile(container), expected);

    const auto r = ReadContainerFile(container, "k");
    ASSERT_TRUE(r.accepted);
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].name, "s\\ab");
    EXPECT_EQ(r.headers[0].times, info.times);
    EXPECT_EQ(r.data[0], "Hi!");
}

// Checks single values of the name transform, then its behaviour on all 256 byte values.
TEST(Container, NameTransformValues) {
    EXPECT_EQ(TransformName("abc"), "\xAE\xAD\xAC");
    EXPECT_EQ(TransformName("\\"), "\xB3");
    EXPECT_EQ(TransformName("\xE4"), "\x2B");
    EXPECT_EQ(TransformName(std::string("\x0F", 1)), std::string("\x00", 1));
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    // Applying the transform twice gives back every byte value, so it is its own inverse and loses
    // no byte.
    EXPECT_EQ(TransformName(TransformName(all)), all);
}

TEST(Container, RoundTripAcrossBlockBoundaries) {
    TempTree tree;
    // The sizes sit on either side of the 4096-byte blocks and of kIoChunk, including 0 and 1, so
    // every boundary case in the data coding is passed through.
    const std::vector<std::size_t> sizes = {0, 1, 4095, 4096, 4097, 8193, kIoChunk - 40, kIoChunk + 4097};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        names.push_back("d" + std::to_string(i) + "/f" + std::to_string(sizes[i]));
        tree.write("src/" + names.back(), PatternBytes(sizes[i], static_cast<unsigned>(i)));
    }
    // Passwords of 1, 22 and 300 characters, one of them with bytes above 0x7F. The same c.kry is
    // replaced on each pass.
    for (const std::string& password : std::vector<std::string>{"x", "Ein l\xE4ngeres Pa\xDFwort", std::string(300, 'p')}) {
        const auto w = WriteContainer(SystemFileSystem(), tree.path("c.kry"), tree.path("src"), names, password);
        ASSERT_TRUE(w.finished);
        const auto r = ReadContainerFile(tree.path("c.kry"), password);
        ASSERT_TRUE(r.accepted);
        ASSERT_EQ(r.count, static_cast<std::int32_t>(sizes.size()));
        ASSERT_EQ(r.data.size(), sizes.size());
        EXPECT_FALSE(r.damaged || r.incomplete);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            EXPECT_EQ(r.headers[i].length, static_cast<std::int32_t>(sizes[i]));
            EXPECT_EQ(r.data[i], PatternBytes(sizes[i], static_cast<unsigned>(i))) << names[i];
        }
    }
}

TEST(Container, LargeEntriesReportTheirDataEveryFewMegabytesButNotAtTheirEnd) {
    TempTree tree;
    constexpr std::int64_t kMiB = 1 << 20;
    // Only the first entry crosses the progress step, and it crosses it twice. 4 MiB exactly and 4
    // MiB - 1 produce no report, so reaching the step right at an entry's end reports nothing.
    const std::vector<std::int64_t> sizes = {10 * kMiB + 5, 4 * kMiB, 4 * kMiB - 1, 100};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        names.push_back("f" + std::to_string(i));
        tree.write("src/" + names.back(), PatternBytes(static_cast<std::size_t>(sizes[i]), static_cast<unsigned>(i)));
    }
    using Reports = std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>>;
    // At the end of the chunk that reaches 4 and 8 MiB of the first entry; none for the others.
    const auto expect = [&](const Reports& reports) {
        ASSERT_EQ(reports.size(), sizes.size());
        ASSERT_EQ(reports[0].size(), 2u);
        for (std::int64_t step = 1; step <= 2; ++step) {
            const auto [done, length] = reports[0][static_cast<std::size_t>(step - 1)];
            // A report comes at the end of the chunk that crosses the step. Its done value
            // therefore lies in [step * kDataProgressStep, step * kDataProgressStep + kIoChunk).
            EXPECT_GE(done, step * kDataProgressStep);
            EXPECT_LT(done, step * kDataProgressStep + static_cast<std::int64_t>(kIoChunk));
            EXPECT_EQ(length, sizes[0]);
        }
        for (std::size_t i = 1; i < sizes.size(); ++i) EXPECT_TRUE(reports[i].empty()) << names[i];
    };

    auto file = SystemFileSystem().createReplacement(tree.path("c.kry"));
    ASSERT_TRUE(file);
    ContainerWriter writer(SystemFileSystem(), *file);
    Reports written(sizes.size());
    std::size_t current = 0;
    // The callback captures current by reference, so each report is filed under the entry the loop
    // is writing at that moment.
    writer.onData = [&](std::int64_t done, std::int64_t length) { written[current].emplace_back(done, length); };
    ASSERT_TRUE(writer.WriteContainerHeader("x", static_cast<std::int32_t>(sizes.size())));
    for (current = 0; current < sizes.size(); ++current)
        ASSERT_EQ(writer.WriteEntry(tree.path("src"), names[current]), EntryOutcome::EntryWritten);
    ASSERT_TRUE(writer.Finish() && file->commit());
    expect(written);

    MemoryFile container(testing::ReadFile(tree.path("c.kry")));
    ContainerReader reader(container);
    ASSERT_EQ(reader.CheckContainerMagic(), ContainerReader::Magic::Found);
    KeyTable table;
    ASSERT_EQ(reader.CheckContainerPassword("x", table), ContainerReader::Password::Accepted);
    Reports read(sizes.size());
    // The reader gets the same bookkeeping; current is reset by the second loop.
    reader.onData = [&](std::int64_t done, std::int64_t length) { read[current].emplace_back(done, length); };
    std::int32_t count = 0;
    std::int64_t next = 0;
    ASSERT_TRUE(reader.ReadEntryCount(count, next));
    for (current = 0; current < sizes.size(); ++current) {
        EntryHeader header;
        ASSERT_TRUE(reader.ReadEntryHeader(next, header, next));
        // With a null sink the data is decoded without being stored, and the progress reports
        // still have to match the writer's.
        EXPECT_TRUE(reader.DecodeEntryData(table, header.length, nullptr).complete);
    }
    expect(read);
}

TEST(Container, EmptyContainerIsHeaderOnly) {
    TempTree tree;
    tree.mkdir("src");
    const auto w = WriteContainer(SystemFileSystem(), tree.path("c.kry"), tree.path("src"), {}, "abc");
    ASSERT_TRUE(w.finished);
    // The header takes 12 bytes plus 4 per password character: 24 here for "abc", 20 for "pw"
    // below, and 16 for "k". An empty container holds nothing more.
    EXPECT_EQ(std::filesystem::file_size(tree.path("c.kry")), 12u + 4u * 3u);
    const auto r = ReadContainerFile(tree.path("c.kry"), "abc");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.count, 0);
}

TEST(Container, ReaderRefusesWhatIsNotAContainerOrNotItsPassword) {
    TempTree tree;
    tree.write("src/a", "x");
    WriteContainer(SystemFileSystem(), tree.path("c.kry"), tree.path("src"), {"a"}, "Geheim");
    const std::string good = testing::ReadFile(tree.path("c.kry"));

    using Magic = ContainerReader::Magic;
    // The right four bytes in the wrong order are not the magic.
    MemoryFile swapped(std::string("\x00\x00\xFF\xCA", 4) + good.substr(4));
    EXPECT_EQ(ContainerReader(swapped).CheckContainerMagic(), Magic::Missing);
    // A file shorter than the magic also counts as Missing.
    MemoryFile tiny("\xCA\xFF");
    EXPECT_EQ(ContainerReader(tiny).CheckContainerMagic(), Magic::Missing);
    // A container whose first bytes cannot be read is not called "not a container".
    {
        FaultyFileSystem fs;
        fs.add({.call = Call::Read, .path = "c.kry"});
        // A read failure is reported as Unreadable, which keeps it apart from Missing, so a file
        // that cannot be read is not called "not a container".
        EXPECT_EQ(ContainerReader(*fs.openRead(tree.path("c.kry"))).CheckContainerMagic(), Magic::Unreadable);
    }

    using Password = ContainerReader::Password;
    KeyTable table;
    // A different case, an extra character, one character fewer and an empty string are all
    // refused.
    for (const char* typed : {"geheim", "Geheim!", "Gehei", ""}) {
        MemoryFile file(good);
        EXPECT_EQ(ContainerReader(file).CheckContainerPassword(typed, table), Password::Refused) << typed;
    }
    MemoryFile file(good);
    EXPECT_EQ(ContainerReader(file).CheckContainerPassword("Geheim", table), Password::Accepted);
    // After acceptance, the table's length is the password's 6 characters.
    EXPECT_EQ(table.length, 6);

    // A key-length field of 0 is refused, also for an empty typed password.
    std::string zero = good.substr(0, 4);
    PutLe32(zero, 0);
    PutLe32(zero, 0);
    MemoryFile zeroFile(zero);
    EXPECT_EQ(ContainerReader(zeroFile).CheckContainerPassword("", table), Password::Refused);

    // Key values cut short under a field that fits the password: damage, not a wrong password. A
    // field that does not fit it is refused before the values are looked at.
    MemoryFile cut(good.substr(0, 8 + 4 * 3));
    // "Geheim" needs 8 + 4 * 6 bytes up to the end of its key values. Only 8 + 12 are there, so
    // the result is damage.
    EXPECT_EQ(ContainerReader(cut).CheckContainerPassword("Geheim", table), Password::Damaged);
    MemoryFile cutOther(good.substr(0, 8 + 4 * 3));
    // Same bytes, but a 9-character password does not fit the field and is refused before the cut
    // matters.
    EXPECT_EQ(ContainerReader(cutOther).CheckContainerPassword("Geheimnis", table), Password::Refused);
}

TEST(Container, ReaderRefusesCleanlyAtEveryCut) {
    TempTree tree;
    tree.write("src/a", PatternBytes(5000, 1));
    tree.write("src/b/c", "");
    tree.write("src/d", PatternBytes(17, 2));
    WriteContainer(SystemFileSystem(), tree.path("c.kry"), tree.path("src"), {"a", "b/c", "d"}, "pw");
    const std::string whole = testing::ReadFile(tree.path("c.kry"));
    const auto full = ReadContainerFile(tree.path("c.kry"), "pw");
    ASSERT_EQ(full.data.size(), 3u);

    // Where each entry ends: header 12 + 4 * 2, then 36 + n + length each.
    std::vector<std::size_t> ends;
    // 20 = 12 + 4 * 2, the header for "pw". Entries follow at 36 + name + data each. Here that
    // gives 5057 for "a" (5000 bytes), 5096 for "b\\c", and 5150 for "d" (17 bytes).
    std::size_t at = 20;
    for (const auto& h : full.headers) ends.push_back(at += 36 + h.name.size() + static_cast<std::size_t>(h.length));
    // The last end equals the file size, so the writer adds nothing after the last entry.
    ASSERT_EQ(ends.back(), whole.size());

    // Every prefix of the file is fed to the reader, from empty up to one byte short.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        MemoryFile file(whole.substr(0, cut));
        const auto r = ReadContainer(file, "pw");
        // Cuts below 4 bytes lose the magic itself.
        if (cut < 4) {
            EXPECT_FALSE(r.magic) << cut;
            continue;
        }
        // With "pw", bytes 4 to 15 are the key-length field and the two key values, so any cut
        // there is reported as damage, never as a wrong password.
        if (cut < 16) {
            // The key-length field or the key values are cut: damaged, not a wrong password.
            EXPECT_EQ(r.password, ContainerReader::Password::Damaged) << cut;
            continue;
        }
        // Counts the entries that lie entirely within the cut.
        std::size_t whole_entries = 0;
        while (whole_entries < ends.size() && ends[whole_entries] <= cut) ++whole_entries;
        // From 16 bytes on, the count of 3 is never reached, so every cut is damage. Cuts of 16 to
        // 19 bytes already fail on the count itself.
        EXPECT_TRUE(r.damaged) << cut;
        // A cut entry is refused at its header, never returned as incomplete data. That is why
        // data holds exactly the whole entries.
        EXPECT_FALSE(r.incomplete) << cut;
        ASSERT_EQ(r.data.size(), whole_entries) << cut;
        for (std::size_t i = 0; i < whole_entries; ++i) EXPECT_EQ(r.data[i], full.data[i]) << cut;
    }
}

TEST(Container, ReaderRefusesFieldsThatDoNotFit) {
    // One entry built by hand after a one-character header, with the fields to test put in.
    const auto container = [](std::int32_t count, std::int32_t nameLength, std::int32_t sizeField, std::size_t dataBytes) {
        // The same 12 front bytes as the hand-built container, so the password "k" is accepted and
        // only the entry fields vary.
        std::string c("\xCA\xFF\x00\x00\x62\x01\x00\x00\x52\x5B\xC2\x03", 12);
        PutLe32(c, static_cast<std::uint32_t>(count));
        PutLe32(c, static_cast<std::uint32_t>(nameLength));
        // The name bytes are capped at 64 whatever the field claims, and a negative length writes
        // none. This lets a field claim more than the file holds.
        c += std::string(static_cast<std::size_t>(std::max(nameLength, 0)) > 64 ? 64 : std::max(nameLength, 0), '\x9C');
        PutLe32(c, static_cast<std::uint32_t>(sizeField));
        // 28 zero bytes for the three times and the attributes.
        c += std::string(28, '\0');
        // The size field is three times the data length, as in the hand-built entry: "sound" has 9
        // in the field and 3 data bytes.
        c += std::string(dataBytes, '\x11');
        return c;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t entries;
        bool damaged;
    } cases[] = {
        {"sound", container(1, 2, 9, 3), 1, false},
        {"negative name length means no name", container(1, -5, 0, 0), 1, false},
        {"name longer than the file", container(1, 0x7FFFFFFF, 0, 0), 0, true},
        {"negative size field", container(1, 1, -3, 0), 0, true},
        {"data past the end", container(1, 1, 3 * 1000, 10), 0, true},
        {"count larger than the entries", container(1000000, 1, 3, 1), 1, true},
        {"negative count", container(-1, 1, 3, 1), 0, false},
    };
    // A negative count yields no entries and no damage, because the walk never starts. A huge
    // count yields the one real entry and then damage.
    for (const auto& c : cases) {
        MemoryFile file(c.bytes);
        const auto r = ReadContainer(file, "k");
        ASSERT_TRUE(r.accepted) << c.what;
        EXPECT_EQ(r.data.size(), c.entries) << c.what;
        EXPECT_EQ(r.damaged, c.damaged) << c.what;
    }
}

// A file that says it is 3 GiB long: its first bytes as given, zeros after them.
class ThreeGiB final : public File {
public:
    // The head is copied in, and every byte after it reads as zero.
    explicit ThreeGiB(std::string head) : head_(std::move(head)) {}
    // Returns up to size bytes, fewer near the end and 0 at or past it. Zeros are filled first,
    // then whatever part of the head lies at the position is copied over them.
    std::int64_t read(void* data, std::size_t size) override {
        const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(size), kLength - at_);
        std::memset(data, 0, static_cast<std::size_t>(n));
        if (at_ < static_cast<std::int64_t>(head_.size()))
            std::memcpy(data, head_.data() + at_,
                        std::min(static_cast<std::size_t>(n), head_.size() - static_cast<std::size_t>(at_)));
        at_ += n;
        return n;
    }
    std::int64_t write(const void*, std::size_t) override { return -1; }
    // Any non-negative position is accepted, even one past the end, where read then returns 0.
    bool seek(std::int64_t position) override { return (at_ = position) >= 0; }
    std::int64_t position() override { return at_; }
    std::int64_t length() override { return kLength; }
    bool truncate(std::int64_t) override { return false; }
    bool info(FileInfo&) override { return false; }
    bool setTimes(const FileTimes&) override { return false; }

private:
    // 3 GiB is more than an int32 can hold, so a field up to 2^31 - 1 still fits in the file. Only
    // the format limit can stop an entry from reaching past 2 GiB.
    static constexpr std::int64_t kLength = std::int64_t{3} << 30;
    std::string head_;
    std::int64_t at_ = 0;
};

// No writer puts an entry past the format's 2^31 - 1 bytes: in a longer file, an entry reaching
// beyond is damage, found before anything is allocated for its name. After the 16 bytes of this
// header, a name of 0x7FFFFFCB bytes is the longest whose entry still ends within them.
TEST(Container, AnEntryReachingPastTheFormatsTwoGiBIsDamage) {
    // The 16 header bytes, 4 of name length, the name, 4 of size and 28 of times and attributes
    // add up to name + 52. So 0x7FFFFFCB + 52 = 0x7FFFFFFF is the last end that fits, and
    // 0x7FFFFFCC is one byte over.
    for (const std::int32_t nameLength : {0x7FFFFFCC, 0x7FFFFFFF}) {
        std::string c("\xCA\xFF\x00\x00\x62\x01\x00\x00\x52\x5B\xC2\x03", 12);
        PutLe32(c, 1);
        PutLe32(c, static_cast<std::uint32_t>(nameLength));
        ThreeGiB file(c);
        const auto r = ReadContainer(file, "k");
        ASSERT_TRUE(r.accepted);
        // No header is returned, so no name of that length is read.
        EXPECT_TRUE(r.headers.empty());
        EXPECT_TRUE(r.damaged);
    }
}

// Whatever fails on the side of a source, the container reads back with exactly the entries
// reported written.
TEST(Container, FailuresOfASourceLeaveAReadableContainer) {
    TempTree tree;
    // big needs at least four reads, so the third read fails partway through its data.
    const std::string big = PatternBytes(3 * kIoChunk + 5, 9);
    tree.write("src/one", "first");
    tree.write("src/big", big);
    tree.write("src/last", "last");
    const std::vector<std::string> names = {"one", "big", "last"};
    struct Case {
        const char* what;
        testing::Fault fault;
        EntryOutcome bigOutcome;
    } cases[] = {
        {"open refused", {Call::OpenRead, 1, "big"}, EntryOutcome::SourceNotOpened},
        {"third read fails", {Call::Read, 3, "big"}, EntryOutcome::DataIncomplete},
        {"first read fails", {Call::Read, 1, "big"}, EntryOutcome::DataIncomplete},
        {"times unreadable", {Call::Info, 1, "big"}, EntryOutcome::EntryWritten},
        {"status unreadable after reading", {Call::Info, 2, "big"}, EntryOutcome::DataIncomplete},
    };
    for (const auto& c : cases) {
        FaultyFileSystem fs;
        fs.add(c.fault);
        const auto w = WriteContainer(fs, tree.path("c.kry"), tree.path("src"), names, "pw");
        ASSERT_TRUE(w.finished) << c.what;
        ASSERT_EQ(w.outcomes.size(), 3u);
        EXPECT_EQ(w.outcomes[0], EntryOutcome::EntryWritten) << c.what;
        EXPECT_EQ(w.outcomes[1], c.bigOutcome) << c.what;
        EXPECT_EQ(w.outcomes[2], EntryOutcome::EntryWritten) << c.what;

        const auto r = ReadContainerFile(tree.path("c.kry"), "pw");
        // A failed source is rolled back, so the container holds no partial entry for the reader
        // to trip over.
        EXPECT_FALSE(r.damaged || r.incomplete) << c.what;
        std::vector<std::string> expected = {"first", "last"};
        if (c.bigOutcome == EntryOutcome::EntryWritten) expected = {"first", big, "last"};
        EXPECT_EQ(r.count, static_cast<std::int32_t>(expected.size())) << c.what;
        EXPECT_TRUE(r.data == expected) << c.what << ": " << r.data.size() << " entries";
        // Nothing of a rolled-back entry is left behind the last one.
        std::size_t size = 12 + 4 * 2;
        for (const auto& h : r.headers) size += 36 + h.name.size() + static_cast<std::size_t>(h.length);
        EXPECT_EQ(std::filesystem::file_size(tree.path("c.kry")), size) << c.what;
    }
}

// A write to the container itself that fails or falls short (a full disk) ends the container: the
// entry it happened in and every one after it report it, and the container is never finished, so
// that it cannot take the place of the file of its name.
TEST(Container, AFailedWriteToTheContainerEndsIt) {
    TempTree tree;
    tree.write("src/one", "first");
    tree.write("src/big", PatternBytes(3 * kIoChunk + 5, 9));
    tree.write("src/last", "last");
    // The old file is there so each case can check it survives unchanged.
    tree.write("c.kry", "old container");
    struct Case {
        const char* what;
        testing::Fault fault;
        std::vector<EntryOutcome> outcomes;
    } cases[] = {
        // Writes to the container: 1 header, 2 "one" (held back until big goes out), 3 and on "big".
        {"the header", {Call::Write, 1, "c.kry"}, {}},
        {"the write of one fails once big comes", {Call::Write, 2, "c.kry"},
         {EntryOutcome::EntryWritten, EntryOutcome::ContainerNotWritten, EntryOutcome::ContainerNotWritten}},
        {"the first write of big fails", {Call::Write, 3, "c.kry"},
         {EntryOutcome::EntryWritten, EntryOutcome::ContainerNotWritten, EntryOutcome::ContainerNotWritten}},
        {"the second write of big is short", {Call::Write, 4, "c.kry", true},
         {EntryOutcome::EntryWritten, EntryOutcome::ContainerNotWritten, EntryOutcome::ContainerNotWritten}},
        {"rolling back big fails", {Call::Seek, 1, "c.kry"},
         {EntryOutcome::EntryWritten, EntryOutcome::ContainerNotWritten, EntryOutcome::ContainerNotWritten}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyFileSystem fs;
        fs.add(c.fault);
        // A rollback is only asked for when a source fails.
        if (c.fault.call == Call::Seek) fs.add({Call::Read, 2, "big"});
        const auto w = WriteContainer(fs, tree.path("c.kry"), tree.path("src"), {"one", "big", "last"}, "pw");
        // No case finishes, and the file of the container's name keeps its old bytes, as the last
        // check shows.
        EXPECT_FALSE(w.finished);
        EXPECT_EQ(w.outcomes, c.outcomes);
        EXPECT_EQ(testing::ReadFile(tree.path("c.kry")), "old container");
    }
}

// Files in /proc and /sys, on FUSE and on some network mounts return less than asked before their
// end, and may claim a length of 0: such a file is read until a read returns nothing, and stored
// whole in the same 4096-byte blocks as any other.
TEST(Container, ASourceThatReadsShortBeforeItsEndIsStoredWhole) {
    TempTree tree;
    // The size is not a multiple of any chunk or block, so short reads leave odd offsets.
    const std::string big = PatternBytes(3 * kIoChunk + 4097, 11);
    tree.write("src/big", big);
    tree.write("src/after", "after");
    struct Case {
        const char* what;
        testing::Fault fault;
        std::int64_t claimed;  // the length the file claims when opened; -1: its own
    } cases[] = {
        {"the second read short", {.call = Call::Read, .nth = 2, .path = "big", .shortTransfer = true}, -1},
        {"every read short", {.call = Call::Read, .nth = 0, .path = "big", .shortTransfer = true}, -1},
        {"every read short, length 0 claimed", {.call = Call::Read, .nth = 0, .path = "big", .shortTransfer = true}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FaultyFileSystem fs;
        fs.add(c.fault);
        // The faked length stands in for the length the file reports when opened, so the writer
        // cannot use it to know when to stop.
        if (c.claimed >= 0) fs.fakeLength("src/big", c.claimed);
        const auto w = WriteContainer(fs, tree.path("c.kry"), tree.path("src"), {"big", "after"}, "pw");
        ASSERT_TRUE(w.finished);
        EXPECT_EQ(w.outcomes, (std::vector<EntryOutcome>{EntryOutcome::EntryWritten, EntryOutcome::EntryWritten}));
        // At least one short read actually took place, so the case tested what it names.
        EXPECT_GE(fs.injected().size(), 1u);
        const auto r = ReadContainerFile(tree.path("c.kry"), "pw");
        EXPECT_FALSE(r.damaged || r.incomplete);
        ASSERT_EQ(r.data.size(), 2u);
        // The stored length is the number of bytes actually read, not the claimed length.
        EXPECT_EQ(r.headers[0].length, static_cast<std::int32_t>(big.size()));
        EXPECT_TRUE(r.data[0] == big);
        EXPECT_EQ(r.data[1], "after");
    }
}

TEST(Container, AFileThatChangesLengthIsStoredAsRead) {
    TempTree tree;
    tree.write("src/a", "12345");
    tree.write("src/b", "after");
    FaultyFileSystem fs;
    // The file claims 100000 bytes when opened but holds 5: the size field must say 5.
    fs.fakeLength("src/a", 100000);
    const auto w = WriteContainer(fs, tree.path("c.kry"), tree.path("src"), {"a", "b"}, "pw");
    ASSERT_TRUE(w.finished);
    const auto r = ReadContainerFile(tree.path("c.kry"), "pw");
    EXPECT_FALSE(r.damaged || r.incomplete);
    EXPECT_EQ(r.data, (std::vector<std::string>{"12345", "after"}));
}

TEST(Container, FilesBeyondTheFormatsLimitAreNotStored) {
    TempTree tree;
    tree.write("src/huge", "not really huge");
    tree.write("src/ok", "ok");
    // One byte over kMaxEntryLength, and 2^33, where a 32-bit field would wrap.
    for (const std::int64_t length : {kMaxEntryLength + 1, std::int64_t{1} << 33}) {
        FaultyFileSystem fs;
        fs.fakeLength("huge", length);
        const auto w = WriteContainer(fs, tree.path("c.kry"), tree.path("src"), {"huge", "ok"}, "pw");
        ASSERT_TRUE(w.finished);
        // The oversized file is skipped without ending the container, and the following entry is
        // still written.
        EXPECT_EQ(w.outcomes, (std::vector<EntryOutcome>{EntryOutcome::EntryTooLarge, EntryOutcome::EntryWritten}));
        const auto r = ReadContainerFile(tree.path("c.kry"), "pw");
        EXPECT_EQ(r.data, std::vector<std::string>{"ok"});
    }
}

TEST(Container, TheContainerIsLeftOutOfItsOwnContent) {
    TempTree tree;
    tree.write("src/a", "a");
    tree.write("src/c.kry", "old container");
    // The container lies in the folder it is made from and is listed among the names to store.
    const auto w = WriteContainer(SystemFileSystem(), tree.path("src/c.kry"), tree.path("src"), {"a", "c.kry"}, "pw");
    ASSERT_TRUE(w.finished);
    // The LeaveOut call in WriteContainer makes the container's own entry come out as LeftOut, and
    // the count read back is 1.
    EXPECT_EQ(w.outcomes, (std::vector<EntryOutcome>{EntryOutcome::EntryWritten, EntryOutcome::LeftOut}));
    const auto r = ReadContainerFile(tree.path("src/c.kry"), "pw");
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.data, std::vector<std::string>{"a"});
}

TEST(Container, NamesThatCannotBeStoredOrOpenedAreRefused) {
    TempTree tree;
    tree.write("src/back\\slash", "x");
    tree.mkdir("src/folder");
    std::filesystem::create_directory_symlink(tree.path("src/folder"), tree.path("src/link"));
    const auto w = WriteContainer(SystemFileSystem(), tree.path("c.kry"), tree.path("src"),
                                  {"back\\slash", "folder", "link", "missing"}, "pw");
    ASSERT_TRUE(w.finished);
    // A backslash in the name cannot be stored, because stored names use a backslash as separator,
    // as in "s\\ab" above. A folder, a symbolic link to a folder, and a missing file cannot be
    // opened as sources.
    EXPECT_EQ(w.outcomes, (std::vector<EntryOutcome>{EntryOutcome::NameNotStorable, EntryOutcome::SourceNotOpened,
                                                      EntryOutcome::SourceNotOpened, EntryOutcome::SourceNotOpened}));
    // None of the four names is stored, and the finished container holds a count of 0.
    EXPECT_EQ(ReadContainerFile(tree.path("c.kry"), "pw").count, 0);
}

}  // namespace
}  // namespace rz
