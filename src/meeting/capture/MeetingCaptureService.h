#pragma once

#include "core/Clock.h"
#include "meeting/capture/MeetingCaptureHealth.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/capture/MeetingCaptureMeters.h"
#include "meeting/capture/MeetingTrackTransport.h"
#include "meeting/capture/MicrophoneCapture.h"
#include "meeting/store/MeetingSystemAudioFailureReceipt.h"

#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FileOps;
class MeetingSystemStreamRestart;
class ScreenCaptureAccess;
class ScreenRecordingPermissionCache;
class SystemAudioSource;

// The meeting capture itself: the system track and, when wanted, the
// microphone track, each started on its own so that a side that cannot run
// leaves a one-sided meeting. GUI thread; the captures call back on their
// own queues and reach this object only through the start's gate and
// generation. Design notes: docs/design/meeting-capture.md.
class MeetingCaptureService final : public MeetingCaptureManager {
    Q_OBJECT

public:
    struct Parts {
        SystemAudioCapture& system;
        MicrophoneCapture& microphone;
        // Lists what can be captured: the outputs and the playing applications.
        SystemAudioSource& content;
        ScreenCaptureAccess& screenAccess;
        ScreenRecordingPermissionCache& permissionCache;
        MeetingSystemStreamRestart& streamRestart;
        FileOps& files;
        const Clock& clock;
        TimerSource& timers;
    };

    explicit MeetingCaptureService(Parts parts, QObject* parent = nullptr);
    ~MeetingCaptureService() override;

    bool isCapturing() const override { return m_isCapturing; }
    double capturedDuration() const override { return m_capturedDuration; }
    bool systemAudioUnavailable() const override { return m_systemAudioUnavailable; }
    bool microphoneUnavailable() const override { return m_microphoneUnavailable; }
    std::optional<MeetingSystemAudioFailureKind> systemAudioFailureKind() const override {
        return m_systemAudioFailureKind;
    }
    SystemAudioCapture& systemCapture() override { return m_system; }
    std::optional<MeetingCaptureHealthWarning> healthWarning() const override { return m_healthWarning; }

    QCoro::Task<> startCapture(const QString& bundleIdentifier, bool includeMicrophone, MeetingAudioHostKind hostKind,
                               const MeetingTrackDestinations& destinations) override;
    // Stops the microphone, then the system side, each within its own bound,
    // and hands back the tracks that may be read with the final receipts.
    QCoro::Task<MeetingCaptureStopResult> stopCapture() override;

    float systemAudioLevel() const override { return m_systemAudioLevel; }
    float microphoneLevel() const override { return m_microphoneLevel; }
    bool systemAudioLost() const override { return m_systemAudioLost; }
    bool microphoneLost() const override { return m_microphoneLost; }
    MeetingAudioHostKind audioHostKind() const override { return m_audioHostKind; }
    // The last start's or stop's failure for observers; none after a start.
    const std::exception_ptr& error() const { return m_error; }

    // Changes the published warning and tells the owner.
    void setHealthWarning(std::optional<MeetingCaptureHealthWarning> warning);
    // The 5-second check of a side that fell silent while the other speaks.
    void evaluateOneSidedSilence();
    // A microphone route recovery ended; `uptime` is when, on the monotonic clock.
    void handleMicrophoneRouteRecovery(const MeetingMicrophoneRestartReceipt& receipt, double uptime);

    // What the receipts are made of; kept after a stop until the next start.
    const QString& targetApplicationName() const { return m_targetApplicationName; }
    const std::optional<MeetingSystemAudioFailureReceipt>& systemFailureReceipt() const {
        return m_systemFailureReceipt;
    }
    std::optional<MeetingMicrophoneRouteCategory> microphoneRequestedRouteCategory() const {
        return m_microphoneRequestedRouteCategory;
    }
    std::optional<MeetingMicrophoneRouteCategory> microphoneEffectiveRouteCategory() const {
        return m_microphoneEffectiveRouteCategory;
    }
    std::optional<bool> microphoneRouteFallback() const { return m_microphoneRouteFallback; }
    const std::vector<MeetingMicrophoneRestartReceipt>& microphoneRestartReceipts() const {
        return m_microphoneRestartReceipts;
    }
    const MeetingTrackTransportAccumulator& systemTransport() const { return *m_systemTransport; }
    const MeetingTrackTransportAccumulator& microphoneTransport() const { return *m_microphoneTransport; }
    float systemAudioPeak() const { return m_systemAudioPeak; }
    float microphonePeak() const { return m_microphonePeak; }
    qint64 systemSampleCount() const { return m_systemSampleCount; }
    qint64 microphoneSampleCount() const { return m_microphoneSampleCount; }
    // Monotonic seconds of the last audible and active reading per side.
    std::optional<double> lastSystemAudibleUptime() const { return m_lastSystemAudibleUptime; }
    std::optional<double> lastSystemActiveUptime() const { return m_lastSystemActiveUptime; }
    std::optional<double> lastMicrophoneAudibleUptime() const { return m_lastMicrophoneAudibleUptime; }
    std::optional<double> lastMicrophoneActiveUptime() const { return m_lastMicrophoneActiveUptime; }

    // Drains both meters into the capture's peaks and sample counts.
    void absorbMeterTotals();
    void noteSystemActivity(float activity);
    void noteMicrophoneActivity(float activity);
    // The end of a start that did not reach capturing: the gate closes and
    // the start's callbacks are detached. Nothing when capturing, or when
    // `generation` is no longer the current one.
    void rollBackFailedStart(const QUuid& generation, const std::shared_ptr<MeetingCaptureCallbackGate>& gate);

