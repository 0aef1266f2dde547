#pragma once

// What a test can know of a thread from inside it: when it ends, and whether
// anybody is left to wait for that end.

#include <atomic>
#include <memory>

#include <pthread.h>

// Set once the calling thread has ended. A thread's own exit sets it (its
// thread-local destructors run before a join of it returns), so after a join
// it is set, and a thread that nobody waited for shows up as still running.
inline std::shared_ptr<const std::atomic<bool>> markThreadEnd() {
    struct Mark {
        std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
        ~Mark() { ended->store(true); }
    };
    thread_local Mark mark;
    return mark.ended;
}

// Whether the calling thread was detached: nobody can join it any more.
inline bool callingThreadIsDetached() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return false;
    int state = PTHREAD_CREATE_JOINABLE;
    pthread_attr_getdetachstate(&attributes, &state);
    pthread_attr_destroy(&attributes);
    return state == PTHREAD_CREATE_DETACHED;
}
