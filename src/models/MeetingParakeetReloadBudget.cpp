/*
 * Restarts the attempt count when the meeting id changes; the flag makes even a first absent id
 * count as new.
 */
#include "models/MeetingParakeetReloadBudget.h"

void MeetingParakeetReloadBudget::observeMeeting(const std::optional<QUuid>& id) {
    if (observedAnyMeeting && id == meetingID)
        return;
    meetingID = id;
    observedAnyMeeting = true;
    attemptsUsed = 0;
}
