#pragma once

#include "library/record/MessageAudioReferences.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

#include <memory>

class AudioDurationReader;
class AudioMetadataFetch;
class Clock;
class Message;

// Measures a note's audio duration into `cachedAudioDuration`: at most one
// measurement per note at a time, none once a positive duration is cached,
// and none for 30 seconds after the same file could not be read. GUI thread;
// outlives every measurement it starts (the composition root owns it).
class AudioMetadataFetcher {
public:
    static constexpr double kFailureMemoSeconds = 30.0;

    AudioMetadataFetcher(AudioDurationReader& reader, const Clock& clock,
                         LegacyMediaLocations locations = LegacyMediaLocations::current());

    // Never throws; every outcome is a log line.
    QCoro::Task<> fetchAudioMetadata(Message& message);

private:
    QCoro::Task<> runLoader(QPointer<Message> note, QUrl url, std::shared_ptr<AudioMetadataFetch> fetch);
    QCoro::Task<> load(QPointer<Message> note, QUrl url, std::shared_ptr<AudioMetadataFetch> fetch);
    void storeDuration(Message& message, const QUrl& url, double seconds);
    void recordFailure(Message& message, const QUrl& url);

    AudioDurationReader& m_reader;
    const Clock& m_clock;
    const LegacyMediaLocations m_locations;
};
