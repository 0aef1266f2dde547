#pragma once

#include "audio/capture/AudioRecorderDelegate.h"
#include "audio/capture/RecorderControl.h"
#include "fakes/CallRecorder.h"
#include "fakes/core/FakeHold.h"

#include <QFile>

#include <exception>

// The capture recorder as recording control drives it, scripted: records
// "capture.<operation>"; a start creates an empty file (the ".wav" beside
// the asked-for name when `aacFails`), may wait on a hold or fail with a
// scripted error. Keeps the delegate and the interruption handler, so tests
// report as the recorder would.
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
        QCoro::Task<> holding = startHold.wait();
        co_await std::move(holding);
        if (startError)
            std::rethrow_exception(std::exchange(startError, nullptr));
        QString path = toOutputFile.toLocalFile();
        if (format == RecorderFormat::aac && aacFails)
            path = path.left(path.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".wav");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray());
        active = QUrl::fromLocalFile(path);
        delegate = &recordingDelegate;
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
    void setOnCaptureSessionInterrupted(std::function<void()> callback) override {
        onCaptureSessionInterrupted = std::move(callback);
    }

    QStringList calls() const { return m_log.calls(); }

    FakeHold startHold;
    std::exception_ptr startError;
    bool aacFails = false;
    std::optional<QUrl> active;
    AudioRecorderDelegate* delegate = nullptr;
    std::function<void()> onCaptureSessionInterrupted;

private:
    CallLog m_log;
};
