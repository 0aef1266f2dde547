/*
 * Gathers the separate facts into one value, asking each getter anew on every call, so the result
 * holds for that moment only.
 */
#include "ui/meetingentry/MeetingEntryContext.h"

MeetingEntryVisibility::Inputs MeetingEntryContext::inputs() const {
    return {
        .meetingDetected = detectionState().isKnownMeetingActive(),
        .systemSupportsMeetingRecording = systemSupportsMeetingRecording(),
        .isMeetingRecording = isMeetingRecording(),
        .isMeetingStartingOrFinishing = isMeetingStartingOrFinishing(),
        .isModelLoaded = isModelLoaded(),
        .isAppRecording = isAppRecording(),
    };
}
