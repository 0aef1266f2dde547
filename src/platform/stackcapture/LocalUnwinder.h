#pragma once

// Only the two signal handlers of this layer include this header: it brings
// libunwind's types, which stay out of every other header.
#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <type_traits>
#include <ucontext.h>

// Both handlers walk from the signal's ucontext, which is libunwind's context.
static_assert(std::is_same_v<unw_context_t, ucontext_t>);

// libunwind's local unwinder, loaded privately: linked into the program, its
// _Unwind_* functions would take libgcc's place for every C++ exception in
// the process. The functions are plain pointers, safe to call from a signal
// handler once loaded.
struct LocalUnwinder {
    int (*initLocal)(unw_cursor_t*, unw_context_t*) = nullptr;
    int (*initLocal2)(unw_cursor_t*, unw_context_t*, int) = nullptr;
    int (*step)(unw_cursor_t*) = nullptr;
    int (*getRegister)(unw_cursor_t*, unw_regnum_t, unw_word_t*) = nullptr;

    bool isLoaded() const { return initLocal && initLocal2 && step && getRegister; }
};

// The unwinder, loaded once per process; the first call also walks the
// calling thread's stack, since libunwind sets itself up (and allocates) on
// its first walk, which must not first happen inside a signal handler. Not
// loaded when the library or one of its functions is missing. Call it before
// installing a handler, never from one.
const LocalUnwinder& localUnwinder();

inline constexpr const char* kLocalUnwinderLibrary = "libunwind.so.8";
