// The joiner of threads whose owner went away on the thread itself.

#include "platform/pulse/ThreadReaper.h"

#include "support/ThreadEnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// A thread that hands itself to the reaper, as a stream destroyed from its
// own callback does, and then runs on until it is let go.
class SelfHandingThread {
public:
    explicit SelfHandingThread(ThreadReaper& reaper) {
        std::lock_guard guard(m_lock);
        m_thread = std::thread([this, &reaper] {
            const std::shared_ptr<const std::atomic<bool>> ended = markThreadEnd();
            std::thread self;
            {
                std::unique_lock guard(m_lock);
                // The constructor's lock holds until the thread is stored.
                self = std::move(m_thread);
            }
            reaper.join(std::move(self));
            const bool detached = callingThreadIsDetached();
            std::unique_lock guard(m_lock);
            m_ended = ended;
            m_detached = detached;
            m_changed.notify_all();
            m_changed.wait(guard, [&] { return m_released; });
        });
    }

    // Once the thread has handed itself over: its end, and whether it was
    // left detached.
    std::pair<std::shared_ptr<const std::atomic<bool>>, bool> handedOver() {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return m_ended != nullptr; });
        return {m_ended, m_detached};
    }
    void release() {
        {
            std::lock_guard guard(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread m_thread;
    std::shared_ptr<const std::atomic<bool>> m_ended;
    bool m_detached = false;
    bool m_released = false;
};

// Handed over from inside itself, the thread stays joinable, and the
// reaper's end waits for every such thread to end, however many.
TEST(ThreadReaper, threadsHandedOverFromInsideThemselvesHaveEndedWhenTheReaperEnds) {
    std::optional<ThreadReaper> reaper(std::in_place);
    std::optional<SelfHandingThread> first(std::in_place, *reaper);
    std::optional<SelfHandingThread> second(std::in_place, *reaper);
    const auto [firstEnded, firstDetached] = first->handedOver();
    const auto [secondEnded, secondDetached] = second->handedOver();
    EXPECT_FALSE(firstDetached);
    EXPECT_FALSE(secondDetached);
    first->release();
    second->release();
    reaper.reset();
    EXPECT_TRUE(firstEnded->load());
    EXPECT_TRUE(secondEnded->load());
}

// From another thread, the join happens there and then; a thread that is
// not joinable is left alone.
TEST(ThreadReaper, aThreadHandedOverFromAnotherThreadIsJoinedAtOnce) {
    ThreadReaper reaper;
    std::shared_ptr<const std::atomic<bool>> ended;
    std::thread worker([&] { ended = markThreadEnd(); });
    reaper.join(std::move(worker));
    ASSERT_NE(ended, nullptr);
    EXPECT_TRUE(ended->load());
    reaper.join(std::thread());
}

} // namespace
