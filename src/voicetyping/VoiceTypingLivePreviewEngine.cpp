/*
 * Hands availability checks and transcription to two given functions and keeps a handle for the
 * latest call. A call can be cancelled from two sides, by the caller's stop token or by
 * cancelInFlight, and both act on that same handle, whose token the transcription function
 * receives.
 */
#include "voicetyping/VoiceTypingLivePreviewEngine.h"

#include "core/TaskHandle.h"

VoiceTypingLivePreviewEngine::VoiceTypingLivePreviewEngine(Availability availability, Transcribe transcribe)
    : m_availability(std::move(availability)), m_transcribe(std::move(transcribe)) {}

VoiceTypingLivePreviewEngine::~VoiceTypingLivePreviewEngine() = default;

MeetingPreviewAvailability VoiceTypingLivePreviewEngine::availability() {
    return m_availability();
}

QCoro::Task<MeetingPreviewCallOutcome> VoiceTypingLivePreviewEngine::transcribe(std::vector<float> samples,
                                                                                std::stop_token stop) {
    const std::shared_ptr<VoiceTypingLivePreviewEngine> keepAlive = weak_from_this().lock();
    const auto call = std::make_shared<TaskHandle>();
    m_inFlight = call;
    // The caller's cancellation reaches the call through its own handle,
    // which the preview can also cancel on its own.
    const std::stop_callback forwardStop(stop, [call] { call->cancel(); });
    // During the await, cancelInFlight may have emptied the field or a later call replaced it; a
    // finished call clears only its own handle.
    const auto forget = [this, &call] {
        if (m_inFlight == call)
            m_inFlight.reset();
    };
    try {
        QCoro::Task<MeetingPreviewCallOutcome> calling = m_transcribe(std::move(samples), call->stopToken());
        MeetingPreviewCallOutcome outcome = co_await std::move(calling);
        forget();
        co_return outcome;
    } catch (...) {
        forget();
        throw;
    }
}

void VoiceTypingLivePreviewEngine::cancelInFlight() {
    // Emptied before cancelling, so that code run by the cancellation already finds no call in
    // flight.
    if (const std::shared_ptr<TaskHandle> call = std::exchange(m_inFlight, nullptr))
        call->cancel();
}
