/*
 * Runs the desktop's recording actions against a made-up program state and checks either the text
 * they return or the exact sentence they fail with. IntentFixture holds that state as plain
 * members, and the context it hands out reads them at call time, so a test steers an action by
 * changing a member before or during the run. Actions that need no clock steps go through runTask,
 * with intentFailureOf turning a refusal into its sentence. Those that wait for start-up go
 * through steppedIntent, which alternates between moving the fake clock and delivering posted
 * events until the action ends.
 */
#include "api/intents/RecordingIntentError.h"
#include "api/intents/RecordingIntents.h"
#include "api/recordingcontrol/RecordingControl.h"
#include "core/CancelledError.h"

#include "fakes/api/FakeRecordingControlBackend.h"
#include "fakes/core/FakeClock.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <exception>
#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Code = RecordingControlError::Code;

// The test for missing recording control, the didNotStart and cancelled codes and a start stopped
// by its caller all expect this one sentence.
const QString kIntentDidNotStart = u"The recording did not start. Open Murmurscribe and try again."_s;
const QString kIntentNoTranscript = u"There is no finished transcript yet."_s;

// Catches RecordingIntentError alone, so an exception of another type, such as CancelledError,
// escapes and fails the test. The marker returned on success is not empty, which keeps a refusal
// with an empty message from passing as no failure.
QString intentFailureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const RecordingIntentError& error) {
        return error.message();
    }
    return u"<no failure>"_s;
}

// The running program as the actions see it, with a shared recording
// control over a backend that records nothing.
struct IntentFixture {
    // Serves the actions' own waiting. Recording control does not read it: its time is the
    // separate seconds member below, so advancing one leaves the other where it was.
    FakeClock clock;
    std::shared_ptr<FakeRecordingControlBackend> backend = std::make_shared<FakeRecordingControlBackend>();
    // Virtual time: each sleep moves the clock on at once.
    double seconds = 0;
    // Members are initialised in the order they are declared, so backend has to stand above
    // control, which takes it here. The lambdas hold this, so the fixture must stay at one address
    // while control is in use.
    RecordingControl control{backend, RecordingControl::Timing{}, [this] { return seconds; },
                             [this](double span, std::stop_token) -> QCoro::Task<> {
                                 // A negative span counts as zero, so virtual time cannot run
                                 // backwards. The stop token is unnamed and unread: a requested
                                 // stop does not shorten this sleep.
                                 seconds += std::max(span, 0.0);
                                 co_return;
                             }};
    bool controlExists = true;
    bool appState = true;
    bool startUpDone = true;
    // Counts the start-up checks an action makes, which lets a test tell how often it polled and
    // not just how long it took.
    int startUpLooks = 0;
    std::optional<QString> latest;

    // The callbacks and the two clock pointers refer back into the fixture, so a context must not
    // outlive it. Because they read the members when called, a change made in the middle of an
    // action is seen at its next look.
    IntentContext context() {
        IntentContext context;
        context.recordingControl = [this] { return controlExists ? &control : nullptr; };
        context.hasAppState = [this] { return appState; };
        context.isInitializationCompleted = [this] {
            ++startUpLooks;
            return startUpDone;
        };
        context.latestTranscriptionText = [this] { return latest; };
        context.clock = &clock;
        context.timers = &clock;
        return context;
    }
};

// Runs the action on the fake clock, 0.1 s at a time, until it ends; the
// seconds it took on that clock.
struct SteppedIntent {
    // Once the driver has ended, either text or error is set. An optional text keeps an empty
    // result apart from no result.
    std::optional<QString> text;
    std::exception_ptr error;
    double seconds = 0;
};

// Takes the task by value so that the coroutine frame owns it across suspensions. Exceptions are
// stored for the test to inspect, and done is set on both paths, so a failing action ends the
// stepping loop too. Both pointers must stay valid until then.
QCoro::Task<> driveIntent(QCoro::Task<QString> task, SteppedIntent* into, bool* done) {
    try {
        into->text = co_await std::move(task);
    } catch (...) {
        into->error = std::current_exception();
    }
    *done = true;
}

