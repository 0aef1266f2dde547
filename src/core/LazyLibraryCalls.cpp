/*
 * Opens a group's shared libraries and stores the address of each listed function in its slot, so
 * that later calls jump straight there. Every library is opened before the first lookup, and a
 * failure of either kind ends the process through fail.
 */
#include "core/LazyLibraryCalls.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* group, const std::string& what) {
    std::fprintf(stderr, "[%s] the libraries could not be loaded: %s\n", group, what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace

void loadLazyLibraries(const char* group, std::span<const char* const> libraries,
                       std::span<const LazyLibrarySlot> slots) {
    std::vector<void*> handles;
    handles.reserve(libraries.size());
    for (const char* library : libraries) {
        // RTLD_NOW resolves the library's own undefined functions here, so a missing one fails at
        // this open and not in some later call.
        void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            fail(group, error ? error : library);
        }
        // The handles are never closed, because the slots keep pointing into the libraries.
        handles.push_back(handle);
    }
    for (const LazyLibrarySlot& slot : slots) {
        void* function = nullptr;
        for (void* handle : handles) {
            if ((function = dlsym(handle, slot.name)))
                break;
        }
        if (!function)
            fail(group, std::string("no function ") + slot.name);
        // An aligned pointer store: a thread jumping through the slot sees
        // either the lazy entry or the function.
        __atomic_store_n(slot.slot, function, __ATOMIC_RELEASE);
    }
}
