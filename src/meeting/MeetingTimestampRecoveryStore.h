#pragma once

#include "meeting/RecoveredMeetingTranscript.h"

#include <QString>
#include <QUuid>

#include <optional>

// What the timestamp recovery of a meeting note reads from the meeting
// store: where a session's folder is and the transcript its manifest holds.
// GUI thread.
class MeetingTimestampRecoveryStore {
public:
    virtual ~MeetingTimestampRecoveryStore() = default;

    // The folder of the session, found by its id; none when no session
    // folder has that id.
    virtual std::optional<QString> locateSessionFolder(const QUuid& sessionID) const = 0;
    // The transcript in the folder's "manifest.json", which must be the
    // note's session. Throws when the manifest is missing, unreadable, of
    // another session or of a permanently deleted one.
    virtual RecoveredMeetingTranscript loadManifest(const QString& sessionFolder, const QUuid& sessionID) const = 0;
};
