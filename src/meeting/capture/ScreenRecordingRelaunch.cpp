/*
 * Refuses every relaunch request with a log line, so the caller always carries on running.
 */
#include "meeting/capture/ScreenRecordingRelaunch.h"

#include "core/Log.h"

using namespace Qt::Literals::StringLiterals;

bool NullScreenRecordingRelaunch::relaunchForScreenRecordingPermission(const QString& logTag) {
    logLine(logTag + u" restart helper failed to start: relaunch is not available in this build"_s);
    return false;
}