// A QCoro task starts running when it is created, so the action has already made its first check
// before step 0. Within a step, atStep runs first, then the clock moves, so a change made at step
// 3 is seen when the clock reaches 0.4 s.
SteppedIntent steppedIntent(IntentFixture& fixture, QCoro::Task<QString> task, const std::function<void(int)>& atStep = {}) {
    SteppedIntent result;
    bool done = false;
    const double start = fixture.clock.monotonicSeconds();
    QCoro::Task<> driver = driveIntent(std::move(task), &result, &done);
    // The cap of 1000 steps is 100 s of fake time; an action that never ends fails the expectation
    // below instead of hanging the run.
    for (int step = 0; !done && step < 1000; ++step) {
        // The default is an empty std::function, and calling one throws std::bad_function_call.
        if (atStep)
            atStep(step);
        fixture.clock.advance(0.1);
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_TRUE(done);
    result.seconds = fixture.clock.monotonicSeconds() - start;
    return result;
}

TEST(RecordingIntents, EveryRefusalCodeHasItsSentence) {
    const QString modelNotReady = u"The transcription model is still loading. Try again in a moment."_s;
    const QString busy = u"The previous recording is still being started or saved. Try again in a moment."_s;
    const QString inProgress = u"A recording is already in progress."_s;
    const std::map<Code, QString> expected{
        {Code::modelNotReady, modelNotReady},
        {Code::modelSwitching, modelNotReady},
        {Code::microphoneAccess,
         u"Murmurscribe cannot use the microphone. Check the sound settings and try again."_s},
        {Code::screenRecordingAccess,
         u"Meeting recording cannot capture the other side's audio. Allow it in Settings › Meeting Recording."_s},
        {Code::screenRecordingNeedsRestart,
         u"System audio recording is on. Restart Murmurscribe to start using it."_s},
        {Code::meetingInProgress, u"A meeting is being recorded. Stop it first."_s},
        {Code::recordingInProgress, inProgress},
        {Code::voiceTypingInProgress, inProgress},
        {Code::previousRecordingSaving, busy},
        {Code::meetingUnsupported, u"Meeting recording is not available on this system."_s},
        {Code::meetingSaving, busy},
        {Code::meetingStarting, busy},
        {Code::didNotStart, kIntentDidNotStart},
        {Code::cancelled, kIntentDidNotStart},
    };
    // Asserted rather than expected, because the loop's at() throws for a code without an entry.
    // Equal sizes also catch a code added to the enumeration's list but not to this table.
    ASSERT_EQ(expected.size(), RecordingControlError::allCodes().size());
    for (const Code code : RecordingControlError::allCodes())
        EXPECT_EQ(intentMessage(code), expected.at(code)) << RecordingControlError::rawText(code).toStdString();
}

TEST(RecordingIntents, RecordingActionsBeforeTheStateFailAsNotStarted) {
    IntentFixture fixture;
    fixture.controlExists = false;
    // Holds only while launcherActions() lists actions that need recording control; the
    // latest-transcript action would fail with the other sentence, as latest is empty here.
    for (const DesktopAction action : launcherActions()) {
        EXPECT_EQ(intentFailureOf([&] { runTask(runDesktopAction(action, fixture.context())); }), kIntentDidNotStart)
            << desktopActionId(action).toStdString();
    }
    EXPECT_TRUE(fixture.backend->calls().isEmpty()) << fixture.backend->calls().join(u", "_s).toStdString();
}

// Having nothing to stop is a success, not a refusal. QString() compares equal to any empty
// string, so null and empty both pass.
TEST(RecordingIntents, StopRecordingWithNothingRecordingGivesAnEmptyText) {
    IntentFixture fixture;
    EXPECT_EQ(runTask(StopRecordingIntent::perform(fixture.context())), QString());
    EXPECT_EQ(runTask(runDesktopAction(DesktopAction::stopMeetingRecording, fixture.context())), QString());
}

// A report is a success whatever its outcome; a refusal is the action's own
// sentence for its code, not recording control's.
TEST(RecordingIntents, StartRecordingSucceedsOnAReportAndFailsWithTheCodesSentence) {
    const QString inProgress = u"A recording is already in progress."_s;
    const QString modelNotReady = u"The transcription model is still loading. Try again in a moment."_s;
    const struct {
        const char* name;
        std::function<void(FakeRecordingControlBackend&)> arrange;
        bool stopped;
        QString failure;
    } cases[] = {
        {"a recording already running",
         [](FakeRecordingControlBackend& app) {
             app.app = AppRecordingSnapshot{AppRecordingSnapshot::Kind::recording, std::nullopt, 4.0, false};
         },
         false, {}},
        {"a dictation running",
         [](FakeRecordingControlBackend& app) {
             app.app = AppRecordingSnapshot{AppRecordingSnapshot::Kind::voiceTyping, std::nullopt, 1.0, false};
         },
         false, inProgress},
        {"a model switch", [](FakeRecordingControlBackend& app) { app.modelSwitching = true; }, false, modelNotReady},
        {"cancelled by its caller", [](FakeRecordingControlBackend&) {}, true, kIntentDidNotStart},
    };
    // An empty failure in the table means success is expected and is swapped for the marker below.
    // The stop is requested before the action begins, so the last row covers a start that is
    // cancelled from the outset.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IntentFixture fixture;
        c.arrange(*fixture.backend);
        std::stop_source stop;
        if (c.stopped)
            stop.request_stop();
        const QString failure = intentFailureOf(
            [&] { runTask(StartRecordingIntent::perform(fixture.context(), stop.get_token())); });
        EXPECT_EQ(failure, c.failure.isEmpty() ? u"<no failure>"_s : c.failure);
        // Holds for the successful row as well: a recording already running is reported without a
        // second start.
        EXPECT_EQ(fixture.backend->count(u"startRecording"_s), 0);
    }
}

