// The status texts of a running recording and the short notices that take
// their place: the input device a recording uses, a device the recorder
// switched to by itself, and the library's fallback save. GUI thread.
#include "state/recording/RecordingState.h"

#include "state/VirevidState.h"

#include "audio/RecordingServices.h"
#include "audio/recorder/AUHALRecorderControl.h"
#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/TimerSleep.h"
#include "library/storage/MessageIndexStore.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/statusbar/StatusBarControl.h"

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kRecordingActive{"VirevidState", "recording_active",
                                         "Status while an ordinary recording is active", "Recording\u2026"};
constexpr LocalizedText kRecordingPaused{"VirevidState", "recording_paused",
                                         "Status while an ordinary recording is paused", "Recording paused"};
// "%@" stands for the device's display name.
constexpr LocalizedText kRecordingWith{"VirevidState", "Recording with %@", "Recording device toast"};
constexpr LocalizedText kSwitchedTo{"VirevidState", "Switched to %@", "Device hot-swap notification"};
constexpr LocalizedText kLibrarySaveFallback{
    "VirevidState", "library_save_fallback_warning",
    "HUD/status notice: the history index was saved with a fallback method because the library folder refused the "
    "normal write; dictation continues",
    "Your history was saved with a fallback method because the library folder refused the normal write. "
    "Dictation keeps working."};

// How long a device notice holds the status line.
constexpr std::chrono::milliseconds kDeviceNoticeDuration{3000};

QString withDeviceName(const LocalizedText& format, const QString& name) {
    return format.text().replace(u"%@"_s, name);
}

// Puts the recording's own status text back once a notice has had its time,
// unless the recording has ended meanwhile (then the stop's text stays).
// Nobody awaits it.
QCoro::Task<> restoreStatusAfterDeviceNotice(QPointer<VirevidState> state, TimerSource* timers,
                                             bool clearsDeviceToast) {
    try {
        QCoro::Task<> sleeping = sleepOnTimer(*timers, kDeviceNoticeDuration);
        co_await std::move(sleeping);
        if (!state)
            co_return;
        if (clearsDeviceToast)
            state->setRecordingDeviceToast(std::nullopt);
        if (state->isRecording())
            state->updateStatusText(state->recording().recordingStatusText());
    } catch (...) {
        logLine(u"VirevidState: the device notice could not be taken down"_s);
    }
}

} // namespace

QString RecordingState::recordingStatusText() const {
    return m_state.isRecordingPaused() ? kRecordingPaused.text() : kRecordingActive.text();
}

void RecordingState::showRecordingStartFailure(const QString& text) {
    m_state.updateStatusText(text);
    // The status item is not the only place a user looks: the window's
    // notice line says it too, for as long as a device notice.
    m_state.setRecordingDeviceToast(text);
    restoreStatusAfterDeviceNotice(QPointer<VirevidState>(&m_state), &m_services.timers, true);
}

QCoro::Task<void> RecordingState::announceRecordingDevice(QPointer<VirevidState> state, bool withAUHALRecorder,
                                                        bool preferBuiltIn) {
    if (!state)
        co_return;
    AudioDeviceId device = 0;
    if (withAUHALRecorder && state->recording().auhalRecorder) {
        const std::shared_ptr<AUHALRecorderControl> unit = state->recording().auhalRecorder;
        QCoro::Task<AUHALRecorderControl::RunningState> reading = unit->runningState();
        const AUHALRecorderControl::RunningState running = co_await std::move(reading);
        if (!state)
            co_return;
        if (running.isAudioUnitRunning)
            device = running.currentDeviceID;
    }
    // The device registry answers from its snapshot at once, so these reads
    // run here rather than on a thread of their own.
    RecordingServices& devices = state->services().recording;
    if (device == 0)
        device = devices.resolveRecordingDeviceID(preferBuiltIn).value_or(0);
    if (device == 0)
        co_return;
    // An empty UID would match the empty "never announced" value and hide the
    // first announcement, so it counts as unreadable too.
    const std::optional<QString> readUID = devices.audioDeviceUID(device);
    const QString uid = readUID && !readUID->isEmpty() ? *readUID : QString::number(device);
    const QString name = devices.audioDeviceName(device);

    if (uid == state->lastRecordingDeviceId())
        co_return;
    if (!state->isRecording()) {
        logLine(u"🎙️ Recording device toast skipped — recording already ended"_s);
        co_return;
    }

    const QString text = withDeviceName(kRecordingWith, name);
    state->setRecordingDeviceToast(text);
    state->updateStatusText(text);
    logLine(u"🎙️ Recording device changed → "_s + name);

    FloatingRecorderControl& panel = state->services().floatingRecorder;
    if (panel.isWindowVisible()) {
        panel.showDeviceToast(text, true);
        state->setLastRecordingDeviceId(uid);
    } else if (!state->recording().currentRecordingVoiceTypingSessionID) {
        state->setLastRecordingDeviceId(uid);
    } else {
        // Voice typing shows the notice once its panel is on screen and only
        // then remembers the device.
        state->recording().pendingRecordingDeviceToastUID = uid;
    }

    restoreStatusAfterDeviceNotice(state, &state->services().timers, true);
}

void RecordingState::handleRecordingDeviceSwitched(const QString& deviceName) {
    m_state.updateStatusText(withDeviceName(kSwitchedTo, deviceName));
    logLine(u"VirevidState: Device hot-swapped → "_s + deviceName);
    restoreStatusAfterDeviceNotice(&m_state, &m_services.timers, false);
}

void RecordingState::showLibrarySaveFallbackNotice(std::uint64_t fallbackWritesBeforeSave,
                                                 const std::optional<QUuid>& sessionID) {
    if (m_services.messageIndex.nonDurableFallbackWriteCount() == fallbackWritesBeforeSave)
        return;
    if (m_state.recording().didShowLibraryFallbackNoticeThisLaunch)
        return;
    m_state.recording().didShowLibraryFallbackNoticeThisLaunch = true;

    const QString text = kLibrarySaveFallback.text();
    logLine(u"MessagePersistence"_s,
            u"event=fallback-notice-shown voiceTyping="_s + (sessionID ? u"true"_s : u"false"_s));
    if (sessionID && m_services.floatingRecorder.showNotice(text))
        return;
    m_state.updateStatusText(text);
}
