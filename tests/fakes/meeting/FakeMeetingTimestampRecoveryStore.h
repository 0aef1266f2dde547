#pragma once

#include "core/Error.h"
#include "meeting/MeetingTimestampRecoveryStore.h"

#include <QHash>
#include <QStringList>

// The meeting store as a test lays it out: session folders by id and the
// transcript each folder's manifest holds. A folder without a manifest fails
// to load. Records which folders were read, expecting which session.
class FakeMeetingTimestampRecoveryStore final : public MeetingTimestampRecoveryStore {
public:
    QHash<QUuid, QString> sessionFolders;
    QHash<QString, RecoveredMeetingTranscript> manifests;
    mutable QStringList loadedFolders;
    // The session each load expected, in order.
    mutable QList<QUuid> expectedSessions;
    mutable int lookups = 0;

    std::optional<QString> locateSessionFolder(const QUuid& sessionID) const override {
        ++lookups;
        const auto found = sessionFolders.constFind(sessionID);
        if (found == sessionFolders.cend())
            return std::nullopt;
        return *found;
    }
    RecoveredMeetingTranscript loadManifest(const QString& sessionFolder, const QUuid& sessionID) const override {
        loadedFolders << sessionFolder;
        expectedSessions << sessionID;
        const auto found = manifests.constFind(sessionFolder);
        if (found == manifests.cend())
            throw Error(QStringLiteral("manifest_missing"), QStringLiteral("No manifest"), sessionFolder);
        return *found;
    }
};
