/*
 * Pins how recording control ends each request: with which outcome or refusal, message, note, log
 * line and call to the app. The first test is a table whose rows each play a scenario on a new
 * RecordingControlStage and are then checked by one loop. Starts take turns across both controls,
 * and a stop can cancel a waiting start or join a stop under way; that request state is static in
 * RecordingControl, so each row must leave it settled. Time limits are tested from both sides,
 * such as 19.8 s and 20.2 s for a limit of 20 s. Two short tests cover the cancellation checks and
 * the code names.
 */
#include "api/recordingcontrol/RecordingControl.h"

#include "RecordingControlStage.h"

#include "fakes/api/FakeRecordingControlBackend.h"
#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace {

using Outcome = RecordingControlReport::Outcome;
using Code = RecordingControlError::Code;
using Phase = MeetingSnapshot::Phase;
using Kind = AppRecordingSnapshot::Kind;

constexpr RecordingControlOrigin kApi = RecordingControlOrigin::localAPI;
constexpr RecordingControlOrigin kShortcuts = RecordingControlOrigin::shortcuts;

// One request's expected end. The variant says how it must end: an Outcome means a returned
// report, a Code means a thrown RecordingControlError. checkEnd fails when the request ended the
// other way, even if the message fits.
struct ExpectedEnd {
    QString label;
    std::variant<Outcome, Code> end;
    QString message;
    // The name of the note the report carries the id of; empty for none.
    QString noteName = {};
    // The text of the note record the report carries; none for no record.
    std::optional<QString> noteText = std::nullopt;
};

// One row of the table. `ends` has to name every request that `play` sends, because the loop also
// compares their number, and `calls` left empty claims that the app was asked for nothing at all.
struct Scenario {
    const char* name;
    std::function<void(RecordingControlStage&)> play;
    std::vector<ExpectedEnd> ends;
    // Every "[RecordingControl]" line, in order.
    QStringList log;
    // The backend's actions, in order.
    QStringList calls;
};

QString line(const QString& rest) {
    return u"[RecordingControl] origin="_s + rest;
}

// Ending of both messages for a recording that was launched but not seen: the one after the 10 s
// limit and the one after a cancelled wait. In both cases the recording may yet appear, so the
// caller is sent to the status.
const QString kHint = u"; it may still start, or it may have failed — check `murmurscribe status`"_s;

// Compares one request's end with its row. A label that was never sent makes `at()` throw, so a
// misspelt label cannot pass unnoticed.
void checkEnd(const RecordingControlStage& stage, const ExpectedEnd& expected) {
    SCOPED_TRACE(expected.label.toStdString());
    const RequestEnd& ended = *stage.requests.at(expected.label)->end;
    // Has to come first: a request still running has neither a report nor an error, and rethrowing
    // a null exception pointer below would be undefined. A failed ASSERT leaves only this
    // function, so the row's other ends are still checked.
    ASSERT_TRUE(ended.done);
    if (ended.report) {
        const RecordingControlReport& report = *ended.report;
        ASSERT_TRUE(std::holds_alternative<Outcome>(expected.end))
            << "ended in outcome " << recordingOutcomeRawValue(report.outcome).toStdString();
        EXPECT_EQ(report.outcome, std::get<Outcome>(expected.end));
        EXPECT_EQ(report.message, expected.message);
        // An empty name in the row demands that the report has no id at all; it does not mean "not
        // checked".
        EXPECT_EQ(report.noteID, expected.noteName.isEmpty() ? std::nullopt
                                                             : std::optional<QUuid>(noteNamed(expected.noteName)));
        // Compares presence first and the text only when both sides have one. A row without
        // noteText thus fails if a note record is reported, while an expected text of "" demands a
        // record whose text is still empty.
        EXPECT_EQ(report.note.has_value(), expected.noteText.has_value());
        if (report.note && expected.noteText) {
            EXPECT_EQ(report.note->text, *expected.noteText);
        }
        // ended.status was read right after the request finished, so this holds only if the report
        // took its status at its very end and not, say, before the stop took effect.
        EXPECT_TRUE(report.status == ended.status);
        return;
    }
    try {
        // There was no report, so the driver stored an exception; rethrowing it is the way to get
        // at its type.
        std::rethrow_exception(ended.error);
    } catch (const RecordingControlError& error) {
        ASSERT_TRUE(std::holds_alternative<Code>(expected.end))
            << "refused with " << RecordingControlError::rawText(error.code()).toStdString();
        EXPECT_EQ(error.code(), std::get<Code>(expected.end));
        EXPECT_EQ(error.message(), expected.message);
    } catch (...) {
        // Any exception other than a refusal fails the row, since callers are promised either a
        // report or a RecordingControlError.
        ADD_FAILURE() << "ended in an error that is no refusal";
    }
}

// Starts count themselves in while they are pending and must count themselves out on every way of
// ending, refusals and cancellations included. A count left at 1 would make a later stop believe
// there is a start to cancel.
void expectSettled(const RecordingControl::RequestState& state) {
    EXPECT_EQ(state.pendingRecordingStarts, 0);
    EXPECT_EQ(state.pendingMeetingStarts, 0);
    EXPECT_FALSE(state.startInFlight);
    EXPECT_FALSE(state.recordingStartLaunching);
}

} // namespace

