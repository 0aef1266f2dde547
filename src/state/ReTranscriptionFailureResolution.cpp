/*
 * Turns a resolution into its case name and writes the log line that reports it with the
 * snapshot's status.
 */
#include "state/ReTranscriptionFailureResolution.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

QString reTranscriptionFailureResolutionName(ReTranscriptionFailureResolution resolution) {
    switch (resolution) {
    case ReTranscriptionFailureResolution::restoreSnapshot:
        return u"restoreSnapshot"_s;
    case ReTranscriptionFailureResolution::keepNewFailure:
        return u"keepNewFailure"_s;
    case ReTranscriptionFailureResolution::writeFailure:
        return u"writeFailure"_s;
    }
    // Every enumerator returns above, so a new one needs its own case: arriving here is undefined
    // behaviour, not an empty name.
    Q_UNREACHABLE();
    return {};
}

void logReTranscriptionFailureResolution(ReTranscriptionFailureResolution resolution,
                                         MessageTranscriptionStatus snapshotStatus, bool runDetailSet) {
    // One arg call fills all three places in a single pass, so a percent sign inside a value is
    // never taken for a placeholder.
    logLine(u"ReTranscribe", u"no new transcript \u2014 resolution=%1 snapshot_status=%2 run_detail=%3"_s.arg(
                                 reTranscriptionFailureResolutionName(resolution),
                                 messageTranscriptionStatusRawText(snapshotStatus),
                                 runDetailSet ? u"set"_s : u"none"_s));
}
