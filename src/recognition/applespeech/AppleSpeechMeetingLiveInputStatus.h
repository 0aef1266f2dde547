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

    // Keeps the first code of a generation, with how many samples the
    // stream had taken before its input stopped (none when not known).
    void recordFailure(const QString& code, const QUuid& generation,
                       std::optional<qint64> heardSamples = std::nullopt);
    std::optional<QString> failure(const QUuid& generation) const;
    // The samples the stream's analyser took before its recorded failure.
    std::optional<qint64> heardSamples(const QUuid& generation) const;
    void clearFailure(const QUuid& generation);

private:
    struct Failure {
        QString code;
        std::optional<qint64> heardSamples;
    };
    mutable std::mutex m_mutex;
    QHash<QUuid, Failure> m_failures;
};
