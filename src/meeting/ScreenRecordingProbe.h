#pragma once

#include <QStringList>

class ScreenCaptureAccess;

// The running application learns the capture permission of a fresh process by
// starting itself with this flag: the child answers one line and exits.
inline constexpr char kScreenRecordingProbeFlag[] = "--murmurscribe-screen-recording-probe";

bool isScreenRecordingProbeRequested(int argc, char** argv);

// When the flag is present: writes "screen_recording_preflight=1" (or 0) and a
// line feed to `outputFd` (standard output unless the caller moved it) and
// ends the process with status 0 at once. Touches no setting and shows
// nothing. Returns otherwise.
void runScreenRecordingProbeIfRequested(int argc, char** argv, const ScreenCaptureAccess& access, int outputFd = 1);
