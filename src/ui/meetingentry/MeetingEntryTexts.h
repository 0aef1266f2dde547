#pragma once

#include "core/LocalizedText.h"

// The texts of the in-app meeting entries.
namespace MeetingEntryTexts {

// The label and the accessible name of every entry.
inline constexpr LocalizedText kStartMeetingRecording{"MeetingEntry", "Start Meeting Recording", "Menu bar item"};
// The name of a meeting started by hand without a detected app.
inline constexpr LocalizedText kUnnamedMeeting{"MeetingEntryStart", "Meeting", "Manual meeting recording name"};

} // namespace MeetingEntryTexts
