#pragma once

#include "audio/capture/AudioRecorderDelegate.h"
#include "audio/capture/RecorderControl.h"
#include "fakes/CallRecorder.h"

#include <QFile>

#include <optional>

// The capture recorder as recording control drives it, scripted: records
// "capture.<operation>"; a start creates an empty file (the ".wav" beside
// the asked-for name when `aacFails`). Keeps the delegate, so tests report
// as the recorder would.
class FakeCaptureRecorder final : public RecorderControl {
public:
    explicit FakeCaptureRecorder(CallRecorder* recorder = nullptr) : m_log(recorder) {}

    QCoro::Task<> prewarm() override;
    QCoro::Task<> startRecording(QUrl toOutputFile, AudioRecorderDelegate& recordingDelegate, RecorderFormat format,
                                 std::stop_token) override;
    QCoro::Task<> stopRecording() override;
    QCoro::Task<> pauseRecording() override;
    QCoro::Task<> resumeRecording() override;
    std::optional<QUrl> activeRecordingURL() const override { return active; }
    void setOnCaptureSessionInterrupted(std::function<void()>) override {}

    QStringList calls() const { return m_log.calls(); }

    bool aacFails = false;
    std::optional<QUrl> active;
    AudioRecorderDelegate* delegate = nullptr;

private:
    CallLog m_log;
};
