#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// Quits the program for a relaunch that finishes a Screen Recording grant,
// leaving the restart-to-finish marker for the next launch. GUI thread.
class ScreenRecordingRelaunch {
public:
    virtual ~ScreenRecordingRelaunch() = default;
    // When the relaunch goes ahead the process ends inside the call; a
    // return means it did not happen (busy, no helper, quit refused) and is
    // always false. Every log line begins with `logTag`.
    virtual bool relaunchForScreenRecordingPermission(const QString& logTag) = 0;
};

// No relaunch helper in this build: every request is refused with the
// helper's failure line.
class NullScreenRecordingRelaunch final : public ScreenRecordingRelaunch {
public:
    bool relaunchForScreenRecordingPermission(const QString& logTag) override;
};

// Whether an offer made for the meeting `offeredFor` still fits: never while
// a meeting starts, always when none is active, otherwise only over the
// same meeting.
inline bool shouldOfferRegrantForSession(const std::optional<QUuid>& offeredFor, const std::optional<QUuid>& active,
                                         bool isStartingMeeting) {
    if (isStartingMeeting)
        return false;
    if (!active)
        return true;
    return active == offeredFor;
}
