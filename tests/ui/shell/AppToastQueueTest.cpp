/*
 * Checks the pacing of queued toasts on a fake clock that moves when a test advances it. The queue
 * calls the presenter, which notes the message, duration and time of each toast, and the tests
 * compare those notes. A toast holds its place for its duration plus a gap of 0.4 seconds before
 * the next may show.
 */
#include "ui/shell/AppToastQueue.h"

#include "fakes/core/FakeClock.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Records when each toast was shown, on the fake clock.
class RecordingPresenter final : public AppToastPresenter {
public:
    explicit RecordingPresenter(const Clock& clock) : m_clock(clock) {}
    struct Shown {
        QString message;
        double duration = 0;
        double at = 0;
    };
    std::vector<Shown> shown;
    void presentToast(const QString& message, double durationSeconds) override {
        shown.push_back({message, durationSeconds, m_clock.monotonicSeconds() - start});
    }
    // Subtracted from the clock reading so that `at` counts from the start of the test. The second
    // test leaves it at zero and does not look at `at`.
    double start = 0;

private:
    const Clock& m_clock;
};

TEST(AppToastQueue, toastsAskedTogetherFollowOneAnotherWithAGap) {
    FakeClock clock;
    RecordingPresenter presenter(clock);
    presenter.start = clock.monotonicSeconds();
    AppToastQueue queue(clock, clock, presenter);
    queue.showToast(u"one"_s, 4);
    queue.showToast(u"two"_s, 4);
    queue.showToast(u"three"_s, 4);
    ASSERT_EQ(presenter.shown.size(), 1u);

    // Four seconds plus the gap is 4.4, so at 4.39 the second toast must still wait, and the next
    // 0.01 releases it. The third follows 4.4 later, at 8.8.
    clock.advance(4.39);
    EXPECT_EQ(presenter.shown.size(), 1u);
    clock.advance(0.01);
    ASSERT_EQ(presenter.shown.size(), 2u);
    clock.advance(4.4);
    ASSERT_EQ(presenter.shown.size(), 3u);
    EXPECT_EQ(presenter.shown[0].at, 0.0);
    EXPECT_NEAR(presenter.shown[1].at, 4.4, 1e-9);
    EXPECT_NEAR(presenter.shown[2].at, 8.8, 1e-9);
    EXPECT_EQ(presenter.shown[2].message, u"three"_s);
    EXPECT_EQ(presenter.shown[2].duration, 4.0);
}

TEST(AppToastQueue, aToastAfterTheQueueRanDryShowsAtOnce) {
    FakeClock clock;
    RecordingPresenter presenter(clock);
    AppToastQueue queue(clock, clock, presenter);
    queue.showToast(u"first"_s, 2.5);
    // Within the first toast's gap: it waits for the gap to end.
    clock.advance(2.7);
    queue.showToast(u"second"_s, 4);
    EXPECT_EQ(presenter.shown.size(), 1u);
    // The first toast ends at 2.5 and its gap at 2.9; 2.7 plus 0.2 reaches that.
    clock.advance(0.2);
    EXPECT_EQ(presenter.shown.size(), 2u);

    clock.advance(10);
    queue.showToast(u"third"_s, 4);
    EXPECT_EQ(presenter.shown.size(), 3u);
    // A toast shown with nothing queued behind it leaves no timer running.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

} // namespace
