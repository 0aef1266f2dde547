#pragma once

#include <QUuid>

#include <optional>

struct VoiceTypingAudioReadinessMetrics;

// What the microphone recorder asks of voice typing. Voice typing provides
// both; until it exists the null forms stand in: no trigger-key origin (so
// the start trace prints nothing) and readiness records that go nowhere.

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

class NullVoiceTypingLatencyTrace final : public VoiceTypingLatencyTrace {
public:
    std::optional<double> fnLatencyOrigin() const override { return std::nullopt; }
    static NullVoiceTypingLatencyTrace& shared();
};

class NullVoiceTypingReadinessSink final : public VoiceTypingReadinessSink {
public:
    void recordAudioReadiness(const QUuid&, const VoiceTypingAudioReadinessMetrics&) override {}
    static NullVoiceTypingReadinessSink& shared();
};
