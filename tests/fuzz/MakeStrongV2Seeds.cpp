// Writes seed inputs for the version 2 KRYX reader fuzz target (see StrongV2FuzzInput.h): small
// containers made by the writer with the cheapest limits, each behind its password (even first
// byte), and the plain streams taken out of them, in runs (odd first byte). One stream spans four
// chunks, one is cut where the target cuts streams, past which its walk runs on worker threads;
// their containers are left out, as they would be large.
// Usage: make_kryx2_seeds OUTPUT_FOLDER
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "SeedFiles.h"
#include "StrongSealV2.h"
#include "StrongV2FuzzInput.h"
#include "core/strong/StrongContainerV2.h"

namespace fs = std::filesystem;

using rz::testing::ReadBytes;
using rz::testing::WriteBytes;

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    const fs::path out = argv[1];
    char pattern[] = "/tmp/rz-kryx2-seeds-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    auto& system = rz::SystemFileSystem();

    rz::testing::MakeSeedSources(work, 1500);
    WriteBytes(work / "src" / "gross.bin", std::string(200'000, 'x'));
    WriteBytes(work / "src" / "riesig.bin", std::string(600'000, 'y'));

    struct Seed {
        std::string password;
        std::vector<std::string> names;  // a name ending in "/" is an empty folder
        bool container;                  // also as a container
        bool workers = false;            // the stream read with worker threads
    };
    const std::vector<Seed> seeds = {
        {"k", {"a.txt"}, true},
        {"Geheim", {"a.txt", "Briefe/b.txt", "leer/", "Briefe/2003/c.bin", "\xC3\xA4rger.txt"}, true},
        {"leer", {}, true},
        {"p", {"a.txt", "gross.bin", "Briefe/2003/c.bin"}, false},
        {"p", {"riesig.bin"}, false, true},
    };
    rz::StrongV2WriterOptions options;
    options.keyDerivation = rz::testing::kCheapestKey;
    int n = 0;
    for (const auto& seed : seeds) {
        const auto containerPath = (work / "c.kryx").string();
        {
            auto container = system.createReplacement(containerPath);
            rz::StrongContainerV2Writer writer(system, *container, options);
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
        const std::string bytes = ReadBytes(containerPath);
        ++n;
        if (seed.container)
            WriteBytes(out / ("container-" + std::to_string(n)),
                       std::string(1, '\0') + std::string(1, static_cast<char>(seed.password.size())) + seed.password + bytes);
        const auto plain = rz::testing::OpenV2(seed.password, bytes);
        if (!plain || plain->size() < 32) return 1;
        // The entries and the index, without the padding: the target puts it back.
        const std::string trailer = plain->substr(plain->size() - 32);
        const std::size_t indexEnd = rz::testing::ReadLe(trailer, 0, 8) + rz::testing::ReadLe(trailer, 8, 8);
        const char first = static_cast<char>(rz::testing::kV2FuzzSealed | (seed.workers ? rz::testing::kV2FuzzWorkers : 0));
        WriteBytes(out / ("stream-" + std::to_string(n)),
                   std::string(1, first) + std::string(1, '\0') + trailer + rz::testing::MakeRuns(plain->substr(0, indexEnd)));
    }
    fs::remove_all(work);
    return 0;
}
