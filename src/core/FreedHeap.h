#pragma once

#include <malloc.h>

// Gives the memory this process has freed back to the system. glibc keeps what
// a thread freed resident in that thread's heap (and in the middle of the main
// heap) for its next allocations; work that walks every note of a large
// library leaves tens of megabytes so, which nothing in the program allocates
// again. Any thread, off the GUI thread: it locks each heap in turn.
inline void giveBackFreedHeap() {
    malloc_trim(0);
}
