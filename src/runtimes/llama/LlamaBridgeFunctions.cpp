/*
 * Builds the function table once, on first use, marking it linked only when
 * MURMURSCRIBE_HAVE_LLAMA_LIBRARY is defined.
 */
#include "runtimes/llama/LlamaBridgeFunctions.h"

const LlamaBridgeFunctions& llamaBridgeFunctions() {
    static const LlamaBridgeFunctions table = [] {
        LlamaBridgeFunctions functions;
#ifdef MURMURSCRIBE_HAVE_LLAMA_LIBRARY
        functions.linked = true;
#endif
        return functions;
    }();
    return table;
}
