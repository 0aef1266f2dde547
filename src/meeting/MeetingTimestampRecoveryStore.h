#pragma once

#include "core/Error.h"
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
    // The transcript in the folder's "manifest.json". Throws when the
    // manifest is missing or unreadable.
    virtual RecoveredMeetingTranscript loadManifest(const QString& sessionFolder) const = 0;
};

// No meeting has been recorded in this build: no session is ever found.
class NullMeetingTimestampRecoveryStore final : public MeetingTimestampRecoveryStore {
public:
    std::optional<QString> locateSessionFolder(const QUuid&) const override { return std::nullopt; }
    RecoveredMeetingTranscript loadManifest(const QString&) const override {
        throw Error(QStringLiteral("meeting_manifest_unavailable"), QStringLiteral("No meeting manifest"),
                    QStringLiteral("no meeting store wired"));
    }
};