// Takes away one condition at a time: first the text is there but the state is not, then the
// reverse. The last step restores both, showing that the fixture itself was not the cause.
TEST(RecordingIntents, LatestTranscriptFailsWithoutStateOrTranscript) {
    IntentFixture fixture;
    fixture.latest = u"Buy milk"_s;
    fixture.appState = false;
    EXPECT_EQ(intentFailureOf([&] { runTask(GetLatestTranscriptIntent::perform(fixture.context())); }), kIntentNoTranscript);
    fixture.appState = true;
    fixture.latest.reset();
    EXPECT_EQ(intentFailureOf([&] { runTask(GetLatestTranscriptIntent::perform(fixture.context())); }), kIntentNoTranscript);
    fixture.latest = u"Buy milk"_s;
    EXPECT_EQ(runTask(runDesktopAction(DesktopAction::getLatestTranscript, fixture.context())), u"Buy milk"_s);
}

TEST(RecordingIntents, LatestTranscriptWaitsForStartUpCheckingEveryTenthOfASecond) {
    IntentFixture fixture;
    fixture.startUpDone = false;
    fixture.latest = u"Buy milk"_s;
    const SteppedIntent early = steppedIntent(fixture, GetLatestTranscriptIntent::perform(fixture.context()),
                                  [&](int step) { fixture.startUpDone = step >= 3; });
    // Looks fall at 0, 0.1, 0.2, 0.3 and 0.4 s, and the flag turns true just before the fifth. The
    // tolerance is there because 0.1 has no exact binary form.
    EXPECT_EQ(early.text, u"Buy milk"_s);
    EXPECT_NEAR(early.seconds, 0.4, 1e-9);
    EXPECT_EQ(fixture.startUpLooks, 5);

    fixture.startUpDone = false;
    fixture.startUpLooks = 0;
    // Start-up never completes here, yet the action gives up waiting after 10 s and still returns
    // the transcript: one look at the start plus 100 tenths makes 101.
    const SteppedIntent late = steppedIntent(fixture, GetLatestTranscriptIntent::perform(fixture.context()));
    EXPECT_EQ(late.text, u"Buy milk"_s);
    EXPECT_NEAR(late.seconds, 10.0, 1e-9);
    EXPECT_EQ(fixture.startUpLooks, 101);
}

// Unlike a cancelled start, which is reported as a sentence, a cancelled wait surfaces as
// CancelledError and leaves no text.
TEST(RecordingIntents, LatestTranscriptCancelledDuringStartUpEndsAsCancelled) {
    IntentFixture fixture;
    fixture.startUpDone = false;
    fixture.latest = u"Buy milk"_s;
    std::stop_source stop;
    const SteppedIntent result = steppedIntent(fixture, GetLatestTranscriptIntent::perform(fixture.context(), stop.get_token()),
                                   [&](int step) {
                                       if (step == 2)
                                           stop.request_stop();
                                   });
    // Must be an assertion: rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(result.error);
    EXPECT_THROW(std::rethrow_exception(result.error), CancelledError);
    EXPECT_FALSE(result.text);
}

} // namespace
