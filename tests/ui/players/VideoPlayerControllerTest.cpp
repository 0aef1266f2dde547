// The video page's player controller over a scripted playback and the fake
// clock: what it publishes, when it starts the playback, and which seek
// completions count.

#include "ui/players/VideoPlayerController.h"

#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeVideoPlayback.h"
#include "support/PrintTo.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Time moves only through clock.advance(), and seek completions run only in deliver(), so a test
// decides exactly what has happened at each check. Tests that need an untouched player build their
// own factory and controller and share just the clock.
class VideoPlayerControllerTest : public ::testing::Test {
protected:
    VideoPlayerControllerTest() {
        // Kept apart from currentTime on purpose: load and unload put currentTime back to 0
        // without calling onTimeUpdate, and this list shows that difference.
        controller.onTimeUpdate = [this](double seconds) { timeUpdates.push_back(seconds); };
    }

    // The playback's seek completions reach the controller through the
    // event loop.
    static void deliver() { QCoreApplication::sendPostedEvents(); }

    // A loaded 20 s video, playing from `seconds`.
    void playFrom(double seconds) {
        // play() looks at position and duration, so both are set before it. With 20 of 20 seconds
        // it does not start the playback but issues a seek to 0, which is then still pending on
        // return. Clearing the calls leaves a test with only what it causes itself.
        controller.load(video);
        playback.durationSeconds = 20;
        playback.positionSeconds = seconds;
        controller.play();
        playback.calls.clear();
    }
    // A seek issued and completed, its time published.
    void seekAndComplete(double seconds) {
        // completeSeek() merely queues the completion; the controller handles it, and publishes
        // the time, inside deliver().
        controller.seek(seconds);
        playback.completeSeek();
        deliver();
    }

    // The order of these members matters. The controller is built from the factory and the clock,
    // and playback can be bound only after that construction has made the factory create one.
    // Destruction runs in reverse, so the clock and the factory outlive the controller.
    FakeClock clock;
    FakeVideoPlaybackFactory factory;
    VideoPlayerController controller {factory, clock};
    FakeVideoPlayback& playback = *factory.last;
    std::vector<double> timeUpdates;
    const QUrl video = QUrl::fromLocalFile(u"/videos/talk.mp4"_s);
};

} // namespace

// Building a controller must leave the playback untouched, hence the empty call list, yet the
// video sink is there before any file is loaded.
TEST_F(VideoPlayerControllerTest, startsIdleWithSubtitlesAtNormalRateAndNoFile) {
    EXPECT_EQ(controller.currentTime(), 0.0);
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_FALSE(controller.isPaused());
    EXPECT_FALSE(controller.isSeeking());
    EXPECT_TRUE(controller.showsSubtitles());
    EXPECT_EQ(controller.playbackRate(), 1.0f);
    EXPECT_EQ(controller.seekCounter(), 0);
    EXPECT_FALSE(controller.currentURL().has_value());
    EXPECT_FALSE(controller.hasTimeObserver());
    EXPECT_TRUE(playback.calls.isEmpty());
    EXPECT_EQ(controller.videoSink(), playback.videoSink());
    EXPECT_NE(controller.videoSink(), nullptr);
}

// Files are compared by their cleaned path, not by the text of the URL: "." and ".." are resolved
// first. A match keeps the position, the playing state and both observers, and the playback is
// told nothing.
TEST_F(VideoPlayerControllerTest, loadingTheLoadedFileAgainChangesNothing) {
    controller.load(video);
    playback.durationSeconds = 20;
    playback.positionSeconds = 7;
    controller.play();
    clock.advance(0.1);
    ASSERT_EQ(controller.currentTime(), 7.0);
    playback.calls.clear();

    // The same file under other spellings of its path.
    for (const QUrl& same : {video, QUrl::fromLocalFile(u"/videos/./talk.mp4"_s),
                             QUrl::fromLocalFile(u"/videos/clips/../talk.mp4"_s)}) {
        SCOPED_TRACE(same.toString().toStdString());
        controller.load(same);
        EXPECT_TRUE(playback.calls.isEmpty());
        EXPECT_TRUE(controller.isPlaying());
        EXPECT_EQ(controller.currentTime(), 7.0);
        EXPECT_TRUE(controller.hasTimeObserver());
        EXPECT_TRUE(playback.hasEndObserver());
    }
}