    MeetingSystemAudioFailureKind classifySystemAudioFailure(const std::exception_ptr& error,
                                                             bool notAboutPermission) const;
    MeetingSystemAudioFailureReceipt makeSystemAudioFailureReceipt(const std::exception_ptr& error,
                                                                   bool notAboutPermission,
                                                                   MeetingSystemAudioFailureReceipt::Stage stage) const;
    // A running system stream ended on its own.
    void handleSystemStreamDeath(const std::exception_ptr& error);

private:
    QCoro::Task<> runStart(QUuid generation, std::shared_ptr<MeetingCaptureCallbackGate> gate,
                           MeetingTrackDestinations destinations);
    void resetForStart(const QUuid& generation);
    void failSystemSide(MeetingSystemAudioFailureKind kind);
    void checkDestinations(const MeetingTrackDestinations& destinations);
    void installCallbacks(const QUuid& generation, const std::shared_ptr<MeetingCaptureCallbackGate>& gate);
    void detachCaptureCallbacks();
    void startDurationTimer();
    void startSilenceWarningTimer();
    // The restarter's episode callbacks, live while this start is the running capture.
    void wireSystemStreamRestart(const QUuid& generation, const std::shared_ptr<MeetingCaptureCallbackGate>& gate);
    void cancelSystemStreamBanner();
    void finishCaptureSession(const std::shared_ptr<MeetingCaptureCallbackGate>& gate,
                              const std::optional<QUuid>& generation);
    MeetingCaptureTrackReceipts makeTrackReceipts(MeetingTrackWriterState systemWriterState,
                                                  MeetingTrackWriterState microphoneWriterState,
                                                  double sessionDuration) const;
    // The file's size in bytes, logged under `label`; 0 when it cannot be read.
    qint64 logTrackFileSize(const QString& path, const QString& label);
    void publishSystemLevel(float level);
    void publishMicrophoneLevel(float level);
    // A lost side also shows silence: its last level would stand still.
    void setSideLost(bool system, bool lost);
    // No warning and no lost side shown: the capture ends or starts afresh.
    void clearShownHealth();
    bool isCurrent(const QUuid& generation) const { return m_activeCaptureGeneration == generation; }

    SystemAudioCapture& m_system;
    MicrophoneCapture& m_microphone;
    SystemAudioSource& m_content;
    ScreenCaptureAccess& m_screenAccess;
    ScreenRecordingPermissionCache& m_permissionCache;
    MeetingSystemStreamRestart& m_streamRestart;
    FileOps& m_files;
    const Clock& m_clock;
    TimerSource& m_timers;

    bool m_isCapturing = false;
    double m_capturedDuration = 0;
    std::exception_ptr m_error;
    float m_systemAudioLevel = 0;
    float m_microphoneLevel = 0;
    bool m_systemAudioUnavailable = false;
    std::optional<MeetingSystemAudioFailureKind> m_systemAudioFailureKind;
    MeetingAudioHostKind m_audioHostKind = MeetingAudioHostKind::app;
    bool m_microphoneUnavailable = false;
    std::optional<MeetingCaptureHealthWarning> m_healthWarning;
    bool m_systemAudioLost = false;
    bool m_microphoneLost = false;

    std::optional<QUuid> m_activeCaptureGeneration;
    std::shared_ptr<MeetingCaptureCallbackGate> m_activeCallbackGate;
    std::optional<double> m_captureStartUptime;
    std::unique_ptr<TimerSource::Timer> m_durationTimer;
    std::unique_ptr<TimerSource::Timer> m_silenceWarningTimer;
    bool m_includeMicrophone = false;
    QString m_targetBundleIdentifier;
    QString m_targetApplicationName;
    MeetingTrackDestinations m_destinations;

    float m_systemAudioPeak = 0;
    float m_microphonePeak = 0;
    qint64 m_systemSampleCount = 0;
    qint64 m_microphoneSampleCount = 0;
    // Shared with the callbacks, which may outlive a start.
    std::shared_ptr<MeetingCaptureSourceMeter> m_systemMeter;
    std::shared_ptr<MeetingCaptureSourceMeter> m_microphoneMeter;

    std::optional<double> m_lastSystemAudibleAt;
    std::optional<double> m_lastSystemStreamRecoveredAt;
    std::optional<double> m_lastMicrophoneAudibleAt;
    std::optional<double> m_lastSystemActiveAt;
    std::optional<double> m_lastMicrophoneActiveAt;
    bool m_warnedSystemSilent = false;
    bool m_warnedMicSilent = false;
    std::optional<double> m_lastSystemAudibleUptime;
    std::optional<double> m_lastMicrophoneAudibleUptime;
    std::optional<double> m_lastSystemActiveUptime;
    std::optional<double> m_lastMicrophoneActiveUptime;

    // Replaced at every start; a callback of an older start keeps its own.
    std::shared_ptr<MeetingTrackTransportAccumulator> m_systemTransport;
    std::shared_ptr<MeetingTrackTransportAccumulator> m_microphoneTransport;
    double m_transportEpochUptime = 0;

    std::optional<MeetingMicrophoneRouteCategory> m_microphoneRequestedRouteCategory;
    std::optional<MeetingMicrophoneRouteCategory> m_microphoneEffectiveRouteCategory;
    std::optional<bool> m_microphoneRouteFallback;
    std::vector<MeetingMicrophoneRestartReceipt> m_microphoneRestartReceipts;

    std::optional<MeetingSystemAudioFailureReceipt> m_systemFailureReceipt;
    std::optional<MeetingCaptureHealthWarning> m_warningBeforeSystemStreamBanner;
    // Cancels the pending system-stream banner; empty when none was scheduled.
    std::function<void()> m_cancelSystemStreamBanner;
    int m_lastReceiptCheckpointBucket = 0;
};
