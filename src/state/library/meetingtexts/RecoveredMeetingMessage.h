#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <memory>
#include <optional>

class Clock;
class Message;
class SecurityScopedBookmarks;

// What the note of an interrupted meeting session whose audio could not be
// read is made of: the session journal's facts and, when the session's
// transcript could be loaded, its own. The meeting store fills it in.
struct UnreadableMeetingSessionFacts {
    struct Transcript {
        // Seconds since 1970.
        double startDate = 0;
        qint64 contentRevision = 0;
        std::optional<QString> meetingName;
        bool operator==(const Transcript&) const = default;
    };
    QUuid sessionID;
    QUuid messageID;
    // The journal's creation time, seconds since 1970.
    double createdAt = 0;
    QString appName;
    std::optional<Transcript> transcript;
    bool operator==(const UnreadableMeetingSessionFacts&) const = default;
};

// The note the meeting recovery appends for such a session: the recovered
// texts when there are any, otherwise a failed note that says the recording
// could not be saved. It has no audio. GUI thread.
std::unique_ptr<Message> makeRecoveredMeetingMessage(const UnreadableMeetingSessionFacts& session,
                                                     const std::optional<QString>& recoveredText,
                                                     const std::optional<QString>& recoveredTimestampedText,
                                                     const Clock& clock, const SecurityScopedBookmarks& bookmarks);
