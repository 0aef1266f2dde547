/*
 * Checks that a recovered recording is announced once per launch, and only when two events have
 * both happened: a recovery was marked and start-up has finished. Either may come first, and the
 * second one triggers the callback given to the notice. The later tests put the application's own
 * callback behind the notice and drive it with a fake clock, recording toasts and announcements in
 * a rig.
 */
#include "meeting/MeetingRecoveryNotice.h"

#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

TEST(MeetingRecoveryNotice, showsOnceAndOnlyAfterStartup) {
    QStringList shown;
    MeetingRecoveryNotice notice([&](const QString& text) { shown.append(text); });

    notice.markPending();
    EXPECT_TRUE(shown.isEmpty());
    notice.markStartupDone();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(), QStringLiteral("Recovered Meeting Recording"));
    // Showing clears pending and sets shownThisLaunch; the latter is what keeps the second pass
    // below silent.
    EXPECT_FALSE(notice.pending);
    EXPECT_TRUE(notice.shownThisLaunch);

    // A second restoring pass in the same launch shows nothing more.
    notice.markPending();
    notice.markStartupDone();
    EXPECT_EQ(shown.size(), 1);
}

TEST(MeetingRecoveryNotice, followsARecoveryThatComesAfterStartup) {
    int shown = 0;
    MeetingRecoveryNotice notice([&](const QString&) { ++shown; });
    notice.markStartupDone();
    EXPECT_EQ(shown, 0);
    notice.markPending();
    EXPECT_EQ(shown, 1);
}

namespace {

struct ToastRecord {
    QString text;
    double duration = 0;
    double at = 0;
};

// The application's present over fake timers, recording the toasts and the
// announcements with the fake time they came at.
struct RecoveredMeetingToastRig {
    // The callbacks capture this and the address of clock, so a rig must stay where it was built:
    // a copy would go on recording into the first one. notice is declared last, so everything its
    // callbacks use is constructed before it.
    explicit RecoveredMeetingToastRig(bool hostedByTestRunner)
        : notice(recoveredMeetingToastPresent(RecoveredMeetingToast{
              hostedByTestRunner, &clock,
              [this](const QString& text, double duration) {
                  toasts.push_back({text, duration, clock.monotonicSeconds() - start});
              },
              [this](const QString& text) { announcements.append(text); }})) {}
    FakeClock clock;
    // Read from clock, which must therefore be declared first. Tests move it forward to measure a
    // toast's time from the second event.
    double start = clock.monotonicSeconds();
    std::vector<ToastRecord> toasts;
    QStringList announcements;
    MeetingRecoveryNotice notice;
};

} // namespace

TEST(RecoveredMeetingToast, showsOneToastAndOneAnnouncementHalfASecondAfterASecond) {
    for (const bool recoveryFirst : {true, false}) {
        SCOPED_TRACE(recoveryFirst ? "recovery before start-up's end" : "recovery after start-up's end");
        RecoveredMeetingToastRig rig(false);
        if (recoveryFirst) {
            rig.notice.markPending();
            // Five seconds with only one of the two events must start nothing. Resetting start
            // afterwards keeps this wait out of the measured delay.
            rig.clock.advance(5.0);
            EXPECT_TRUE(rig.toasts.empty());
            rig.start = rig.clock.monotonicSeconds();
            rig.notice.markStartupDone();
        } else {
            rig.notice.markStartupDone();
            rig.clock.advance(5.0);
            EXPECT_TRUE(rig.toasts.empty());
            rig.start = rig.clock.monotonicSeconds();
            rig.notice.markPending();
        }
        // The toast is due at 1.5 s, so 1.49 s is still too early and the next 0.01 s brings it.
        rig.clock.advance(1.49);
        EXPECT_TRUE(rig.toasts.empty());
        EXPECT_TRUE(rig.announcements.isEmpty());
        rig.clock.advance(0.01);
        ASSERT_EQ(rig.toasts.size(), 1u);
        EXPECT_EQ(rig.toasts[0].text, u"Recovered Meeting Recording"_s);
        EXPECT_EQ(rig.toasts[0].duration, 4.0);
        // The clock has been advanced in fractions that binary floating point cannot hold exactly,
        // hence the tolerance.
        EXPECT_NEAR(rig.toasts[0].at, 1.5, 1e-9);
        EXPECT_EQ(rig.announcements, QStringList{u"Recovered Meeting Recording"_s});

        // A second restoring pass in the same launch shows nothing more.
        rig.notice.markPending();
        rig.notice.markStartupDone();
        rig.clock.advance(10.0);
        EXPECT_EQ(rig.toasts.size(), 1u);
        EXPECT_EQ(rig.announcements.size(), 1);
    }
}

TEST(RecoveredMeetingToast, underATestRunnerOnlyTheSkipIsLogged) {
    LogCapture log;
    RecoveredMeetingToastRig rig(true);
    rig.notice.markPending();
    rig.notice.markStartupDone();
    // The notice counts as shown even though the toast was skipped, so a later pass does not try
    // again.
    EXPECT_FALSE(rig.notice.pending);
    EXPECT_TRUE(rig.notice.shownThisLaunch);
    // No timer at all was started; the skip is decided at once, not when the delay runs out.
    EXPECT_EQ(rig.clock.pendingTimerCount(), 0);
    rig.clock.advance(10.0);
    EXPECT_TRUE(rig.toasts.empty());
    EXPECT_TRUE(rig.announcements.isEmpty());
    EXPECT_EQ(log.lines(), QStringList{u"[AppRuntime] hosting XCTest — skipped recovered-meeting toast"_s});
}

TEST(RecoveredMeetingToast, noRestoredMeetingShowsNothing) {
    RecoveredMeetingToastRig rig(false);
    rig.notice.markStartupDone();
    rig.clock.advance(10.0);
    EXPECT_TRUE(rig.toasts.empty());
    // Start-up's end alone schedules nothing.
    EXPECT_EQ(rig.clock.pendingTimerCount(), 0);
}
