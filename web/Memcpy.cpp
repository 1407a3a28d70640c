// memcpy as WebAssembly's own copy instruction. The C library's memcpy calls out to JavaScript for
// every copy of 512 bytes or more; the key derivation copies a 1 KiB block a few times for each of
// its 262,144 blocks and passes, and those calls took half of the time a strong container took to
// open in the page (bench/web list, the worker's profile). Its definition there is weak: this one
// takes its place for the page and for the libraries linked into it.
#include <cstddef>

#ifndef __wasm_bulk_memory__
#error "The page is built with WebAssembly's bulk memory operations (-mbulk-memory, scripts/web)"
#endif

extern "C" void* memcpy(void* __restrict dest, const void* __restrict src, std::size_t n) {
    // With bulk memory this is the memory.copy instruction, not a call.
    __builtin_memcpy(dest, src, n);
    return dest;
}
