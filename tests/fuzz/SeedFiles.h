// Files for the programs that make fuzz seeds.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace rz::testing {

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The source folder the seeds are locked from, made below work/src: a text, an empty file, a file
// of bigSize patterned bytes two folders down and a name with an umlaut.
inline void MakeSeedSources(const std::filesystem::path& work, std::size_t bigSize) {
    std::string big(bigSize, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 37);
    WriteBytes(work / "src" / "a.txt", "Hallo");
    WriteBytes(work / "src" / "Briefe/b.txt", "");
    WriteBytes(work / "src" / "Briefe/2003/c.bin", big);
    WriteBytes(work / "src" / "\xC3\xA4rger.txt", "x");
}

}  // namespace rz::testing
