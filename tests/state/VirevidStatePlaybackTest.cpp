/*
 * Checks how the state plays, pauses, seeks, stops and recycles notes, using fake players and a
 * clock that moves only when a test advances it. A fresh play that succeeds makes one player,
 * marks its note as the playing one and leaves one pending timer, and the tests follow these three
 * things through each later step. The position reaches the playback clock only through that timer,
 * so a test first sets the fake's position and then advances the time. The fake also records its
 * calls in order, which shows whether a player was resumed, replaced or left alone.
 */
#include "state/VirevidState.h"

#include "StateHarness.h"
#include "StateSignals.h"
#include "state/PlaybackSpeed.h"
#include "state/ProgressTicker.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/NoteMediaReferences.h"
#include "state/library/StateLibraryLifecycle.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "state/library/LibraryState.h"
#include "state/recording/RecordingState.h"

#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<Message> makePlaybackNote(const std::optional<QString>& file, bool deleted = false) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-01 09:00"_s, 1'772'355'600.0,
                                          MessageSourceType::recorded, std::nullopt);
    note->setText(u"words"_s);
    if (file)
        note->setAudioFileURLString(QUrl::fromLocalFile(*file).toString(QUrl::FullyEncoded));
    note->setIsDeleted(deleted);
    return note;
}

// Takes the path back out of the note's URL, so that a test compares the player's file with what
// the note really holds. The URL is dereferenced unchecked, so the note must have an audio file;
// `silent` must not be passed here.
QString playerPathOf(const Message& note) {
    return mediaPathOf(*audioFileURL(note));
}

// The member order matters. The notes are initialised before the constructor body lists them, and
// the state is declared after the harness it is built from, so it is destroyed first. `log` comes
// first and therefore captures during the whole life of the others.
class VirevidStatePlayback : public ::testing::Test {
protected:
    VirevidStatePlayback() { state->setMessages({first, second, recycled, silent}); }

    // The player made last. Once a second note plays this is the new one, so a test that still
    // needs the earlier player keeps its own pointer to it.
    FakeAudioPlayer* player() const { return harness.players.last(); }

    LogCapture log;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    std::shared_ptr<Message> first = makePlaybackNote(u"/tmp/murmur-playback/first.m4a"_s);
    std::shared_ptr<Message> second = makePlaybackNote(u"/tmp/murmur-playback/second.m4a"_s);
    std::shared_ptr<Message> recycled = makePlaybackNote(u"/tmp/murmur-playback/recycled.m4a"_s, true);
    std::shared_ptr<Message> silent = makePlaybackNote(std::nullopt);
};

} // namespace

