#pragma once

#include "meeting/detection/MeetingApp.h"

#include <QString>

// Whether a window whose owner is `ownerName` belongs to the meeting's app:
// Zoom's and Teams' by their names, Google Meet's by the browser it was seen
// in (any known browser when none was), `other`'s by the detected app name.
bool meetingAppMatchesWindowTitle(MeetingApp app, const QString& ownerName, const MeetingAppDetectionState& detection);

// The owner name as browser fragments are looked for in it: trimmed, lower
// case, diacritics and width variants folded away.
QString normalizedWindowOwnerName(const QString& ownerName);
