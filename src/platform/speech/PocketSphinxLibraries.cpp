// PocketSphinx, its base library and the BLAS and LAPACK that base needs
// are bound at the first call into them (a decoder's load, after the first
// frame), not at exec time, where they cost every launch about a tenth of
// its start: OpenBLAS alone is a large library bound at load. Only on
// x86-64 (see core/LazyLibraryCalls.h); elsewhere the analyser links them.

#include "core/LazyLibraryCalls.h"

#include <array>
#include <mutex>

// Every PocketSphinx function the program calls. One missing here fails the
// link with an undefined reference: add it to the list.
#define MURMUR_POCKETSPHINX_FUNCTIONS(X) \
    X(cmd_ln_free_r) \
    X(cmd_ln_init) \
    X(cmd_ln_int_r) \
    X(err_set_callback) \
    X(err_set_logfp) \
    X(ps_args) \
    X(ps_end_utt) \
    X(ps_free) \
    X(ps_get_config) \
    X(ps_get_feat) \
    X(ps_get_hyp) \
    X(ps_get_in_speech) \
    X(ps_init) \
    X(ps_process_raw) \
    X(ps_seg_frames) \
    X(ps_seg_iter) \
    X(ps_seg_next) \
    X(ps_seg_word) \
    X(ps_start_stream) \
    X(ps_start_utt)

#define MURMUR_POCKETSPHINX_TRAMPOLINE(name) MURMUR_LAZY_TRAMPOLINE(pocketsphinx, name)
MURMUR_POCKETSPHINX_FUNCTIONS(MURMUR_POCKETSPHINX_TRAMPOLINE)

#define MURMUR_POCKETSPHINX_SLOT_DECLARATION(name) MURMUR_LAZY_SLOT_DECLARATION(pocketsphinx, name)
MURMUR_POCKETSPHINX_FUNCTIONS(MURMUR_POCKETSPHINX_SLOT_DECLARATION)

extern "C" __attribute__((visibility("hidden"))) void murmur_pocketsphinx_load_libraries();

namespace {

// The serial OpenBLAS first, by its path: the base library's libblas.so.3
// and liblapack.so.3 are then the ones already loaded under those names.
// Looked up by name, they would be the pthreads build the alternatives
// system picks, which starts a thread per core when it loads.
constexpr std::array<const char*, 5> kPocketSphinxLibraries{
    MURMUR_SERIAL_OPENBLAS_DIR "/libopenblas.so.0",
    MURMUR_SERIAL_OPENBLAS_DIR "/libblas.so.3",
    MURMUR_SERIAL_OPENBLAS_DIR "/liblapack.so.3",
    "libsphinxbase.so.3",
    "libpocketsphinx.so.3",
};

#define MURMUR_POCKETSPHINX_SLOT_ENTRY(name) MURMUR_LAZY_SLOT_ENTRY(pocketsphinx, name)
constexpr LazyLibrarySlot kPocketSphinxSlots[] = {MURMUR_POCKETSPHINX_FUNCTIONS(MURMUR_POCKETSPHINX_SLOT_ENTRY)};

} // namespace

extern "C" void murmur_pocketsphinx_load_libraries() {
    static std::once_flag loaded;
    std::call_once(loaded, [] { loadLazyLibraries("PocketSphinx", kPocketSphinxLibraries, kPocketSphinxSlots); });
}
