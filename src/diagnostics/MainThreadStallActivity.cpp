/*
 * Collects the state of the program into a bit set and turns such a set back into names for the
 * stall records. current() adds flags in stages and stops early when a source is not available, so
 * what it returns then is a shorter but valid set. It does not set quitRequested or
 * watchdogSuspended; these enter through insert() or a raw value.
 */
#include "diagnostics/MainThreadStallActivity.h"

#include <QString>

#include <utility>

using namespace Qt::Literals::StringLiterals;

QStringList MainThreadStallActivity::names() const {
    // The row order is the output order, so rows must stay in bit order. A raw value of 0x5 gives
    // "app_active", "transcribing"; bits without a row are left out.
    static const std::pair<Flag, QString> kNames[] = {
        {appActive, u"app_active"_s},
        {recording, u"recording"_s},
        {transcribing, u"transcribing"_s},
        {voiceTypingSession, u"voice_typing_session"_s},
        {meetingRecording, u"meeting_recording"_s},
        {meetingStopInProgress, u"meeting_stop_in_progress"_s},
        {meetingCaptureActive, u"meeting_capture_active"_s},
        {quitRequested, u"quit_requested"_s},
        {watchdogSuspended, u"watchdog_suspended"_s},
    };
    QStringList names;
    for (const auto& [flag, name] : kNames) {
        if (contains(flag))
            names.append(name);
    }
    return names;
}

MainThreadStallActivity MainThreadStallActivity::current(bool applicationActive, const std::optional<LiveState>& state,
                                                         const std::function<Meeting()>& meeting) {
    MainThreadStallActivity activity;
    if (applicationActive)
        activity.insert(appActive);
    if (!state)
        return activity;
    if (state->isRecording)
        activity.insert(recording);
    if (state->isTranscribing)
        activity.insert(transcribing);
    if (state->hasVoiceTypingSession)
        activity.insert(voiceTypingSession);
    // An empty std::function throws when called, hence the second test.
    if (!state->isInitializationCompleted || !meeting)
        return activity;
    const Meeting flags = meeting();
    if (flags.isRecording)
        activity.insert(meetingRecording);
    if (flags.stopInProgress)
        activity.insert(meetingStopInProgress);
    if (flags.isCapturing)
        activity.insert(meetingCaptureActive);
    return activity;
}
