#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <mutex>
#include <optional>

// The first input failure of each meeting stream, by its generation: written
// from a stream's audio thread, read by the meeting pipeline from its own.
// Each operation is atomic.
class AppleSpeechMeetingLiveInputStatus {
public:
    // The process's one instance.
    static AppleSpeechMeetingLiveInputStatus& shared();

    // Keeps the first code of a generation.
    void recordFailure(const QString& code, const QUuid& generation);
    std::optional<QString> failure(const QUuid& generation) const;
    void clearFailure(const QUuid& generation);

private:
    mutable std::mutex m_mutex;
    QHash<QUuid, QString> m_failures;
};