TEST_F(VideoPlayerControllerTest, loadingAfterUnloadOrAnotherFileStartsAfresh) {
    playFrom(7);
    clock.advance(0.1);
    controller.setPlaybackRate(1.5f);
    controller.setShowsSubtitles(false);
    playback.calls.clear();
    controller.unload();
    // Unloading pauses first and only then takes the source away.
    EXPECT_EQ(playback.calls, (QStringList{u"pause"_s, u"source none"_s}));
    EXPECT_FALSE(controller.currentURL().has_value());
    EXPECT_FALSE(controller.hasTimeObserver());
    EXPECT_FALSE(playback.hasEndObserver());

    playback.calls.clear();
    controller.load(video);
    EXPECT_EQ(playback.calls, QStringList{u"source talk.mp4"_s});
    EXPECT_EQ(controller.currentTime(), 0.0);
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_EQ(controller.currentURL(), video);
    EXPECT_TRUE(controller.hasTimeObserver());
    EXPECT_TRUE(playback.hasEndObserver());
    // What the user chose outlives the file.
    EXPECT_EQ(controller.playbackRate(), 1.5f);
    EXPECT_FALSE(controller.showsSubtitles());

    playback.positionSeconds = 4;
    controller.play();
    clock.advance(0.1);
    ASSERT_EQ(controller.currentTime(), 4.0);
    playback.calls.clear();
    controller.load(QUrl::fromLocalFile(u"/videos/other.mp4"_s));
    // Replacing one file by another sets the new source directly, without the pause and the
    // "source none" that unload() issues.
    EXPECT_EQ(playback.calls, QStringList{u"source other.mp4"_s});
    EXPECT_EQ(controller.currentTime(), 0.0);
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_FALSE(controller.isPaused());
    // The 0 of load is not a playback time.
    EXPECT_EQ(timeUpdates, (std::vector<double>{7.0, 4.0}));
}

// The states (playing, paused) that toggle, play and pause lead to, and what
// the playback is told.
TEST_F(VideoPlayerControllerTest, toggleAndPauseMoveThroughTheStates) {
    // paused is never true alone: isPlaying() stays true for a started video that is paused, so a
    // toggle has to look at both. A pause before the first start is still passed to the playback
    // but leaves both flags false.
    struct Step {
        const char* action;
        bool playing;
        bool paused;
        QStringList calls;
    };
    const Step steps[] = {
        {"pause", false, false, {u"pause"_s}},
        {"toggle", true, false, {u"play 1"_s}},
        {"toggle", true, true, {u"pause"_s}},
        {"pause", true, true, {u"pause"_s}},
        {"play", true, false, {u"play 1"_s}},
        {"play", true, false, {u"play 1"_s}},
        {"pause", true, true, {u"pause"_s}},
        {"toggle", true, false, {u"play 1"_s}},
    };
    controller.load(video);
    playback.durationSeconds = 20;
    playback.positionSeconds = 3;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        playback.calls.clear();
        // Wrapped in a QByteArray because == between two const char pointers would compare
        // addresses, not text.
        const QByteArray action(step.action);
        if (action == "pause")
            controller.pause();
        else if (action == "play")
            controller.play();
        else
            controller.togglePlayPause();
        EXPECT_EQ(controller.isPlaying(), step.playing);
        EXPECT_EQ(controller.isPaused(), step.paused);
        EXPECT_EQ(playback.calls, step.calls);
    }
}

