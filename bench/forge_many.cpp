// Writes a strong container of very many empty folders (tests/fuzz/ManyEntries.h), for bench/many:
//   bench_forge_many VERSION COUNT intact|lost PATH
// under the password "geheim", with the cheapest key derivation.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ManyEntries.h"

int main(int argc, char** argv) {
    if (argc != 5 || (std::string(argv[1]) != "2" && std::string(argv[1]) != "3") ||
        (std::string(argv[3]) != "intact" && std::string(argv[3]) != "lost")) {
        std::fprintf(stderr, "usage: bench_forge_many 2|3 COUNT intact|lost PATH\n");
        return 2;
    }
    const std::uint64_t count = std::strtoull(argv[2], nullptr, 10);
    const bool index = std::string(argv[3]) == "intact";
    const std::string bytes = std::string(argv[1]) == "3" ? rz::testing::ManyFoldersV3("geheim", count, index)
                                                          : rz::testing::ManyFoldersV2("geheim", count, index);
    std::FILE* out = std::fopen(argv[4], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::perror(argv[4]);
        return 1;
    }
    return 0;
}
