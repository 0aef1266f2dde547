#include "meeting/capture/MicrophoneCapture.h"

#include "meeting/capture/MeetingCaptureErrors.h"

QCoro::Task<bool> NullMicrophoneCapture::requestAuthorizationIfNeeded() {
    co_return false;
}

qint64 NullMicrophoneCapture::nextStartGeneration() {
    std::lock_guard lock(m_lock);
    return ++m_generation;
}

QCoro::Task<MicrophoneStartResult> NullMicrophoneCapture::start(const QString&, qint64) {
    throw CaptureError(CaptureError::Kind::streamStartFailed, QStringLiteral("no microphone capture"));
    co_return MicrophoneStartResult{};
}

QCoro::Task<MicrophoneStopOutcome> NullMicrophoneCapture::stop() {
    co_return MicrophoneStopOutcome::stopped;
}
