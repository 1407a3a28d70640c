// Writes seed inputs for the round-trip fuzz target (format in RoundTripInput.h).
// Usage: make_roundtrip_seeds OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "RoundTripInput.h"

namespace {

using rz::fuzz::Names;

// Builds one round-trip input: a length byte and the password, then for each item a header byte
// and one byte per path component, with any content straight after.
class Seed {
public:
    // password: a length byte chosen so that the password is these bytes exactly (1 to 40, or 256 to 263).
    explicit Seed(const std::string& password) {
        const std::size_t n = password.size();
        // Up to 40 bytes, the length byte is n-1, so "k" gives 0 and "Geheim" gives 5; longer
        // passwords use 0xF8 plus the excess over 256, so 259 gives 0xFB.
        bytes_ += static_cast<char>(n <= 40 ? n - 1 : 0xF8 + (n - 256));
        bytes_ += password;
    }
    Seed& file(const std::vector<std::pair<std::string, int>>& path, int mode, const std::string& content) {
        item(path, false, mode);
        // The content follows the path bytes with no separator, so Literal("Hallo") adds 0x05 and
        // then the five letters.
        bytes_ += content;
        return *this;
    }
    Seed& folder(const std::vector<std::pair<std::string, int>>& path) {
        item(path, true, 0);
        return *this;
    }
    const std::string& bytes() const { return bytes_; }

private:
    void item(const std::vector<std::pair<std::string, int>>& path, bool folder, int mode) {
        // Bits 0 and 1 hold depth minus one, bit 2 the folder flag, and bits 3 and up the mode. A
        // three-part file path with mode 4 gives 2|0|32 = 34.
        bytes_ += static_cast<char>((path.size() - 1) | (folder ? 4 : 0) | mode << 3);
        for (const auto& [name, suffix] : path) {
            std::size_t index = 0;
            while (index < Names().size() && Names()[index] != name) ++index;
            // An unknown name throws, and because nothing catches it, the program stops before any
            // seed is written.
            if (index == Names().size()) throw std::invalid_argument("no such name: " + name);
            bytes_ += static_cast<char>(index | suffix << 6);
        }
    }
    std::string bytes_;
};

// The single length byte limits the text to 255 bytes.
std::string Literal(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }
std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }
// Little-endian: Two(5000) gives 0x88 and then 0x13.
std::string Two(unsigned v) { return Byte(v & 0xFF) + Byte(v >> 8); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    const std::filesystem::path out = argv[1];
    // The output folder may not exist yet.
    std::filesystem::create_directories(out);
    // The suffix values the seeds pass as each path component's second number.
    const int txt = 2, kry = 3;
    const std::vector<Seed> seeds = {
        Seed("k").file({{"a", 0}}, 0, ""),
        Seed("Geheim")
            .file({{"Daten", 0}, {"a", txt}}, 1, Literal("Hallo"))
            .file({{"Briefe", 0}, {"0", 0}, {"c", 0}}, 4, Byte(2 * 4 + 2))  // 12,289 bytes: 3 blocks and one byte
            .folder({{"n", 0}, {"c", 1}})
            .file({{"\xC3\x84rger", txt}}, 2, Two(3) + "\x00\xFF\x80"),
        Seed(std::string(259, 'p'))
            .file({{"Daten", 0}, {"Briefe", 0}}, 5, Byte(200))  // just over the I/O chunk
            .file({{"C:", 0}}, 1, Literal("refused on unlock"))
            .file({{".hidden", 0}}, 3, Two(5000) + Byte(9))
            .file({{"\x1B[31m", 0}, {"\r\n", txt}}, 1, Literal("ctl"))
            .file({{"a\tb", kry}}, 6, Two(1024)),
        Seed(std::string("\xC3\xA4\x00\xFFpw", 6))
            .file({{"a", 0}}, 1, Literal("first"))
            .file({{"a", 0}}, 1, Literal("second wins"))
            .file({{"a", 0}, {"b", 0}}, 1, Literal("a is a file: left out"))
            .folder({{"b", 0}})
            .file({{"b", 0}}, 1, Literal("b is a folder: left out"))
            .file({{"...", 0}, {"..x", 0}, {"x..", 0}, {"~", 0}}, 1, Literal("deep"))
            .file({{"\xF0\x9F\x98\x80", 0}}, 4, Byte(3)),
        Seed("leer"),
    };
    int n = 0;
    for (const auto& seed : seeds) {
        // Files are named seed-1 onward, and an existing file of the same name is truncated.
        std::ofstream file(out / ("seed-" + std::to_string(++n)), std::ios::binary);
        file.write(seed.bytes().data(), static_cast<std::streamsize>(seed.bytes().size()));
    }
    std::printf("%d seeds\n", n);
    return 0;
}