// Each scenario drives requests against the fake app over virtual time and
// ends with every request's outcome or refusal, the log and what the app was
// asked to do.
TEST(RecordingControl, endsEveryRequestInOneOutcomeOrRefusalWithItsLine) {
    const QString kStarted = u"local_api action=record.start outcome=started"_s;
    // Shared by recording and meeting starts that a stop has cancelled. It differs from the
    // message for a caller who cancels the request itself, although both carry the code
    // `cancelled`.
    const QString kStopArrived = u"A stop request arrived while this start was in progress; nothing was started"_s;
    const Scenario scenarios[] = {
        // --- Recording start ---
        {"a start with the model ready records",
         [](RecordingControlStage& s) { s.send(u"start"_s, recordStart()); },
         {{u"start"_s, Outcome::started, u"Recording started"_s}},
         {line(kStarted)},
         {u"startRecording"_s}},
        {"a start while a meeting records is refused",
         [](RecordingControlStage& s) {
             // The meeting has no note name here, since the refusal does not depend on one. The
             // request comes from the shortcuts origin, which must show up in the log line.
             s.backend->meeting = meetingIn(Phase::recording);
             s.send(u"start"_s, recordStart(kShortcuts));
         },
         {{u"start"_s, Code::meetingInProgress,
           u"A meeting is being recorded; stop it first (murmurscribe meeting stop)"_s}},
         {line(u"shortcuts action=record.start refused=meetingInProgress"_s)},
         {}},
        {"a start while a meeting starts is refused",
         [](RecordingControlStage& s) {
             // A meeting that is only starting blocks a recording just as one that records does,
             // and with the same code and message.
             s.backend->meeting = meetingIn(Phase::starting);
             s.send(u"start"_s, recordStart());
         },
         {{u"start"_s, Code::meetingInProgress,
           u"A meeting is being recorded; stop it first (murmurscribe meeting stop)"_s}},
         {line(u"local_api action=record.start refused=meetingInProgress"_s)},
         {}},
        {"a start while a meeting is being saved records",
         [](RecordingControlStage& s) {
             // The finishing phase does not block a recording: the meeting is no longer capturing,
             // only being saved. A new meeting start in this same phase is refused further down.
             s.backend->meeting = meetingIn(Phase::finishing, u"meet"_s);
             s.send(u"start"_s, recordStart());
         },
         {{u"start"_s, Outcome::started, u"Recording started"_s}},
         {line(kStarted)},
         {u"startRecording"_s}},
        {"a start while the previous recording is saved is refused",
         [](RecordingControlStage& s) {
             // `app` is empty here, so the saving flag alone must refuse the start; looking only
             // for a current recording would let it through.
             s.backend->recordingStopInProgress = true;
             s.send(u"start"_s, recordStart());
         },
         {{u"start"_s, Code::previousRecordingSaving,
           u"The previous recording is still being saved; try again in a moment"_s}},
         {line(u"local_api action=record.start refused=previousRecordingSaving"_s)},
         {}},
        {"a start during a dictation is refused",
         [](RecordingControlStage& s) {
             // A dictation uses the same `app` slot as a recording, so the kind has to be looked
             // at. Taking it for a recording would answer alreadyRecording instead of this
             // refusal.
             s.backend->app = appRecording(Kind::voiceTyping);
             s.send(u"start"_s, recordStart());
         },
         {{u"start"_s, Code::voiceTypingInProgress,
           u"A Voice Typing dictation is in progress; start the recording after it ends"_s}},
         {line(u"local_api action=record.start refused=voiceTypingInProgress"_s)},
         {}},
        {"a start while recording changes nothing",
         [](RecordingControlStage& s) {
             // Asking for what is already so is an outcome and not a refusal, and startRecording
             // must not be called a second time.
             s.backend->app = appRecording();
             s.send(u"start"_s, recordStart());
         },
         {{u"start"_s, Outcome::alreadyRecording, u"A recording is already in progress"_s}},
         {line(u"local_api action=record.start outcome=alreadyRecording"_s)},
         {}},
        {"a start during a model switch is refused",
         [](RecordingControlStage& s) {
             s.backend->modelSwitching = true;
             s.send(u"start"_s, recordStart());
         },
         {{u"start"_s, Code::modelSwitching, u"The transcription model is being switched; try again in a moment"_s}},
         {line(u"local_api action=record.start refused=modelSwitching"_s)},
         {}},
        {"a start after a failed model load names the failure",
         [](RecordingControlStage& s) {
             // An unloaded model alone would be waited for. A load error means that waiting is of
             // no use, so the refusal comes at once, without any time passing, and carries the
             // error's text.
             s.backend->modelLoaded = false;
             s.backend->loadError = u"the model file is damaged"_s;
             s.send(u"start"_s, recordStart());
         },
         {{u"start"_s, Code::modelNotReady, u"The transcription model is not loaded: the model file is damaged"_s}},
         {line(u"local_api action=record.start refused=modelNotReady"_s)},
         {}},
        {"a start without a sound server says so",
         [](RecordingControlStage& s) {
             // notDetermined and denied share the code microphoneAccess, as the next row shows,
             // but not the message: here the sound server cannot be reached, there access is
             // withheld.
             s.backend->microphone = MicrophoneAuthorizationStatus::notDetermined;
             s.send(u"start"_s, recordStart());
         },
         {{u"start"_s, Code::microphoneAccess,
           u"Murmurscribe cannot reach the sound server (PulseAudio or PipeWire); start it and try again"_s}},
         {line(u"local_api action=record.start refused=microphoneAccess"_s)},
         {}},
        {"a start without microphone access is refused",
         [](RecordingControlStage& s) {
             s.backend->microphone = MicrophoneAuthorizationStatus::denied;
             s.send(u"start"_s, recordStart());
         },
         {{u"start"_s, Code::microphoneAccess,
           u"Murmurscribe has no microphone access; allow it in your desktop's privacy settings"_s}},
         {line(u"local_api action=record.start refused=microphoneAccess"_s)},
         {}},
        {"a start waits for a loading model and records once it loads",
         [](RecordingControlStage& s) {
             // The model is still loading and there is no load error, so the start polls. After 5
             // s nothing has ended; once the flag changes, a single step of 0.1 s is enough to
             // notice it and launch.
             s.backend->modelLoaded = false;
             s.send(u"start"_s, recordStart());
             s.advance(5);
             EXPECT_FALSE(s.done(u"start"_s));
             s.backend->modelLoaded = true;
             s.advance(0.1);
         },
         {{u"start"_s, Outcome::started, u"Recording started"_s}},
         {line(kStarted)},
         {u"startRecording"_s}},
        {"a start checks again after the model wait",
         [](RecordingControlStage& s) {
             s.backend->modelLoaded = false;
             s.send(u"start"_s, recordStart());
             s.advance(1);
             // The dictation begins while the start waits, after the first checks have passed.
             // Without a second round of checks after the wait, the start would launch on top of
             // the dictation.
             s.backend->app = appRecording(Kind::voiceTyping);
             s.backend->modelLoaded = true;
             s.advance(0.1);
         },
         {{u"start"_s, Code::voiceTypingInProgress,
           u"A Voice Typing dictation is in progress; start the recording after it ends"_s}},
         {line(u"local_api action=record.start refused=voiceTypingInProgress"_s)},
         {}},
        {"a model load that fails during the wait refuses with its text",
         [](RecordingControlStage& s) {
             s.backend->modelLoaded = false;
             s.send(u"start"_s, recordStart());
             s.advance(2);
             // The error appears 2 s into the wait and must end it at the next poll instead of
             // letting the start run on to its 20 s limit.
             s.backend->loadError = u"out of memory"_s;
             s.advance(0.1);
         },
         {{u"start"_s, Code::modelNotReady, u"The transcription model is not loaded: out of memory"_s}},
         {line(u"local_api action=record.start refused=modelNotReady"_s)},
         {}},
        {"a model that does not load within 20 s refuses the start",
         [](RecordingControlStage& s) {
             s.backend->modelLoaded = false;
             s.send(u"start"_s, recordStart());
             // 19.8 s is still within the limit of 20 s; the further 0.4 s bring it to 20.2 s. The
             // margin of two polls on each side keeps the row independent of the exact poll on
             // which the limit is noticed.
             s.advance(19.8);
             EXPECT_FALSE(s.done(u"start"_s));
             s.advance(0.4);
         },
         {{u"start"_s, Code::modelNotReady, u"The transcription model is not loaded yet; try again in a moment"_s}},
         {line(u"local_api action=record.start refused=modelNotReady"_s)},
         {}},
        {"a caller cancelled during the model wait starts nothing",
         [](RecordingControlStage& s) {
             s.backend->modelLoaded = false;
             s.send(u"start"_s, recordStart());
             s.advance(1);
             // Nothing has been launched yet, so the cancelled caller gets a refusal that can
             // promise that nothing was started. Once startRecording has been called, the same
             // cancellation ends differently, as a later row shows.
             s.cancel(u"start"_s);
         },
         {{u"start"_s, Code::cancelled, u"The request was cancelled before anything was started"_s}},
         {line(u"local_api action=record.start refused=cancelled"_s)},
         {}},
        {"a recording that does not show within 10 s is reported starting",
         [](RecordingControlStage& s) {
             // Without a handler the launch call returns but no recording ever shows. After 10 s
             // that is reported as `starting` and not as a failure, because the app was asked and
             // may still come round.
             s.backend->onStartRecording = nullptr;
             s.send(u"start"_s, recordStart());
             s.advance(9.8);
             EXPECT_FALSE(s.done(u"start"_s));
             s.advance(0.4);
         },
         {{u"start"_s, Outcome::starting, u"The recording has not started after 10 s"_s + kHint}},
         {line(u"local_api action=record.start outcome=starting"_s)},
         {u"startRecording"_s}},
        {"a caller cancelled after the launch is told it may still start",
         [](RecordingControlStage& s) {
             // The app has already been asked when the caller cancels, so `cancelled` would be
             // untrue. The end is the outcome `starting`, whose message says only that the waiting
             // has stopped.
             s.backend->onStartRecording = nullptr;
             s.send(u"start"_s, recordStart());
             s.advance(1);
             s.cancel(u"start"_s);
         },
         {{u"start"_s, Outcome::starting, u"Stopped waiting (the request was cancelled)"_s + kHint}},
         {line(u"local_api action=record.start outcome=starting"_s)},
         {u"startRecording"_s}},
        {"two starts at once: the second waits its turn and finds the recording",
         [](RecordingControlStage& s) {
             // The hold keeps the first start inside its launch call. The second goes through the
             // other control and must still wait, so the turn is shared between controls and not
             // kept per object. When its turn comes it checks the state anew and finds the
             // recording, which is why startRecording is called once.
             s.backend->hold(u"startRecording"_s);
             s.send(u"first"_s, recordStart());
             s.send(u"second"_s, recordStart(kShortcuts), true);
             s.advance(2);
             EXPECT_FALSE(s.done(u"second"_s));
             s.backend->release(u"startRecording"_s);
             s.advance(0.3);
         },
         {{u"first"_s, Outcome::started, u"Recording started"_s},
          {u"second"_s, Outcome::alreadyRecording, u"A recording is already in progress"_s}},
         {line(kStarted), line(u"shortcuts action=record.start outcome=alreadyRecording"_s)},
         {u"startRecording"_s}},
        {"a caller cancelled while waiting its turn leaves no line",
         [](RecordingControlStage& s) {
             s.backend->hold(u"startRecording"_s);
             s.send(u"first"_s, recordStart());
             s.send(u"second"_s, recordStart());
             s.advance(1);
             // The second start is cancelled before its turn, so it never got as far as deciding
             // anything. It ends as cancelled for its caller but writes no log line, unlike a
             // start cancelled during the model wait. It also ends without waiting for the held
             // launch.
             s.cancel(u"second"_s);
             EXPECT_TRUE(s.done(u"second"_s));
             s.backend->release(u"startRecording"_s);
             s.advance(0.2);
         },
         {{u"second"_s, Code::cancelled, u"The request was cancelled before anything was started"_s},
          {u"first"_s, Outcome::started, u"Recording started"_s}},
         {line(kStarted)},
         {u"startRecording"_s}},
        {"a start waits behind a meeting start and then finds the meeting",
         [](RecordingControlStage& s) {
             // Recording and meeting starts share one queue. The meeting start holds the turn
             // while the model loads, so the recording start behind it cannot launch first; when
             // it gets its turn, it sees the meeting and is refused.
             s.backend->modelLoaded = false;
             s.send(u"meeting"_s, meetingStart());
             s.send(u"start"_s, recordStart());
             s.advance(2);
             EXPECT_FALSE(s.done(u"start"_s));
             s.backend->modelLoaded = true;
             s.advance(0.3);
         },
         {{u"meeting"_s, Outcome::started, u"Meeting recording started"_s, u"meet"_s},
          {u"start"_s, Code::meetingInProgress,
           u"A meeting is being recorded; stop it first (murmurscribe meeting stop)"_s}},
         {line(u"local_api action=meeting.start outcome=started"_s),
          line(u"local_api action=record.start refused=meetingInProgress"_s)},
         {u"screenRecordingAccess"_s, u"startMeeting local_api"_s}},

        // --- Recording stop ---
        {"a stop while a start waits for the model cancels the start",
         [](RecordingControlStage& s) {
             s.backend->modelLoaded = false;
             s.send(u"start"_s, recordStart());
             s.advance(1);
             // The start has not reached the microphone, so there is nothing to stop and the stop
             // answers at once, before any time passes. The start learns of the stop at its next
             // check and ends as cancelled, so the stop's line comes first in the log.
             s.send(u"stop"_s, recordStop(false));
             EXPECT_TRUE(s.done(u"stop"_s));
             s.advance(1);
             s.backend->modelLoaded = true;
             s.advance(0.1);
         },
         {{u"stop"_s, Outcome::cancelledPendingStart,
           u"No recording was running; the start request in progress was cancelled before it reached the "
           u"microphone"_s},
          {u"start"_s, Code::cancelled, kStopArrived}},
         {line(u"local_api action=record.stop outcome=cancelledPendingStart"_s),
          line(u"local_api action=record.start refused=cancelled"_s)},
         {}},
        {"a stop from the desktop actions cancels a start of the local API",
         [](RecordingControlStage& s) {
             s.backend->modelLoaded = false;
             s.send(u"start"_s, recordStart());
             // The stop goes through the other control and still finds the pending start, which
             // shows that pending starts are known to both. It asks to wait, but with no recording
             // there is no transcript to wait for, so it ends all the same.
             s.send(u"stop"_s, recordStop(true, kShortcuts), true);
             s.backend->modelLoaded = true;
             s.advance(0.1);
         },
         {{u"stop"_s, Outcome::cancelledPendingStart,
           u"No recording was running; the start request in progress was cancelled before it reached the "
           u"microphone"_s},
          {u"start"_s, Code::cancelled, kStopArrived}},
         {line(u"shortcuts action=record.stop outcome=cancelledPendingStart"_s),
          line(u"local_api action=record.start refused=cancelled"_s)},
         {}},
        {"a start that enters after a stop is not cancelled by it",
         [](RecordingControlStage& s) {
             s.backend->modelLoaded = false;
             s.send(u"first"_s, recordStart());
             s.send(u"stop"_s, recordStop(false));
             // Three requests in order: a start, a stop and another start. The stop may cancel
             // only what was pending when it arrived. If it merely set a flag for whichever start
             // looks next, the second start would be lost too; instead it gets its turn after the
             // first ends and records.
             s.send(u"second"_s, recordStart());
             s.backend->modelLoaded = true;
             s.advance(0.3);
         },
         {{u"stop"_s, Outcome::cancelledPendingStart,
           u"No recording was running; the start request in progress was cancelled before it reached the "
           u"microphone"_s},
          {u"first"_s, Code::cancelled, kStopArrived},
          {u"second"_s, Outcome::started, u"Recording started"_s}},
         {line(u"local_api action=record.stop outcome=cancelledPendingStart"_s),
          line(u"local_api action=record.start refused=cancelled"_s), line(kStarted)},
         {u"startRecording"_s}},
        {"a stop just after the launch waits for the recording and stops it",
         [](RecordingControlStage& s) {
             // The launch has been made but the recording does not show yet. A stop that looked
             // only at the present state would answer notRecording and leave the recording
             // running, so it has to wait for the launch to settle.
             s.backend->onStartRecording = nullptr;
             s.send(u"start"_s, recordStart());
             s.advance(0.5);
             s.send(u"stop"_s, recordStop(false));
             s.advance(1.5);
             EXPECT_FALSE(s.done(u"stop"_s));
             // Only now does the recording appear, 2 s after the start. The start ends first, as
             // started, and the waiting stop then stops the same recording, as the order of the
             // log lines and calls shows.
             s.backend->app = appRecording();
             s.advance(0.3);
         },
         {{u"start"_s, Outcome::started, u"Recording started"_s},
          {u"stop"_s, Outcome::stopped, u"Recording stopped; transcribing"_s, u"rec"_s}},
         {line(kStarted), line(u"local_api action=record.stop outcome=stopped"_s)},
         {u"startRecording"_s, u"stopRecording"_s}},
        {"a stop waits at most 11 s for a launch that hangs",
         [](RecordingControlStage& s) {
             s.backend->hold(u"startRecording"_s);
             s.send(u"start"_s, recordStart());
             s.send(u"stop"_s, recordStop(false));
             s.advance(10.8);
             // 10.8 s is within the stop's limit of 11 s, and the next advance reaches 11.2 s. The
             // stop then answers notRecording, because no recording has shown up that it could
             // stop.
             EXPECT_FALSE(s.done(u"stop"_s));
             s.advance(0.4);
             EXPECT_TRUE(s.done(u"stop"_s));
             // The launch call returns only after 11.2 s and the start still ends as started. Its
             // 10 s limit for the recording to show therefore does not count the time spent inside
             // the launch call.
             s.backend->release(u"startRecording"_s);
             s.advance(0.2);
         },
         {{u"stop"_s, Outcome::notRecording, u"No recording in progress"_s},
          {u"start"_s, Outcome::started, u"Recording started"_s}},
         {line(u"local_api action=record.stop outcome=notRecording"_s), line(kStarted)},
         {u"startRecording"_s}},
        {"a stop with nothing recording says so",
         [](RecordingControlStage& s) { s.send(u"stop"_s, recordStop(true)); },
         {{u"stop"_s, Outcome::notRecording, u"No recording in progress"_s}},
         {line(u"local_api action=record.stop outcome=notRecording"_s)},
         {}},
        {"a stop while the last recording is saved says so",
         [](RecordingControlStage& s) {
             // The outcome is the same as with nothing recording, and only the message tells that
             // a recording is on its way to the history. No stop made through recording control is
             // under way here; a later row has one, and there the stop joins it.
             s.backend->recordingStopInProgress = true;
             s.send(u"stop"_s, recordStop(false));
         },
         {{u"stop"_s, Outcome::notRecording, u"No recording in progress (the last one is being saved)"_s}},
         {line(u"local_api action=record.stop outcome=notRecording"_s)},
         {}},
        {"a stop leaves a dictation alone",
         [](RecordingControlStage& s) {
             // A dictation is not recording control's to end: the stop must make no call to the
             // app, even though something is being captured.
             s.backend->app = appRecording(Kind::voiceTyping);
             s.send(u"stop"_s, recordStop(true, kShortcuts));
         },
         {{u"stop"_s, Outcome::notRecording,
           u"No recording in progress; a Voice Typing dictation is running and is left alone"_s}},
         {line(u"shortcuts action=record.stop outcome=notRecording"_s)},
         {}},
        {"a stop of a recording that a pending start overlaps says it cancelled the start",
         [](RecordingControlStage& s) {
             s.backend->modelLoaded = false;
             s.send(u"start"_s, recordStart());
             // The recording appears while the start is still waiting for the model, so one stop
             // meets both. It stops the recording and cancels the start; if it did only the first,
             // the start would launch a new recording right after the stop.
             s.backend->app = appRecording();
             s.send(u"stop"_s, recordStop(false));
             s.backend->modelLoaded = true;
             s.advance(0.3);
         },
         {{u"stop"_s, Outcome::stopped,
           u"Recording stopped; transcribing (a start request in progress was cancelled)"_s, u"rec"_s},
          {u"start"_s, Code::cancelled, kStopArrived}},
         {line(u"local_api action=record.stop outcome=stopped"_s),
          line(u"local_api action=record.start refused=cancelled"_s)},
         {u"stopRecording"_s}},
        {"a stop whose note never appears says it could not be found once the app's stop returns",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             // Replaces the default handler, which would have added a note. Once the app's stop
             // has returned and no note is there, none will come, so the request ends without
             // using up its 15 s. The outcome is still `stopped`, with no note id.
             s.backend->onStopRecording = [&s] { s.backend->app.reset(); };
             s.send(u"stop"_s, recordStop(false));
         },
         {{u"stop"_s, Outcome::stopped,
           u"Recording stopped, but its note could not be found (it may not have been saved)"_s}},
         {line(u"local_api action=record.stop outcome=stopped"_s)},
         {u"stopRecording"_s}},
        {"a stop without wait gives up on the note after 15 s",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             // Here the app's stop never returns during the row, so the absence of a note proves
             // nothing and the time limit has to end the wait. 14.8 s is within the 15 s and 15.2
             // s is past them. The stage's destructor lets the held call go.
             s.backend->hold(u"stopRecording"_s);
             s.send(u"stop"_s, recordStop(false));
             s.advance(14.8);
             EXPECT_FALSE(s.done(u"stop"_s));
             s.advance(0.4);
         },
         {{u"stop"_s, Outcome::stopped,
           u"Recording stopped, but its note could not be found (it may not have been saved)"_s}},
         {line(u"local_api action=record.stop outcome=stopped"_s)},
         {u"stopRecording"_s}},
        {"a stop with wait answers with the final transcript",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             s.backend->hold(u"stopRecording"_s);
             s.send(u"stop"_s, recordStop(true));
             s.advance(1);
             s.backend->app.reset();
             // The note lands pending, that is, saved but not yet transcribed. It is enough for a
             // stop that does not wait; this one goes on polling, well past the 15 s allowed for
             // finding the note.
             s.addNote(u"rec"_s, true, true);
             s.advance(30);
             EXPECT_FALSE(s.done(u"stop"_s));
             s.finishNote(u"rec"_s, u"Buy milk"_s);
             s.advance(0.1);
             // The request is done while the app's stop call is still held: the finished note ends
             // the wait, not the return of that call.
             EXPECT_TRUE(s.done(u"stop"_s));
             // The handler runs when the held call is released. The stage's default would then add
             // a second note named "rec", so it is removed first.
             s.backend->onStopRecording = nullptr;
             s.backend->release(u"stopRecording"_s);
         },
         {{u"stop"_s, Outcome::stopped, u"Recording stopped and transcribed"_s, u"rec"_s, u"Buy milk"_s}},
         {line(u"local_api action=record.stop outcome=stopped"_s)},
         {u"stopRecording"_s}},
        {"a stop with wait whose caller is cancelled still lets the app save the recording",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             s.backend->hold(u"stopRecording"_s);
             s.send(u"stop"_s, recordStop(true));
             s.advance(1);
             s.addNote(u"rec"_s, true, true);
             s.advance(1);
             // The cancellation ends only the caller's wait. The note has been found but is still
             // pending, so the report carries its id and a record with empty text.
             s.cancel(u"stop"_s);
             EXPECT_TRUE(s.done(u"stop"_s));
             s.backend->onStopRecording = [&s] { s.backend->app.reset(); };
             s.backend->release(u"stopRecording"_s);
             s.drain();
             // The app's stop was released after the request had ended, and its handler still ran.
             // If cancelling the request also dropped that call, `app` would still hold the
             // recording.
             EXPECT_EQ(s.backend->app, std::nullopt);
         },
         {{u"stop"_s, Outcome::stopped,
           u"Recording stopped; stopped waiting for its note (the request was cancelled)"_s, u"rec"_s, u""_s}},
         {line(u"local_api action=record.stop outcome=stopped"_s)},
         {u"stopRecording"_s}},
        {"a stop with wait gives up on the transcript after 900 s",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             s.backend->hold(u"stopRecording"_s);
             s.send(u"stop"_s, recordStop(true));
             // The note is there from the start, so the 15 s for finding it play no part and only
             // the transcript's limit of 900 s is tested: 899.7 s is within it, 900.2 s past it.
             // The report then has the id and an empty text.
             s.addNote(u"rec"_s, true, true);
             s.advance(899.7);
             EXPECT_FALSE(s.done(u"stop"_s));
             s.advance(0.5);
         },
         {{u"stop"_s, Outcome::stopped, u"Recording stopped; the transcript is not ready yet"_s, u"rec"_s, u""_s}},
         {line(u"local_api action=record.stop outcome=stopped"_s)},
         {u"stopRecording"_s}},
        {"an import landing during the stop is not the recording's note",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             s.backend->hold(u"stopRecording"_s);
             s.send(u"stop"_s, recordStop(false));
             s.advance(0.5);
             // The import is new since the stop but not marked as recorded. Taking the newest new
             // note would answer with it, so the request must go on waiting until the recorded
             // note lands a second later.
             s.addNote(u"import"_s, false, false);
             s.advance(1);
             EXPECT_FALSE(s.done(u"stop"_s));
             s.addNote(u"rec"_s, true, true);
             s.advance(0.1);
             s.backend->onStopRecording = nullptr;
             s.backend->release(u"stopRecording"_s);
         },
         {{u"stop"_s, Outcome::stopped, u"Recording stopped; transcribing"_s, u"rec"_s}},
         {line(u"local_api action=record.stop outcome=stopped"_s)},
         {u"stopRecording"_s}},
        {"a dictation newer than the recording's note is not reported with the transcript",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             s.backend->hold(u"stopRecording"_s);
             s.send(u"stop"_s, recordStop(true));
             s.advance(0.5);
             // Both land between two polls, the dictation a moment later.
             s.addNote(u"rec"_s, true, true);
             // The clock is set directly, with no events run, so no poll falls between the two
             // notes and the next one sees both at once. The dictation is then first in the list,
             // at 0.55 s against 0.5 s, and must be passed over because it is not marked as
             // recorded.
             s.clock.setNowSeconds(s.clock.nowSeconds() + 0.05);
             s.addNote(u"dictation"_s, false, false, u"Dear Sir"_s);
             s.advance(2);
             s.finishNote(u"rec"_s);
             s.backend->onStopRecording = nullptr;
             s.backend->release(u"stopRecording"_s);
             s.advance(0.1);
         },
         {{u"stop"_s, Outcome::stopped, u"Recording stopped and transcribed"_s, u"rec"_s, u"Hello there"_s}},
         {line(u"local_api action=record.stop outcome=stopped"_s)},
         {u"stopRecording"_s}},
        {"a second stop while the first waits joins it: one stop of the app, the same note for both",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             s.backend->hold(u"stopRecording"_s);
             s.send(u"first"_s, recordStop(true));
             s.advance(0.5);
             // The app still shows the recording while its stop runs.
             s.send(u"second"_s, recordStop(true, kShortcuts), true);
             s.advance(0.5);
             s.backend->app.reset();
             s.addNote(u"rec"_s, true, true);
             s.advance(1);
             EXPECT_FALSE(s.done(u"first"_s));
             EXPECT_FALSE(s.done(u"second"_s));
             s.finishNote(u"rec"_s, u"Buy milk"_s);
             s.backend->onStopRecording = nullptr;
             s.backend->release(u"stopRecording"_s);
             s.advance(0.1);
         },
         {{u"first"_s, Outcome::stopped, u"Recording stopped and transcribed"_s, u"rec"_s, u"Buy milk"_s},
          {u"second"_s, Outcome::stopped, u"Recording stopped and transcribed (its stop was already under way)"_s,
           u"rec"_s, u"Buy milk"_s}},
         {line(u"local_api action=record.stop outcome=stopped"_s), line(u"shortcuts action=record.stop outcome=stopped"_s)},
         {u"stopRecording"_s}},
        {"a stop while the app saves a stopped recording waits for that note, not for nothing",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             s.backend->hold(u"stopRecording"_s);
             s.send(u"first"_s, recordStop(false));
             // The recording has gone from `app` while the app is still saving it. Judged by the
             // state alone, the second stop would answer that nothing is recording; because a stop
             // is under way it joins that one and waits for the note.
             s.backend->app.reset();
             s.backend->recordingStopInProgress = true;
             s.send(u"second"_s, recordStop(true));
             s.advance(1);
             s.addNote(u"rec"_s, true, false, u"Buy milk"_s);
             s.advance(0.1);
             // The note lands already transcribed, which serves both requests in one poll: the
             // first did not ask to wait and gets only the id, the second gets the id and the
             // text. The app's stop call is still held at this point.
             EXPECT_TRUE(s.done(u"first"_s));
             s.backend->onStopRecording = [&s] { s.backend->recordingStopInProgress = false; };
             s.backend->release(u"stopRecording"_s);
             s.advance(0.1);
         },
         {{u"first"_s, Outcome::stopped, u"Recording stopped; transcribing"_s, u"rec"_s},
          {u"second"_s, Outcome::stopped, u"Recording stopped and transcribed (its stop was already under way)"_s,
           u"rec"_s, u"Buy milk"_s}},
         {line(u"local_api action=record.stop outcome=stopped"_s), line(u"local_api action=record.stop outcome=stopped"_s)},
         {u"stopRecording"_s}},
        {"a stop after the app's stop returned finds nothing to stop",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             // With the default handlers the whole stop is over inside this send(): the recording
             // is gone and its note is finished. The second stop therefore has nothing left to
             // join and is an ordinary stop with nothing recording.
             s.send(u"first"_s, recordStop(true));
             s.send(u"second"_s, recordStop(true));
         },
         {{u"first"_s, Outcome::stopped, u"Recording stopped and transcribed"_s, u"rec"_s, u"Hello there"_s},
          {u"second"_s, Outcome::notRecording, u"No recording in progress"_s}},
         {line(u"local_api action=record.stop outcome=stopped"_s),
          line(u"local_api action=record.stop outcome=notRecording"_s)},
         {u"stopRecording"_s}},
        {"a note made before the stop is never the recording's, even when newer",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             // The clock is put an hour ahead for one note and then back, so "earlier" carries a
             // later time than the note the stop will produce. Choosing by time alone would report
             // the wrong note; a note that was in the library before the stop has to be ruled out
             // whatever its time.
             s.clock.setNowSeconds(s.clock.nowSeconds() + 3600);
             s.addNote(u"earlier"_s, true, false);
             s.clock.setNowSeconds(s.clock.nowSeconds() - 3600);
             s.send(u"stop"_s, recordStop(true));
         },
         {{u"stop"_s, Outcome::stopped, u"Recording stopped and transcribed"_s, u"rec"_s, u"Hello there"_s}},
         {line(u"local_api action=record.stop outcome=stopped"_s)},
         {u"stopRecording"_s}},

        // --- Pause and resume ---
        {"a pause with nothing recording says so",
         [](RecordingControlStage& s) { s.send(u"pause"_s, recordPause()); },
         {{u"pause"_s, Outcome::notRecording, u"No recording in progress that can be paused"_s}},
         {line(u"local_api action=record.pause outcome=notRecording"_s)},
         {}},
        {"a pause during a dictation says nothing can be paused",
         [](RecordingControlStage& s) {
             // A dictation cannot be paused and gets the same answer as no recording at all. The
             // stop, by contrast, mentions the dictation in its message.
             s.backend->app = appRecording(Kind::voiceTyping);
             s.send(u"pause"_s, recordPause());
         },
         {{u"pause"_s, Outcome::notRecording, u"No recording in progress that can be paused"_s}},
         {line(u"local_api action=record.pause outcome=notRecording"_s)},
         {}},
        {"a pause when pausing is not available says so",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             // There is a recording, but the app does not offer pausing at the moment. The answer
             // covers both cases by saying "that can be paused", and the app is not asked.
             s.backend->pauseAvailable = false;
             s.send(u"pause"_s, recordPause());
         },
         {{u"pause"_s, Outcome::notRecording, u"No recording in progress that can be paused"_s}},
         {line(u"local_api action=record.pause outcome=notRecording"_s)},
         {}},
        {"a pause while paused changes nothing",
         [](RecordingControlStage& s) {
             // The second argument makes the recording a paused one. Pausing again is answered
             // from the state and does not reach the app.
             s.backend->app = appRecording(Kind::recording, true);
             s.send(u"pause"_s, recordPause());
         },
         {{u"pause"_s, Outcome::alreadyPaused, u"The recording is already paused"_s}},
         {line(u"local_api action=record.pause outcome=alreadyPaused"_s)},
         {}},
        {"a pause pauses",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             s.send(u"pause"_s, recordPause());
         },
         {{u"pause"_s, Outcome::paused, u"Recording paused"_s}},
         {line(u"local_api action=record.pause outcome=paused"_s)},
         {u"pauseRecording"_s}},
        {"a pause that does not take effect says so",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             // The recording ends just as the pause is made. The answer has to come from the state
             // read after the call and not from the call having returned, or it would wrongly say
             // `paused`.
             s.backend->onPauseRecording = [&s] { s.backend->app.reset(); };
             s.send(u"pause"_s, recordPause());
         },
         {{u"pause"_s, Outcome::notPaused, u"The recording could not be paused (it may have stopped)"_s}},
         {line(u"local_api action=record.pause outcome=notPaused"_s)},
         {u"pauseRecording"_s}},
        {"a resume with nothing recording says so",
         [](RecordingControlStage& s) { s.send(u"resume"_s, recordResume()); },
         {{u"resume"_s, Outcome::notRecording, u"No recording in progress"_s}},
         {line(u"local_api action=record.resume outcome=notRecording"_s)},
         {}},
        {"a resume while not paused changes nothing",
         [](RecordingControlStage& s) {
             // The outcome notPaused also stands for a pause that failed, as in the row above
             // where the recording vanished. Only the message, and the missing call to the app,
             // tell the two apart.
             s.backend->app = appRecording();
             s.send(u"resume"_s, recordResume());
         },
         {{u"resume"_s, Outcome::notPaused, u"The recording is not paused"_s}},
         {line(u"local_api action=record.resume outcome=notPaused"_s)},
         {}},
        {"a resume resumes",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording(Kind::recording, true);
             s.send(u"resume"_s, recordResume());
         },
         {{u"resume"_s, Outcome::resumed, u"Recording resumed"_s}},
         {line(u"local_api action=record.resume outcome=resumed"_s)},
         {u"resumeRecording"_s}},
        {"a resume of a recording that vanished says it could not be resumed",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording(Kind::recording, true);
             // The counterpart of the failed pause: the app was asked, but no running recording is
             // found afterwards. This ends as alreadyPaused with a message of its own, so a caller
             // should not read that outcome as proof that a paused recording exists.
             s.backend->onResumeRecording = [&s] { s.backend->app.reset(); };
             s.send(u"resume"_s, recordResume());
         },
         {{u"resume"_s, Outcome::alreadyPaused, u"The recording could not be resumed"_s}},
         {line(u"local_api action=record.resume outcome=alreadyPaused"_s)},
         {u"resumeRecording"_s}},

        // --- Meeting start ---
        {"a meeting start records the meeting",
         [](RecordingControlStage& s) {
             // The meeting passes through the starting phase for 2 s before it records. The start
             // must keep polling through that phase and take the note's id from the meeting.
             s.backend->onStartMeeting = [&s] { s.backend->meeting = meetingIn(Phase::starting, u"meet"_s); };
             s.send(u"meeting"_s, meetingStart(kShortcuts));
             s.advance(2);
             s.backend->meeting = meetingIn(Phase::recording, u"meet"_s);
             s.advance(0.1);
         },
         {{u"meeting"_s, Outcome::started, u"Meeting recording started"_s, u"meet"_s}},
         {line(u"shortcuts action=meeting.start outcome=started"_s)},
         {u"screenRecordingAccess"_s, u"startMeeting shortcuts"_s}},
        {"a meeting start where meetings cannot be recorded is refused first",
         [](RecordingControlStage& s) {
             s.backend->meetingSupported = false;
             // A recording is running as well, which would be a refusal of its own. The row thus
             // fixes the order of the checks: a user is not told to stop a recording for the sake
             // of a meeting that cannot be recorded anyway.
             s.backend->app = appRecording();
             s.send(u"meeting"_s, meetingStart());
         },
         {{u"meeting"_s, Code::meetingUnsupported, u"Meeting recording is not available on this computer"_s}},
         {line(u"local_api action=meeting.start refused=meetingUnsupported"_s)},
         {}},
        {"a meeting start while a meeting records changes nothing",
         [](RecordingControlStage& s) {
             // Like a recording start while recording, this is an outcome and not a refusal. The
             // report carries no note id, although the meeting has a note.
             s.backend->meeting = meetingIn(Phase::recording, u"meet"_s);
             s.send(u"meeting"_s, meetingStart());
         },
         {{u"meeting"_s, Outcome::alreadyRecording, u"A meeting is already being recorded"_s}},
         {line(u"local_api action=meeting.start outcome=alreadyRecording"_s)},
         {}},
        {"a meeting start while the last meeting is saved is refused",
         [](RecordingControlStage& s) {
             // Unlike a recording start, a meeting start is refused while the last meeting is
             // being saved, and the app is not asked for system audio access either.
             s.backend->meeting = meetingIn(Phase::finishing, u"meet"_s);
             s.send(u"meeting"_s, meetingStart());
         },
         {{u"meeting"_s, Code::meetingSaving,
           u"The previous meeting is still being saved; try again when it has finished"_s}},
         {line(u"local_api action=meeting.start refused=meetingSaving"_s)},
         {}},
        {"a meeting start while a meeting starts is refused",
         [](RecordingControlStage& s) {
             // The code is meetingStarting and not alreadyRecording, because this start may yet
             // fail and the caller should look again. A recording start in the same phase gets
             // meetingInProgress.
             s.backend->meeting = meetingIn(Phase::starting);
             s.send(u"meeting"_s, meetingStart());
         },
         {{u"meeting"_s, Code::meetingStarting,
           u"A meeting recording is already starting; check `murmurscribe status` in a moment"_s}},
         {line(u"local_api action=meeting.start refused=meetingStarting"_s)},
         {}},
        {"a meeting start during a recording is refused",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording();
             s.send(u"meeting"_s, meetingStart());
         },
         {{u"meeting"_s, Code::recordingInProgress,
           u"A recording is in progress; stop it first (murmurscribe record stop)"_s}},
         {line(u"local_api action=meeting.start refused=recordingInProgress"_s)},
         {}},
        {"a meeting start during a dictation is refused",
         [](RecordingControlStage& s) {
             s.backend->app = appRecording(Kind::voiceTyping);
             s.send(u"meeting"_s, meetingStart());
         },
         {{u"meeting"_s, Code::voiceTypingInProgress,
           u"A Voice Typing dictation is in progress; start the meeting after it ends"_s}},
         {line(u"local_api action=meeting.start refused=voiceTypingInProgress"_s)},
         {}},
        {"a meeting start without system audio access is refused after the model wait",
         [](RecordingControlStage& s) {
             s.backend->modelLoaded = false;
             // Two obstacles at once: the model is not loaded and access is missing. The request
             // is still open after 1 s, so the model is waited for first, and the refusal for
             // access follows within one step of the model being ready.
             s.backend->screenAccess = MeetingScreenAccess::notGranted;
             s.send(u"meeting"_s, meetingStart());
             s.advance(1);
             EXPECT_FALSE(s.done(u"meeting"_s));
             s.backend->modelLoaded = true;
             s.advance(0.1);
         },
         {{u"meeting"_s, Code::screenRecordingAccess,
           u"Meeting recording needs system audio from the sound server; start a meeting recording from the "
           u"Murmurscribe tray icon once to grant it"_s}},
         {line(u"local_api action=meeting.start refused=screenRecordingAccess"_s)},
         {u"screenRecordingAccess"_s}},
        {"a meeting start whose access applies after a restart is refused",
         [](RecordingControlStage& s) {
             // Kept apart from notGranted because the remedy differs: access has been given but
             // counts only after a restart. In both cases startMeeting must not be called.
             s.backend->screenAccess = MeetingScreenAccess::needsRestart;
             s.send(u"meeting"_s, meetingStart());
         },
         {{u"meeting"_s, Code::screenRecordingNeedsRestart,
           u"System audio recording is on but applies after Murmurscribe restarts; restart the app and try "
           u"again"_s}},
         {line(u"local_api action=meeting.start refused=screenRecordingNeedsRestart"_s)},
         {u"screenRecordingAccess"_s}},
        {"a meeting that falls back from starting to idle did not start",
         [](RecordingControlStage& s) {
             // An earlier meeting's recording says nothing of this start.
             s.backend->lastRecordedMeeting = noteNamed(u"earlier"_s);
             s.backend->onStartMeeting = [&s] { s.backend->meeting = meetingIn(Phase::starting); };
             s.send(u"meeting"_s, meetingStart());
             s.advance(1);
             // Going from starting back to idle means that the start failed, so the request ends
             // at the next poll and does not run on to the 45 s limit. The recorded meeting is
             // still "earlier", as it was before the call, which is why it must not count as
             // success.
             s.backend->meeting = MeetingSnapshot::idle();
             s.advance(0.1);
             EXPECT_TRUE(s.done(u"meeting"_s));
         },
         {{u"meeting"_s, Code::didNotStart, u"The meeting recording did not start; open Murmurscribe to see why"_s}},
         {line(u"local_api action=meeting.start refused=didNotStart"_s)},
         {u"screenRecordingAccess"_s, u"startMeeting local_api"_s}},
        {"a meeting that records and ends between two looks started",
         [](RecordingControlStage& s) {
             s.backend->lastRecordedMeeting = noteNamed(u"earlier"_s);
             s.backend->onStartMeeting = [&s] { s.backend->meeting = meetingIn(Phase::starting, u"meet"_s); };
             s.send(u"meeting"_s, meetingStart());
             s.advance(1);
             // Between two looks the meeting records, and the call's end
             // already has it stopping.
             s.backend->lastRecordedMeeting = noteNamed(u"meet"_s);
             // The poll finds the phase finishing and never sees recording. What proves the start
             // is that the last recorded meeting has changed from "earlier" to "meet" since the
             // request was made.
             s.backend->meeting = meetingIn(Phase::finishing, u"meet"_s);
             s.advance(0.1);
             EXPECT_TRUE(s.done(u"meeting"_s));
         },
         {{u"meeting"_s, Outcome::started, u"Meeting recording started"_s, u"meet"_s}},
         {line(u"local_api action=meeting.start outcome=started"_s)},
         {u"screenRecordingAccess"_s, u"startMeeting local_api"_s}},
        {"a meeting that recorded and was saved before any look started",
         [](RecordingControlStage& s) {
             // The phase is idle before and after the call, just as in a start that failed. Only
             // the last recorded meeting, which goes from none to "meet", tells them apart; the
             // report's note id is that meeting's.
             s.backend->onStartMeeting = [&s] { s.backend->lastRecordedMeeting = noteNamed(u"meet"_s); };
             s.send(u"meeting"_s, meetingStart());
             s.advance(0.1);
             EXPECT_TRUE(s.done(u"meeting"_s));
         },
         {{u"meeting"_s, Outcome::started, u"Meeting recording started"_s, u"meet"_s}},
         {line(u"local_api action=meeting.start outcome=started"_s)},
         {u"screenRecordingAccess"_s, u"startMeeting local_api"_s}},
        {"a meeting that never leaves idle did not start, after 3 s",
         [](RecordingControlStage& s) {
             // Nothing ever leaves idle, so no change of phase can end the wait. A short limit of
             // 3 s does: the request is still open at 2.9 s and refused by 3.2 s. A meeting that
             // has reached the starting phase gets the longer limit of the next row.
             s.backend->onStartMeeting = nullptr;
             s.send(u"meeting"_s, meetingStart());
             s.advance(2.9);
             EXPECT_FALSE(s.done(u"meeting"_s));
             s.advance(0.3);
         },
         {{u"meeting"_s, Code::didNotStart, u"The meeting recording did not start; open Murmurscribe to see why"_s}},
         {line(u"local_api action=meeting.start refused=didNotStart"_s)},
         {u"screenRecordingAccess"_s, u"startMeeting local_api"_s}},
        {"a meeting still starting after 45 s is reported starting",
         [](RecordingControlStage& s) {
             s.backend->onStartMeeting = [&s] { s.backend->meeting = meetingIn(Phase::starting, u"meet"_s); };
             s.send(u"meeting"_s, meetingStart());
             // 44.8 s is within the limit of 45 s and 45.2 s is past it. The meeting may still
             // come to record, so the end is the outcome `starting` and not a refusal, with the id
             // of the note the meeting already has.
             s.advance(44.8);
             EXPECT_FALSE(s.done(u"meeting"_s));
             s.advance(0.4);
         },
         {{u"meeting"_s, Outcome::starting, u"The meeting recording is still starting; check `murmurscribe status`"_s,
           u"meet"_s}},
         {line(u"local_api action=meeting.start outcome=starting"_s)},
         {u"screenRecordingAccess"_s, u"startMeeting local_api"_s}},
        {"a meeting start whose caller is cancelled while it starts may still start",
         [](RecordingControlStage& s) {
             // No note name this time, so the report must come without an id. As with a recording,
             // cancelling after the launch gives `starting`, since the app has already been asked.
             s.backend->onStartMeeting = [&s] { s.backend->meeting = meetingIn(Phase::starting); };
             s.send(u"meeting"_s, meetingStart());
             s.advance(1);
             s.cancel(u"meeting"_s);
         },
         {{u"meeting"_s, Outcome::starting,
           u"Stopped waiting (the request was cancelled); the meeting recording may still start — check "
           u"`murmurscribe status`"_s}},
         {line(u"local_api action=meeting.start outcome=starting"_s)},
         {u"screenRecordingAccess"_s, u"startMeeting local_api"_s}},
        {"a meeting stop while a meeting start waits for the model cancels it",
         [](RecordingControlStage& s) {
             s.backend->modelLoaded = false;
             s.send(u"meeting"_s, meetingStart());
             s.advance(1);
             // Sent through the other control, and answered at once because nothing has been
             // captured. The calls show that the app was asked about access, but startMeeting is
             // never reached.
             s.send(u"stop"_s, meetingStop(false, kShortcuts), true);
             EXPECT_TRUE(s.done(u"stop"_s));
             s.backend->modelLoaded = true;
             s.advance(0.1);
         },
         {{u"stop"_s, Outcome::cancelledPendingStart,
           u"No meeting was being recorded; the meeting start in progress was cancelled before anything was "
           u"captured"_s},
          {u"meeting"_s, Code::cancelled,
           kStopArrived}},
         {line(u"shortcuts action=meeting.stop outcome=cancelledPendingStart"_s),
          line(u"local_api action=meeting.start refused=cancelled"_s)},
         {u"screenRecordingAccess"_s}},

        // --- Meeting stop ---
        {"a meeting stop while the meeting starts is refused",
         [](RecordingControlStage& s) {
             // The app itself is starting a meeting and no start request is pending, so there is
             // nothing this stop could cancel. It is refused with the advice to try again, and
             // stopMeeting is not called.
             s.backend->meeting = meetingIn(Phase::starting);
             s.send(u"stop"_s, meetingStop(true));
         },
         {{u"stop"_s, Code::meetingStarting, u"The meeting recording is still starting; try again in a moment"_s}},
         {line(u"local_api action=meeting.stop refused=meetingStarting"_s)},
         {}},
        {"a meeting stop with nothing recorded says so",
         [](RecordingControlStage& s) { s.send(u"stop"_s, meetingStop(true)); },
         {{u"stop"_s, Outcome::notRecording, u"No meeting is being recorded"_s}},
         {line(u"local_api action=meeting.stop outcome=notRecording"_s)},
         {}},
        {"a meeting stop without wait answers at once",
         [](RecordingControlStage& s) {
             // Without wait no time has to pass. The stopped meeting's id is known from its state,
             // so the report can carry it before the note exists in the library; a recording's
             // stop has to find the note first.
             s.backend->meeting = meetingIn(Phase::recording, u"meet"_s);
             s.send(u"stop"_s, meetingStop(false, kShortcuts));
         },
         {{u"stop"_s, Outcome::stopped, u"Meeting recording stopped; it is being saved"_s, u"meet"_s}},
         {line(u"shortcuts action=meeting.stop outcome=stopped"_s)},
         {u"stopMeeting shortcuts"_s}},
        {"a second meeting stop while the meeting is saved does not ask again",
         [](RecordingControlStage& s) {
             // The phase alone tells that a stop has been made. The outcome alreadyStopping keeps
             // this apart from a stop that took effect, and the empty call list shows that the app
             // was not asked again.
             s.backend->meeting = meetingIn(Phase::finishing, u"meet"_s);
             s.send(u"stop"_s, meetingStop(false));
         },
         {{u"stop"_s, Outcome::alreadyStopping, u"The meeting is already stopping; it is being saved"_s, u"meet"_s}},
         {line(u"local_api action=meeting.stop outcome=alreadyStopping"_s)},
         {}},
        {"a meeting stop with wait answers with the saved note",
         [](RecordingControlStage& s) {
             s.backend->meeting = meetingIn(Phase::recording, u"meet"_s);
             s.send(u"stop"_s, meetingStop(true));
             // The stop handler moves the meeting to finishing, and the request stays open as long
             // as that lasts. It ends once the meeting is idle, and the note is then looked up by
             // the meeting's id.
             s.advance(5);
             EXPECT_FALSE(s.done(u"stop"_s));
             // Not marked as recorded, unlike the note of a recording. It is found all the same,
             // since a meeting's note is known by its id and needs no search among the new notes.
             s.addNote(u"meet"_s, false, false, u"Minutes"_s);
             s.backend->meeting = MeetingSnapshot::idle();
             s.advance(0.1);
         },
         {{u"stop"_s, Outcome::stopped, u"Meeting recording stopped and saved"_s, u"meet"_s, u"Minutes"_s}},
         {line(u"local_api action=meeting.stop outcome=stopped"_s)},
         {u"stopMeeting local_api"_s}},
        {"a meeting stop with wait whose note is missing says so",
         [](RecordingControlStage& s) {
             s.backend->meeting = meetingIn(Phase::finishing, u"meet"_s);
             s.send(u"stop"_s, meetingStop(true));
             // The meeting goes idle without a note in the library. The wait must end there, with
             // the id but no note record. The outcome stays alreadyStopping, because the meeting
             // was finishing before this request came.
             s.backend->meeting = MeetingSnapshot::idle();
             s.advance(0.1);
         },
         {{u"stop"_s, Outcome::alreadyStopping, u"Meeting recording stopped, but its note is not in the history yet"_s,
           u"meet"_s}},
         {line(u"local_api action=meeting.stop outcome=alreadyStopping"_s)},
         {}},
        {"a meeting stop with wait gives up after 900 s",
         [](RecordingControlStage& s) {
             s.backend->meeting = meetingIn(Phase::recording, u"meet"_s);
             s.send(u"stop"_s, meetingStop(true));
             // The note exists but is pending, and the meeting never leaves finishing, so only the
             // time limit can end the wait: 899.7 s is within the 900 s and 900.2 s past them. The
             // record in the report has an empty text.
             s.addNote(u"meet"_s, false, true);
             s.advance(899.7);
             EXPECT_FALSE(s.done(u"stop"_s));
             s.advance(0.5);
         },
         {{u"stop"_s, Outcome::stopped, u"Meeting recording stopped and saved"_s, u"meet"_s, u""_s}},
         {line(u"local_api action=meeting.stop outcome=stopped"_s)},
         {u"stopMeeting local_api"_s}},
        {"a meeting stop with wait whose caller is cancelled says so",
         [](RecordingControlStage& s) {
             s.backend->meeting = meetingIn(Phase::recording, u"meet"_s);
             s.send(u"stop"_s, meetingStop(true));
             s.advance(1);
             // The app was asked to stop before the wait began, so the meeting is stopped whatever
             // the caller does. The cancellation changes only the message, and the id is still
             // reported.
             s.cancel(u"stop"_s);
         },
         {{u"stop"_s, Outcome::stopped,
           u"Meeting recording stopped; stopped waiting for it to be saved (the request was cancelled)"_s, u"meet"_s}},
         {line(u"local_api action=meeting.stop outcome=stopped"_s)},
         {u"stopMeeting local_api"_s}},
    };

    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Built inside the loop, so each row gets its own app, clock at its start value and empty
        // log. Only the static request state is carried from row to row.
        RecordingControlStage stage;
        scenario.play(stage);
        for (const ExpectedEnd& end : scenario.ends)
            checkEnd(stage, end);
        // Catches a request that a row sends but does not list; without this, its end would go
        // unchecked.
        EXPECT_EQ(stage.requests.size(), scenario.ends.size());
        // Compares the whole list in order, for both controls together. A missing line, a second
        // line for one request or a swapped pair all fail the row.
        EXPECT_EQ(stage.log.linesContainingAny({u"[RecordingControl]"_s}), scenario.log);
        EXPECT_EQ(stage.backend->calls(), scenario.calls);
        // Checked while this row is still named in the trace, so a count left behind is blamed on
        // the scenario that caused it and not on the next one.
        expectSettled(RecordingControl::requestState());
    }
}

