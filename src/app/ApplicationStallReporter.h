#pragma once

#include "diagnostics/DiagnosticsHooks.h"

#include <memory>

class ApplicationMeetings;
class Clock;
class MainThreadStallReporter;
class SettingsStore;

// The stall reporter of the running program: the stall file in the state
// folder, the GUI thread's stack through the sampler, and the version as the
// local API reports it. GUI thread.
std::unique_ptr<MainThreadStallReporter> makeApplicationStallReporter(SettingsStore& settings, const Clock& clock);

// The activity flags of the program now, for the watchdog to hand the stall
// reporter: the application's activation, the live app state and, once its
// start-up completed, the meeting coordinator of `meetings` (may be null).
// The provider runs on the GUI thread.
StallReporter::ActivityProvider applicationStallActivity(ApplicationMeetings* meetings);
