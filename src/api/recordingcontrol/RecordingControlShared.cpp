/*
 * Holds the process's one RecordingControl: shared builds it from the stored source on first use
 * and then returns the same pointer, while setSharedSource destroys it, so pointers taken earlier
 * dangle and the next call builds anew.
 */
#include "api/recordingcontrol/RecordingControl.h"

namespace {

// Touched only on the GUI thread.
struct SharedControl {
    RecordingControl::SharedSource source;
    std::unique_ptr<RecordingControl> instance;
};

SharedControl& sharedControl() {
    static SharedControl shared;
    return shared;
}

} // namespace

RecordingControl* RecordingControl::shared() {
    SharedControl& shared = sharedControl();
    if (!shared.instance && shared.source)
        shared.instance = shared.source();
    return shared.instance.get();
}

void RecordingControl::setSharedSource(SharedSource source) {
    SharedControl& shared = sharedControl();
    shared.instance.reset();
    shared.source = std::move(source);
}
