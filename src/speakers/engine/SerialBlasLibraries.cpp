// The serial OpenBLAS the diarizer's products run on is bound at its first
// product, not at exec time, where it cost every launch several
// milliseconds: a large library bound at load. Only on x86-64 (see
// core/LazyLibraryCalls.h); elsewhere the speakers library links it. By its
// path: looked up by name, it would be the pthreads build the alternatives
// system picks, which starts a thread per core when it loads.

#include "core/LazyLibraryCalls.h"

#include <array>
#include <mutex>

// Every OpenBLAS function the program calls. One missing here fails the
// link with an undefined reference: add it to the list.
#define MURMUR_OPENBLAS_FUNCTIONS(X) \
    X(cblas_sgemm) \
    X(openblas_set_num_threads)

#define MURMUR_OPENBLAS_TRAMPOLINE(name) MURMUR_LAZY_TRAMPOLINE(openblas, name)
MURMUR_OPENBLAS_FUNCTIONS(MURMUR_OPENBLAS_TRAMPOLINE)

#define MURMUR_OPENBLAS_SLOT_DECLARATION(name) MURMUR_LAZY_SLOT_DECLARATION(openblas, name)
MURMUR_OPENBLAS_FUNCTIONS(MURMUR_OPENBLAS_SLOT_DECLARATION)

extern "C" __attribute__((visibility("hidden"))) void murmur_openblas_load_libraries();

namespace {

constexpr std::array<const char*, 1> kOpenBlasLibraries{MURMUR_SERIAL_OPENBLAS_DIR "/libopenblas.so.0"};

#define MURMUR_OPENBLAS_SLOT_ENTRY(name) MURMUR_LAZY_SLOT_ENTRY(openblas, name)
constexpr LazyLibrarySlot kOpenBlasSlots[] = {MURMUR_OPENBLAS_FUNCTIONS(MURMUR_OPENBLAS_SLOT_ENTRY)};

} // namespace

extern "C" void murmur_openblas_load_libraries() {
    static std::once_flag loaded;
    std::call_once(loaded, [] { loadLazyLibraries("OpenBLAS", kOpenBlasLibraries, kOpenBlasSlots); });
}
