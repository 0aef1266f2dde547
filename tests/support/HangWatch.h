#pragma once

#include "support/HangBound.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Ends the test program when the thread it was made on never comes back
// (a layout that never finishes, say): a test cannot notice that on its own
// thread, since none of its waits runs again. While it lives, a thread of
// its own waits for `bound`; then it names what hung and exits with a
// failure. Made and destroyed on the thread it watches.
class HangWatch {
public:
    explicit HangWatch(std::string what, std::chrono::milliseconds bound = kHangBound)
        : m_what(std::move(what)), m_thread([this, bound] { watch(bound); }) {}
    ~HangWatch() {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_done = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

private:
    void watch(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_wake.wait_for(lock, bound, [this] { return m_done; }))
            return;
        std::fprintf(stderr, "Hang: %s did not return within %lld s\n", m_what.c_str(),
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(bound).count()));
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }

    const std::string m_what;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};
