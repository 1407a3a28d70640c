// What the fuzz targets that write real files share: how they report a finding, and one work
// folder for the whole process.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace rz::fuzz {

// Prints "target: what" and traps, which the fuzzer and the replay program both take as a finding.
[[noreturn]] inline void Fail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::fflush(stderr);
    __builtin_trap();
}

// A new folder below RZ_FUZZ_TMP when that is set, else on the memory file system where there is
// one, else in the temporary folder; removed with everything in it when the process ends.
class WorkFolder {
public:
    explicit WorkFolder(const char* target) {
        std::string pattern = (Base() / ("rz-" + std::string(target) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) Fail(target, "no work folder");
        root_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    static std::filesystem::path Base() {
        if (const char* chosen = std::getenv("RZ_FUZZ_TMP")) return chosen;
        std::error_code ec;
        if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path root_;
};

}  // namespace rz::fuzz
