#include "platform/stackcapture/LocalUnwinder.h"

#include <dlfcn.h>

namespace {

#define MURMUR_UNWIND_NAME_(name) #name
#define MURMUR_UNWIND_NAME(name) MURMUR_UNWIND_NAME_(name)

template <typename Function>
void resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
}

LocalUnwinder load() {
    void* library = ::dlopen(kLocalUnwinderLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library)
        return {};
    LocalUnwinder unwinder;
    // The macros give the library's real names of the functions the header
    // renames for local unwinding.
    resolve(library, MURMUR_UNWIND_NAME(unw_init_local), unwinder.initLocal);
    resolve(library, MURMUR_UNWIND_NAME(unw_init_local2), unwinder.initLocal2);
    resolve(library, MURMUR_UNWIND_NAME(unw_step), unwinder.step);
    resolve(library, MURMUR_UNWIND_NAME(unw_get_reg), unwinder.getRegister);
    if (!unwinder.isLoaded())
        return {};
    ucontext_t context;
    unw_cursor_t cursor;
    if (::getcontext(&context) == 0 && unwinder.initLocal(&cursor, &context) == 0) {
        for (int i = 0; i < 8 && unwinder.step(&cursor) > 0; ++i) {
        }
    }
    return unwinder;
}

} // namespace

const LocalUnwinder& localUnwinder() {
    static const LocalUnwinder unwinder = load();
    return unwinder;
}
