/*
 * Keeps the player's visible and spoken strings as compile-time constants and hands each out
 * through a small function that asks for the text at the time of the call. It also formats
 * playback times and rates. The spoken rate is built from the same format that the menu shows, so
 * the two agree on the number.
 */
#include "ui/players/VideoPlayerTexts.h"

#include "core/LocalizedText.h"
#include "ui/meetingpanel/MeetingTranscriptMiniView.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kContext = "VideoPlayerView";

// The 5 seconds here and the 15 below are fixed words; they must agree with the amounts
// VideoPlayerViewModel passes to the controller's skip().
constexpr LocalizedText kSkipBackward{kContext, "skip_backward_5s", "Skip backward 5 seconds",
                                      "Skip back 5 seconds"};
constexpr LocalizedText kSkipForward{kContext, "skip_forward_15s", "Skip forward 15 seconds",
                                     "Skip forward 15 seconds"};
constexpr LocalizedText kPlay{kContext, "play_playback", "Play", "Play"};
constexpr LocalizedText kPause{kContext, "pause_playback", "Pause", "Pause"};
// No separate identifier here: the English text itself stands in second place, unlike the entries
// above.
constexpr LocalizedText kEnterFullScreen{kContext, "Enter Full Screen", "Toggle full-screen video playback"};
constexpr LocalizedText kExitFullScreen{kContext, "Exit Full Screen", "Toggle full-screen video playback"};
constexpr LocalizedText kSubtitles{kContext, "Subtitles"};
constexpr LocalizedText kShowSubtitles{kContext, "video_subtitle_menu_show",
                                       "Video subtitle menu: show subtitles over the video", "Show Subtitles"};
constexpr LocalizedText kSubtitleSize{kContext, "video_subtitle_menu_size", "Video subtitle menu: subtitle size submenu",
                                      "Subtitle Size"};
constexpr LocalizedText kResetPosition{
    kContext, "video_subtitle_reset_position",
    "Video subtitle menu: move the dragged subtitle back to its default place", "Reset Subtitle Position"};
constexpr LocalizedText kPlaybackSpeed{kContext, "Playback speed", "Video playback rate menu"};
// "%1" is the rate as a number.
constexpr LocalizedText kPlaybackSpeedValue{
    kContext, "a11y_playback_speed_value",
    "VoiceOver value of the playback speed control; %@ is a number such as 1.5", "%1 times"};

} // namespace

// The meeting panel's clock: one rule for every playback time shown this way.
QString formatPlaybackClock(double seconds) {
    return MeetingTranscriptMiniView::formattedDuration(seconds);
}

QString formatPlaybackRate(float rate) {
    // %g drops trailing zeros and asprintf ignores the locale, so 1.0F gives "1×" and 1.25F gives
    // "1.25×", with a point whatever the user's language.
    return QString::asprintf("%g", double(rate)) + u"×"_s;
}

namespace VideoPlayerTexts {

QString skipBackwardLabel() {
    return kSkipBackward.text();
}

QString skipForwardLabel() {
    return kSkipForward.text();
}

QString playLabel() {
    return kPlay.text();
}

QString pauseLabel() {
    return kPause.text();
}

QString enterFullScreenLabel() {
    return kEnterFullScreen.text();
}

QString exitFullScreenLabel() {
    return kExitFullScreen.text();
}

QString subtitlesLabel() {
    return kSubtitles.text();
}

QString showSubtitlesLabel() {
    return kShowSubtitles.text();
}

QString subtitleSizeLabel() {
    return kSubtitleSize.text();
}

QString resetSubtitlePositionLabel() {
    return kResetPosition.text();
}

QString playbackSpeedLabel() {
    return kPlaybackSpeed.text();
}

QString playbackSpeedValue(float rate) {
    // For 1.5F the menu form "1.5×" loses its sign and "1.5" takes the place of %1, giving "1.5
    // times" in English.
    const QString number = formatPlaybackRate(rate).remove(u'×').trimmed();
    return kPlaybackSpeedValue.text().arg(number);
}

} // namespace VideoPlayerTexts
