// Writes seed inputs for the KRYX reader fuzz target: real containers made by the writer with the
// cheapest limits, each behind its password (inputs with an even first byte), the entry streams
// taken out of them behind their counts (first byte 1), and framings at the largest message
// (first byte 3).
// Usage: make_kryx_seeds OUTPUT_FOLDER
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "SeedFiles.h"
#include "StrongSeal.h"
#include "core/strong/StrongContainerV1.h"

namespace fs = std::filesystem;

using rz::testing::ReadBytes;
using rz::testing::WriteBytes;

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    const fs::path out = argv[1];
    char pattern[] = "/tmp/rz-kryx-seeds-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    auto& system = rz::SystemFileSystem();

    rz::testing::MakeSeedSources(work, 1500);

    const std::vector<std::pair<std::string, std::vector<std::string>>> seeds = {
        {"k", {"a.txt"}},
        {"Geheim", {"a.txt", "Briefe/b.txt", "Briefe/2003/c.bin", "\xC3\xA4rger.txt"}},
        {"leer", {}},
        {"\xC3\xBC" "ber", {"Briefe/b.txt", "a.txt"}},
    };
    rz::StrongWriterOptions options;
    options.keyDerivation = rz::testing::kCheapestKey;
    int n = 0;
    for (const auto& [password, names] : seeds) {
        const auto containerPath = (work / "c.kryx").string();
        {
            auto container = system.createReplacement(containerPath);
            rz::StrongContainerWriter writer(system, *container, options);
            if (!writer.WriteContainerHeader(password)) return 1;
            for (const auto& name : names) writer.WriteEntry((work / "src").string(), name);
            if (!writer.Finish() || !container->commit()) return 1;
        }
        const std::string bytes = ReadBytes(containerPath);
        ++n;
        WriteBytes(out / ("container-" + std::to_string(n)),
                   std::string(1, '\0') + std::string(1, static_cast<char>(password.size())) + password + bytes);
        const auto opened = rz::testing::OpenStream(password, bytes);
        if (!opened) return 1;
        std::string stream(1, '\1');
        rz::testing::AppendLe(stream, opened->count, 8);
        WriteBytes(out / ("stream-" + std::to_string(n)), stream + opened->stream);
    }
    // Framed by the input: an entry stream that ends on the block in the largest message, the same
    // one byte over, and a stream of two whole blocks (entry a, then 1560 empty entries that the
    // zeros filled in make).
    const auto framed = [&](const std::string& name, std::uint64_t count,
                            const std::vector<std::pair<std::size_t, unsigned char>>& messages,
                            std::uint64_t firstLength) {
        std::string input(1, '\3');
        rz::testing::AppendLe(input, count, 8);
        input += static_cast<char>(messages.size() - 1);
        for (const auto& [length, tag] : messages) rz::testing::AppendLe(input, length | std::uint64_t{tag} << 24, 4);
        input += rz::testing::StreamRecord("a", firstLength) + rz::testing::StreamMark(static_cast<std::uint32_t>(firstLength));
        WriteBytes(out / name, input);
    };
    constexpr unsigned char kMessage = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    constexpr unsigned char kFinal = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    framed("framed-1", 1, {{rz::kStrongMaxMessage, kFinal}}, rz::kStrongBlock - 47);
    framed("framed-2", 1, {{rz::kStrongMaxMessage + 1, kFinal}}, rz::kStrongBlock - 47);
    framed("framed-3", 1561, {{rz::kStrongBlock + rz::kStrongMessageOverhead, kMessage}, {rz::kStrongMaxMessage, kFinal}},
           rz::kStrongBlock - 31);
    fs::remove_all(work);
    return 0;
}
