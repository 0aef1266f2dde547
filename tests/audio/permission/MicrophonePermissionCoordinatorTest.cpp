/*
 * Checks how a coordinator turns many microphone access requests into one system prompt and
 * answers each caller at most once. A settled status is answered directly; an undetermined one
 * leaves callers waiting until the fake authorization answers, the fake clock reaches the timeout
 * or the coordinator is destroyed. Answers that begin on another thread are queued to the main
 * thread, so a test has to run events, through spinUntil or sendPostedEvents, before it looks for
 * them.
 */
#include "audio/permission/MicrophonePermissionCoordinator.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeMicrophoneAuthorization.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using Status = MicrophoneAuthorizationStatus;

namespace {

const QString kRefusalLine = u"MicrophonePermissionCoordinator: still .notDetermined after this launch's request — "
                             u"refusing without prompt (restart app to re-request)"_s;
// The 60 s is plain text here, not derived from kAnswerTimeout.
const QString kTimeoutLine =
    u"MicrophonePermissionCoordinator: no answer to the access request after 60 s — answering not granted"_s;

// Every answer a caller received, with whether it arrived on the main thread.
struct Answers {
    // The caller number shows the order of answers and whether one caller was answered twice.
    struct Entry {
        int caller;
        bool granted;
        bool onMainThread;
    };
    std::vector<Entry> received;

    // The returned closure keeps a pointer to this object, so it must stay in place while a
    // request is pending. The vector has no lock: it relies on completions arriving on the main
    // thread, which onMainThread records.
    MicrophonePermissionCoordinator::Completion completion(int caller) {
        return [this, caller](bool granted) {
            received.push_back({caller, granted, QThread::currentThread() == QCoreApplication::instance()->thread()});
        };
    }
};

// Members are initialized in declaration order, so the clock and the authorization exist before
// the coordinator that is built on them, and are destroyed after it.
struct Fixture {
    explicit Fixture(Status status) : authorization(status), coordinator(authorization, clock) {}
    FakeClock clock;
    FakeMicrophoneAuthorization authorization;
    MicrophonePermissionCoordinator coordinator;
    Answers answers;
};

} // namespace

TEST(MicrophonePermissionCoordinator, answersKnownStatusesAtOnceWithoutPrompt) {
    struct Case {
        Status status;
        bool granted;
        bool deniedOrRestricted;
    };
    const Case cases[] = {
        {Status::authorized, true, false},
        {Status::denied, false, true},
        {Status::restricted, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawText(c.status).toStdString());
        Fixture f(c.status);
        f.coordinator.requestAccess(f.answers.completion(1));
        // Answered before requestAccess returned, on the calling main thread.
        ASSERT_EQ(f.answers.received.size(), 1u);
        EXPECT_EQ(f.answers.received[0].granted, c.granted);
        EXPECT_TRUE(f.answers.received[0].onMainThread);
        EXPECT_EQ(f.coordinator.isAuthorized(), c.granted);
        EXPECT_EQ(f.coordinator.isDeniedOrRestricted(), c.deniedOrRestricted);
        EXPECT_EQ(f.coordinator.authorizationStatus(), c.status);
        EXPECT_EQ(f.authorization.prompts(), 0);
    }
}

TEST(MicrophonePermissionCoordinator, queriesNeverPromptWhileUndetermined) {
    Fixture f(Status::notDetermined);
    EXPECT_FALSE(f.coordinator.isAuthorized());
    EXPECT_FALSE(f.coordinator.isDeniedOrRestricted());
    EXPECT_EQ(f.coordinator.authorizationStatus(), Status::notDetermined);
    // Reading the status must not use up the one prompt a coordinator may show.
    EXPECT_EQ(f.authorization.prompts(), 0);
}

TEST(MicrophonePermissionCoordinator, concurrentRequestsShareOnePromptAndItsAnswerInOrder) {
    for (const bool granted : {true, false}) {
        SCOPED_TRACE(granted);
        Fixture f(Status::notDetermined);
        f.coordinator.requestAccess(f.answers.completion(1));
        f.coordinator.requestAccess(f.answers.completion(2));
        // The third request comes from another thread, but joining it before going on fixes the
        // order of arrival as 1, 2, 3.
        std::thread other([&] { f.coordinator.requestAccess(f.answers.completion(3)); });
        other.join();
        EXPECT_EQ(f.authorization.prompts(), 1);
        // All three are waiting on the same prompt; joining it must not answer anybody early.
        EXPECT_TRUE(f.answers.received.empty());

        // The system answers on a thread of its own.
        std::thread system([&] { f.authorization.answer(granted); });
        system.join();
        // The answer always goes through the main queue, never inline.
        EXPECT_TRUE(f.answers.received.empty());
        ASSERT_TRUE(spinUntil([&] { return f.answers.received.size() == 3; }));
        for (int i = 0; i < 3; ++i) {
            // Callers are answered in the order they asked, so index 0 holds caller 1 and index 2
            // holds caller 3.
            EXPECT_EQ(f.answers.received[i].caller, i + 1);
            EXPECT_EQ(f.answers.received[i].granted, granted);
            EXPECT_TRUE(f.answers.received[i].onMainThread);
        }
    }
}

TEST(MicrophonePermissionCoordinator, grantedRequestFromAnotherThreadIsAnsweredLaterOnTheMainThread) {
    Fixture f(Status::authorized);
    std::thread other([&] { f.coordinator.requestAccess(f.answers.completion(1)); });
    other.join();
    // The status is already known, but the answer is only queued. The main thread has not run its
    // events since, so the list is still empty.
    EXPECT_TRUE(f.answers.received.empty());
    ASSERT_TRUE(spinUntil([&] { return f.answers.received.size() == 1; }));
    EXPECT_TRUE(f.answers.received[0].granted);
    EXPECT_TRUE(f.answers.received[0].onMainThread);
}

