#pragma once

class SettingsStore;

// The screen-recording permission flow writes a marker before it relaunches
// the application; the next start consumes it once. Fresh means the launch
// follows that relaunch (within 600 seconds).
namespace RestartToFinishMarker {

// Reads and removes "permissionRepair.screenRecordingRestartRequestedAt",
// logs whether it was fresh or stale, and records the outcome for the
// screen-recording access resolution. Without the key nothing happens.
void consume(SettingsStore& settings, double nowSeconds);

// The outcome of consume() in this process.
bool launchFollowsRestartToFinish();

// Fresh when the value is positive and now lies 0 to 600 seconds after it.
bool isFresh(double markerSeconds, double nowSeconds);

} // namespace RestartToFinishMarker
