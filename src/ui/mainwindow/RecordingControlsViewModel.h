#pragma once

#include "core/Clock.h"
#include "core/LocalizedText.h"
#include "models/ModelLoadDiagnosticPhase.h"
#include "ui/design/DesignColors.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroFwd>

#include <memory>
#include <optional>

class Announcer;
class VirevidState;
struct RecordingActiveTimeline;

// The texts of the record button, the pause control and the header badge.
inline constexpr LocalizedText kStopRecordingLabel{"RecordingControls", "Stop Recording", "Record button"};
inline constexpr LocalizedText kStartRecordingLabel{"RecordingControls", "Start Recording", "Record button"};
inline constexpr LocalizedText kRecordingStopHelp{"RecordingControls", "recording_stop", "Click to stop recording",
                                                  "Click to stop recording"};
inline constexpr LocalizedText kRecordingStartHelp{"RecordingControls", "recording_start", "Click to start recording",
                                                   "Click to start recording"};
inline constexpr LocalizedText kFirstModelLoadHelp{"RecordingControls",
                                                   "Loading model...(first time will take 20s-1min)"};
inline constexpr LocalizedText kModelLoadHelp{"RecordingControls", "Loading model..."};
inline constexpr LocalizedText kResumeRecordingTitle{"RecordingControls", "recording_resume",
                                                     "Ordinary recording pause/resume action", "Resume recording"};
inline constexpr LocalizedText kPauseRecordingTitle{"RecordingControls", "recording_pause",
                                                    "Ordinary recording pause/resume action", "Pause recording"};
inline constexpr LocalizedText kRecordingElapsedAccessibility{
    "RecordingControls", "a11y_recording_elapsed", "VoiceOver: elapsed recording time; %@ is a spoken duration",
    "Elapsed time %1"};
inline constexpr LocalizedText kRecordingResumedAnnouncement{"RecordingControls", "a11y_recording_resumed",
                                                             "VoiceOver: recording resumed", "Recording resumed"};
inline constexpr LocalizedText kRecordingPausedAnnouncement{
    "RecordingControls", "recording_paused", "Status while an ordinary recording is paused", "Recording paused"};
inline constexpr LocalizedText kRecordingBadgeLabel{"RecordingControls", "Recording..."};

// The record button's own colours, which are not tokens: the idle dot and
// the surface's fill and hairline.
struct RecordingButtonColors {
    AdaptiveColor dot;
    AdaptiveColor surfaceFill;
    AdaptiveColor surfaceBorder;
};
const RecordingButtonColors& recordingButtonColors();

// What the record button shows for the published state.
struct RecordingButtonInputs {
    bool isRecording = false;
    bool isPaused = false;
    bool isModelLoaded = false;
    bool isFirstTimeLoad = false;
    bool modelLoadTakingLong = false;
    ModelLoadDiagnosticPhase modelLoadDiagnosticPhase = ModelLoadDiagnosticPhase::loading;
    std::optional<QString> modelLoadError;
};
struct RecordingButtonLook {
    // The red disc with the stop mark; otherwise the idle dot.
    bool showsStopMark = false;
    double dotOpacity = 1;
    // A running recording can always be stopped, also while no model is
    // loaded: the stop needs none, and the button may be the only way.
    bool enabled = false;
    QString accessibilityLabel;
    QString helpText;
    bool operator==(const RecordingButtonLook&) const = default;
};
RecordingButtonLook recordingButtonLook(const RecordingButtonInputs& inputs);
// The dot's opacity when idle (model ready or not) and while recording
// (paused or not).
double recordingButtonIdleDotOpacity(bool isModelLoaded);
double recordingButtonRecordingDotOpacity(bool isPaused);

// "62:05" of 3725 seconds: floored, negative and non-finite as 0, minutes
// never wrapping into hours.
QString recordingElapsedText(double seconds);
// The spoken form of the same floored seconds in its localised sentence.
QString recordingElapsedAccessibilityText(double seconds);
// The elapsed active time of the ordinary recording at `now` on the
// monotonic clock: 0 unless pause is available, never negative.
double recordingElapsedSeconds(const RecordingActiveTimeline& timeline, bool isPauseAvailable, double now);

// The header badge blinks unless paused or reduce motion is on; its dot
// fades by `dimmed` (0 bright, 1 dimmed) only while not paused.
bool recordingHeaderBadgeBlinks(bool isPaused, bool reduceMotion);
double recordingHeaderBadgeDotOpacity(bool isPaused, double dimmed);