// The detail page sets its player's rate from the raw value, and a stored
// rate decodes only when it is exactly one of the offered ones.
TEST(PlaybackSpeed, listsItsRatesInOrderAndDecodesOnlyExactOnes) {
    const std::vector<PlaybackSpeed> expected{PlaybackSpeed::x0_5,  PlaybackSpeed::x0_75, PlaybackSpeed::x1_0,
                                              PlaybackSpeed::x1_25, PlaybackSpeed::x1_5,  PlaybackSpeed::x2_0};
    ASSERT_EQ(allPlaybackSpeeds(), expected);
    // Paired by index with `expected`, so both lists must keep the same order. All six rates are
    // exact binary fractions, which makes the plain float comparison reliable.
    const float rates[] = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(playbackSpeedRawValue(expected[i]), rates[i]);

    struct Case {
        float raw;
        std::optional<PlaybackSpeed> speed;
    };
    // The value just above 1.0 would decode if the lookup allowed a tolerance, and 1.75 would if
    // it rounded to the nearest rate. NaN equals nothing, not even itself, so it must end as no
    // speed too.
    const Case cases[] = {
        {0.5f, PlaybackSpeed::x0_5},
        {0.75f, PlaybackSpeed::x0_75},
        {1.0f, PlaybackSpeed::x1_0},
        {1.25f, PlaybackSpeed::x1_25},
        {1.5f, PlaybackSpeed::x1_5},
        {2.0f, PlaybackSpeed::x2_0},
        {std::nextafter(1.0f, 2.0f), std::nullopt},
        {1.75f, std::nullopt},
        {0.0f, std::nullopt},
        {-1.0f, std::nullopt},
        {3.0f, std::nullopt},
        {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(playbackSpeedFromRaw(c.raw), c.speed);
    }
}

TEST_F(VirevidStatePlayback, playsALiveNoteAndFollowsItsPositionOnTheClock) {
    // Both spies are connected before the play, so they also count what starting publishes.
    QSignalSpy playing(state.get(), &VirevidState::currentlyPlayingMessageIDChanged);
    QSignalSpy clock(state->recording().playbackClock.get(), &PlaybackClock::currentTimeChanged);

    ASSERT_TRUE(state->recording().playAudioForMessage(*first, false));
    ASSERT_NE(player(), nullptr);
    EXPECT_EQ(player()->file(), playerPathOf(*first));
    EXPECT_EQ(player()->calls, QStringList{u"play"_s});
    EXPECT_EQ(state->recording().audioPlayer.get(), player());
    EXPECT_EQ(state->currentlyPlayingMessageID(), first->id());
    EXPECT_EQ(playing.count(), 1);
    EXPECT_EQ(harness.clock.pendingTimerCount(), 1);

    // Twenty times a second at most, and only when the position moved.
    player()->position = 1.5;
    harness.clock.advance(49ms);
    EXPECT_EQ(clock.count(), 0);
    harness.clock.advance(1ms);
    EXPECT_EQ(clock.count(), 1);
    EXPECT_EQ(state->recording().playbackClock->currentTime(), 1.5);
    // Four more 50 ms periods pass here, but the position is still 1.5, so the count stays at 1.
    harness.clock.advance(200ms);
    EXPECT_EQ(clock.count(), 1);
    player()->position = 1.75;
    harness.clock.advance(50ms);
    EXPECT_EQ(clock.count(), 2);
    EXPECT_EQ(state->recording().playbackClock->currentTime(), 1.75);
}

// Only the listed notes play: one in the Recycle Bin only when allowed,
// and one without an audio file never, without a line.
TEST_F(VirevidStatePlayback, playsOnlyPlayableNotesWithAnAudioFile) {
    // Never handed to `setMessages`, so it is refused whatever `allowRecycled` says. Only the flag
    // named in the logged line differs.
    const std::shared_ptr<Message> unlisted = makePlaybackNote(u"/tmp/murmur-playback/unlisted.m4a"_s);
    const QString refusedStrict = u"playAudioForMessage: refusing — message not playable (allowRecycled=false)"_s;
    const QString refusedLoose = u"playAudioForMessage: refusing — message not playable (allowRecycled=true)"_s;
    struct Case {
        const char* name;
        std::shared_ptr<Message> note;
        bool allowRecycled;
        bool plays;
        std::optional<QString> line;
    };
    const Case cases[] = {
        {"recycled, not allowed", recycled, false, false, refusedStrict},
        {"recycled, allowed", recycled, true, true, std::nullopt},
        {"live, recycled allowed", first, true, true, std::nullopt},
        {"not listed", unlisted, false, false, refusedStrict},
        {"not listed, recycled allowed", unlisted, true, false, refusedLoose},
        {"no audio file", silent, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a player running. Stopping first, and clearing the log
        // only after that, leaves each case with just the effects and lines of its own call.
        state->recording().stopPlayback();
        log.clear();
        const int created = harness.players.created;

        EXPECT_EQ(state->recording().playAudioForMessage(*c.note, c.allowRecycled), c.plays);
        // A refusal must come before a player is made, so the factory's count may not move for it.
        EXPECT_EQ(harness.players.created, created + (c.plays ? 1 : 0));
        EXPECT_EQ(state->currentlyPlayingMessageID(), c.plays ? std::optional<QUuid>(c.note->id()) : std::nullopt);
        // For a refused note the whole log has to be that one line. Otherwise only lines with this
        // prefix are ruled out, so unrelated messages do not fail the case.
        if (c.line)
            EXPECT_EQ(log.lines(), QStringList{*c.line});
        else
            EXPECT_EQ(log.countStartingWith(u"playAudioForMessage"_s), 0);
    }
    // From a time, a recycled note never plays.
    EXPECT_FALSE(state->recording().playAudioFromTimestamp(*recycled, 1.0));
    EXPECT_FALSE(state->recording().playAudioFromTimestamp(*silent, 1.0));
}

// A file the check refuses changes nothing: the note that was playing plays on.
TEST_F(VirevidStatePlayback, refusedFileKeepsTheCurrentPlayback) {
    // `refuse` changes the harness only after the first note is playing, so the failure can hit
    // nothing but the second one. `play` chooses the entry point, because the two log different
    // prefixes.
    struct Case {
        const char* name;
        std::function<void(StateHarness&)> refuse;
        std::function<bool(VirevidState&, const Message&)> play;
        QString line;
    };
    const Case cases[] = {
        {"player cannot be made, from the beginning",
         [this](StateHarness& h) { h.players.refusedFiles = {playerPathOf(*second)}; },
         [](VirevidState& s, const Message& note) { return s.recording().playAudioForMessage(note, false); },
         u"Error playing audio: Playback is not available yet."_s},
        {"player cannot be made, from a time",
         [this](StateHarness& h) { h.players.refusedFiles = {playerPathOf(*second)}; },
         [](VirevidState& s, const Message& note) { return s.recording().playAudioFromTimestamp(note, 2.0); },
         u"Error playing audio from timestamp: Playback is not available yet."_s},
        {"format without a sample rate",
         [](StateHarness& h) { h.playbackMedia.audioFile.format.sampleRate = 0; },
         [](VirevidState& s, const Message& note) { return s.recording().playAudioForMessage(note, false); },
         u"Error playing audio: The audio file has no valid sample rate."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What `refuse` sets stays in the harness, so each case gets its own; otherwise the
        // refused file would still be in force in the later cases.
        StateHarness scene;
        auto sceneState = scene.makeState();
        sceneState->setMessages({first, second});
        ASSERT_TRUE(sceneState->recording().playAudioForMessage(*first, false));
        FakeAudioPlayer* const playing = scene.players.last();
        playing->position = 3.0;
        c.refuse(scene);
        // Begins after the first note has started, so it holds only what the refused call logs.
        LogCapture lines;

        EXPECT_FALSE(c.play(*sceneState, *second));
        EXPECT_TRUE(lines.contains(c.line)) << lines.lines().join(u'\n').toStdString();
        EXPECT_EQ(sceneState->recording().audioPlayer.get(), playing);
        EXPECT_TRUE(playing->isPlaying());
        // A single "play" shows that the first player was neither stopped nor restarted on the
        // way.
        EXPECT_EQ(playing->calls, QStringList{u"play"_s});
        EXPECT_EQ(sceneState->currentlyPlayingMessageID(), first->id());
        EXPECT_EQ(scene.clock.pendingTimerCount(), 1);
        // The timer must still read the old player: one 50 ms period later the clock shows the 3.0
        // set above.
        scene.clock.advance(50ms);
        EXPECT_EQ(sceneState->recording().playbackClock->currentTime(), 3.0);
    }
}

// A player that does not start ends playback altogether, the note that
// played before included.
TEST_F(VirevidStatePlayback, playerThatDoesNotStartEndsPlayback) {
    struct Case {
        const char* name;
        std::function<bool(VirevidState&, const Message&)> play;
        QString line;
    };
    const Case cases[] = {
        {"from the beginning", [](VirevidState& s, const Message& note) { return s.recording().playAudioForMessage(note, false); },
         u"Error playing audio: player did not start"_s},
        {"from a time", [](VirevidState& s, const Message& note) { return s.recording().playAudioFromTimestamp(note, 2.0); },
         u"Error playing audio from timestamp: player did not start"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(state->recording().playAudioForMessage(*first, false));
        int starts = 0;
        // Swapped in only once the first note is playing, so that note starts normally and just
        // the second one's start fails. The count of 1 checked below rules out a retry.
        state->recording().startNotePlayer = [&starts](AudioPlayer&) {
            ++starts;
            return false;
        };
        log.clear();

        EXPECT_FALSE(c.play(*state, *second));
        EXPECT_EQ(starts, 1);
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(state->recording().audioPlayer, nullptr);
        // Neither the replaced player nor the one that failed to start may be left alive.
        EXPECT_EQ(harness.players.alive(), 0);
        EXPECT_EQ(state->currentlyPlayingMessageID(), std::nullopt);
        EXPECT_EQ(harness.clock.pendingTimerCount(), 0);
        state->recording().startNotePlayer = [](AudioPlayer& player) { return player.play(); };
    }
}

// The state's own starter plays the player and reports whether it started.
TEST_F(VirevidStatePlayback, defaultStarterPlaysThePlayer) {
    // Here the starter is left alone and the fake's own `play()` fails, so the false result has to
    // come from the state passing it on. The second attempt shows that a failed start does not
    // block the next play.
    harness.players.playSucceeds = false;
    EXPECT_FALSE(state->recording().playAudioForMessage(*first, false));
    EXPECT_TRUE(log.contains(u"Error playing audio: player did not start"_s));
    harness.players.playSucceeds = true;
    EXPECT_TRUE(state->recording().playAudioForMessage(*first, false));
    EXPECT_TRUE(player()->isPlaying());
}

// A time inside the recording moves there; 0 or less, the end or beyond leave
// the position where it is, for a new player as for a continued one.
TEST_F(VirevidStatePlayback, seeksOnlyToATimeInsideTheRecording) {
    // With 10 seconds of audio, 4.5 and 7.25 lie inside, while 10.0 equals the duration and
    // already counts as outside. For a continued player 60.0 leaves 3.0 as it was; it is not
    // clamped to the end.
    harness.players.duration = 10.0;
    struct Case {
        bool continued;
        double seconds;
        double position;
    };
    const Case cases[] = {
        {false, 0.0, 0.0},  {false, -2.0, 0.0}, {false, 4.5, 4.5},  {false, 10.0, 0.0}, {false, 60.0, 0.0},
        {true, 0.0, 3.0},   {true, -2.0, 3.0},  {true, 7.25, 7.25}, {true, 10.0, 3.0},  {true, 60.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.continued ? "continued " : "new ") << c.seconds);
        state->recording().stopPlayback();
        // Position 3.0 tells "left where it was" apart from "moved to 0", which would look the
        // same on a new player. This player is still running when it is continued, not paused.
        if (c.continued) {
            ASSERT_TRUE(state->recording().playAudioForMessage(*first, false));
            player()->position = 3.0;
        }
        const int created = harness.players.created;

        EXPECT_TRUE(state->recording().playAudioFromTimestamp(*first, c.seconds));
        // Continuing the same note must reuse its player. The play itself succeeds even when the
        // time is out of range and no seek happens.
        EXPECT_EQ(harness.players.created, created + (c.continued ? 0 : 1));
        EXPECT_EQ(player()->currentTime(), c.position);
        EXPECT_TRUE(player()->isPlaying());
        EXPECT_EQ(state->currentlyPlayingMessageID(), first->id());
        EXPECT_EQ(harness.clock.pendingTimerCount(), 1);
    }
}

TEST_F(VirevidStatePlayback, pauseKeepsTheNoteAndPlayFromATimeContinuesTheSamePlayer) {
    ASSERT_TRUE(state->recording().playAudioForMessage(*first, false));
    FakeAudioPlayer* const playing = player();
    playing->position = 2.0;
    // Lets the clock publish 2.0 before the spies are connected, so their counts start from zero
    // for the pause.
    harness.clock.advance(50ms);
    QSignalSpy clock(state->recording().playbackClock.get(), &PlaybackClock::currentTimeChanged);
    QSignalSpy marked(state.get(), &VirevidState::currentlyPlayingMessageIDChanged);
    int starts = 0;
    // Counts and still plays, so a resume that went through the starter would succeed and be
    // caught only by the count.
    state->recording().startNotePlayer = [&starts](AudioPlayer& player) {
        ++starts;
        return player.play();
    };

    state->recording().pausePlayback();
    EXPECT_FALSE(playing->isPlaying());
    EXPECT_EQ(harness.clock.pendingTimerCount(), 0);
    EXPECT_EQ(state->currentlyPlayingMessageID(), first->id());
    // A paused player publishes no position, even when it is moved.
    playing->position = 2.5;
    // Ten 50 ms periods pass, so a timer that survived the pause would have published 2.5.
    harness.clock.advance(500ms);
    EXPECT_EQ(clock.count(), 0);
    // Pausing again does nothing.
    state->recording().pausePlayback();
    EXPECT_EQ(playing->calls, (QStringList{u"play"_s, u"pause"_s}));

    ASSERT_TRUE(state->recording().playAudioFromTimestamp(*first, 6.0));
    EXPECT_EQ(harness.players.created, 1);
    EXPECT_EQ(state->recording().audioPlayer.get(), playing);
    EXPECT_EQ(starts, 0) << "a paused player is resumed directly";
    // The order counts: the player is resumed first and moved after that.
    EXPECT_EQ(playing->calls, (QStringList{u"play"_s, u"pause"_s, u"play"_s, u"seek 6"_s}));
    EXPECT_EQ(harness.clock.pendingTimerCount(), 1);
    // The pause kept the note marked, so resuming it changes nothing to announce.
    EXPECT_EQ(marked.count(), 0);
    harness.clock.advance(50ms);
    EXPECT_EQ(state->recording().playbackClock->currentTime(), 6.0);
}

// Another note's play from a time replaces a paused player.
TEST_F(VirevidStatePlayback, playFromATimeOfAnotherNoteReplacesThePausedPlayer) {
    ASSERT_TRUE(state->recording().playAudioForMessage(*first, false));
    state->recording().pausePlayback();
    // Holding the old player keeps it alive after the state lets go of it. Its calls can then
    // still be read, and the new player cannot turn up at the same address and upset the
    // comparison below.
    const std::shared_ptr<AudioPlayer> paused = state->recording().audioPlayer;

    ASSERT_TRUE(state->recording().playAudioFromTimestamp(*second, 1.0));
    EXPECT_EQ(harness.players.created, 2);
    EXPECT_NE(state->recording().audioPlayer, paused);
    EXPECT_EQ(player()->file(), playerPathOf(*second));
    // A new player is also started before it is moved.
    EXPECT_EQ(player()->calls, (QStringList{u"play"_s, u"seek 1"_s}));
    EXPECT_EQ(static_cast<FakeAudioPlayer&>(*paused).calls.last(), u"stop"_s);
    EXPECT_EQ(state->currentlyPlayingMessageID(), second->id());
}

// A failed resume is treated like a failed start: the paused player is released, not replaced by a
// new one, and the note and the timer are cleared.
TEST_F(VirevidStatePlayback, resumeThatFailsEndsPlayback) {
    ASSERT_TRUE(state->recording().playAudioForMessage(*first, false));
    state->recording().pausePlayback();
    // Set on the existing player, because that is the one to be resumed.
    player()->playSucceeds = false;

    EXPECT_FALSE(state->recording().playAudioFromTimestamp(*first, 3.0));
    EXPECT_TRUE(log.contains(u"Error playing audio from timestamp: player did not resume"_s));
    EXPECT_EQ(state->recording().audioPlayer, nullptr);
    EXPECT_EQ(harness.players.alive(), 0);
    EXPECT_EQ(state->currentlyPlayingMessageID(), std::nullopt);
    EXPECT_EQ(harness.clock.pendingTimerCount(), 0);
}

// The finish clears the note and the timer, published even when no note was
// marked, and keeps the finished player until a stop releases it.
TEST_F(VirevidStatePlayback, finishClearsTheNoteAndKeepsThePlayerUntilTheStop) {
    ASSERT_TRUE(state->recording().playAudioForMessage(*first, false));
    // A plain pointer is enough while the state keeps the finished player, but it must not be used
    // after the stop below.
    FakeAudioPlayer* const finished = player();
    QSignalSpy marked(state.get(), &VirevidState::currentlyPlayingMessageIDChanged);

    finished->finish(false);
    EXPECT_EQ(state->currentlyPlayingMessageID(), std::nullopt);
    EXPECT_EQ(marked.count(), 1);
    EXPECT_EQ(harness.clock.pendingTimerCount(), 0);
    EXPECT_EQ(state->recording().audioPlayer.get(), finished);
    EXPECT_EQ(harness.players.alive(), 1);

    // The first finish already cleared the note, so this second signal goes out with no note
    // marked. The flag passed to `finish` makes no difference to that.
    finished->finish(true);
    EXPECT_EQ(marked.count(), 2);

    state->recording().stopPlayback();
    EXPECT_EQ(state->recording().audioPlayer, nullptr);
    EXPECT_EQ(harness.players.alive(), 0);
    // The stop only releases the player; the note was already cleared, so nothing more is
    // announced.
    EXPECT_EQ(marked.count(), 2);
}

// Continuing a finished player plays the same note again, so it is marked
// as the playing note.
TEST_F(VirevidStatePlayback, playFromATimeContinuesAFinishedPlayerAndMarksTheNote) {
    ASSERT_TRUE(state->recording().playAudioForMessage(*first, false));
    FakeAudioPlayer* const finished = player();
    finished->finish(true);
    // Connected after the finish, so the single signal counted below is the note being marked
    // again.
    QSignalSpy marked(state.get(), &VirevidState::currentlyPlayingMessageIDChanged);

    ASSERT_TRUE(state->recording().playAudioFromTimestamp(*first, 4.0));
    EXPECT_EQ(harness.players.created, 1);
    EXPECT_EQ(state->recording().audioPlayer.get(), finished);
    EXPECT_TRUE(finished->isPlaying());
    // No "stop" stands between the two plays: the finished player is started again as it is.
    EXPECT_EQ(finished->calls, (QStringList{u"play"_s, u"play"_s, u"seek 4"_s}));
    EXPECT_EQ(state->currentlyPlayingMessageID(), first->id());
    EXPECT_EQ(marked.count(), 1);
    EXPECT_EQ(harness.clock.pendingTimerCount(), 1);

    // Another note after the finish gets a player of its own.
    finished->finish(true);
    ASSERT_TRUE(state->recording().playAudioFromTimestamp(*second, 0.0));
    EXPECT_EQ(harness.players.created, 2);
    EXPECT_EQ(state->currentlyPlayingMessageID(), second->id());
}

TEST_F(VirevidStatePlayback, secondPlayReplacesTheFirstPlayerAndOneTimerRuns) {
    ASSERT_TRUE(state->recording().playAudioForMessage(*first, false));
    // Keeps the replaced player alive, so that its calls can be read and it can still report a
    // finish below.
    const std::shared_ptr<AudioPlayer> replaced = state->recording().audioPlayer;
    QSignalSpy marked(state.get(), &VirevidState::currentlyPlayingMessageIDChanged);

    ASSERT_TRUE(state->recording().playAudioForMessage(*second, false));
    EXPECT_EQ(static_cast<FakeAudioPlayer&>(*replaced).calls, (QStringList{u"play"_s, u"stop"_s}));
    EXPECT_FALSE(replaced->isPlaying());
    EXPECT_EQ(player()->file(), playerPathOf(*second));
    EXPECT_EQ(state->currentlyPlayingMessageID(), second->id());
    // One signal means the mark went straight from the first note to the second, with no moment in
    // between at which none was playing.
    EXPECT_EQ(marked.count(), 1);
    EXPECT_EQ(harness.clock.pendingTimerCount(), 1);

    // The replaced player no longer speaks for the state.
    static_cast<FakeAudioPlayer&>(*replaced).finish(true);
    EXPECT_EQ(state->currentlyPlayingMessageID(), second->id());
    EXPECT_EQ(harness.clock.pendingTimerCount(), 1);

    QSignalSpy clock(state->recording().playbackClock.get(), &PlaybackClock::currentTimeChanged);
    player()->position = 0.5;
    // Two periods pass but the position moved once, so one change is published.
    harness.clock.advance(100ms);
    EXPECT_EQ(clock.count(), 1);
    EXPECT_EQ(state->recording().playbackClock->currentTime(), 0.5);
}

// Covers a stop and a pause before anything has played, and a second stop after a real one.
// Observers may hear only of the stop that really ended something.
TEST_F(VirevidStatePlayback, stopWithNothingPlayingPublishesNothing) {
    StateSignals signals(*state);
    QSignalSpy clock(state->recording().playbackClock.get(), &PlaybackClock::currentTimeChanged);
    state->recording().stopPlayback();
    state->recording().pausePlayback();
    EXPECT_EQ(signals.total(), 0);
    EXPECT_EQ(clock.count(), 0);

    ASSERT_TRUE(state->recording().playAudioForMessage(*first, false));
    QSignalSpy marked(state.get(), &VirevidState::currentlyPlayingMessageIDChanged);
    state->recording().stopPlayback();
    EXPECT_EQ(marked.count(), 1);
    EXPECT_EQ(harness.players.alive(), 0);
    EXPECT_EQ(harness.clock.pendingTimerCount(), 0);
    state->recording().stopPlayback();
    EXPECT_EQ(marked.count(), 1);
}

// Ticks and a player's report after the state is gone do nothing.
TEST_F(VirevidStatePlayback, nothingHappensOnceTheStateIsGone) {
    ASSERT_TRUE(state->recording().playAudioForMessage(*first, false));
    // The clock and the player are held here so that both outlive the state and can be examined
    // afterwards.
    const std::shared_ptr<PlaybackClock> clock = state->recording().playbackClock;
    const std::shared_ptr<AudioPlayer> kept = state->recording().audioPlayer;
    QSignalSpy published(clock.get(), &PlaybackClock::currentTimeChanged);
    // A tick that still ran after the reset would publish this 5.0. No tick ran before it either,
    // so the clock must end at 0.0.
    static_cast<FakeAudioPlayer&>(*kept).position = 5.0;

    state.reset();
    harness.clock.advance(500ms);
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(harness.clock.pendingTimerCount(), 0);
    static_cast<FakeAudioPlayer&>(*kept).finish(true);
    EXPECT_EQ(clock->currentTime(), 0.0);
}

// Recycling stops the note first only when it is the one playing.
TEST_F(VirevidStatePlayback, recyclingStopsOnlyThePlayingNote) {
    struct Case {
        const char* name;
        std::shared_ptr<Message> recycledNote;
        bool moveSucceeds;
        bool result;
        bool stopsPlayback;
    };
    const Case cases[] = {
        {"the playing note", first, true, true, true},
        {"another note", second, true, true, false},
        {"the playing note, move refused", first, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(state->recording().playAudioForMessage(*first, false));
        QList<std::shared_ptr<Message>> moved;
        // Stays empty if the move is never asked for, and an empty value equals neither true nor
        // false, so the check below fails then as well.
        std::optional<bool> stoppedBeforeMove;
        // Runs inside `deleteMessage`, which is the only moment that shows whether playback had
        // ended before the move. It refers to this pass's locals and is replaced in the next pass.
        // It marks no note as deleted.
        harness.library.recycle = [&](const QList<std::shared_ptr<Message>>& notes) {
            moved = notes;
            stoppedBeforeMove = state->recording().audioPlayer == nullptr;
            return c.moveSucceeds;
        };
        // The state looks the note up in its list: a copy with the same id
        // moves the listed entry.
        auto copy = std::make_shared<Message>(c.recycledNote->id(), c.recycledNote->timestamp(),
                                              c.recycledNote->createdAt(), c.recycledNote->sourceType(), std::nullopt);

        EXPECT_EQ(runTask(state->library().deleteMessage(copy)), c.result);
        ASSERT_EQ(moved.size(), 1);
        // Compares pointers, so the copy itself would not pass although its id is the same.
        EXPECT_EQ(moved.first(), c.recycledNote);
        EXPECT_EQ(stoppedBeforeMove, c.stopsPlayback);
        // When the move is refused, playback has already been stopped and is not taken up again:
        // the result is false and no note is marked.
        EXPECT_EQ(state->currentlyPlayingMessageID(),
                  c.stopsPlayback ? std::nullopt : std::optional<QUuid>(first->id()));
        EXPECT_EQ(harness.clock.pendingTimerCount(), c.stopsPlayback ? 0 : 1);
        state->recording().stopPlayback();
    }
}

// The binned note is playing, which `allowRecycled` permits, so the test also shows that the
// refusal comes before any stop: the note stays marked and no move is asked for.
TEST_F(VirevidStatePlayback, recyclingANoteAlreadyInTheBinOrUnlistedGivesFalse) {
    ASSERT_TRUE(state->recording().playAudioForMessage(*recycled, true));
    int moves = 0;
    harness.library.recycle = [&moves](const QList<std::shared_ptr<Message>>&) {
        ++moves;
        return true;
    };
    EXPECT_FALSE(runTask(state->library().deleteMessage(recycled)));
    EXPECT_FALSE(runTask(state->library().deleteMessage(makePlaybackNote(u"/tmp/murmur-playback/unlisted.m4a"_s))));
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(state->currentlyPlayingMessageID(), recycled->id());
}

// The library's own Recycle Bin stops the playing note through the state
// once its move is saved.
TEST(VirevidStatePlaybackLibrary, libraryRecycleBinStopsThePlayingNote) {
    StateHarness harness;
    TranscriptStorageFixture fixture;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    // Takes the place of the harness's library, so that moves run against real storage. The state
    // is declared after it and the storage, and goes first.
    StateLibraryLifecycle lifecycle(*storage);
    auto state = std::make_unique<VirevidState>(
        harness.servicesWith(harness.settings, harness.clock, lifecycle, harness.messageIndex), true);
    // The two need each other: the state is built with the lifecycle among its services, and only
    // then can the lifecycle be attached to the state.
    lifecycle.attach(*state, harness.clock);
    const std::shared_ptr<Message> playing = makePlaybackNote(u"/tmp/murmur-playback/playing.m4a"_s);
    const std::shared_ptr<Message> other = makePlaybackNote(u"/tmp/murmur-playback/other.m4a"_s);
    state->setMessages({playing, other});

    ASSERT_TRUE(state->recording().playAudioForMessage(*playing, false));
    // Moving a note that is not playing must leave the player and the mark alone, which shows that
    // the later stop depends on which note is moved.
    ASSERT_TRUE(state->library().moveToRecycleBin({other}));
    EXPECT_EQ(state->currentlyPlayingMessageID(), playing->id());
    EXPECT_NE(state->recording().audioPlayer, nullptr);

    ASSERT_TRUE(state->library().moveToRecycleBin({playing}));
    EXPECT_TRUE(playing->isDeleted());
    EXPECT_EQ(state->currentlyPlayingMessageID(), std::nullopt);
    EXPECT_EQ(state->recording().audioPlayer, nullptr);
    EXPECT_EQ(harness.players.alive(), 0);
    EXPECT_EQ(harness.clock.pendingTimerCount(), 0);
    state.reset();
}
