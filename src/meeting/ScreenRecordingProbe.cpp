/*
 * Answers the permission question from a short-lived process: when the flag is among the
 * arguments, the preflight result goes out as one line and the process ends before its normal
 * work.
 */
#include "meeting/ScreenRecordingProbe.h"

#include "platform/screencapture/ScreenCaptureAccess.h"

#include <cstring>
#include <unistd.h>

bool isScreenRecordingProbeRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && std::strcmp(argv[i], kScreenRecordingProbeFlag) == 0)
            return true;
    }
    return false;
}

void runScreenRecordingProbeIfRequested(int argc, char** argv, const ScreenCaptureAccess& access, int outputFd) {
    if (!isScreenRecordingProbeRequested(argc, argv))
        return;
    const char* line = access.preflight() ? "screen_recording_preflight=1\n" : "screen_recording_preflight=0\n";
    size_t left = std::strlen(line);
    // write() may take only part of the line, so the rest is sent again. An error or 0 ends the
    // loop and the exit status is still 0, so a reader has to go by the line.
    while (left > 0) {
        const ssize_t n = ::write(outputFd, line, left);
        if (n <= 0)
            break;
        line += n;
        left -= static_cast<size_t>(n);
    }
    // Nothing else of the process may run or be flushed.
    ::_exit(0);
}
