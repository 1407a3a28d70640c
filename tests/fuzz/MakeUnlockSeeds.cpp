// Writes seed inputs for the unlock fuzz target: containers whose names try to leave the
// destination, each prefixed with its password as the reader target takes it.
// Usage: make_unlock_seeds OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/kry/Container.h"
#include "core/kry/KeyTable.h"

namespace {

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

// A container holding entries named as given, each with a few bytes; the names stored as they are.
std::string Container(const std::string& password, const std::vector<std::string>& names) {
    const rz::KeyTable table = rz::BuildKeyTable(password);
    std::string out;
    PutU32(out, rz::kContainerMagic);
    PutU32(out, static_cast<std::uint32_t>(table.length * rz::kKeyLengthUnit));
    for (int i = 0; i < table.length; ++i) PutU32(out, static_cast<std::uint32_t>(table.values()[i]));
    PutU32(out, static_cast<std::uint32_t>(names.size()));
    for (const auto& name : names) {
        std::string data = "bytes of " + name.substr(0, 20);
        PutU32(out, static_cast<std::uint32_t>(name.size()));
        out += rz::TransformName(name);
        PutU32(out, static_cast<std::uint32_t>(data.size() * 3));
        for (int i = 0; i < 6; ++i) PutU32(out, 0x01D00000u + static_cast<std::uint32_t>(i));  // three times
        PutU32(out, rz::kAttrArchive);
        rz::ScrambleBlocks(reinterpret_cast<std::uint8_t*>(data.data()), data.size(), 0, table);
        out += data;
    }
    return std::string(1, static_cast<char>(password.size())) + password + out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    const std::vector<std::pair<std::string, std::vector<std::string>>> seeds = {
        {"k", {"..\\x", "a\\..\\..\\x", "../x", "\\x", "/x", "C:\\x", "C:x", "\\\\srv\\s\\x"}},
        {"pw", {"a\\\\b", "..", ".", "", std::string("a\0b", 3), "ok.txt", "ok\\x.txt"}},
        {"Link", {"link\\x", "link/../x", "datei", "link", "Ziel\\..\\..\\x", "gut\\..\\..\\draussen\\ziel.txt"}},
        {"\xE4", {"\xC4rger\\\x80.txt", "\x1B[2J\r\n", "..\\..\\..\\oben\\x", "a/./b", "a\\b\\c\\d\\e"}},
    };
    int n = 0;
    for (const auto& [password, names] : seeds) {
        const std::string bytes = Container(password, names);
        std::ofstream(out / ("seed-" + std::to_string(++n)), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::printf("%d seeds\n", n);
    return 0;
}
