#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

// Why the restarter of the system stream gave up; receipts hold its raw text.
enum class MeetingSystemStreamGiveUpReason {
    budget,
    permission,
    attemptsExhausted,
    attemptTimeout,
    tooManyEpisodes,
    timeline,
    padWriteFailed,
    userStopped,
    meetingStopped
};
QString rawText(MeetingSystemStreamGiveUpReason reason);
std::optional<MeetingSystemStreamGiveUpReason> meetingSystemStreamGiveUpReasonFromRaw(QStringView raw);

// A meeting's record of its system stream's interruptions and restarts,
// stored with the system track's capture receipt. The counts that may be
// absent count as 0 when absent.
struct MeetingSystemStreamInterruptionReceipt {
    // Restart episodes begun.
    qint64 interruptions = 0;
    // Episodes that ended with the stream running again.
    qint64 recovered = 0;
    // Silence written into the system track for restart gaps.
    double gapSeconds = 0;
    // Code of the stop that began the last episode, or of the stop refused
    // for too many episodes.
    std::optional<qint64> lastErrorCode;
    std::optional<bool> gaveUp;
    // Kept as text so that a receipt written by a later version still reads.
    std::optional<QString> gaveUpReason;
    std::optional<qint64> attemptTimeouts;
    std::optional<qint64> stoppedWhileRestarting;
    bool operator==(const MeetingSystemStreamInterruptionReceipt&) const = default;

    QJsonObject toJson() const;
    // Throws StoredJsonError when "interruptions", "recovered" or
    // "gapSeconds" is missing, or a value has the wrong type.
    static MeetingSystemStreamInterruptionReceipt fromJson(const QJsonObject& object);
};
