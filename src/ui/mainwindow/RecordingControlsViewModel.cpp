/*
 * Turns the recording and model state into a record button, a pause button and an elapsed time.
 * State signals and, while the pause control shows, a one-second timer lead to refresh, which
 * reads the state, runs it through the free functions above the class code and emits a signal for
 * each value that changed. Clicks go the other way: the toggles check the stored enabled flags and
 * start coroutines on the state. The pause coroutine can outlast this object, so it works through
 * guarded pointers and checks them again after its wait.
 */
#include "ui/mainwindow/RecordingControlsViewModel.h"

#include "state/VirevidState.h"
#include "state/VirevidStateRecords.h"
#include "core/Log.h"
#include "platform/accessibility/Announcer.h"
#include "ui/design/AccessibilityLabels.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "state/recording/RecordingState.h"

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr QStringView kRecordingControlsTag = u"RecordingControls";
constexpr double kIdleDotOpacityWithoutModel = 0.35;
constexpr double kPausedRecordingDotOpacity = 0.55;
constexpr double kDimmedBadgeDotOpacity = 0.35;
// Far beyond any recording, and exact as a double: keeps the integer
// conversion of the floored seconds defined.
constexpr double kLargestElapsedSeconds = 9'007'199'254'740'992.0;

// Rounds down, so 59.9 is still 59. Infinity is turned away before the cap and counts as 0, like
// NaN and negative values.
qint64 wholeElapsedSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return static_cast<qint64>(std::floor(std::min(seconds, kLargestElapsedSeconds)));
}

} // namespace

const RecordingButtonColors& recordingButtonColors() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The initialisers are positional and must follow the order of the struct's members.
    static const RecordingButtonColors colors{
        adaptiveColor(displayP3(0.158, 0.153, 0.156), displayP3(0.892, 0.892, 0.892)),
        adaptiveColor(QColor::fromRgbF(0.99f, 0.99f, 0.985f), QColor::fromRgbF(0.17f, 0.17f, 0.18f)),
        adaptiveColor(QColor::fromRgbF(0, 0, 0, 0.06f), QColor::fromRgbF(1, 1, 1, 0.1f)),
    };
    return colors;
}

double recordingButtonIdleDotOpacity(bool isModelLoaded) {
    return isModelLoaded ? 1.0 : kIdleDotOpacityWithoutModel;
}

double recordingButtonRecordingDotOpacity(bool isPaused) {
    return isPaused ? kPausedRecordingDotOpacity : 1.0;
}

// A pure function of its inputs, so equal inputs give an equal look and refresh can compare the
// result with the previous one field by field.
RecordingButtonLook recordingButtonLook(const RecordingButtonInputs& inputs) {
    RecordingButtonLook look;
    look.showsStopMark = inputs.isRecording;
    // While recording, only the pause state counts: 0.55 when paused, else 1. When idle, only the
    // model counts: 0.35 until it is loaded, else 1.
    look.dotOpacity = inputs.isRecording ? recordingButtonRecordingDotOpacity(inputs.isPaused)
                                         : recordingButtonIdleDotOpacity(inputs.isModelLoaded);
    // A running recording keeps the button enabled even if the model is no longer loaded;
    // otherwise it could not be stopped from here.
    look.enabled = inputs.isModelLoaded || inputs.isRecording;
    look.accessibilityLabel = inputs.isRecording ? kStopRecordingLabel.text() : kStartRecordingLabel.text();
    // Only an empty error falls through: a text of spaces is still shown.
    if (inputs.modelLoadError && !inputs.modelLoadError->isEmpty())
        look.helpText = *inputs.modelLoadError;
    else if (inputs.isModelLoaded)
        look.helpText = inputs.isRecording ? kRecordingStopHelp.text() : kRecordingStartHelp.text();
    else if (inputs.modelLoadTakingLong ||
             inputs.modelLoadDiagnosticPhase == ModelLoadDiagnosticPhase::firstOptimization ||
             inputs.modelLoadDiagnosticPhase == ModelLoadDiagnosticPhase::suspectedRepeatedOptimization)
        look.helpText = modelLoadDiagnosticPhaseLoadingText(inputs.modelLoadDiagnosticPhase);
    else if (inputs.isFirstTimeLoad)
        look.helpText = kFirstModelLoadHelp.text();
    else
        look.helpText = kModelLoadHelp.text();
    return look;
}

