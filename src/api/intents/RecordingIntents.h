#pragma once

#include "api/recordingcontrol/RecordingControlError.h"
#include "platform/instance/DesktopActionIds.h"

#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stop_token>

class Clock;
class RecordingControl;
class TimerSource;

// The localised sentence an action fails with for a refusal of recording
// control; the refusal's own English message is not shown.
QString intentMessage(RecordingControlError::Code code);

// What the actions reach of the running program. The functions are read at
// each run: the shared recording control and the app state come into being
// during start-up, after the actions may already be asked for.
struct IntentContext {
    // The process-wide recording control; null while there is no app state.
    std::function<RecordingControl*()> recordingControl;
    std::function<bool()> hasAppState;
    std::function<bool()> isInitializationCompleted;
    // The newest finished transcript, trimmed; none when there is none.
    std::function<std::optional<QString>()> latestTranscriptionText;
    const Clock* clock = nullptr;
    TimerSource* timers = nullptr;
};

// The five actions. Each runs on the GUI thread; a failure of its own is a
// RecordingIntentError, and a report of recording control, whatever its
// outcome, is a success.
struct StartRecordingIntent {
    static QCoro::Task<> perform(IntentContext context, std::stop_token stop = {});
};
struct StopRecordingIntent {
    // The stopped note's transcript; empty when no note came with the report.
    static QCoro::Task<QString> perform(IntentContext context, std::stop_token stop = {});
};
struct StartMeetingRecordingIntent {
    static QCoro::Task<> perform(IntentContext context, std::stop_token stop = {});
};
struct StopMeetingRecordingIntent {
    static QCoro::Task<> perform(IntentContext context, std::stop_token stop = {});
};
struct GetLatestTranscriptIntent {
    // Waits, checking every 0.1 s, up to 10 s for start-up to end. A stop
    // during that wait ends it with CancelledError.
    static QCoro::Task<QString> perform(IntentContext context, std::stop_token stop = {});
};

// Runs one action by its id: the text for the two that give one, empty for
// the others.
QCoro::Task<QString> runDesktopAction(DesktopAction action, IntentContext context, std::stop_token stop = {});
