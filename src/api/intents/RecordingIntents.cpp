/*
 * Runs the desktop actions that start and stop recordings and meetings and fetch the latest
 * transcript. runDesktopAction picks the action and awaits it. The four recording actions look up
 * recording control, make their request and await it through refusalsInUserTerms, which turns a
 * refusal into a sentence for the user. The transcript action does not use recording control: it
 * reads the context's callbacks and waits a limited time for start-up to complete.
 */
#include "api/intents/RecordingIntents.h"

#include "api/intents/RecordingIntentError.h"
#include "api/recordingcontrol/RecordingControl.h"
#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/LocalizedText.h"
#include "core/TimerSleep.h"

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kModelNotReady{
    "DesktopActions", "intent_error_model_not_ready",
    "Shortcuts action error: the transcription model is still loading or switching",
    "The transcription model is still loading. Try again in a moment."};
constexpr LocalizedText kMicrophone{"DesktopActions", "intent_error_microphone",
                                    "Shortcuts action error: no microphone access",
                                    "Murmurscribe cannot use the microphone. Check the sound settings and try again."};
constexpr LocalizedText kScreenRecording{
    "DesktopActions", "intent_error_screen_recording",
    "Shortcuts action error: no Screen & System Audio Recording access for meeting recording",
    "Meeting recording cannot capture the other side's audio. Allow it in Settings › Meeting Recording."};
// Shared with the meeting screens, which give it the same text.
constexpr LocalizedText kNeedsRestart{"ScreenRecordingPanels", "screen_recording_needs_restart_detail", nullptr,
                                      "System audio recording is on. Restart Murmurscribe to start using it."};
constexpr LocalizedText kIntentMeetingInProgress{"DesktopActions", "intent_error_meeting_in_progress",
                                           "Shortcuts action error: a meeting is being recorded",
                                           "A meeting is being recorded. Stop it first."};
constexpr LocalizedText kRecordingInProgress{"DesktopActions", "intent_error_recording_in_progress",
                                             "Shortcuts action error: a recording is already in progress",
                                             "A recording is already in progress."};
constexpr LocalizedText kIntentBusy{"DesktopActions", "intent_error_busy",
                              "Shortcuts action error: the previous recording is still being started or saved",
                              "The previous recording is still being started or saved. Try again in a moment."};
constexpr LocalizedText kMeetingUnsupported{"DesktopActions", "intent_error_meeting_unsupported",
                                            "Shortcuts action error: meeting recording needs macOS 14.4",
                                            "Meeting recording is not available on this system."};
constexpr LocalizedText kDidNotStart{"DesktopActions", "intent_error_did_not_start",
                                     "Shortcuts action error: the recording did not start",
                                     "The recording did not start. Open Murmurscribe and try again."};
constexpr LocalizedText kNoTranscript{"DesktopActions", "intent_error_no_transcript",
                                      "Shortcuts action error: there is no finished transcript yet",
                                      "There is no finished transcript yet."};

constexpr RecordingControlOrigin kIntentOrigin = RecordingControlOrigin::shortcuts;
// The longest the transcript action waits for start-up; with a check every 100 ms that is roughly
// a hundred rounds.
constexpr double kStartUpWaitSeconds = 10;
constexpr std::chrono::milliseconds kStartUpPoll{100};

RecordingControl& requireControl(const IntentContext& context) {
    // An unset lookup and a null result both end in the did-not-start text, for the stop actions
    // as well.
    RecordingControl* control = context.recordingControl ? context.recordingControl() : nullptr;
    if (!control)
        throw RecordingIntentError(kDidNotStart.text());
    return *control;
}

// Awaits one recording-control request; a refusal becomes the action's own
// failure in the user's language. The request is made by the caller and
// handed in as a named task: GCC destroys temporaries of a co_await
// expression twice.
QCoro::Task<RecordingControlReport> refusalsInUserTerms(QCoro::Task<RecordingControlReport> request) {
    try {
        // The await has to be inside the try, because the refusal comes out of the task here. Only
        // RecordingControlError is translated; other exception types pass through unchanged.
        co_return co_await std::move(request);
    } catch (const RecordingControlError& error) {
        throw RecordingIntentError(intentMessage(error.code()));
    }
}

} // namespace

// Several codes share a text: loading and switching a model read the same, and voice typing is
// reported as a recording in progress. A cancelled request, a failed start and an unlisted value
// all end at the final did-not-start text.
QString intentMessage(RecordingControlError::Code code) {
    using Code = RecordingControlError::Code;
    switch (code) {
    case Code::modelNotReady:
    case Code::modelSwitching:
        return kModelNotReady.text();
    case Code::microphoneAccess:
        return kMicrophone.text();
    case Code::screenRecordingAccess:
        return kScreenRecording.text();
    case Code::screenRecordingNeedsRestart:
        return kNeedsRestart.text();
    case Code::meetingInProgress:
        return kIntentMeetingInProgress.text();
    case Code::recordingInProgress:
    case Code::voiceTypingInProgress:
        return kRecordingInProgress.text();
    case Code::previousRecordingSaving:
    case Code::meetingSaving:
    case Code::meetingStarting:
        return kIntentBusy.text();
    case Code::meetingUnsupported:
        return kMeetingUnsupported.text();
    case Code::didNotStart:
    case Code::cancelled:
        break;
    }
    return kDidNotStart.text();
}

