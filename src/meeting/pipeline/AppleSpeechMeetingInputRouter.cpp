/*
 * Swaps the two tracks' handlers in and out under one lock, while route() copies the shared
 * pointer under that lock and calls through its copy afterwards.
 */
#include "meeting/pipeline/AppleSpeechMeetingInputRouter.h"

namespace {

std::shared_ptr<const AppleSpeechMeetingInputRouter::SampleHandler> heldHandler(
    AppleSpeechMeetingInputRouter::SampleHandler handler) {
    // An empty function becomes a null pointer, so route() needs just one null test.
    if (!handler)
        return nullptr;
    return std::make_shared<const AppleSpeechMeetingInputRouter::SampleHandler>(std::move(handler));
}

} // namespace

void AppleSpeechMeetingInputRouter::setHandlers(SampleHandler system, SampleHandler microphone) {
    Handler systemHandler = heldHandler(std::move(system));
    Handler microphoneHandler = heldHandler(std::move(microphone));
    std::lock_guard lock(m_lock);
    m_systemHandler.swap(systemHandler);
    m_microphoneHandler.swap(microphoneHandler);
    m_systemForwardedSamples = 0;
    m_microphoneForwardedSamples = 0;
    // The old handlers are let go once the lock is released.
}

void AppleSpeechMeetingInputRouter::clearHandler(MeetingAudioStream stream) {
    // Declared before the lock and so destroyed after it: if this is the last reference, the
    // handler's destructor runs unlocked.
    Handler released;
    std::lock_guard lock(m_lock);
    (stream == MeetingAudioStream::system ? m_systemHandler : m_microphoneHandler).swap(released);
}

void AppleSpeechMeetingInputRouter::clearHandlers() {
    Handler system;
    Handler microphone;
    std::lock_guard lock(m_lock);
    m_systemHandler.swap(system);
    m_microphoneHandler.swap(microphone);
}

void AppleSpeechMeetingInputRouter::route(std::span<const float> samples, MeetingAudioStream stream) {
    // This copy keeps the handler alive through a concurrent clear, so a call may still be running
    // after clearHandler() has returned.
    Handler handler;
    {
        std::lock_guard lock(m_lock);
        const bool system = stream == MeetingAudioStream::system;
        handler = system ? m_systemHandler : m_microphoneHandler;
        // Without a handler nothing is counted either, so the count stays at what an analyser was
        // given.
        if (!handler)
            return;
        (system ? m_systemForwardedSamples : m_microphoneForwardedSamples) += qint64(samples.size());
    }
    (*handler)(samples);
}

qint64 AppleSpeechMeetingInputRouter::forwardedSamples(MeetingAudioStream stream) const {
    std::lock_guard lock(m_lock);
    return stream == MeetingAudioStream::system ? m_systemForwardedSamples : m_microphoneForwardedSamples;
}
