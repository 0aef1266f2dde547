#pragma once

// The system-audio source's questions to the sound server, each bounded by a
// deadline: its outputs, its playback streams and what may be shared.

#include "platform/systemaudio/SystemAudioSource.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

class PulseAudioDevices;

namespace pulsesystemaudio {

// The server's PA_INVALID_INDEX (asserted beside libpulse): no sink, stream
// or client.
inline constexpr std::uint32_t kNoServerIndex = std::uint32_t(-1);

// What a question's callbacks fill in, on the client-library thread; the
// asking thread waits for it with a deadline.
struct Answer {
    std::mutex lock;
    std::condition_variable changed;
    int remaining = 0;
    bool failed = false;
};

enum class AskOutcome { answered, connectionLost, accessDenied, failed, timedOut };

struct SinkEntry {
    QString name;
    QString monitor;
    std::uint32_t index = kNoServerIndex;
};

struct SinkListing : Answer {
    QString defaultSink;
    std::vector<SinkEntry> sinks;
};

// One application's playback stream (a sink input), and whose it is.
struct PlaybackStream {
    std::uint32_t index = kNoServerIndex;
    std::uint32_t sink = kNoServerIndex;
    std::uint32_t client = kNoServerIndex;
    qint64 processID = 0;
    QByteArray host;
    QByteArray binary;
};

struct PlaybackStreamListing : Answer {
    std::vector<SinkEntry> sinks;
    std::vector<PlaybackStream> streams;
    // This connection's own client; a new one after every reconnection.
    std::uint32_t ownClient = kNoServerIndex;
};

AskOutcome listSinks(PulseAudioDevices& devices, std::chrono::milliseconds timeout, SinkListing& listing);
AskOutcome listPlaybackStreams(PulseAudioDevices& devices, std::chrono::milliseconds timeout,
                               PlaybackStreamListing& listing);
// The outputs (the default first) and the clients playing through them.
// Throws SystemAudioStreamError.
SystemAudioShareableContent listContent(PulseAudioDevices& devices, std::chrono::milliseconds timeout);

QByteArray ownHostName();
QByteArray ownBinaryName();

int codeFor(AskOutcome outcome);
QString textFor(AskOutcome outcome);

} // namespace pulsesystemaudio
