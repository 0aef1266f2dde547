#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>
#include <optional>
#include <stop_token>

class AudioRecorderDelegate;

// The format a caller asks for: AAC in an ".m4a" file, or 16-bit linear PCM
// in a ".wav" file.
enum class RecorderFormat { aac, linearPCM };

// The capture recorder as recording control drives it. `Recorder`
// implements it; tests drive fakes of exact sequences. GUI thread.
class RecorderControl {
public:
    virtual ~RecorderControl() = default;
    // Brings the default input up once. Never fails.
    virtual QCoro::Task<> prewarm() = 0;
    // On return activeRecordingURL() names the file being written (the
    // ".wav" after an AAC fallback). The delegate must outlive the recording.
    virtual QCoro::Task<> startRecording(QUrl toOutputFile, AudioRecorderDelegate& delegate, RecorderFormat format,
                                         std::stop_token stop = {}) = 0;
    virtual QCoro::Task<> stopRecording() = 0;
    virtual QCoro::Task<> pauseRecording() = 0;
    virtual QCoro::Task<> resumeRecording() = 0;
    virtual std::optional<QUrl> activeRecordingURL() const = 0;
    // Called at most once when the chosen-microphone recording's stream
    // fails, after its tear-down; set before a start.
    virtual void setOnCaptureSessionInterrupted(std::function<void()> callback) = 0;
};
