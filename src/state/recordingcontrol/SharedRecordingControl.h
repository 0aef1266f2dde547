#pragma once

#include "state/recordingcontrol/LiveRecordingControlBackend.h"

class VirevidState;

// The source of RecordingControl::shared(), which the desktop actions use: a
// control over a LiveRecordingControlBackend on the process's live app
// state, with the standard timing on the services' clock and timers. The
// composition root installs it at start-up and sets the state once it
// exists; the first read after that makes the control, which then lives for
// the process and holds the state only weakly. GUI thread.
namespace SharedRecordingControl {

void install(LiveRecordingControlServices services);
// The state the control is made over; none again when it goes.
void setLiveState(VirevidState* state);
// Drops the source, the control made so far and the state, before the
// services go (the program's teardown, tests).
void uninstall();

} // namespace SharedRecordingControl
