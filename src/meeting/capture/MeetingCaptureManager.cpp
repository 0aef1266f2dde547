/*
 * Answers for a capture manager's warning texts by passing its current host and failure kind to
 * the free functions, and implements the null classes used where nothing can be captured. Starting
 * or stopping the null capture fails with a CaptureError, while the null mixer finishes at once
 * and the null resolver reports a grant.
 */
#include "meeting/capture/MeetingCaptureManager.h"

#include "meeting/capture/MeetingCaptureHealth.h"

std::optional<QString> MeetingCaptureManager::recoveryHelpTexts(MeetingCaptureHealthWarning warning) const {
    // The leading :: selects the free function; the plain name would find this member, which takes
    // no host.
    return ::recoveryHelpTexts(warning, audioHostKind());
}

MeetingSystemAudioWarningTexts MeetingCaptureManager::systemAudioWarningTexts() const {
    return ::systemAudioWarningTexts(systemAudioFailureKind(), audioHostKind());
}

QCoro::Task<> NullMeetingCaptureManager::startCapture(const QString&, bool, MeetingAudioHostKind,
                                                      const MeetingTrackDestinations&) {
    throw CaptureError(CaptureError::Kind::noAvailableCaptureSource);
    // Never reached, but a co_return makes this a coroutine, so the throw surfaces at the
    // co_await.
    co_return;
}

QCoro::Task<MeetingCaptureStopResult> NullMeetingCaptureManager::stopCapture() {
    throw CaptureError(CaptureError::Kind::notCapturing);
    co_return MeetingCaptureStopResult{};
}

QCoro::Task<> NullMeetingCaptureManager::NoSystemAudio::start(const QString&) {
    throw CaptureError(CaptureError::Kind::noDisplayAvailable);
    co_return;
}

QCoro::Task<bool> NullMeetingCaptureManager::NoSystemAudio::stop() {
    co_return false;
}

QCoro::Task<> NullMeetingCaptureManager::NoSystemAudio::restartStream(std::stop_token) {
    throw SystemAudioRestartError(SystemAudioRestartError::Kind::notRunning);
    co_return;
}

QCoro::Task<> NullMeetingAudioMixer::mixTracks(const QString&, double) {
    co_return;
}

QCoro::Task<ScreenRecordingAccess> NullScreenRecordingAccessResolver::resolveScreenRecordingAccessState(QString) {
    co_return ScreenRecordingAccess{ScreenRecordingAccessState::granted, false, false};
}
