// Writes seed inputs for the KRYX reader fuzz target: real containers made by the writer with the
// cheapest limits, each behind its password (inputs with an even first byte), and the entry
// streams taken out of them behind their counts (odd first byte).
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
#include "core/StrongContainer.h"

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
    fs::remove_all(work);
    return 0;
}
