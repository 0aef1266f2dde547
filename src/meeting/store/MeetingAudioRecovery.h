#pragma once

#include "library/media/MeetingTrackInspection.h"

// What the inspection of a recorded track file found: the library's own
// track facts, under the name the meeting code uses for them.
namespace MeetingAudioRecovery {
using Inspection = MeetingTrackInfo;
} // namespace MeetingAudioRecovery
