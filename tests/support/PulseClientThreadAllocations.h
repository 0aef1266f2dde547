#pragma once

// Counts the allocations made on the sound server client's thread (named
// "murmur-pulse"), where the record streams' read callbacks run, while a test
// asks for it. It replaces the global operator new, so exactly one source
// file of a test executable includes it.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/prctl.h>

namespace {

std::atomic<bool> g_countAllocations = false;
std::atomic<long> g_clientThreadAllocations = 0;

bool onClientThread() {
    thread_local int known = -1;
    if (known < 0) {
        char name[16] = {};
        ::prctl(PR_GET_NAME, name, 0, 0, 0);
        known = std::strcmp(name, "murmur-pulse") == 0 ? 1 : 0;
    }
    return known == 1;
}

} // namespace

namespace {

void* countedAllocation(std::size_t size) noexcept {
    if (g_countAllocations.load(std::memory_order_relaxed) && onClientThread())
        g_clientThreadAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

} // namespace

// Every plain form, the arrays' and the non-throwing ones too (Qt's JSON
// parser uses those): a form left to the library or to a sanitizer would
// allocate with one allocator and free with the other.
void* operator new(std::size_t size) {
    if (void* memory = countedAllocation(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* memory = countedAllocation(size))
        return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedAllocation(size); }

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