TEST_F(VideoPlayerControllerTest, publishesOnlyRealChanges) {
    controller.load(video);
    playback.durationSeconds = 20;
    playback.positionSeconds = 3;
    QSignalSpy playing(&controller, &VideoPlayerController::isPlayingChanged);
    QSignalSpy paused(&controller, &VideoPlayerController::isPausedChanged);
    QSignalSpy rate(&controller, &VideoPlayerController::playbackRateChanged);
    QSignalSpy subtitles(&controller, &VideoPlayerController::showsSubtitlesChanged);
    QSignalSpy time(&controller, &VideoPlayerController::currentTimeChanged);

    controller.play();
    controller.play();
    controller.pause();
    controller.pause();
    // 1.0 is the rate the controller starts with, so this call must not emit; the same goes for
    // subtitles set to true below.
    controller.setPlaybackRate(1.0f);
    controller.setPlaybackRate(2.0f);
    controller.setPlaybackRate(2.0f);
    controller.setShowsSubtitles(true);
    controller.setShowsSubtitles(false);
    // Pausing does not stop the time observer. currentTime goes from 0 to 3 once, and the later
    // ticks read 3 again and emit nothing.
    clock.advance(0.5);
    EXPECT_EQ(playing.count(), 1);
    EXPECT_EQ(paused.count(), 1);
    EXPECT_EQ(rate.count(), 1);
    EXPECT_EQ(subtitles.count(), 1);
    // Five ticks over a position that stood still.
    EXPECT_EQ(time.count(), 1);
    EXPECT_EQ(timeUpdates, std::vector<double>{3.0});
}