// The home screen's recording controls: the record button, the pause
// control with its elapsed time, the header's badge and which control
// trails the record button. Follows VirevidState; the elapsed time ticks
// once a second on the timer source while the pause control shows. GUI thread.
class RecordingControlsViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(bool recordButtonEnabled READ recordButtonEnabled NOTIFY recordButtonEnabledChanged)
    Q_PROPERTY(bool showsStopMark READ showsStopMark NOTIFY showsStopMarkChanged)
    Q_PROPERTY(double dotOpacity READ dotOpacity NOTIFY dotOpacityChanged)
    Q_PROPERTY(double idleDotOpacity READ idleDotOpacity NOTIFY idleDotOpacityChanged)
    Q_PROPERTY(double recordingDotOpacity READ recordingDotOpacity NOTIFY recordingDotOpacityChanged)
    Q_PROPERTY(QString recordButtonAccessibilityLabel READ recordButtonAccessibilityLabel NOTIFY
                   recordButtonAccessibilityLabelChanged)
    Q_PROPERTY(QString recordButtonHelpText READ recordButtonHelpText NOTIFY recordButtonHelpTextChanged)
    Q_PROPERTY(bool showsPauseControl READ showsPauseControl NOTIFY showsPauseControlChanged)
    Q_PROPERTY(bool isPauseTransitionInProgress READ isPauseTransitionInProgress NOTIFY
                   isPauseTransitionInProgressChanged)
    Q_PROPERTY(bool pauseButtonEnabled READ pauseButtonEnabled NOTIFY pauseButtonEnabledChanged)
    Q_PROPERTY(QString pauseSymbolName READ pauseSymbolName NOTIFY pauseSymbolNameChanged)
    Q_PROPERTY(QString pauseActionTitle READ pauseActionTitle NOTIFY pauseActionTitleChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    Q_PROPERTY(QString elapsedAccessibilityText READ elapsedAccessibilityText NOTIFY elapsedAccessibilityTextChanged)
    Q_PROPERTY(QString badgeAccessibilityLabel READ badgeAccessibilityLabel CONSTANT)

public:
    RecordingControlsViewModel(VirevidState& state, const Clock& clock, TimerSource& timers, Announcer& announcer,
                               QObject* parent = nullptr);
    ~RecordingControlsViewModel() override;

    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    bool recordButtonEnabled() const { return m_button.enabled; }
    bool showsStopMark() const { return m_button.showsStopMark; }
    double dotOpacity() const { return m_button.dotOpacity; }
    double idleDotOpacity() const { return m_idleDotOpacity; }
    double recordingDotOpacity() const { return m_recordingDotOpacity; }
    QString recordButtonAccessibilityLabel() const { return m_button.accessibilityLabel; }
    QString recordButtonHelpText() const { return m_button.helpText; }
    // The pause control trails the record button while pause is available,
    // the recording is paused or a pause or resume runs; otherwise the
    // import button does.
    bool showsPauseControl() const { return m_showsPauseControl; }
    bool isPauseTransitionInProgress() const { return m_isPauseTransitionInProgress; }
    bool pauseButtonEnabled() const { return m_pauseButtonEnabled; }
    QString pauseSymbolName() const { return m_pauseSymbolName; }
    QString pauseActionTitle() const { return m_pauseActionTitle; }
    QString elapsedText() const { return m_elapsedText; }
    QString elapsedAccessibilityText() const { return m_elapsedAccessibilityText; }
    QString badgeAccessibilityLabel() const;

    Q_INVOKABLE QColor recordDotColor(bool dark) const;
    Q_INVOKABLE QColor recordButtonSurfaceFill(bool dark) const;
    Q_INVOKABLE QColor recordButtonSurfaceBorder(bool dark) const;
    Q_INVOKABLE bool badgeBlinks(bool isPaused, bool reduceMotion) const;
    Q_INVOKABLE double badgeDotOpacity(bool isPaused, double dimmed) const;

    // Starts or stops an ordinary recording; the state decides and logs
    // what it refuses.
    Q_INVOKABLE void toggleRecord();
    // Pauses or resumes the ordinary recording and announces it once it
    // took effect; nothing while a pause or resume runs.
    Q_INVOKABLE void togglePause();

Q_SIGNALS:
    void isRecordingChanged();
    void isPausedChanged();
    void recordButtonEnabledChanged();
    void showsStopMarkChanged();
    void dotOpacityChanged();
    void idleDotOpacityChanged();
    void recordingDotOpacityChanged();
    void recordButtonAccessibilityLabelChanged();
    void recordButtonHelpTextChanged();
    void showsPauseControlChanged();
    void isPauseTransitionInProgressChanged();
    void pauseButtonEnabledChanged();
    void pauseSymbolNameChanged();
    void pauseActionTitleChanged();
    void elapsedTextChanged();
    void elapsedAccessibilityTextChanged();

private:
    void refresh();
    void refreshElapsed();
    template <typename T>
    void assign(T& field, T value, void (RecordingControlsViewModel::*changed)());
    // Either may go while the recorder pauses or resumes.
    static QCoro::Task<void> runPauseToggle(QPointer<RecordingControlsViewModel> self, QPointer<VirevidState> state);

    VirevidState& m_state;
    const Clock& m_clock;
    TimerSource& m_timers;
    Announcer& m_announcer;
    std::unique_ptr<TimerSource::Timer> m_tick;

    bool m_isRecording = false;
    bool m_isPaused = false;
    RecordingButtonLook m_button;
    double m_idleDotOpacity = 1;
    double m_recordingDotOpacity = 1;
    bool m_showsPauseControl = false;
    bool m_isPauseTransitionInProgress = false;
    bool m_pauseButtonEnabled = false;
    QString m_pauseSymbolName;
    QString m_pauseActionTitle;
    QString m_elapsedText;
    QString m_elapsedAccessibilityText;
};
