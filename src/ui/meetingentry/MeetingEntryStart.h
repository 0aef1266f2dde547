#pragma once

#include "meeting/detection/MeetingApp.h"

#include <optional>

class MeetingEntryContext;

// The manual meeting starts shared by the main window's entries, the
// status-bar menu and the recording-control service. GUI thread.
namespace MeetingEntryStart {

// Records the detected Zoom, Teams or Google Meet meeting, else an unnamed
// one: the app whose meeting was started, none for an unnamed meeting.
std::optional<MeetingApp> startManualMeeting(MeetingEntryContext& context);
// Records an `other` meeting named by the localised "Meeting", replacing
// whatever name a generic detection left.
void startUnnamedMeeting(MeetingEntryContext& context);

} // namespace MeetingEntryStart
