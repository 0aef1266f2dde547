#pragma once

#include "library/media/MeetingTrackInspection.h"

// What the inspection of a recorded track file found: the library's own
// track facts, under the name the meeting code uses for them. Its
// `frameCount` is the sample frame count the audio reader reports; the
// inspection itself and the file checks behind it are inspectMeetingTrackFile's.
namespace MeetingAudioRecovery {
using Inspection = MeetingTrackInfo;
} // namespace MeetingAudioRecovery
