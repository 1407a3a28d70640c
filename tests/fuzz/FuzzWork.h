// How a fuzz target reports a finding.
#pragma once

#include <cstdio>

namespace rz::fuzz {

// Prints "target: what" and traps, which the fuzzer and the replay program both take as a finding.
[[noreturn]] inline void Fail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::fflush(stderr);
    __builtin_trap();
}

}  // namespace rz::fuzz
