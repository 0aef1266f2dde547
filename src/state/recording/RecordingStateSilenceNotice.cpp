// The notice that explains a silent microphone. GUI thread.
#include "state/recording/RecordingState.h"

#include "state/VirevidState.h"

#include "audio/RecordingServices.h"
#include "audio/recorder/SilenceAlertMessage.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "state/hud/FloatingRecorderControl.h"
#include "state/voicetyping/VoiceTypingState.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// One quiet-input toast per microphone in this time.
constexpr double kQuietInputNoticeIntervalSeconds = 4 * 60 * 60;

} // namespace

void RecordingState::handleSilenceDetected(AUHALSilenceCause cause, quint32 deviceID, bool voiceDetected,
                                         std::optional<QUuid> sessionID) {
    // The device registry answers from its snapshot at once, so the name and
    // UID are read here rather than on a thread of their own.
    std::optional<QString> name;
    std::optional<QString> uid;
    if (deviceID != 0) {
        name = m_services.recording.audioDeviceName(deviceID);
        uid = m_services.recording.audioDeviceUID(deviceID);
    }
    const QString selected = m_services.recording.selectedMicrophoneID();
    const bool selectedInApp =
        deviceID != 0 && uid && !uid->isEmpty() && selected != u"automatic" && selected == *uid;
    const QString message = silenceAlertMessage(cause, name, selectedInApp);

    if (!m_state.isRecording())
        return;
    const QString deviceKey = audioDeviceKey(uid, deviceID);
    const double now = m_services.clock.nowSeconds();
    FloatingRecorderControl& panel = m_services.floatingRecorder;

    // An ordinary recording, or a session that has ended: the toast alone.
    if (!sessionID || (sessionID != m_state.voiceTyping().fnSessionID &&
                       sessionID != m_state.voiceTyping().shortcutVoiceTypingSessionID)) {
        panel.showDeviceToast(message, true);
        return;
    }

    if (cause == AUHALSilenceCause::lowLevel) {
        // Kept even when the toast is held back: a dictation that ends
        // without text explains itself with it.
        m_state.voiceTyping().quietInputExplanationBySession.insert(*sessionID,
                                                                    QuietInputExplanation{deviceKey, message});
        if (voiceDetected) {
            logLine(u"VoiceTypingSilence"_s, u"cause=low_level toast=suppressed voice_detected=true"_s);
            return;
        }
        const auto lastShown = quietInputNoticeLastShown.constFind(deviceKey);
        if (lastShown != quietInputNoticeLastShown.cend() && now - *lastShown < kQuietInputNoticeIntervalSeconds) {
            logLine(u"VoiceTypingSilence"_s, u"cause=low_level toast=suppressed voice_detected=false"_s);
            return;
        }
    } else {
        m_state.voiceTyping().quietInputExplanationBySession.remove(*sessionID);
    }

    const bool shown = panel.showDeviceToast(message, true);
    if (shown && cause == AUHALSilenceCause::lowLevel)
        quietInputNoticeLastShown.insert(deviceKey, now);
}

QString RecordingState::audioDeviceKey(const std::optional<QString>& uid, quint32 deviceID) {
    if (uid && !uid->isEmpty())
        return u"uid:"_s + *uid;
    return u"id:"_s + QString::number(deviceID);
}
