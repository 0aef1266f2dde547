/*
 * Starts a recording by hand through the entry context: a detected meeting is recorded under its
 * app, and otherwise the start falls back to the unnamed path.
 */
#include "ui/meetingentry/MeetingEntryStart.h"

#include "ui/meetingentry/MeetingEntryContext.h"
#include "ui/meetingentry/MeetingEntryTexts.h"

namespace MeetingEntryStart {

std::optional<MeetingApp> startManualMeeting(MeetingEntryContext& context) {
    // Held by value, so the app returned is the one passed to the start, even if the calls below
    // change the detection.
    const MeetingDetectionState state = context.detectionState();
    if (state.isKnownMeetingActive()) {
        context.hidePrompt();
        context.startMeeting({.app = state.app});
        return state.app;
    }
    startUnnamedMeeting(context);
    return std::nullopt;
}

void startUnnamedMeeting(MeetingEntryContext& context) {
    context.prepareUnnamedMeeting(MeetingEntryTexts::kUnnamedMeeting.text());
    context.startMeeting({.app = MeetingApp::other});
}

} // namespace MeetingEntryStart
