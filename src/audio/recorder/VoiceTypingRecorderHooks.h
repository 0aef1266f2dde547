#pragma once

#include <QUuid>

#include <optional>

struct VoiceTypingAudioReadinessMetrics;

// What the microphone recorder asks of voice typing, which provides both:
// the trigger key's latency trace and the event log's readiness records. The
// null sink stands in where a recorder serves no dictation.

// The moment the dictation trigger key went down, in the recorder clock's
// monotonic seconds, while a trigger-key dictation is starting. Any thread.
class VoiceTypingLatencyTrace {
public:
    virtual ~VoiceTypingLatencyTrace() = default;
    virtual std::optional<double> fnLatencyOrigin() const = 0;
};

// Voice-typing diagnostics of one session. Called on the recorder's thread;
// an implementation hops to its own.
class VoiceTypingReadinessSink {
public:
    virtual ~VoiceTypingReadinessSink() = default;
    virtual void recordAudioReadiness(const QUuid& sessionID, const VoiceTypingAudioReadinessMetrics& metrics) = 0;
};

class NullVoiceTypingReadinessSink final : public VoiceTypingReadinessSink {
public:
    void recordAudioReadiness(const QUuid&, const VoiceTypingAudioReadinessMetrics&) override {}
    static NullVoiceTypingReadinessSink& shared();
};
