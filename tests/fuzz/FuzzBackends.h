// The backends the fuzz targets that work on files run an input on. Fuzzing runs every input on the
// file system in memory, which takes the disk out of every run. The replay program, which every
// test run starts on the committed corpus, also runs each input on real files and traps when the
// two backends part: so the real backend stays under the same checks, and the one in memory cannot
// drift from it unseen.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "BackendTree.h"
#include "FuzzWork.h"

namespace rz::fuzz {

// Where the real files of a replay go: below RZ_FUZZ_TMP when that is set, else on the memory file
// system where there is one, else in the temporary folder.
inline std::filesystem::path RealFilesBase() {
    if (const char* chosen = std::getenv("RZ_FUZZ_TMP")) return chosen;
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// What one run of an input showed, line by line, for the backends to be compared.
using Outcome = std::vector<std::string>;

// Runs the input through run(tree, outcome) in memory and, in the replay program, on real files as
// well, in a tree at the same path, so that both meet the same limits of path length. A run traps by
// itself on what it checks and fills in the outcome where it is given one; a difference between the
// two outcomes traps here. Fuzzing has nothing to compare and asks for none.
template <typename Run>
void OnEveryBackend(const char* target, Run run) {
#ifdef RZ_FUZZ_REPLAY
    static const auto real = testing::BackendTree::OnRealFiles(RealFilesBase());
    const auto memory = testing::BackendTree::InMemory(real->path());
    Outcome inMemory, onDisk;
    run(*memory, &inMemory);
    run(*real, &onDisk);
    if (inMemory != onDisk) {
        for (const auto& line : inMemory) std::fprintf(stderr, "in memory: %s\n", line.c_str());
        for (const auto& line : onDisk) std::fprintf(stderr, "on disk:   %s\n", line.c_str());
        Fail(target, "the file system in memory and the real one gave different outcomes");
    }
#else
    (void)target;
    // One tree for the whole run, as on disk: each input clears what the one before it made, and
    // the folders above it are made once.
    static const auto memory = testing::BackendTree::InMemory();
    run(*memory, nullptr);
#endif
}

}  // namespace rz::fuzz
