#include "WaveformPlayerTexts.h"

#include "core/LocalizedText.h"
#include "ui/detail/TranscriptParagraphLabels.h"

namespace {

constexpr LocalizedText kPlay{"WaveformPlayerView", "player_play", "Spoken name of the play button", "Play"};
constexpr LocalizedText kPause{"WaveformPlayerView", "player_pause", "Spoken name of the pause button", "Pause"};
constexpr LocalizedText kSkipBackward{"WaveformPlayerView", "player_skip_backward",
                                      "Spoken name and tooltip of the button that moves back 5 seconds",
                                      "Back 5 seconds"};
constexpr LocalizedText kSkipForward{"WaveformPlayerView", "player_skip_forward",
                                     "Spoken name and tooltip of the button that moves forward 15 seconds",
                                     "Forward 15 seconds"};
constexpr LocalizedText kSpeed{"WaveformPlayerView", "player_speed",
                               "Spoken name and tooltip of the button that changes the playback speed",
                               "Playback speed"};
constexpr LocalizedText kPlayer{"WaveformPlayerView", "player_name", "Spoken name of the page's audio player",
                                "Audio player"};

} // namespace

QString WaveformPlayerTexts::playLabel() {
    return kPlay.text();
}

QString WaveformPlayerTexts::pauseLabel() {
    return kPause.text();
}

QString WaveformPlayerTexts::skipBackwardLabel() {
    return kSkipBackward.text();
}

QString WaveformPlayerTexts::skipForwardLabel() {
    return kSkipForward.text();
}

QString WaveformPlayerTexts::speedLabel() {
    return kSpeed.text();
}

QString WaveformPlayerTexts::playerLabel() {
    return kPlayer.text();
}

QString WaveformPlayerTexts::timeLabel(double seconds) const {
    return timestampLabel(seconds);
}