// Minutes do not roll over into hours: 125.9 gives "2:05" and 3600 gives "60:00". The seconds are
// padded to two digits, the minutes are not.
QString recordingElapsedText(double seconds) {
    const qint64 whole = wholeElapsedSeconds(seconds);
    return QString::number(whole / 60) + u':' + QString::number(whole % 60).rightJustified(2, u'0');
}

// Speaks the already floored seconds, so the spoken time matches the shown one. Where no spoken
// form exists, the clock text stands in.
QString recordingElapsedAccessibilityText(double seconds) {
    const qint64 whole = wholeElapsedSeconds(seconds);
    const QString spoken = spokenDurationText(static_cast<double>(whole)).value_or(recordingElapsedText(seconds));
    return kRecordingElapsedAccessibility.text().arg(spoken);
}

// Without pause available the timeline is not consulted at all and the time reads 0.
double recordingElapsedSeconds(const RecordingActiveTimeline& timeline, bool isPauseAvailable, double now) {
    if (!isPauseAvailable)
        return 0;
    // A stretch that seems to start after now adds nothing.
    return std::max(0.0, timeline.activeDuration(now));
}

bool recordingHeaderBadgeBlinks(bool isPaused, bool reduceMotion) {
    return !isPaused && !reduceMotion;
}

// Blends from full opacity down to 0.35 as dimmed goes from 0 to 1: 0.5 gives 1 - 0.65 * 0.5 =
// 0.675. A paused badge stays at full opacity whatever dimmed says, and a value that is not finite
// counts as not dimmed.
double recordingHeaderBadgeDotOpacity(bool isPaused, double dimmed) {
    if (isPaused)
        return 1.0;
    const double amount = std::isfinite(dimmed) ? std::clamp(dimmed, 0.0, 1.0) : 0.0;
    return 1.0 + (kDimmedBadgeDotOpacity - 1.0) * amount;
}

RecordingControlsViewModel::RecordingControlsViewModel(VirevidState& state, const Clock& clock, TimerSource& timers,
                                                       Announcer& announcer, QObject* parent)
    : QObject(parent), m_state(state), m_clock(clock), m_timers(timers), m_announcer(announcer) {
    for (auto signal : {&VirevidState::isRecordingChanged, &VirevidState::isRecordingPausedChanged,
                        &VirevidState::isRecordingPauseTransitionInProgressChanged,
                        &VirevidState::isModelLoadedChanged, &VirevidState::modelLoadTakingLongChanged,
                        &VirevidState::modelLoadDiagnosticPhaseChanged, &VirevidState::modelLoadErrorChanged})
        connect(&m_state, signal, this, &RecordingControlsViewModel::refresh);
    // Takes over a recording or model load that is already under way, since the connections report
    // only later changes.
    refresh();
}

RecordingControlsViewModel::~RecordingControlsViewModel() = default;

// Emits only for a different value and after storing it, so slots read the new one. This lets
// refresh run on each tick without waking bindings whose values stand still.
template <typename T>
void RecordingControlsViewModel::assign(T& field, T value, void (RecordingControlsViewModel::*changed)()) {
    if (field == value)
        return;
    field = std::move(value);
    Q_EMIT(this->*changed)();
}