QCoro::Task<> StartRecordingIntent::perform(IntentContext context, std::stop_token stop) {
    // requireControl runs inside the coroutine, so its exception reaches the caller through the
    // awaited task and not from the call itself.
    QCoro::Task<RecordingControlReport> request = requireControl(context).startRecording(kIntentOrigin, stop);
    QCoro::Task<RecordingControlReport> answer = refusalsInUserTerms(std::move(request));
    // The report is dropped, but the await is still needed: it brings out a refusal as an
    // exception and keeps the action running until the request is answered.
    co_await std::move(answer);
}

QCoro::Task<QString> StopRecordingIntent::perform(IntentContext context, std::stop_token stop) {
    // The true is the wait flag, set because the note's text is this action's answer.
    QCoro::Task<RecordingControlReport> request = requireControl(context).stopRecording(kIntentOrigin, true, stop);
    QCoro::Task<RecordingControlReport> answer = refusalsInUserTerms(std::move(request));
    const RecordingControlReport report = co_await std::move(answer);
    // A report without a note gives an empty text, not an error.
    co_return report.note ? report.note->text : QString();
}

QCoro::Task<> StartMeetingRecordingIntent::perform(IntentContext context, std::stop_token stop) {
    QCoro::Task<RecordingControlReport> request = requireControl(context).startMeeting(kIntentOrigin, stop);
    QCoro::Task<RecordingControlReport> answer = refusalsInUserTerms(std::move(request));
    co_await std::move(answer);
}

QCoro::Task<> StopMeetingRecordingIntent::perform(IntentContext context, std::stop_token stop) {
    // The wait flag is false here: this action hands back no text, so it does not ask to wait for
    // the note.
    QCoro::Task<RecordingControlReport> request = requireControl(context).stopMeeting(kIntentOrigin, false, stop);
    QCoro::Task<RecordingControlReport> answer = refusalsInUserTerms(std::move(request));
    co_await std::move(answer);
}

QCoro::Task<QString> GetLatestTranscriptIntent::perform(IntentContext context, std::stop_token stop) {
    // An unset callback counts as no app state. Once this check has passed, the loop below can
    // call hasAppState without testing for it again.
    if (!context.hasAppState || !context.hasAppState())
        throw RecordingIntentError(kNoTranscript.text());
    // Monotonic time keeps a change of the wall clock from stretching or cutting the wait. With a
    // start of 100.0 the loop ends at the first check at or after 110.0.
    const double start = context.clock->monotonicSeconds();
    // When start-up is already complete there is no pause at all. Running out of time is not a
    // failure in itself: the loop ends and the transcript is looked up anyway.
    while (!context.isInitializationCompleted() &&
           context.clock->monotonicSeconds() < start + kStartUpWaitSeconds) {
        QCoro::Task<> pause = sleepOnTimer(*context.timers, kStartUpPoll, stop);
        co_await std::move(pause);
        // Tested right after the pause and before the state, so a requested stop ends as a
        // cancellation even when the app state has gone as well.
        if (stop.stop_requested())
            throw CancelledError();
        // The state may have gone while this waited.
        if (!context.hasAppState())
            throw RecordingIntentError(kNoTranscript.text());
    }
    const std::optional<QString> text = context.latestTranscriptionText();
    // Only a missing value is refused; a transcript that is present but empty is returned as it
    // is.
    if (!text)
        throw RecordingIntentError(kNoTranscript.text());
    co_return *text;
}

QCoro::Task<QString> runDesktopAction(DesktopAction action, IntentContext context, std::stop_token stop) {
    switch (action) {
    case DesktopAction::startRecording: {
        // The context is moved into the action's own coroutine frame, where it stays alive across
        // suspensions. One branch runs per call, so the moved-from context is not used again.
        QCoro::Task<> run = StartRecordingIntent::perform(std::move(context), stop);
        co_await std::move(run);
        // Actions with no text to give answer with an empty string, so the caller gets one result
        // type for all of them.
        co_return QString();
    }
    case DesktopAction::stopRecording: {
        QCoro::Task<QString> run = StopRecordingIntent::perform(std::move(context), stop);
        co_return co_await std::move(run);
    }
    case DesktopAction::startMeetingRecording: {
        QCoro::Task<> run = StartMeetingRecordingIntent::perform(std::move(context), stop);
        co_await std::move(run);
        co_return QString();
    }
    case DesktopAction::stopMeetingRecording: {
        QCoro::Task<> run = StopMeetingRecordingIntent::perform(std::move(context), stop);
        co_await std::move(run);
        co_return QString();
    }
    // Leaves the switch for the transcript action below, which is therefore also what a value
    // outside the listed actions would run.
    case DesktopAction::getLatestTranscript:
        break;
    }
    QCoro::Task<QString> run = GetLatestTranscriptIntent::perform(std::move(context), stop);
    co_return co_await std::move(run);
}