TEST(MicrophonePermissionCoordinator, refusesWithoutSecondPromptWhileStatusStaysUndetermined) {
    Fixture f(Status::notDetermined);
    f.coordinator.requestAccess(f.answers.completion(1));
    // The prompt is answered, yet the status stays undetermined. From here the status alone would
    // allow another prompt; the coordinator has to remember that it already asked.
    f.authorization.answer(false, Status::notDetermined);
    ASSERT_TRUE(spinUntil([&] { return f.answers.received.size() == 1; }));

    LogCapture log;
    f.coordinator.requestAccess(f.answers.completion(2));
    f.coordinator.requestAccess(f.answers.completion(3));
    EXPECT_EQ(f.authorization.prompts(), 1);
    EXPECT_EQ(log.count(kRefusalLine), 2);
    // The two refusals arrive inside requestAccess, without running events: one earlier answer
    // plus two makes 3.
    ASSERT_EQ(f.answers.received.size(), 3u);
    EXPECT_FALSE(f.answers.received[1].granted);
    EXPECT_FALSE(f.answers.received[2].granted);

    // A new launch (a new coordinator) may prompt again.
    MicrophonePermissionCoordinator nextLaunch(f.authorization, f.clock);
    // The memory of having asked belongs to the coordinator, not to the process or the
    // authorization, so the count goes from 1 to 2. Caller 4 is left waiting.
    nextLaunch.requestAccess(f.answers.completion(4));
    EXPECT_EQ(f.authorization.prompts(), 2);
}

TEST(MicrophonePermissionCoordinator, lateAnswerBeforeTheDeadlineIsDelivered) {
    Fixture f(Status::notDetermined);
    LogCapture log;
    f.coordinator.requestAccess(f.answers.completion(1));
    // One second short of the timeout, so the request is still open and nobody has been told
    // anything.
    f.clock.advance(std::chrono::seconds(59));
    EXPECT_TRUE(f.answers.received.empty());

    f.authorization.answer(true);
    ASSERT_TRUE(spinUntil([&] { return f.answers.received.size() == 1; }));
    EXPECT_TRUE(f.answers.received[0].granted);

    // The deadline no longer fires once the answer is in.
    f.clock.advance(std::chrono::seconds(10));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(f.answers.received.size(), 1u);
    EXPECT_FALSE(log.contains(kTimeoutLine));
}

TEST(MicrophonePermissionCoordinator, unansweredPromptAnswersNotGrantedAfterTheBoundedWait) {
    Fixture f(Status::notDetermined);
    LogCapture log;
    f.coordinator.requestAccess(f.answers.completion(1));
    // Joins the pending request from another thread, to show that the timeout also covers callers
    // who did not start the prompt.
    std::thread other([&] { f.coordinator.requestAccess(f.answers.completion(2)); });
    other.join();

    f.clock.advance(MicrophonePermissionCoordinator::kAnswerTimeout - std::chrono::seconds(1));
    EXPECT_TRUE(f.answers.received.empty());
    f.clock.advance(std::chrono::seconds(1));
    // No events are run here: the deadline fires inside advance, on this thread, and answers both
    // callers directly.
    ASSERT_EQ(f.answers.received.size(), 2u);
    EXPECT_FALSE(f.answers.received[0].granted);
    EXPECT_FALSE(f.answers.received[1].granted);
    EXPECT_TRUE(f.answers.received[1].onMainThread);
    // One line for the prompt, not one for each waiting caller.
    EXPECT_EQ(log.count(kTimeoutLine), 1);

    // An answer that finally comes reaches nobody twice; later requests read
    // the status it left.
    f.authorization.answer(true);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(f.answers.received.size(), 2u);
    // The late answer left the status authorized, so this request is granted at once and needs no
    // second prompt.
    f.coordinator.requestAccess(f.answers.completion(3));
    ASSERT_EQ(f.answers.received.size(), 3u);
    EXPECT_TRUE(f.answers.received[2].granted);
    EXPECT_EQ(f.authorization.prompts(), 1);
}

TEST(MicrophonePermissionCoordinator, unansweredPromptStartedOffTheMainThreadIsStillBounded) {
    Fixture f(Status::notDetermined);
    std::thread other([&] { f.coordinator.requestAccess(f.answers.completion(1)); });
    other.join();
    // The deadline is armed on the main thread.
    QCoreApplication::sendPostedEvents();
    // The wait counts from the moment the deadline is armed. Had the clock moved before the posted
    // event ran, there would have been no timer to fire.
    f.clock.advance(MicrophonePermissionCoordinator::kAnswerTimeout);
    ASSERT_EQ(f.answers.received.size(), 1u);
    EXPECT_FALSE(f.answers.received[0].granted);
}

TEST(MicrophonePermissionCoordinator, answerAfterTheCoordinatorIsGoneReachesNobody) {
    FakeClock clock;
    FakeMicrophoneAuthorization authorization(Status::notDetermined);
    Answers answers;
    {
        // The inner scope destroys the coordinator while its request is pending; authorization,
        // clock and answers live on and can still try to reach it.
        MicrophonePermissionCoordinator coordinator(authorization, clock);
        coordinator.requestAccess(answers.completion(1));
    }
    authorization.answer(true);
    QCoreApplication::sendPostedEvents();
    // Covers the second route to the destroyed coordinator: after the system's answer, the
    // deadline must find nobody either.
    clock.advance(MicrophonePermissionCoordinator::kAnswerTimeout);
    EXPECT_TRUE(answers.received.empty());
}
