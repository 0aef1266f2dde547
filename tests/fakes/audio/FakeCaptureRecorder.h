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

    QCoro::Task<> prewarm() override {
        m_log.note(QStringLiteral("capture.prewarm"));
        co_return;
    }
    QCoro::Task<> startRecording(QUrl toOutputFile, AudioRecorderDelegate& recordingDelegate, RecorderFormat format,
                                 std::stop_token) override {
        m_log.note(format == RecorderFormat::aac ? QStringLiteral("capture.startRecording(aac)")
                                                 : QStringLiteral("capture.startRecording(lpcm)"));
        QString path = toOutputFile.toLocalFile();
        if (format == RecorderFormat::aac && aacFails)
            path = path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".wav");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray());
        active = QUrl::fromLocalFile(path);
        delegate = &recordingDelegate;
        co_return;
    }
    QCoro::Task<> stopRecording() override {
        m_log.note(QStringLiteral("capture.stopRecording"));
        active.reset();
        co_return;
    }
    QCoro::Task<> pauseRecording() override {
        m_log.note(QStringLiteral("capture.pauseRecording"));
        co_return;
    }
    QCoro::Task<> resumeRecording() override {
        m_log.note(QStringLiteral("capture.resumeRecording"));
        co_return;
    }
    std::optional<QUrl> activeRecordingURL() const override { return active; }
    void setOnCaptureSessionInterrupted(std::function<void()>) override {}

    QStringList calls() const { return m_log.calls(); }

    bool aacFails = false;
    std::optional<QUrl> active;
    AudioRecorderDelegate* delegate = nullptr;

private:
    CallLog m_log;
};
