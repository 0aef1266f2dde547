#pragma once

#include "meeting/capture/MeetingCaptureErrors.h"
#include "meeting/capture/SystemAudioCapture.h"

// A system capture whose only working operation is the recovery copy's
// discard, for owners that never start one themselves.
class DiscardOnlySystemAudioCapture : public SystemAudioCapture {
public:
    QCoro::Task<> start(const QString&) override {
        throw CaptureError(CaptureError::Kind::noDisplayAvailable);
        co_return;
    }
    QCoro::Task<bool> stop() override { co_return false; }
    void discardRecoveryFile() override {}
    QCoro::Task<> restartStream(std::stop_token) override {
        throw SystemAudioRestartError(SystemAudioRestartError::Kind::notRunning);
        co_return;
    }
    std::optional<QString> recoveryAudioFilePath() const override { return std::nullopt; }
};