void RecordingControlsViewModel::refresh() {
    const RecordingButtonInputs inputs{
        .isRecording = m_state.isRecording(),
        .isPaused = m_state.isRecordingPaused(),
        .isModelLoaded = m_state.isModelLoaded(),
        .isFirstTimeLoad = m_state.isModelFirstTimeLoad(),
        .modelLoadTakingLong = m_state.modelLoadTakingLong(),
        .modelLoadDiagnosticPhase = m_state.modelLoadDiagnosticPhase(),
        .modelLoadError = m_state.modelLoadError(),
    };
    const RecordingButtonLook look = recordingButtonLook(inputs);
    // The whole look is swapped in before the first signal, so a slot on one button signal never
    // reads a mix of old and new button fields. The copy in before is what the comparisons below
    // use.
    const RecordingButtonLook before = std::exchange(m_button, look);
    assign(m_isRecording, inputs.isRecording, &RecordingControlsViewModel::isRecordingChanged);
    assign(m_isPaused, inputs.isPaused, &RecordingControlsViewModel::isPausedChanged);
    if (before.enabled != look.enabled)
        Q_EMIT recordButtonEnabledChanged();
    if (before.showsStopMark != look.showsStopMark)
        Q_EMIT showsStopMarkChanged();
    if (before.dotOpacity != look.dotOpacity)
        Q_EMIT dotOpacityChanged();
    if (before.accessibilityLabel != look.accessibilityLabel)
        Q_EMIT recordButtonAccessibilityLabelChanged();
    if (before.helpText != look.helpText)
        Q_EMIT recordButtonHelpTextChanged();
    assign(m_idleDotOpacity, recordingButtonIdleDotOpacity(inputs.isModelLoaded),
           &RecordingControlsViewModel::idleDotOpacityChanged);
    assign(m_recordingDotOpacity, recordingButtonRecordingDotOpacity(inputs.isPaused),
           &RecordingControlsViewModel::recordingDotOpacityChanged);

    const bool transition = m_state.isRecordingPauseTransitionInProgress();
    const bool pauseAvailable = m_state.recording().isPauseAvailable();
    assign(m_isPauseTransitionInProgress, transition, &RecordingControlsViewModel::isPauseTransitionInProgressChanged);
    // Disabled during a transition, so a second click cannot start another pause or resume while
    // one is still under way.
    assign(m_pauseButtonEnabled, pauseAvailable && !transition, &RecordingControlsViewModel::pauseButtonEnabledChanged);
    assign(m_pauseSymbolName, inputs.isPaused ? u"play.fill"_s : u"pause.fill"_s,
           &RecordingControlsViewModel::pauseSymbolNameChanged);
    assign(m_pauseActionTitle, inputs.isPaused ? kResumeRecordingTitle.text() : kPauseRecordingTitle.text(),
           &RecordingControlsViewModel::pauseActionTitleChanged);

    // Wider than the enabled test: during a transition or a pause the control stays in view even
    // when it cannot be clicked, instead of vanishing and coming back.
    const bool showsPause = pauseAvailable || inputs.isPaused || transition;
    // Created only when there is none. This runs on each tick and state change, and a new timer
    // each time would restart the second.
    if (showsPause && !m_tick) {
        // The time is read anew on each tick, never counted here.
        m_tick = m_timers.repeating(1s, this, [this] { refresh(); });
    } else if (!showsPause) {
        m_tick.reset();
    }
    // Comes before the control's visibility is published, so the control appears with the current
    // time and not a stale one.
    refreshElapsed();
    assign(m_showsPauseControl, showsPause, &RecordingControlsViewModel::showsPauseControlChanged);
}

// Shown and spoken time come from one reading of the clock, so they cannot differ by a second.
// Both change only with the whole second, and calls within the same second emit nothing.
void RecordingControlsViewModel::refreshElapsed() {
    const double seconds = recordingElapsedSeconds(m_state.recording().recordingActiveTimeline, m_state.recording().isPauseAvailable(),
                                                   m_clock.monotonicSeconds());
    assign(m_elapsedText, recordingElapsedText(seconds), &RecordingControlsViewModel::elapsedTextChanged);
    assign(m_elapsedAccessibilityText, recordingElapsedAccessibilityText(seconds),
           &RecordingControlsViewModel::elapsedAccessibilityTextChanged);
}

