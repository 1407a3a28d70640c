/*
 * Helpers for the operations tests that list a folder tree, convert between POSIX times and
 * FILETIME, and build or read containers byte by byte. MakeContainer writes the header, key table,
 * entry count and then each entry's fields in order. ReadContainer drives ContainerReader through
 * the same layout, carrying the stream position from one entry to the next. CheapKeyDerivation
 * swaps a process-wide key-derivation setting for its own lifetime.
 */
#include "Support.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "ScriptedUi.h"
#include "core/kry/KeyTable.h"
#include "operations/Operations.h"
#include "platform/MemoryFile.h"

namespace rz::testing {

namespace {

// Recursion adds "name/" to the prefix, so nested files come out as "a/b/c". The order is whatever
// directory_iterator yields.
void Walk(const std::filesystem::path& folder, const std::string& prefix, std::vector<std::string>& out) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // A symlink to a folder is recorded as a plain name and is not descended into.
        if (entry.is_directory() && !entry.is_symlink()) Walk(entry.path(), prefix + name + "/", out);
        else out.push_back(prefix + name);
    }
}

// Seconds between the FILETIME epoch (1601) and the POSIX epoch (1970).
constexpr std::int64_t kEpochDifference = 11644473600LL;

// Little-endian: 0x01020304 becomes the bytes 04 03 02 01.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
// The low 32 bits are written first, then the high 32 bits.
void PutTime(std::string& out, FileTime t) {
    PutU32(out, static_cast<std::uint32_t>(t));
    PutU32(out, static_cast<std::uint32_t>(t >> 32));
}

}  // namespace

std::vector<std::string> WalkInListingOrder(const std::filesystem::path& root) {
    std::vector<std::string> names;
    Walk(root, "", names);
    return names;
}

FileTime ToFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
    // Converts to 100 ns ticks. For example, (0 s, 150 ns) gives 11644473600 * 10^7 + 1; the
    // remaining 50 ns are dropped.
    return static_cast<FileTime>(seconds + kEpochDifference) * 10'000'000u + static_cast<FileTime>(nanoseconds / 100);
}

FileTimes TimesOf(const std::filesystem::path& path) {
    struct stat st {};
    // lstat reports the link itself, not its target.
    if (::lstat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path.string());
    FileTimes times;
    times.lastAccess = ToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    times.lastWrite = ToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return times;
}

void SetTimes(const std::filesystem::path& path, FileTime lastAccess, FileTime lastWrite) {
    auto toTimespec = [](FileTime t) {
        timespec ts{};
        // This inverts ToFileTime. For example, 116444736000000001 gives tv_sec 0 and tv_nsec 100.
        ts.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(t / 10'000'000u) - kEpochDifference);
        ts.tv_nsec = static_cast<long>(t % 10'000'000u) * 100;
        return ts;
    };
    const timespec ts[2] = {toTimespec(lastAccess), toTimespec(lastWrite)};
    // The first timespec is the access time and the second is the modification time.
    // AT_SYMLINK_NOFOLLOW matches the lstat in TimesOf.
    if (::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set times of " + path.string());
}

std::string MakeContainer(const std::string& password, const std::vector<RawEntry>& entries,
                          std::optional<std::int32_t> declaredCount) {
    const KeyTable table = BuildKeyTable(password);
    std::string out;
    PutU32(out, kContainerMagic);
    PutU32(out, static_cast<std::uint32_t>(table.length * kKeyLengthUnit));
    for (int i = 0; i < table.length; ++i) PutU32(out, static_cast<std::uint32_t>(table.values()[i]));
    // Passing a declaredCount lets a test write a count that disagrees with the entries actually
    // present.
    PutU32(out, static_cast<std::uint32_t>(declaredCount.value_or(static_cast<std::int32_t>(entries.size()))));
    for (const auto& e : entries) {
        PutU32(out, static_cast<std::uint32_t>(e.name.size()));
        out += TransformName(e.name);
        PutU32(out, static_cast<std::uint32_t>(e.data.size() * 3));
        PutTime(out, e.times.creation);
        PutTime(out, e.times.lastAccess);
        PutTime(out, e.times.lastWrite);
        PutU32(out, kAttrArchive);
        std::string data = e.data;
        // Each entry's data is scrambled from offset 0 on a copy, so the caller's entries stay
        // untouched.
        ScrambleBlocks(reinterpret_cast<std::uint8_t*>(data.data()), data.size(), 0, table);
        out += data;
    }
    return out;
}

ContainerContent ReadContainer(const std::string& bytes, const std::string& password) {
    ContainerContent content;
    MemoryFile file(bytes);
    ContainerReader reader(file);
    KeyTable table;
    // On any failure, content is returned with ok still false; any entries read before the failure
    // stay in it.
    if (reader.CheckContainerMagic() != ContainerReader::Magic::Found ||
        reader.CheckContainerPassword(password, table) != ContainerReader::Password::Accepted)
        return content;
    std::int32_t count = 0;
    // next holds the stream position, and each ReadEntryHeader call moves it past the entry just
    // read.
    std::int64_t next = 0;
    if (!reader.ReadEntryCount(count, next)) return content;
    for (std::int32_t k = 0; k < count; ++k) {
        EntryHeader header;
        if (!reader.ReadEntryHeader(next, header, next)) return content;
        MemoryFile sink;
        if (!reader.DecodeEntryData(table, header.length, &sink).complete) return content;
        content.headers.push_back(header);
        content.data.push_back(sink.bytes());
        content.entryEnds.push_back(next);
    }
    // This is reached only when every declared entry has been read and decoded completely.
    content.ok = true;
    return content;
}

bool LockFolder(FileSystem& fs, const std::string& folder, const std::string& container, const std::string& password) {
    ScriptedUi ui;
    // The scripted answers confirm the box, choose the container path and give the new password.
    ui.answerBox(kResultYes).answerSave(container).answerNewPassword(password);
    std::vector<std::string> dateien;
    return Verschlsseln1Click(ui, fs, folder, dateien).status == OperationStatus::Done;
}

std::vector<std::string> Stored(std::vector<std::string> names) {
    // names is taken by value, so the caller's vector keeps its "/" separators.
    for (auto& name : names) std::replace(name.begin(), name.end(), '/', '\\');
    return names;
}

// The current setting is saved before it is lowered, so the destructor can restore it.
CheapKeyDerivation::CheapKeyDerivation() : before_(NewContainerKeyDerivation()) {
    SetNewContainerKeyDerivation({kStrongOpsMin, kStrongMemMin});
}

// The class is non-copyable, so the saved setting is restored exactly once.
CheapKeyDerivation::~CheapKeyDerivation() { SetNewContainerKeyDerivation(before_); }

}  // namespace rz::testing