// Calls the two checks directly, without a request. They log the refusal they throw, so passing
// must also mean that nothing was written.
TEST(RecordingControl, cancellationChecksPassQuietlyWhenNothingAsksToStop) {
    const auto backend = std::make_shared<FakeRecordingControlBackend>();
    FakeClock clock;
    const RecordingControl control(backend, clock, clock);
    LogCapture log;
    std::stop_source untouched;
    // `false` says that no stop has arrived for this start, so the check has to return without
    // throwing.
    EXPECT_NO_THROW(control.throwIfStopRequested(false, kApi, u"record.start"));
    EXPECT_NO_THROW(control.throwIfCancelled(untouched.get_token(), kShortcuts, u"meeting.start"));
    EXPECT_TRUE(log.linesContainingAny({u"[RecordingControl]"_s}).isEmpty());

    // The same source and token as above, now with a stop requested, so the difference in
    // behaviour can come only from that request.
    untouched.request_stop();
    EXPECT_THROW(control.throwIfCancelled(untouched.get_token(), kShortcuts, u"meeting.start"), RecordingControlError);
    // Exactly one line, with the origin and the action that were passed to the check that threw.
    // The log still covers the earlier calls, so this also confirms that they added nothing.
    EXPECT_EQ(log.linesContainingAny({u"[RecordingControl]"_s}),
              QStringList{u"[RecordingControl] origin=shortcuts action=meeting.start refused=cancelled"_s});
}

// Each name must lead back to its own code, which also rules out two codes sharing one name.
TEST(RecordingControl, codesReadOnlyFromTheirExactNames) {
    for (const RecordingControlError::Code code : RecordingControlError::allCodes())
        EXPECT_EQ(RecordingControlError::codeFromRaw(RecordingControlError::rawText(code)), code);
    // A fixed number, so adding or removing a code fails here and reminds the maintainer to update
    // the tables that depend on the set, such as the relay's mapping to API codes.
    EXPECT_EQ(RecordingControlError::allCodes().size(), 14u);
    // A capital first letter or underscores must give no code instead of the nearest one; reading
    // is exact, with no folding of case or style.
    EXPECT_EQ(RecordingControlError::codeFromRaw(u"ModelNotReady"), std::nullopt);
    EXPECT_EQ(RecordingControlError::codeFromRaw(u"model_not_ready"), std::nullopt);
    // Spells out one name in full. The round trip above would still pass if names changed on both
    // sides, while this one would not.
    EXPECT_EQ(RecordingControlError::rawText(RecordingControlError::Code::screenRecordingNeedsRestart),
              u"screenRecordingNeedsRestart"_s);
}
