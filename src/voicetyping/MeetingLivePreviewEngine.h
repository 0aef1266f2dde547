#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <stop_token>
#include <vector>

// The engine side of the meeting pipeline's live preview, as the voice-typing
// preview drives it. Main thread.

// Whether the engine can take a preview call now.
struct MeetingPreviewAvailability {
    enum class Kind { notReady, unsupported, ready, busy };
    Kind kind = Kind::notReady;
    // The reason of notReady and unsupported; empty otherwise.
    QString message;

    static MeetingPreviewAvailability notReady(QString message) { return {Kind::notReady, std::move(message)}; }
    static MeetingPreviewAvailability unsupported(QString message) { return {Kind::unsupported, std::move(message)}; }
    static MeetingPreviewAvailability ready() { return {Kind::ready, {}}; }
    static MeetingPreviewAvailability busy() { return {Kind::busy, {}}; }
    bool operator==(const MeetingPreviewAvailability&) const = default;
};

// How one preview call ended: its text, a skip with its reason, or a failure
// with its message.
struct MeetingPreviewCallOutcome {
    enum class Kind { text, skipped, failed };
    Kind kind = Kind::skipped;
    QString value;

    static MeetingPreviewCallOutcome text(QString text) { return {Kind::text, std::move(text)}; }
    static MeetingPreviewCallOutcome skipped(QString reason) { return {Kind::skipped, std::move(reason)}; }
    static MeetingPreviewCallOutcome failed(QString message) { return {Kind::failed, std::move(message)}; }
    bool operator==(const MeetingPreviewCallOutcome&) const = default;
};

enum class MeetingAudioStream { system, microphone };

class MeetingLivePreviewEngine {
public:
    virtual ~MeetingLivePreviewEngine() = default;
    virtual MeetingPreviewAvailability availability() = 0;
    // One call on 16 kHz mono samples. The stop token is the caller's
    // cancellation: the call then ends as soon as it can, with whatever
    // outcome the engine gives a cancelled call.
    virtual QCoro::Task<MeetingPreviewCallOutcome> transcribe(std::vector<float> samples, std::stop_token stop) = 0;
};
