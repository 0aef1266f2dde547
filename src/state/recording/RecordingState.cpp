/*
 * Sets up the recording part of the app-wide state from the shared services, with its own recorder
 * delegate and playback clock.
 */
#include "state/recording/RecordingState.h"

#include "state/VirevidState.h"
#include "audio/capture/AudioRecorderDelegate.h"
#include "audio/playback/AudioPlayer.h"
#include "audio/capture/RecorderControl.h"
#include "audio/recorder/AUHALRecorderControl.h"
#include "state/ProgressTicker.h"

RecordingState::RecordingState(VirevidState& state, VirevidStateServices& services)
    : recorder(services.recorder), auhalRecorder(services.auhalRecorder),
      recorderDelegate(makeRecorderDelegate(state)), playbackClock(std::make_shared<PlaybackClock>()),
      m_state(state), m_services(services) {
    lastPlaybackTimestamp = m_services.clock.nowSeconds();
    // Kept as a replaceable member, so another way of starting playback can be assigned; by
    // default it returns what play() reports.
    startNotePlayer = [](AudioPlayer& player) { return player.play(); };
}

RecordingState::~RecordingState() = default;