TEST_F(VideoPlayerControllerTest, timeObserverPublishesTheMovingPositionTenTimesASecond) {
    controller.load(video);
    playback.durationSeconds = 20;
    playback.positionSeconds = 0;
    controller.play();
    // Splitting each step into 99 ms and 1 ms pins the interval: after 99 ms the list still holds
    // the earlier ticks only, and the next millisecond brings the new one.
    for (int tick = 1; tick <= 3; ++tick) {
        playback.positionSeconds = tick * 0.1;
        clock.advance(std::chrono::milliseconds(99));
        EXPECT_EQ(timeUpdates.size(), size_t(tick - 1));
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(controller.currentTime(), tick * 0.1);
    }
    // Written as products because the comparison is exact and 3 * 0.1 is not the same double as
    // 0.3.
    EXPECT_EQ(timeUpdates, (std::vector<double>{0.1, 2 * 0.1, 3 * 0.1}));

    // Positions that are not numbers are never published.
    for (const double odd : {kNaN, kInfinity, -kInfinity}) {
        playback.positionSeconds = odd;
        clock.advance(0.1);
        EXPECT_EQ(controller.currentTime(), 3 * 0.1);
    }
    EXPECT_EQ(timeUpdates.size(), 3u);

    // Removed, the observer is silent; so is a controller with no file.
    controller.removeTimeObserver();
    playback.positionSeconds = 5;
    clock.advance(1.0);
    EXPECT_EQ(timeUpdates.size(), 3u);
    // The timer itself has to be gone, not just its effect.
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

TEST_F(VideoPlayerControllerTest, timeObserverIsSilentWhileASeekIsInFlight) {
    playFrom(2);
    controller.seek(9);
    // Moved away from the target so that the two can be told apart: the completion publishes the
    // position it reads, 9.2, and not the 9 that was asked for.
    playback.positionSeconds = 9.2;
    clock.advance(0.5);
    // Still the 0 of load, as no tick ran between play and the seek. Five tick intervals have
    // passed since, and none of them may publish while the seek is open.
    EXPECT_EQ(controller.currentTime(), 0.0);
    EXPECT_TRUE(timeUpdates.empty());

    playback.completeSeek();
    deliver();
    EXPECT_EQ(controller.currentTime(), 9.2);
    EXPECT_EQ(timeUpdates, std::vector<double>{9.2});
}

// play() restarts when the position is no more than 50 ms short of the duration, so for 20 s the
// limit is 19.95: 19.95 restarts and 19.9499 does not. A position that is not a number never
// counts as the end and simply starts.
TEST_F(VideoPlayerControllerTest, playAtTheEndRestartsFromTheBeginningAfterTheSeek) {
    struct Case {
        const char* name;
        double position;
        bool reportedEnd;
        bool restarts;
    };
    // The reported end counts whatever the position reads.
    const Case cases[] = {
        {"at the duration", 20.0, false, true},
        {"50 ms before it", 19.95, false, true},
        {"just over 50 ms before it", 19.9499, false, false},
        {"past it", 20.3, false, true},
        {"reported end, short of the duration", 19.9, true, true},
        {"middle", 10.0, false, false},
        {"no position", kNaN, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case, so that no flag, pending seek or published time carries over
        // from the one before.
        FakeVideoPlaybackFactory players;
        VideoPlayerController player(players, clock);
        FakeVideoPlayback& fake = *players.last;
        player.load(video);
        fake.durationSeconds = 20;
        fake.positionSeconds = c.position;
        fake.atEnd = c.reportedEnd;
        fake.calls.clear();

        player.play();
        EXPECT_TRUE(player.isPlaying());
        if (!c.restarts) {
            EXPECT_EQ(fake.calls, QStringList{u"play 1"_s});
            continue;
        }
        EXPECT_EQ(fake.calls, QStringList{u"seek 0"_s});
        EXPECT_TRUE(player.isSeeking());
        fake.completeSeek();
        // The seek is done but its completion is only queued. The start has to wait for the
        // completion to run on the event loop, so nothing is added before deliver().
        EXPECT_EQ(fake.calls, QStringList{u"seek 0"_s});
        deliver();
        EXPECT_EQ(fake.calls, (QStringList{u"seek 0"_s, u"play 1"_s}));
        EXPECT_FALSE(player.isSeeking());
        EXPECT_EQ(player.currentTime(), 0.0);
    }
}

// With no sound output the playback refuses to start: the controller reads
// neither playing nor paused, and says so once per refused start, also for
// the start that waited for the restart's seek from the end.
TEST_F(VideoPlayerControllerTest, aStartThePlaybackRefusesEndsPlayingAndIsReported) {
    controller.load(video);
    playback.durationSeconds = 20;
    playback.positionSeconds = 4;
    playback.noSoundOutput = true;
    QSignalSpy failed(&controller, &VideoPlayerController::playbackFailed);
    QSignalSpy playing(&controller, &VideoPlayerController::isPlayingChanged);

    controller.play();
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_FALSE(controller.isPaused());
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(playback.state(), VideoPlayback::State::paused);

    // At the duration, play() becomes a restart. isPlaying() reads true while the seek runs, and
    // the refusal can only show up when the completion tries to start the playback.
    playback.positionSeconds = 20;
    controller.play();
    EXPECT_TRUE(controller.isPlaying()) << "waits for the restart's seek";
    EXPECT_EQ(failed.count(), 1);
    playback.completeSeek();
    deliver();
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_EQ(failed.count(), 2);
    // Each refused start turns isPlaying on and off again, so two of them make four changes.
    EXPECT_EQ(playing.count(), 4);

    // Once an output is there again, the next start plays.
    playback.noSoundOutput = false;
    // A refused start leaves the controller neither playing nor paused, so the toggle acts as a
    // first play.
    controller.togglePlayPause();
    EXPECT_TRUE(controller.isPlaying());
    EXPECT_EQ(playback.state(), VideoPlayback::State::playing);
    EXPECT_EQ(failed.count(), 2);
}

// Position 50 lies beyond the durations 0 and -1, so a bare comparison would take it for the end
// and seek to 0. Only a finite duration above zero may be used for that check. No file is loaded
// here either; play() is passed on all the same.
TEST_F(VideoPlayerControllerTest, playWithoutAKnownDurationSimplyStarts) {
    for (const double duration : {kNaN, kInfinity, 0.0, -1.0}) {
        SCOPED_TRACE(duration);
        FakeVideoPlaybackFactory players;
        VideoPlayerController player(players, clock);
        players.last->durationSeconds = duration;
        players.last->positionSeconds = 50;
        player.play();
        EXPECT_EQ(players.last->calls, QStringList{u"play 1"_s});
    }
}

TEST_F(VideoPlayerControllerTest, pauseBeforeTheRestartCompletesKeepsTheVideoPausedAtTheBeginning) {
    // Starting at the duration leaves the restart's seek pending, as the next line confirms.
    playFrom(20);
    ASSERT_EQ(playback.pendingSeekCount(), 1);
    controller.pause();
    playback.completeSeek();
    deliver();
    // The pause withdraws the start that the restart still owed: its completion publishes 0 but
    // adds no "play 1".
    EXPECT_EQ(playback.calls, QStringList{u"pause"_s});
    EXPECT_TRUE(controller.isPlaying());
    EXPECT_TRUE(controller.isPaused());
    EXPECT_EQ(controller.currentTime(), 0.0);
}

// Another seek while the restart's seek is in flight takes over its start:
// the state that reads playing is playing once the latest seek is done.
TEST_F(VideoPlayerControllerTest, aSeekThatSupersedesTheRestartResumesPlaybackWhenItCompletes) {
    struct Case {
        const char* name;
        bool pausedMeanwhile;
        bool finished;
        bool resumes;
    };
    const Case cases[] = {
        {"playing", false, true, true},
        {"paused before it completed", true, true, false},
        {"the later seek did not finish", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playFrom(20);
        controller.seek(6);
        if (c.pausedMeanwhile)
            controller.pause();
        // The restart's own seek is cancelled by the later one.
        EXPECT_EQ(playback.pendingSeekCount(), 1);
        // Runs the completion of the cancelled restart. It no longer belongs to the latest seek,
        // so it must neither clear the seeking flag nor start the playback.
        deliver();
        EXPECT_TRUE(controller.isSeeking());
        EXPECT_FALSE(playback.calls.contains(u"play 1"_s));

        playback.completeSeek(c.finished);
        deliver();
        EXPECT_FALSE(controller.isSeeking());
        EXPECT_EQ(controller.currentTime(), 6.0);
        // The owed start passes to the latest seek and is made only if that seek finished and the
        // controller was not paused in between. The seeking flag and the published time do not
        // depend on either: all three cases end at 6.
        EXPECT_EQ(playback.calls.count(u"play 1"_s), c.resumes ? 1 : 0);
        EXPECT_EQ(controller.isPlaying(), true);
        EXPECT_EQ(controller.isPaused(), c.pausedMeanwhile);

        // A later plain seek owes no start.
        playback.calls.clear();
        controller.pause();
        seekAndComplete(3);
        EXPECT_FALSE(playback.calls.contains(u"play 1"_s));
        // Without this the next playFrom() would load a file that is already loaded, which changes
        // nothing, and the case would begin in the state this one left.
        controller.unload();
    }
}

TEST_F(VideoPlayerControllerTest, onlyTheLatestSeekClearsTheFlagPublishesAndCallsBack) {
    playFrom(2);
    int firstCompletions = 0;
    int secondCompletions = 0;
    QSignalSpy seeking(&controller, &VideoPlayerController::isSeekingChanged);
    controller.seek(5, [&] { ++firstCompletions; });
    controller.seek(8, [&] { ++secondCompletions; });
    // Counts the seeks issued, not those completed.
    EXPECT_EQ(controller.seekCounter(), 2);
    EXPECT_EQ(playback.calls, (QStringList{u"seek 5"_s, u"seek 8"_s}));
    // The first one was cancelled as the second was issued; its completion
    // is still on its way.
    EXPECT_EQ(playback.pendingSeekCount(), 1);
    deliver();
    EXPECT_TRUE(controller.isSeeking());
    EXPECT_TRUE(timeUpdates.empty());

    playback.completeSeek();
    // No callback runs from inside completeSeek(); it waits for the event loop like the rest of
    // the completion.
    EXPECT_EQ(secondCompletions, 0);
    deliver();
    EXPECT_FALSE(controller.isSeeking());
    EXPECT_EQ(controller.currentTime(), 8.0);
    EXPECT_EQ(timeUpdates, std::vector<double>{8.0});
    // A superseded seek never calls back, not even late. Code that relies on the callback must be
    // ready for it not to come.
    EXPECT_EQ(firstCompletions, 0);
    EXPECT_EQ(secondCompletions, 1);
    // On with the first seek and off with the last completion. The second seek finds the flag
    // already set and emits nothing.
    EXPECT_EQ(seeking.count(), 2);
}

TEST_F(VideoPlayerControllerTest, anUnfinishedLatestSeekStillClearsTheFlagAndPublishesButDoesNotCallBack) {
    playFrom(2);
    int completions = 0;
    controller.seek(5, [&] { ++completions; });
    // The player stopped short of the target. The completion publishes where it stands, 4.5 and
    // not 5, and clears the flag so that the time observer is not silenced for good, but the
    // callback is kept for seeks that finished.
    playback.positionSeconds = 4.5;
    playback.completeSeek(false);
    deliver();
    EXPECT_FALSE(controller.isSeeking());
    EXPECT_EQ(controller.currentTime(), 4.5);
    EXPECT_EQ(timeUpdates, std::vector<double>{4.5});
    EXPECT_EQ(completions, 0);
}

TEST_F(VideoPlayerControllerTest, aSeekCompletedOnAnotherThreadIsHandledOnThisOne) {
    playFrom(2);
    std::vector<bool> onThisThread;
    // Both ways out of the controller note the thread they run on, which should be the one the
    // controller object lives in.
    controller.onTimeUpdate = [&](double) { onThisThread.push_back(QThread::currentThread() == controller.thread()); };
    controller.seek(5, [&] { onThisThread.push_back(QThread::currentThread() == controller.thread()); });
    playback.completeSeekOnAnotherThread();
    // Nothing was touched from that thread.
    EXPECT_TRUE(controller.isSeeking());
    EXPECT_TRUE(onThisThread.empty());
    deliver();
    EXPECT_FALSE(controller.isSeeking());
    // One entry comes from the published time and one from the seek's own callback.
    EXPECT_EQ(onThisThread, (std::vector<bool>{true, true}));
}

TEST_F(VideoPlayerControllerTest, completionsAfterTheControllerIsGoneAreIgnored) {
    FakeVideoPlaybackFactory players;
    auto player = std::make_unique<VideoPlayerController>(players, clock);
    FakeVideoPlayback& fake = *players.last;
    player->load(video);
    int completions = 0;
    player->seek(4, [&] { ++completions; });
    // The completion is queued while the controller still exists, and the controller is destroyed
    // before the queue runs. Handling it then would reach into a deleted object, so it has to be
    // dropped together with the callback.
    fake.completeSeek();
    player.reset();
    deliver();
    EXPECT_EQ(completions, 0);
}

// Targets below 0 and past the 20 s of the video go to the playback as they are. Keeping a target
// inside the video is the work of skip(), not of seek().
TEST_F(VideoPlayerControllerTest, seekPassesTheTargetUnclamped) {
    playFrom(2);
    for (const double target : {-3.0, 25.0, 7.25}) {
        playback.calls.clear();
        controller.seek(target);
        EXPECT_EQ(playback.calls, QStringList{u"seek %1"_s.arg(target)});
    }
}

TEST_F(VideoPlayerControllerTest, skipStartsFromThePublishedTimeWithinTheVideo) {
    struct Case {
        double from;
        double offset;
        double duration;
        double target;
    };
    // The target is the published time plus the offset, held between 0 and the duration: 2 - 5
    // gives 0, and 10 + 15 gives 20 in a 20 s video. A duration that is not finite and positive
    // only removes the upper limit, so 25 stands. An offset of NaN or minus infinity leads to 0.
    const Case cases[] = {
        {2, -5, 20, 0},
        {10, 15, 20, 20},
        {10, 15, 30, 25},
        {10, 15, 0, 25},
        {10, 15, -4, 25},
        {10, 15, kNaN, 25},
        {10, 15, kInfinity, 25},
        {10, kNaN, 20, 0},
        {10, -kInfinity, 20, 0},
    };
    controller.load(video);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.offset << " of " << c.duration);
        playback.positionSeconds = c.from;
        // skip() reckons from currentTime, not from the playback's position, so the starting point
        // has to be published by a completed seek first.
        seekAndComplete(c.from);
        ASSERT_EQ(controller.currentTime(), c.from);
        playback.calls.clear();
        controller.skip(c.offset, c.duration);
        EXPECT_EQ(playback.calls, QStringList{u"seek %1"_s.arg(c.target)});
        playback.completeSeek();
        deliver();
    }
}

TEST_F(VideoPlayerControllerTest, quickSkipsEachStartFromTheLastPublishedTime) {
    playFrom(10);
    seekAndComplete(10);
    playback.calls.clear();
    controller.skip(15, 60);
    controller.skip(15, 60);
    controller.skip(-5, 60);
    // The published time stays at 10 while the seeks are in flight, so the skips do not add up: 10
    // + 15 twice, then 10 - 5.
    EXPECT_EQ(playback.calls, (QStringList{u"seek 25"_s, u"seek 25"_s, u"seek 5"_s}));
}

TEST_F(VideoPlayerControllerTest, rateWaitsForTheNextStartUnlessPlaying) {
    controller.load(video);
    playback.durationSeconds = 20;
    playback.positionSeconds = 3;
    playback.calls.clear();
    controller.setPlaybackRate(1.25f);
    // The rate reaches the playback as part of a play call, so passing it on now would start the
    // video. It is stored for the next start.
    EXPECT_TRUE(playback.calls.isEmpty());
    controller.play();
    EXPECT_EQ(playback.calls, QStringList{u"play 1.25"_s});

    controller.setPlaybackRate(2.0f);
    // While playing, a new rate is passed on at once as another play call.
    EXPECT_EQ(playback.calls, (QStringList{u"play 1.25"_s, u"play 2"_s}));

    controller.pause();
    playback.calls.clear();
    controller.setPlaybackRate(0.75f);
    EXPECT_TRUE(playback.calls.isEmpty());
    controller.togglePlayPause();
    EXPECT_EQ(playback.calls, QStringList{u"play 0.75"_s});
    EXPECT_EQ(playback.rate(), 0.75);
}

TEST_F(VideoPlayerControllerTest, theEndOfTheFileEndsThePlaybackAndKeepsTheLastPosition) {
    for (const bool pausedFirst : {false, true}) {
        SCOPED_TRACE(pausedFirst);
        playFrom(19);
        // This tick publishes 19.9. The 20.1 set below is never seen by a tick, and the end of the
        // file does not publish it either, so 19.9 stays.
        playback.positionSeconds = 19.9;
        clock.advance(0.1);
        if (pausedFirst)
            controller.pause();
        playback.positionSeconds = 20.1;
        playback.reachEnd();
        EXPECT_FALSE(controller.isPlaying());
        EXPECT_FALSE(controller.isPaused());
        EXPECT_EQ(controller.currentTime(), 19.9);
        // Makes the next round's load() a real one instead of a repeat of the same file.
        controller.unload();
    }
}

TEST_F(VideoPlayerControllerTest, unloadClearsTheSeekFlagAndTheLatestCompletionStillPublishes) {
    playFrom(2);
    controller.seek(9);
    ASSERT_TRUE(controller.isSeeking());
    controller.unload();
    EXPECT_FALSE(controller.isSeeking());
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_EQ(controller.currentTime(), 0.0);
    // The counter is not reset by unload(), so the seek still in flight remains the latest one and
    // its completion is handled.
    EXPECT_EQ(controller.seekCounter(), 1);

    // Its completion (the file was released under it) lands afterwards and
    // publishes what the player reads, which is nothing without a file.
    QSignalSpy seeking(&controller, &VideoPlayerController::isSeekingChanged);
    deliver();
    EXPECT_FALSE(controller.isSeeking());
    // unload() has already cleared the flag, before this spy existed, so the late completion finds
    // nothing to change.
    EXPECT_EQ(seeking.count(), 0);
    EXPECT_EQ(controller.currentTime(), 0.0);
    EXPECT_TRUE(timeUpdates.empty());
}

TEST_F(VideoPlayerControllerTest, aTimeUpdateMayUnloadTheController) {
    playFrom(2);
    // The callback empties the very member it was called through and then unloads, which removes
    // the observer whose tick is running. This works only if the callable stays alive until it
    // returns and the tick relies on neither afterwards.
    controller.onTimeUpdate = [this](double) {
        controller.onTimeUpdate = nullptr;
        controller.unload();
    };
    playback.positionSeconds = 2.1;
    clock.advance(0.1);
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_FALSE(controller.onTimeUpdate);
    EXPECT_FALSE(controller.hasTimeObserver());
}
