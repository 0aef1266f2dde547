#include "meeting/detection/MeetingEntryVisibility.h"

namespace MeetingEntryVisibility {

bool canStartManually(const Inputs& inputs) {
    return inputs.systemSupportsMeetingRecording && !inputs.isMeetingRecording &&
           !inputs.isMeetingStartingOrFinishing && inputs.isModelLoaded && !inputs.isAppRecording;
}

bool showsEntry(const Inputs& inputs) {
    return inputs.meetingDetected && canStartManually(inputs);
}

} // namespace MeetingEntryVisibility
