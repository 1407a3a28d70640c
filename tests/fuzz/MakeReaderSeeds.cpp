// Writes seed inputs for the reader fuzz target: real containers made by the writer, each prefixed
// with its password. Usage: make_reader_seeds OUTPUT_FOLDER
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "SeedFiles.h"
#include "core/kry/Container.h"

namespace fs = std::filesystem;

using rz::testing::ReadBytes;
using rz::testing::WriteBytes;

int main(int argc, char** argv) {
    // 64 is the conventional usage-error exit status.
    if (argc != 2) return 64;
    const fs::path out = argv[1];
    char pattern[] = "/tmp/rz-seeds-XXXXXX";
    const fs::path work = ::mkdtemp(pattern);
    auto& system = rz::SystemFileSystem();

    // The names listed below are paths under work/src, which is where the entries are read from.
    rz::testing::MakeSeedSources(work, 5000);

    // "leer" gives a container with no entries, and the 200-byte password still fits the single
    // length byte of the seed.
    const std::vector<std::pair<std::string, std::vector<std::string>>> seeds = {
        {"k", {"a.txt"}},
        {"Geheim", {"a.txt", "Briefe/b.txt", "Briefe/2003/c.bin", "\xC3\xA4rger.txt"}},
        {"leer", {}},
        {std::string(200, 'p'), {"Briefe/2003/c.bin", "a.txt"}},
    };
    int n = 0;
    for (const auto& [password, names] : seeds) {
        const auto containerPath = (work / "c.kry").string();
        {
            auto container = system.createReplacement(containerPath);
            rz::ContainerWriter writer(system, *container);
            writer.WriteContainerHeader(password, static_cast<std::int32_t>(names.size()));
            for (const auto& name : names) writer.WriteEntry((work / "src").string(), name);
            writer.Finish();
            container->commit();
        }
        // Each seed is one byte of password length, then the password, then the container: "k"
        // gives 0x01, 'k', and then the container bytes.
        WriteBytes(out / ("seed-" + std::to_string(++n)),
                   std::string(1, static_cast<char>(password.size())) + password + ReadBytes(containerPath));
    }
    fs::remove_all(work);
    return 0;
}
