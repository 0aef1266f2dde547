// When the stall watch runs: from a start or a seek, until a pause (once a
// seek it still applies has taken) or a stop. The player has no media, so it
// never moves and never takes a seek; the watch's checks run on a fake clock.

#include "platform/media/MediaPlayerStallWatch.h"

#include "fakes/core/FakeClock.h"
#include "support/LogCapture.h"

#include <QMediaPlayer>
#include <QObject>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

struct WatchScene {
    QObject context;
    QMediaPlayer player;
    FakeClock clock;
    MediaPlayerStallWatch watch {player, clock, &context, u"Playback"_s};
    // Longer than the ten attempts a dropped seek gets, at 50 ms each.
    void checkForASecond() { clock.advance(std::chrono::seconds(1)); }
};

struct Step {
    std::string what;
    std::function<void(WatchScene&)> act;
    bool watching;
};

} // namespace

TEST(MediaPlayerStallWatch, watchesFromAStartOrASeekUntilAPauseOrAStop) {
    // The backend the program pins (the note player's factory does so too):
    // Debian's Qt tries GStreamer first.
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    const auto start = [](WatchScene& s) { s.watch.playStarted(); };
    const auto pause = [](WatchScene& s) { s.watch.paused(); };
    // The player stands at 0 and cannot seek: a seek to 5 s stays pending.
    const auto seekAway = [](WatchScene& s) { s.watch.seekIssued(5000); };
    const auto seekHere = [](WatchScene& s) { s.watch.seekIssued(0); };
    const auto wait = [](WatchScene& s) { s.checkForASecond(); };
    const auto stop = [](WatchScene& s) { s.watch.stop(); };
    const std::vector<std::vector<Step>> cases {
        {{"start", start, true}, {"checks", wait, true}, {"pause", pause, false}},
        {{"start", start, true}, {"stop", stop, false}},
        {{"seek in place", seekHere, true}, {"pause", pause, false}},
        // A pause lets a seek still pending take, then ends the watch.
        {{"seek away", seekAway, true}, {"pause", pause, true}, {"its attempts", wait, false}},
        // A resume before that keeps watching after the seek is given up.
        {{"seek away", seekAway, true}, {"pause", pause, true}, {"resume", start, true}, {"checks", wait, true}},
        {{"start", start, true}, {"pause", pause, false}, {"resume", start, true}, {"checks", wait, true}},
        {{"start", start, true}, {"seek away", seekAway, true}, {"stop", stop, false}, {"checks", wait, false}},
    };
    for (const std::vector<Step>& steps : cases) {
        WatchScene scene;
        LogCapture log;
        std::string done;
        for (const Step& step : steps) {
            done += (done.empty() ? "" : ", ") + step.what;
            step.act(scene);
            EXPECT_EQ(scene.watch.isWatching(), step.watching) << done;
            EXPECT_EQ(scene.clock.pendingTimerCount(), step.watching ? 1 : 0) << done;
        }
        // A player that is not playing stands still with reason.
        EXPECT_EQ(log.countStartingWith(u"[Playback] restarted stalled rendering"_s), 0) << done;
    }
}
