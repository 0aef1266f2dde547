#pragma once

#include "meeting/detection/MicProcessEvidence.h"

#include <QString>

// The microphone fallback's counters, for the diagnostics report. They start
// at 0 and only grow, for the life of the process. A value; GUI thread.
struct MicFallbackDiagnostics {
    // Why the fallback is off, or that it is on.
    enum class Status {
        screenRecordingOK,
        preflightUnknown,
        neverRecordedMeeting,
        libraryUnavailable,
        switchesOff,
        active,
    };

    int runs = 0;
    // Evaluations the device check ended: no input device ran, nothing was listed.
    int gated = 0;
    int enumerations = 0;
    int deviceBusyNoInputProcess = 0;
    int unavailable = 0;
    int prompts = 0;
    bool operator==(const MicFallbackDiagnostics&) const = default;

    // Counts one evaluated piece of evidence; evidence that was not requested
    // is no evaluation and counts nothing.
    void record(const MicProcessEvidence& evidence);
    // "meeting_mic_fallback=active runs=…" or
    // "meeting_mic_fallback=off reason=<reason> runs=…".
    QString summaryLine(Status status) const;
};

// The reason the status line prints: "screen_recording_ok", … ; empty for
// `active`.
QString reasonText(MicFallbackDiagnostics::Status status);