QString RecordingControlsViewModel::badgeAccessibilityLabel() const {
    return kRecordingBadgeLabel.text();
}

// The appearance is an argument, not stored state: no signal is needed when it changes, because a
// QML binding that passes it is evaluated again.
QColor RecordingControlsViewModel::recordDotColor(bool dark) const {
    return recordingButtonColors().dot.resolved(dark);
}

QColor RecordingControlsViewModel::recordButtonSurfaceFill(bool dark) const {
    return recordingButtonColors().surfaceFill.resolved(dark);
}

QColor RecordingControlsViewModel::recordButtonSurfaceBorder(bool dark) const {
    return recordingButtonColors().surfaceBorder.resolved(dark);
}

bool RecordingControlsViewModel::badgeBlinks(bool isPaused, bool reduceMotion) const {
    return recordingHeaderBadgeBlinks(isPaused, reduceMotion);
}

double RecordingControlsViewModel::badgeDotOpacity(bool isPaused, double dimmed) const {
    return recordingHeaderBadgeDotOpacity(isPaused, dimmed);
}

// Acts on the enabled flag of the last refresh: with neither a loaded model nor a recording the
// click is ignored.
void RecordingControlsViewModel::toggleRecord() {
    if (!m_button.enabled)
        return;
    // Runs on by itself once dropped; it catches and logs at its top.
    QCoro::Task<void> toggling = RecordingState::toggleRecordDetached(QPointer<VirevidState>(&m_state), false,
                                                                   std::nullopt, std::nullopt, false, false);
    Q_UNUSED(toggling);
    // A stop marks itself under way before its first wait without
    // publishing it: pause is no longer available from here on.
    refresh();
}

// The flag already includes the transition, so this one test covers both an unavailable pause and
// one in progress.
void RecordingControlsViewModel::togglePause() {
    if (!m_pauseButtonEnabled)
        return;
    // Nobody waits for this task, so no caller could receive an exception from it; the coroutine
    // has to catch its own.
    QCoro::Task<void> toggling = runPauseToggle(QPointer<RecordingControlsViewModel>(this),
                                                QPointer<VirevidState>(&m_state));
    Q_UNUSED(toggling);
}

// The guarded pointers are taken by value and so live in the coroutine's frame. After a wait
// either object may be gone, and the members are reached only through self.
QCoro::Task<void> RecordingControlsViewModel::runPauseToggle(QPointer<RecordingControlsViewModel> self,
                                                             QPointer<VirevidState> state) {
    try {
        // Decided once, before the first wait, while the state is still the one the caller holds.
        // Later changes do not switch the branch.
        if (state->isRecordingPaused()) {
            QCoro::Task<void> resuming = state->recording().resumeRecording();
            co_await std::move(resuming);
            // Asked again after the wait, because the recording may have ended or the resume may
            // not have taken effect. Not being paused is not enough, as that also holds once the
            // recording has stopped.
            if (self && state && state->isRecording() && !state->isRecordingPaused())
                announceForVoiceOver(self->m_announcer, kRecordingResumedAnnouncement.text(),
                                     AnnouncementPriority::high);
        } else {
            QCoro::Task<void> pausing = state->recording().pauseRecording();
            co_await std::move(pausing);
            // Announced only if the state really is paused now, so a pause that did not take
            // effect stays silent.
            if (self && state && state->isRecordingPaused())
                announceForVoiceOver(self->m_announcer, kRecordingPausedAnnouncement.text(),
                                     AnnouncementPriority::high);
        }
    } catch (...) {
        logLine(kRecordingControlsTag, u"Recording pause or resume failed unexpectedly"_s);
    }
}
