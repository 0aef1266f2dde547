/*
 * Tallies the outcomes of microphone evidence captures and renders them as one line for a report.
 * `record` sorts evidence by its kind, and `summaryLine` prints the counters after the status,
 * worded by `reasonText` when the fallback is off. `record` leaves `prompts` alone; it is only
 * printed here.
 */
#include "meeting/detection/MicFallbackDiagnostics.h"

using namespace Qt::Literals::StringLiterals;

void MicFallbackDiagnostics::record(const MicProcessEvidence& evidence) {
    switch (evidence.kind) {
    case MicProcessEvidence::Kind::notRequested:
        return;
    case MicProcessEvidence::Kind::unavailable:
        ++runs;
        ++unavailable;
        return;
    case MicProcessEvidence::Kind::deviceBusyNoInputProcess:
        ++runs;
        ++enumerations;
        ++deviceBusyNoInputProcess;
        return;
    case MicProcessEvidence::Kind::available:
        ++runs;
        // Every counted run ends in exactly one of gated, enumerations or unavailable, so those
        // three add up to `runs`. Busy devices are a subset of enumerations: 2 gated, 3 enumerated
        // (1 of them busy) and 1 unavailable give runs=6.
        if (evidence.snapshot.enumerated)
            ++enumerations;
        else
            ++gated;
        return;
    }
}

QString MicFallbackDiagnostics::summaryLine(Status status) const {
    QString line = status == Status::active ? u"meeting_mic_fallback=active"_s
                                            : u"meeting_mic_fallback=off reason="_s + reasonText(status);
    line += u" runs="_s + QString::number(runs);
    line += u" gated="_s + QString::number(gated);
    line += u" enumerations="_s + QString::number(enumerations);
    line += u" device_busy_no_input="_s + QString::number(deviceBusyNoInputProcess);
    line += u" unavailable="_s + QString::number(unavailable);
    line += u" prompts="_s + QString::number(prompts);
    return line;
}

QString reasonText(MicFallbackDiagnostics::Status status) {
    switch (status) {
    case MicFallbackDiagnostics::Status::screenRecordingOK:
        return u"screen_recording_ok"_s;
    case MicFallbackDiagnostics::Status::preflightUnknown:
        return u"preflight_unknown"_s;
    case MicFallbackDiagnostics::Status::neverRecordedMeeting:
        return u"never_recorded_meeting"_s;
    case MicFallbackDiagnostics::Status::libraryUnavailable:
        return u"library_unavailable"_s;
    case MicFallbackDiagnostics::Status::switchesOff:
        return u"switches_off"_s;
    case MicFallbackDiagnostics::Status::active:
        return {};
    }
    // Reached only by a value outside the enum; without a default label, a compiler can warn about
    // an unhandled new status.
    return {};
}
