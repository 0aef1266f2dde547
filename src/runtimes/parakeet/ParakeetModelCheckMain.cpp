// Opens a Parakeet model file with the library once, with a state, and
// exits: 0 when it opened, 1 when it did not, 2 for a wrong call. The
// library ends its process on some damaged files, so the program lets this
// small process find that out before it opens a model itself. Argument: the
// model file.

#include "parakeet.h"

#include <cstdlib>

namespace {

// Nothing of the library's reaches the output; the parent only reads the
// exit status.
void discardLibraryLog(ggml_log_level, const char*, void*) {}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    // An abort would otherwise attach a debugger to print its backtrace.
    ::setenv("GGML_NO_BACKTRACE", "1", 1);
    parakeet_log_set(discardLibraryLog, nullptr);
    ggml_log_set(discardLibraryLog, nullptr);
    parakeet_context_params params = parakeet_context_default_params();
    params.use_gpu = false;
    parakeet_context* context = parakeet_init_from_file_with_params_no_state(argv[1], params);
    if (context == nullptr)
        return 1;
    parakeet_state* state = parakeet_init_state(context);
    const bool opened = state != nullptr;
    parakeet_free_state(state);
    parakeet_free(context);
    return opened ? 0 : 1;
}
