#include "state/recording/RecordingState.h"

#include "state/VirevidState.h"

#include "audio/capture/AudioRecorderDelegate.h"
#include "core/Log.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QMetaObject>

using namespace Qt::Literals::StringLiterals;

namespace {

// The capture recorder calls its delegate on the GUI thread, possibly from
// inside one of its own operations: the state's work runs on a later turn,
// and only for the recording that was current when the report came.
class StateRecorderDelegate final : public AudioRecorderDelegate {
public:
    explicit StateRecorderDelegate(VirevidState& state) : m_state(&state) {}

    void audioRecorderDidFinishRecording(bool successfully) override {
        post([successfully](VirevidState& state) { state.recording().handleRecorderFinishedRecording(successfully); });
    }
    void audioRecorderEncodeErrorDidOccur(const QString& detail) override {
        post([detail](VirevidState& state) { state.recording().handleRecorderEncodeError(detail); });
    }

private:
    void post(std::function<void(VirevidState&)> work) {
        if (!m_state)
            return;
        const quint64 serial = m_state->recording().recordingSerial;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state = m_state, serial, work = std::move(work)] {
                if (state && state->recording().recordingSerial == serial)
                    work(*state);
            },
            Qt::QueuedConnection);
    }

    QPointer<VirevidState> m_state;
};

} // namespace

std::shared_ptr<AudioRecorderDelegate> RecordingState::makeRecorderDelegate(VirevidState& state) {
    return std::make_shared<StateRecorderDelegate>(state);
}

namespace {

// A report while the capture recorder records and nobody stops it: the
// recording ended by itself, or its file can no longer be written, and is
// saved as an interrupted one (otherwise its file would be lost to the next
// start). Only a lost input gives up the chosen microphone. A report while
// the microphone recorder records is not about that recording; any other
// report only leaves the recording state idle.
void endRecordingAfterRecorderReport(VirevidState& state, bool writeFailed) {
    if (state.recording().activeRecorderIsAUHAL == true)
        return;
    if (state.isRecording() && !state.recording().recordingStopInProgress && state.recording().activeRecorderIsAUHAL == false) {
        RecordingState::interruptRecordingDetached(QPointer<VirevidState>(&state), false, writeFailed);
        return;
    }
    state.recording().stopMaxDurationTimer();
    state.recording().endRecordingPauseState();
    state.setRecording(false);
}

} // namespace

void RecordingState::handleRecorderEncodeError(const QString& detail) {
    logLine(detail);
    endRecordingAfterRecorderReport(m_state, true);
}

void RecordingState::handleRecorderFinishedRecording(bool) { endRecordingAfterRecorderReport(m_state, false); }
