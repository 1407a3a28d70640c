/*
 * Builds the frame of a stored zip archive without touching the entries' bytes. localHeader
 * returns an entry's header and records the entry with the offset where that header starts; it
 * then advances the running offset by the header and the entry's length. end walks the recorded
 * entries to write the central directory, then the ZIP64 end record and locator where needed, then
 * the end record. The offsets hold only if the caller calls localHeader for each entry in order,
 * writes exactly length bytes after each header, and calls end once at the end.
 */
#include "web/Zip.h"

#include <algorithm>
#include <ctime>

namespace rz {

namespace {

// A field of all ones says its value is in the ZIP64 record, so a value equal to the maximum must
// go there too; that is why the tests below use >=.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMax16 = 0xFFFF;
constexpr std::uint16_t kUtf8Names = 0x0800;  // the language-encoding flag
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kMadeOnUnix = 3 << 8;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;

// Zip fields are little-endian: 0x0814 goes out as 0x14, then 0x08.
void Put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void Put64(std::string& out, std::uint64_t v) {
    Put32(out, static_cast<std::uint32_t>(v));
    Put32(out, static_cast<std::uint32_t>(v >> 32));
}

// FileTime counts ticks of 100 ns since 1601; the division drops the fraction of a second.
std::int64_t UnixSeconds(FileTime t) {
    return static_cast<std::int64_t>(t / 10'000'000) - kSecondsFrom1601To1970;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Counting years from March puts the leap day last. Traced for 1970-01-01: y=1969, era=4,
    // yoe=369, doy=306, and 584388+134685+92-3+306-719468 gives 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}
void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// The local time's offset from UTC at unix time seconds. A time_t of 32 bits (the page's) ends in
// 2038: a later time is asked at the same day of a year 28 years (or a multiple) earlier, whose
// calendar and rules of summer time are the same, and the date itself is worked out here.
std::int64_t LocalOffset(std::int64_t seconds) {
    // 28 years of 365 days plus 7 leap days, which is 10,227 days.
    constexpr std::int64_t kTwentyEightYears = (28 * 365 + 7) * 86400LL;
    // The last second asked is a day before the largest time_t of 32 bits.
    constexpr std::int64_t kLastAsked = 0x7FFFFFFFLL - 86400;
    while (seconds > kLastAsked) seconds -= kTwentyEightYears;
    const std::time_t asked = static_cast<std::time_t>(seconds);
    std::tm local{};
    // If the local time cannot be had, the offset is 0, so DOS times come out in UTC.
    if (!localtime_r(&asked, &local)) return 0;
    // The local fields are read back as if they were UTC, so at UTC+2 the difference is 7200.
    // seconds was shifted along with the time asked, so the difference is still the offset.
    const std::int64_t asLocal = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * 86400 +
                                 local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return asLocal - seconds;
}

// DOS date and time, in local time as the format has it; before 1980 (which it cannot hold) as
// 1980-01-01, after 2107 as its last day.
void DosTime(FileTime t, std::uint16_t& time, std::uint16_t& date) {
    const std::int64_t utc = UnixSeconds(t);
    const std::int64_t local = utc + LocalOffset(utc);
    // Floor division for times before 1970: local -1 gives days -1 and inDay 86399.
    const std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const std::int64_t inDay = local - days * 86400;
    std::int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    if (year < 1980) {
        time = 0;
        // The date holds the year since 1980 in bits 9 to 15, the month in bits 5 to 8 and the day
        // in bits 0 to 4; this is 1980, month 1, day 1.
        date = (1 << 5) | 1;
        return;
    }
    if (year > 2107) {
        // Seconds are stored halved, so 29 means 23:59:58; a year field of 127 is 2107.
        time = (23 << 11) | (59 << 5) | 29;
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    const int hour = static_cast<int>(inDay / 3600), minute = static_cast<int>(inDay / 60 % 60);
    const int second = static_cast<int>(inDay % 60);
    // DOS time has a resolution of two seconds: 13:45:31 stores 15 in its seconds field.
    time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// The extended timestamp's 32-bit field: the times it cannot hold are clamped.
std::uint32_t Unix32(FileTime t) {
    // Times before 1970 become 0, and times past the 32-bit range become the maximum.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(UnixSeconds(t), 0, 0xFFFFFFFFLL));
}

std::string NameOf(const ZipEntry& e) { return e.folder ? e.name + "/" : e.name; }

}  // namespace

std::string ZipFrame::localHeader(const ZipEntry& entry) {
    const std::string name = NameOf(entry);
    // A local header gives the lengths in a ZIP64 field once they do not fit 32 bits.
    const bool zip64 = entry.length >= kMax32;
    std::string extra;
    if (zip64) {
        // The ZIP64 extra field has id 1 and 16 bytes: the uncompressed and then the compressed
        // size, equal here because the entry is stored.
        Put16(extra, 0x0001);
        Put16(extra, 16);
        Put64(extra, entry.length);
        Put64(extra, entry.length);
    }
    // The extended timestamp has id 0x5455 and 9 bytes: a flags byte and two 32-bit times.
    Put16(extra, 0x5455);
    Put16(extra, 9);
    extra += static_cast<char>(3);  // last write and last access time
    Put32(extra, Unix32(entry.times.lastWrite));
    Put32(extra, Unix32(entry.times.lastAccess));

    std::uint16_t time = 0, date = 0;
    DosTime(entry.times.lastWrite, time, date);
    std::string out;
    Put32(out, 0x04034b50);
    Put16(out, zip64 ? kVersionZip64 : kVersion);
    Put16(out, kUtf8Names);
    Put16(out, 0);  // stored
    Put16(out, time);
    Put16(out, date);
    Put32(out, entry.crc32);
    Put32(out, zip64 ? kMax32 : static_cast<std::uint32_t>(entry.length));
    Put32(out, zip64 ? kMax32 : static_cast<std::uint32_t>(entry.length));
    Put16(out, static_cast<std::uint32_t>(name.size()));
    Put16(out, static_cast<std::uint32_t>(extra.size()));
    out += name;
    out += extra;

    // offset_ still points at where this header begins; the central directory needs that value.
    written_.push_back({entry, offset_});
    offset_ += out.size() + entry.length;
    return out;
}

std::string ZipFrame::end() {
    std::string out;
    const std::uint64_t start = offset_;
    for (const Written& w : written_) {
        const ZipEntry& e = w.entry;
        const std::string name = NameOf(e);
        const bool bigLength = e.length >= kMax32;
        const bool bigOffset = w.offset >= kMax32;
        std::string extra;
        if (bigLength || bigOffset) {
            Put16(extra, 0x0001);
            // The field holds only what overflowed, in the order sizes then offset: with only the
            // offset too big it has 8 bytes.
            Put16(extra, (bigLength ? 16 : 0) + (bigOffset ? 8 : 0));
            if (bigLength) {
                Put64(extra, e.length);
                Put64(extra, e.length);
            }
            if (bigOffset) Put64(extra, w.offset);
        }
        Put16(extra, 0x5455);
        Put16(extra, 5);
        extra += static_cast<char>(3);
        Put32(extra, Unix32(e.times.lastWrite));

        std::uint16_t time = 0, date = 0;
        DosTime(e.times.lastWrite, time, date);
        const std::uint16_t version = bigLength || bigOffset ? kVersionZip64 : kVersion;
        // The Unix file type (directory or regular file) and the permission bits go in the high 16
        // bits of the external attributes; 0x10 is the DOS directory attribute.
        const std::uint32_t unixMode = (e.folder ? 0040000u : 0100000u) | (e.mode & 0777);
        Put32(out, 0x02014b50);
        // A high byte of 3 marks the archive as made on Unix, so readers take the mode from the
        // external attributes.
        Put16(out, kMadeOnUnix | version);
        Put16(out, version);
        Put16(out, kUtf8Names);
        Put16(out, 0);
        Put16(out, time);
        Put16(out, date);
        Put32(out, e.crc32);
        Put32(out, bigLength ? kMax32 : static_cast<std::uint32_t>(e.length));
        Put32(out, bigLength ? kMax32 : static_cast<std::uint32_t>(e.length));
        Put16(out, static_cast<std::uint32_t>(name.size()));
        Put16(out, static_cast<std::uint32_t>(extra.size()));
        Put16(out, 0);  // comment
        Put16(out, 0);  // disk
        Put16(out, 0);  // internal attributes
        Put32(out, (unixMode << 16) | (e.folder ? 0x10u : 0u));
        Put32(out, bigOffset ? kMax32 : static_cast<std::uint32_t>(w.offset));
        out += name;
        out += extra;
    }
    const std::uint64_t size = out.size();
    const std::uint64_t count = written_.size();
    // The ZIP64 end record is needed as soon as any one of the end record's fields would overflow.
    const bool zip64 = count >= kMax16 || size >= kMax32 || start >= kMax32;
    if (zip64) {
        // The ZIP64 record begins right after the central directory, and the locator points to it.
        const std::uint64_t record = start + size;
        Put32(out, 0x06064b50);
        // The size of the rest of the record, not counting the signature and this field.
        Put64(out, 44);
        Put16(out, kMadeOnUnix | kVersionZip64);
        Put16(out, kVersionZip64);
        Put32(out, 0);
        Put32(out, 0);
        Put64(out, count);
        Put64(out, count);
        Put64(out, size);
        Put64(out, start);
        Put32(out, 0x07064b50);
        Put32(out, 0);
        Put64(out, record);
        // The total number of disks.
        Put32(out, 1);
    }
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // Only a field that does not fit says that the ZIP64 record holds it.
    Put16(out, count >= kMax16 ? kMax16 : static_cast<std::uint32_t>(count));
    Put16(out, count >= kMax16 ? kMax16 : static_cast<std::uint32_t>(count));
    Put32(out, size >= kMax32 ? kMax32 : static_cast<std::uint32_t>(size));
    Put32(out, start >= kMax32 ? kMax32 : static_cast<std::uint32_t>(start));
    Put16(out, 0);
    offset_ += out.size();
    return out;
}

}  // namespace rz
