#pragma once

#include <QUuid>

#include <optional>

// Parakeet reloads allowed per meeting: the meeting pipeline refuses a
// reload once `attemptsUsed` is above 2. Owned by the app-wide state on the
// GUI thread.
struct MeetingParakeetReloadBudget {
    std::optional<QUuid> meetingID;
    int attemptsUsed = 0;
    bool observedAnyMeeting = false;
    bool operator==(const MeetingParakeetReloadBudget&) const = default;

    // A new meeting (two absent ids count as the same) starts with no attempts used.
    void observeMeeting(const std::optional<QUuid>& id);
};
