// Writes seed inputs for the version 3 KRYX reader fuzz target (see StrongV3FuzzInput.h): small
// containers made by the writer with the cheapest limits, each behind its password (even first
// byte), and the plain streams taken out of them as the target's sections (odd first byte): the
// stream of entries, with each block to be stored or compressed as the writer did it, and the index
// records. Besides, one stream with the writer's compressed bytes as they are, one whose trailer is
// lost, streams of two and three blocks (these without their containers, which would be large: the
// stream of entries goes in runs), and one that no writer makes.
// Usage: make_kryx3_seeds OUTPUT_FOLDER
#include <stdlib.h>
#include <zstd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "FaultyFileSystem.h"
#include "SeedFiles.h"
#include "StrongSealV3.h"
#include "StrongV3FuzzInput.h"
#include "core/strong/StrongContainerV3.h"

namespace fs = std::filesystem;
namespace t = rz::testing;

namespace {

// A frame's plain bytes, or nothing where they do not decompress to its plain length.
std::optional<std::string> FramePlain(const t::V3Frame& f) {
    if (f.method == t::kV3Stored) return f.stored;
    std::string plain(f.plain, '\0');
    const std::size_t n = ZSTD_decompress(plain.data(), plain.size(), f.stored.data(), f.stored.size());
    if (ZSTD_isError(n) || n != plain.size()) return std::nullopt;
    return plain;
}

// How the target makes a frame the writer made: as the writer did it, or from its stored bytes.
std::uint8_t Method(const t::V3Frame& f, bool raw) {
    if (f.method == t::kV3Stored) return t::kV3FuzzStored;
    return raw ? t::kV3FuzzRawZstd : t::kV3FuzzCompressed;
}

struct Stream {
    std::uint8_t methods = 0;
    std::string trailer;
    std::array<std::string, t::kV3FuzzSections> sections;
};

// The sections a container's plain stream is made of. raw: compressed frames as their stored bytes.
std::optional<Stream> Sections(const std::string& plain, bool raw) {
    const auto frames = t::V3Frames(plain);
    if (!frames || plain.size() < 32) return std::nullopt;
    Stream s;
    s.trailer = plain.substr(plain.size() - 32);
    const std::size_t blocks = frames->size() - 1;
    if (blocks > 3) return std::nullopt;
    for (std::size_t b = 0; b <= blocks; ++b) {
        const t::V3Frame& f = (*frames)[b];
        const auto bytes = FramePlain(f);
        if (!bytes) return std::nullopt;
        const std::uint8_t method = Method(f, raw);
        s.methods |= static_cast<std::uint8_t>(method << (2 * (b < blocks ? b : 3)));
        if (method == t::kV3FuzzRawZstd) s.sections[b < blocks ? t::kV3FuzzRawBlocks + b : t::kV3FuzzRawIndex] = f.stored;
        // The index's records follow its head and the list of blocks.
        if (b < blocks) s.sections[t::kV3FuzzEntries] += *bytes;
        else s.sections[t::kV3FuzzIndexRecords] = bytes->substr(16 + 8 * blocks);
    }
    return s;
}

// The input of a stream, checked to come back from its runs as it was.
std::optional<std::string> StreamInput(std::uint8_t first, std::uint8_t changes, const Stream& s) {
    const std::string input = t::JoinV3FuzzInput(first, changes, s.methods, s.trailer, s.sections);
    t::V3FuzzInput split;
    if (!t::SplitV3FuzzInput(std::string_view(input).substr(1), split)) return std::nullopt;
    for (std::size_t i = 0; i < t::kV3FuzzSections; ++i)
        if (t::ExpandRuns(split.sections[i], t::kV3FuzzMaxEntries) != s.sections[i]) return std::nullopt;
    return input;
}

// Bytes that compress well and span blocks, in few runs: a letter with a mark every MiB.
std::string Long(std::size_t size, char letter) {
    std::string bytes(size, letter);
    for (std::size_t at = 0; at + 5 < size; at += 1 << 20) bytes.replace(at, 5, "Marke");
    return bytes;
}

// Bytes that do not compress: the writer stores their block.
std::string Noise(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    const fs::path out = argv[1];
    char pattern[] = "/tmp/rz-kryx3-seeds-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);

    t::MakeSeedSources(work, 1500);
    t::WriteBytes(work / "src" / "gross.bin", Long(4'500'000, 'g'));
    t::WriteBytes(work / "src" / "riesig.bin", Long(9'000'000, 'r'));
    t::WriteBytes(work / "src" / "zufall.bin", Noise(6000));
    t::WriteBytes(work / "src" / "schrumpft.bin", Long(70'000, 's'));
    // It claims more than it holds, as a file that shrank while it was read: the writer withdraws it.
    t::FaultyFileSystem system;
    system.fakeLength("schrumpft.bin", 200'000);

    enum Form { Container = 1, Plain = 2, Raw = 4, NoTrailer = 8, Workers = 16, ChangePassword = 32 };
    struct Seed {
        std::string password;
        std::vector<std::string> names;  // a name ending in "/" is a folder
        int forms;
    };
    const std::vector<Seed> seeds = {
        {"k", {"a.txt"}, Container | Plain},
        {"Geheim",
         {"a.txt", "Briefe/b.txt", "Briefe/2003/c.bin", "Briefe/2003/", "Briefe/", "leer/", "\xC3\xA4rger.txt"},
         Container | Plain | Raw | NoTrailer | ChangePassword},
        {"leer", {}, Container | Plain},
        {"p", {"a.txt", "schrumpft.bin", "leer/"}, Container | Plain},
        {"p", {"zufall.bin", "a.txt"}, Plain},
        {"p", {"gross.bin", "a.txt"}, Plain},
        {"p", {"riesig.bin", "Briefe/b.txt"}, Plain | Workers},
    };
    rz::StrongV3WriterOptions options;
    options.keyDerivation = t::kCheapestKey;
    int n = 0;
    for (const auto& seed : seeds) {
        ++n;
        const auto containerPath = (work / "c.kryx").string();
        {
            auto container = system.createReplacement(containerPath);
            rz::StrongContainerV3Writer writer(system, *container, options);
            if (!writer.WriteContainerHeader(seed.password)) return 1;
            for (const auto& name : seed.names) {
                rz::FileInfo folder;
                folder.times = {1, 2, 3};
                folder.attributes = rz::kAttrDirectory;
                folder.mode = 0755;
                if (name.back() == '/') writer.WriteFolder((work / "src").string(), name.substr(0, name.size() - 1), folder);
                else writer.WriteEntry((work / "src").string(), name);
            }
            if (!writer.Finish() || !container->commit()) return 1;
        }
        const std::string bytes = t::ReadBytes(containerPath);
        const std::string named = std::string(1, static_cast<char>(seed.password.size())) + seed.password + bytes;
        if (seed.forms & Container) t::WriteBytes(out / ("container-" + std::to_string(n)), std::string(1, '\0') + named);
        if (seed.forms & ChangePassword)
            t::WriteBytes(out / ("password-change-" + std::to_string(n)),
                          std::string(1, static_cast<char>(t::kV3FuzzChangePassword)) + named);

        const auto plain = t::OpenV3(seed.password, bytes);
        if (!plain) return 1;
        const std::uint8_t first = t::kV3FuzzSealed | ((seed.forms & Workers) ? t::kV3FuzzWorkers : 0);
        for (const int form : {Plain, Raw, NoTrailer}) {
            if (!(seed.forms & form)) continue;
            auto sections = Sections(*plain, form == Raw);
            if (!sections) return 1;
            // A trailer of zeros: the walk.
            if (form == NoTrailer) sections->trailer.assign(32, '\0');
            const auto input = StreamInput(first, form == NoTrailer ? t::kV3FuzzOwnTrailer : 0, *sections);
            if (!input) return 1;
            const char* name = form == Plain ? "stream-" : form == Raw ? "zstd-" : "walk-";
            t::WriteBytes(out / (name + std::to_string(n)), *input);
        }
    }
    // Besides the writer's: a stream no writer makes, of a whole file cut into segments other than
    // the writer's, which is damage (parts of a file are read by that cut), behind a folder.
    {
        Stream s;
        std::string& entries = s.sections[t::kV3FuzzEntries];
        entries = t::V2Record("leer", 1, 0);
        const std::uint64_t file = entries.size();
        entries += t::V2Record("a.txt", 0, 10);
        for (const std::string_view piece : {"Hallo", "Welt!"}) {
            t::AppendLe(entries, piece.size(), 4);
            entries += piece;
        }
        t::AppendLe(entries, 0, 4);
        s.sections[t::kV3FuzzIndexRecords] = t::V2IndexRecord(0, 1, 0, 0, "leer") + t::V2IndexRecord(file, 0, 0, 10, "a.txt");
        s.methods = t::kV3FuzzCompressed;
        const auto input = StreamInput(t::kV3FuzzSealed, 0, s);
        if (!input) return 1;
        t::WriteBytes(out / "uneven-segments", *input);
    }
    fs::remove_all(work);
    return 0;
}
