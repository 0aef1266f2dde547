/*
 * Plays out a scripted audio source. The source makes streams and keeps them for the test, and a
 * stream remembers the output and queue from addAudioOutput, which has to come before any push.
 * Buffers then run through that queue, while an end report goes straight to the delegate on the
 * caller's thread.
 */
#include "fakes/meeting/FakeSystemAudioSource.h"

#include "core/SerialExecutor.h"

#include <QObject>

#include <stdexcept>

void FakeSystemAudioStream::releaseStart() {
    m_startGate->resolve();
}

void FakeSystemAudioStream::releaseStop() {
    m_stopGate->resolve();
}

void FakeSystemAudioStream::push(const SystemAudioBuffer& buffer, double arrivalUptime) {
    if (!m_output || !m_queue)
        throw std::logic_error("push before addAudioOutput");
    // The job borrows the buffer by reference, which holds because this call returns only after
    // the job has run.
    m_queue->runAndWait([this, &buffer, arrivalUptime] { m_output->streamDidOutputAudio(*this, buffer, arrivalUptime); });
}

void FakeSystemAudioStream::pushConstant(const MediaTime& pts, std::int64_t frames, double rate, int channels,
                                         float value, double arrivalUptime, std::optional<MediaTime> duration) {
    // 480 frames of 2 channels fill 960 values; a channel count of 0 still gets one value per
    // frame.
    m_scratch.assign(std::size_t(frames) * std::size_t(std::max(channels, 1)), value);
    SystemAudioBuffer buffer;
    buffer.presentationTime = pts;
    buffer.duration = duration ? *duration : MediaTime::make(frames, std::int32_t(rate));
    buffer.sampleRate = rate;
    buffer.channels = channels;
    buffer.frameCount = frames;
    buffer.samples = m_scratch;
    push(buffer, arrivalUptime);
}

void FakeSystemAudioStream::drain() {
    if (m_queue)
        m_queue->runAndWait([] {});
}

void FakeSystemAudioStream::reportStop(int code) {
    m_delegate.streamDidStop(*this, std::make_exception_ptr(SystemAudioStreamError(code, QStringLiteral("scripted"))));
}

void FakeSystemAudioStream::addAudioOutput(SystemAudioStreamOutput& output, SerialExecutor& queue) {
    m_output = &output;
    m_queue = &queue;
}

QCoro::Task<> FakeSystemAudioStream::startCapture() {
    ++m_startCalls;
    if (startHangs) {
        QObject anchor;
        // The local copy keeps the gate alive for the whole wait. The call is counted above, so a
        // test can see a start that still hangs.
        const std::shared_ptr<OneShotResult<void>> gate = m_startGate;
        co_await gate->wait(anchor);
    }
    // Runs before startError is read, so the hook can still make this very start fail.
    if (duringStart)
        duringStart(*this);
    if (startError)
        std::rethrow_exception(startError);
}

QCoro::Task<> FakeSystemAudioStream::stopCapture() {
    ++m_stopCalls;
    if (stopHangs) {
        QObject anchor;
        const std::shared_ptr<OneShotResult<void>> gate = m_stopGate;
        co_await gate->wait(anchor);
    }
    if (stopError)
        std::rethrow_exception(stopError);
}

QCoro::Task<SystemAudioShareableContent> FakeSystemAudioSource::shareableContent() {
    ++m_contentCalls;
    if (contentError)
        std::rethrow_exception(contentError);
    // A copy: the scripted lists serve every call.
    SystemAudioShareableContent listed = content;
    co_return listed;
}

std::shared_ptr<SystemAudioStream> FakeSystemAudioSource::makeStream(const SystemAudioStreamSetup& setup,
                                                                     SystemAudioStreamDelegate& delegate) {
    auto stream = std::make_shared<FakeSystemAudioStream>(setup, delegate);
    // Called before the lock is taken, because the hook may call streams() or latest(), which lock
    // the same mutex. The new stream is not in the list yet.
    if (onMakeStream)
        onMakeStream(*stream);
    std::lock_guard guard(m_lock);
    m_streams.push_back(stream);
    return stream;
}
