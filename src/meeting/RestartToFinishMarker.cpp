/*
 * Turns a stored time into a one-time answer: consume() takes the marker out of the settings and
 * keeps its freshness in a process-wide flag, which stays false until then.
 */
#include "meeting/RestartToFinishMarker.h"

#include "core/Log.h"
#include "platform/settings/SettingsStore.h"

#include <atomic>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {
// AppRelaunch.cpp writes the marker under its own copy of this key, so both must change together.
const QString kMarkerKey = u"permissionRepair.screenRecordingRestartRequestedAt"_s;
constexpr double kFreshWindowSeconds = 600.0;
std::atomic<bool> g_followsRestart{false};
} // namespace

bool RestartToFinishMarker::isFresh(double markerSeconds, double nowSeconds) {
    if (!std::isfinite(markerSeconds) || markerSeconds <= 0)
        return false;
    // A marker of 1000 is fresh at 1600 and stale at 1601; at 999 the age is -1, as after a clock
    // set back, and counts as stale.
    const double age = nowSeconds - markerSeconds;
    return age >= 0 && age <= kFreshWindowSeconds;
}

void RestartToFinishMarker::consume(SettingsStore& settings, double nowSeconds) {
    if (!settings.contains(kMarkerKey))
        return;
    // A value that is not a number counts as 0, which is stale.
    const double marker = settings.doubleValue(kMarkerKey, 0.0);
    settings.remove(kMarkerKey);
    const bool fresh = isFresh(marker, nowSeconds);
    g_followsRestart.store(fresh);
    logLine(u"ScreenRecordingAccess", u"launch follows restart-to-finish marker="_s + (fresh ? u"fresh"_s : u"stale"_s));
}

bool RestartToFinishMarker::launchFollowsRestartToFinish() {
    return g_followsRestart.load();
}
