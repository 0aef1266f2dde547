#pragma once

#include "meeting/capture/MeetingCaptureErrors.h"
#include "meeting/capture/MeetingCaptureStopResult.h"
#include "meeting/capture/SystemAudioCapture.h"
#include "meeting/store/MeetingTrackCaptureReceipt.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringView>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

enum class MeetingAudioHostKind { browser, app };

enum class MeetingCaptureHealthWarning {
    systemAudioSilent, microphoneSilent, microphoneInterrupted, microphoneSwitchedToBuiltIn,
    selectedMicrophoneUnavailable, systemAudioInterrupted
};

struct MeetingSystemAudioWarningTexts;

// The two-track meeting capture: the system track and, when asked, the
// microphone track, each into its own file. GUI thread; the sample callbacks
// run on the capture's delivery threads and must only hand the samples to
// thread-safe objects.
class MeetingCaptureManager : public QObject {
    Q_OBJECT

public:
    using SampleCallback = std::function<void(const std::vector<float>& samples)>;

    ~MeetingCaptureManager() override = default;

    virtual bool isCapturing() const = 0;
    // Seconds of captured time, never negative.
    virtual double capturedDuration() const = 0;
    // Read right after startCapture returns: the capture runs microphone only,
    // system audio only, and why system audio failed.
    virtual bool systemAudioUnavailable() const = 0;
    virtual bool microphoneUnavailable() const = 0;
    virtual std::optional<MeetingSystemAudioFailureKind> systemAudioFailureKind() const = 0;
    virtual SystemAudioCapture& systemCapture() = 0;
    // The capture's current health warning, none while both sides are well.
    virtual std::optional<MeetingCaptureHealthWarning> healthWarning() const { return std::nullopt; }
    // The last level of each side, 0 (silence) to 1, published as the
    // samples arrive; 0 while nothing is captured.
    virtual float systemAudioLevel() const { return 0; }
    virtual float microphoneLevel() const { return 0; }
    // A side that was captured and whose stream is gone for now, whatever
    // warning is published: the system stream's restart has run past its
    // banner delay (or given up), the microphone's route recovery failed.
    // The single warning names one side; a sound server that dies takes
    // both, and the meeting windows show both.
    virtual bool systemAudioLost() const { return false; }
    virtual bool microphoneLost() const { return false; }
    // Whether the running meeting is in a browser or an application; it
    // chooses the recovery texts.
    virtual MeetingAudioHostKind audioHostKind() const { return MeetingAudioHostKind::app; }
    // What the meeting windows show beside a warning, and for a meeting
    // without system audio; taken from the published values above.
    virtual std::optional<QString> recoveryHelpTexts(MeetingCaptureHealthWarning warning) const;
    virtual MeetingSystemAudioWarningTexts systemAudioWarningTexts() const;

    // Throws CaptureError when no capture can run; a track that cannot start
    // degrades the capture to the other one.
    virtual QCoro::Task<> startCapture(const QString& bundleIdentifier, bool includeMicrophone,
                                       MeetingAudioHostKind hostKind, const MeetingTrackDestinations& destinations) = 0;
    // Throws CaptureError (notCapturing, noAudioFile).
    virtual QCoro::Task<MeetingCaptureStopResult> stopCapture() = 0;

    // Set by the coordinator at start and cleared (empty) at teardown; the
    // first four are called on the GUI thread.
    std::function<void(const QString& warning)> onCaptureWarning;
    std::function<void(std::optional<MeetingCaptureHealthWarning>)> onCaptureHealthWarningChanged;
    std::function<void(std::exception_ptr interruption)> onCaptureInterrupted;
    // About every 5 s of captured time, first after 5 s.
    std::function<void(const MeetingCaptureTrackReceipts&)> onCaptureReceiptCheckpoint;
    // Once per successful stop: the primary track and the capture's duration.
    std::function<void(const QString& audioPath, double durationSeconds)> onCaptureComplete;
    SampleCallback onSystemAudioSamples;
    SampleCallback onMicAudioSamples;

Q_SIGNALS:
    void capturedDurationChanged(double seconds);
    void isCapturingChanged(bool capturing);
    void systemAudioLevelChanged(float level);
    void microphoneLevelChanged(float level);
    void healthWarningChanged();
    void lostSidesChanged();
};

// No meeting capture in this build: nothing can be captured.
class NullMeetingCaptureManager final : public MeetingCaptureManager {
public:
    bool isCapturing() const override { return false; }
    double capturedDuration() const override { return 0; }
    bool systemAudioUnavailable() const override { return false; }
    bool microphoneUnavailable() const override { return false; }
    std::optional<MeetingSystemAudioFailureKind> systemAudioFailureKind() const override { return std::nullopt; }
    SystemAudioCapture& systemCapture() override { return m_system; }
    QCoro::Task<> startCapture(const QString&, bool, MeetingAudioHostKind, const MeetingTrackDestinations&) override;
    QCoro::Task<MeetingCaptureStopResult> stopCapture() override;

private:
    class NoSystemAudio final : public SystemAudioCapture {
    public:
        QCoro::Task<> start(const QString&) override;
        QCoro::Task<bool> stop() override;
        void discardRecoveryFile() override {}
        QCoro::Task<> restartStream(std::stop_token) override;
        std::optional<QString> recoveryAudioFilePath() const override { return std::nullopt; }
    };
    NoSystemAudio m_system;
};

// Mixes a session's system and microphone tracks into "combined.m4a".
class MeetingAudioMixer {
public:
    virtual ~MeetingAudioMixer() = default;
    virtual QCoro::Task<> mixTracks(const QString& sessionFolder, double microphoneOffsetSeconds) = 0;
};

class NullMeetingAudioMixer final : public MeetingAudioMixer {
public:
    QCoro::Task<> mixTracks(const QString&, double) override;
};

enum class ScreenRecordingAccessState { granted, needsRestart, notGranted };

// "granted", "needs_restart", "denied".
QString rawText(ScreenRecordingAccessState state);
std::optional<ScreenRecordingAccessState> screenRecordingAccessStateFromRaw(QStringView raw);

struct ScreenRecordingAccess {
    ScreenRecordingAccessState state = ScreenRecordingAccessState::notGranted;
    // A fresh probe read a grant although this launch follows a restart
    // made for the permission: the restart did not help.
    bool restartPersisted = false;
    // The fresh probe gave no answer.
    bool noAnswer = false;
    bool operator==(const ScreenRecordingAccess&) const = default;
};

// Whether system audio may be captured, with a fresh probe when the cached
// answer is not a grant. GUI thread.
class ScreenRecordingAccessResolver {
public:
    virtual ~ScreenRecordingAccessResolver() = default;
    virtual QCoro::Task<ScreenRecordingAccess> resolveScreenRecordingAccessState(QString reason) = 0;
};

// Linux asks no permission to record the desktop's sound: always granted.
class NullScreenRecordingAccessResolver final : public ScreenRecordingAccessResolver {
public:
    QCoro::Task<ScreenRecordingAccess> resolveScreenRecordingAccessState(QString reason) override;
};
