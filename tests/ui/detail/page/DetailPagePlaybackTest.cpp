#include "ui/detail/DetailPagePlayback.h"

#include "DetailPageFixture.h"
#include "audio/playback/QtAudioPlayer.h"
#include "state/recording/RecordingState.h"
#include "support/LogCapture.h"
#include "library/status/FileExistenceCache.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The page's own player over the harness's preflight and fake players, on
// the fake clock; no screen reader unless a test starts one.
class DetailPagePlaybackTest : public ::testing::Test, public DetailPageFixture {
protected:
    void SetUp() override {
        realPlayback = true;
        announcer.running = false;
        note = addNote(u"Some words to play."_s);
    }
    DetailedTranscriptionViewModel& shown(double duration = 100) {
        DetailedTranscriptionViewModel& page = this->page(note);
        page.setAudioDuration(duration);
        return page;
    }
    FakeAudioPlayer* player() const { return harness.players.last(); }
    RecordingState& record() { return state->recording(); }
    // The page's flags and the player's, as one line.
    static QString flags(const DetailedTranscriptionViewModel& page) {
        return QStringLiteral("%1 %2").arg(page.isPlaying() ? u"playing"_s : u"stopped"_s,
                                          page.isAudioPaused() ? u"paused"_s : u"running"_s);
    }

    LogCapture log;
    std::shared_ptr<Message> note;
};

} // namespace

// Play, pause, resume and a new time while paused, each with its flags and
// whether the position follows the player.
TEST_F(DetailPagePlaybackTest, theFlagsAndTheTimerFollowEachTransition) {
    DetailedTranscriptionViewModel& page = shown();
    page.setCurrentPlaybackTime(12);
    struct Step {
        const char* name;
        std::function<void()> act;
        QString flags;
        bool follows;
    };
    const Step steps[] = {
        {"space while stopped plays from the position", [&] { page.handleKey(Qt::Key_Space, 0); },
         u"playing running"_s, true},
        {"space while playing pauses", [&] { page.handleKey(Qt::Key_Space, 0); }, u"playing paused"_s, false},
        {"space while paused resumes", [&] { page.handleKey(Qt::Key_Space, 0); }, u"playing running"_s, true},
        {"the player's pause button pauses", [&] { pagePlayer->playPause(); }, u"playing paused"_s, false},
        {"a time tapped while paused plays from there", [&] { page.playFromTimestamp(40); },
         u"playing running"_s, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(flags(page), step.flags);
        ASSERT_NE(player(), nullptr);
        EXPECT_EQ(player()->playing, step.follows);
        const double before = page.currentPlaybackTime();
        player()->position = before + 0.25;
        harness.clock.advance(250ms);
        EXPECT_EQ(page.currentPlaybackTime(), step.follows ? before + 0.25 : before);
    }
    EXPECT_EQ(harness.players.created, 2) << "a start makes a player, a resume reuses it";
    EXPECT_EQ(harness.players.alive(), 1);
    EXPECT_EQ(player()->calls.first(), u"seek 40"_s);
    EXPECT_EQ(state->currentlyPlayingMessageID(), note->id());
}

// Until the duration is known every seek and skip lands on 0; with it, they
// stay inside the audio. A seek while stopped starts playing there.
TEST_F(DetailPagePlaybackTest, seeksAndSkipsStayInsideTheAudio) {
    struct Case {
        const char* name;
        double duration;
        double position;
        bool playing;
        std::function<void(DetailPagePlayback&)> act;
        double expected;
    };
    const Case cases[] = {
        {"seek past an unknown end", 0, 0, false, [](DetailPagePlayback& p) { p.seek(30); }, 0},
        {"skip forward with an unknown end", 0, 0, false, [](DetailPagePlayback& p) { p.skipForward(); }, 0},
        {"skip forward while playing, unknown end", 0, 0, true, [](DetailPagePlayback& p) { p.skipForward(); }, 0},
        {"seek before the start", 100, 50, true, [](DetailPagePlayback& p) { p.seek(-4); }, 0},
        {"seek past the end", 100, 50, true, [](DetailPagePlayback& p) { p.seek(400); }, 100},
        {"skip back 5", 100, 50, true, [](DetailPagePlayback& p) { p.skipBackward(); }, 45},
        {"skip forward 15", 100, 50, true, [](DetailPagePlayback& p) { p.skipForward(); }, 65},
        {"skip forward near the end", 100, 90, true, [](DetailPagePlayback& p) { p.skipForward(); }, 100},
        {"skip back while stopped moves the position only", 100, 50, false,
         [](DetailPagePlayback& p) { p.skipBackward(); }, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailedTranscriptionViewModel& page = shown(c.duration);
        page.setCurrentPlaybackTime(c.position);
        if (c.playing)
            page.playFromTimestamp(c.position);
        const int created = harness.players.created;
        c.act(*pagePlayer);
        EXPECT_EQ(page.currentPlaybackTime(), c.expected);
        if (c.playing) {
            EXPECT_EQ(player()->position, c.expected);
            EXPECT_EQ(harness.players.created, created) << "the running player moves";
        }
        const bool seekStarts = !c.playing && std::string_view(c.name).starts_with("seek");
        EXPECT_EQ(page.isPlaying(), c.playing || seekStarts);
    }
}

// The speed button walks the six speeds and wraps; each new rate reaches the
// player at once, and a paused player stays paused.
TEST_F(DetailPagePlaybackTest, theSpeedCyclesThroughItsLabelsAndReachesThePlayer) {
    DetailedTranscriptionViewModel& page = shown();
    EXPECT_EQ(pagePlayer->playbackSpeedLabel(), u"1×"_s);
    page.playFromTimestamp(3);
    EXPECT_TRUE(player()->calls.contains(u"rate 1"_s));
    page.togglePlayback();
    ASSERT_TRUE(page.isAudioPaused());
    const struct {
        QString label;
        double rate;
    } expected[] = {{u"1.25×"_s, 1.25}, {u"1.5×"_s, 1.5}, {u"2×"_s, 2},  {u"0.5×"_s, 0.5},
                    {u"0.75×"_s, 0.75}, {u"1×"_s, 1},     {u"1.25×"_s, 1.25}};
    for (const auto& step : expected) {
        pagePlayer->cyclePlaybackSpeed();
        EXPECT_EQ(pagePlayer->playbackSpeedLabel(), step.label);
        EXPECT_EQ(player()->rate, step.rate);
    }
    EXPECT_FALSE(player()->playing);
    EXPECT_TRUE(page.isAudioPaused()) << "a new speed does not resume";
    page.togglePlayback();
    EXPECT_EQ(player()->rate, 1.25);
    EXPECT_TRUE(player()->playing);
    // The next page starts at normal speed again.
    shown();
    EXPECT_EQ(pagePlayer->playbackSpeedLabel(), u"1×"_s);
}

// The tick after the player stopped by itself ends the run: stopped, at 0,
// and the app no longer names the note as playing, unless another took
// its place meanwhile.
TEST_F(DetailPagePlaybackTest, theEndStopsAtTheBeginningAndClearsOnlyThisNote) {
    for (const bool anotherNotePlays : {false, true}) {
        SCOPED_TRACE(anotherNotePlays ? "another note named" : "this note named");
        DetailedTranscriptionViewModel& page = shown();
        page.playFromTimestamp(95);
        const QUuid other = QUuid::createUuid();
        if (anotherNotePlays)
            state->setCurrentlyPlayingMessageID(other);
        player()->position = 100;
        player()->playing = false;
        harness.clock.advance(250ms);
        EXPECT_EQ(flags(page), u"stopped running"_s);
        EXPECT_EQ(page.currentPlaybackTime(), 0);
        EXPECT_EQ(state->currentlyPlayingMessageID(), anotherNotePlays ? std::optional<QUuid>(other) : std::nullopt);
        EXPECT_EQ(record().lastPlaybackTime, 100) << "the tick recorded where the player stood";
        player()->position = 3;
        harness.clock.advance(1s);
        EXPECT_EQ(page.currentPlaybackTime(), 0) << "no more ticks";
    }
}

// Opened again for the same note, the page stands where playback was left
// for up to an hour; after that it starts from the beginning.
TEST_F(DetailPagePlaybackTest, aRecentSessionIsRestoredAndAnHourOldOneIsNot) {
    struct Case {
        const char* name;
        double minutesAgo;
        bool sameNote;
        double expected;
        QString line;
    };
    const Case cases[] = {
        {"59 minutes", 59, true, 125, u"Restored playback position: 2:05"_s},
        {"60 minutes", 60, true, 0, u"Playback state expired (elapsed: 3600s), starting from beginning"_s},
        {"61 minutes", 61, true, 0, u"Playback state expired (elapsed: 3660s), starting from beginning"_s},
        {"another note's record", 1, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        record().lastPlaybackMessageID = c.sameNote ? note->id() : QUuid::createUuid();
        record().lastPlaybackTime = 125;
        record().lastPlaybackDuration = 300;
        record().lastPlaybackTimestamp = harness.clock.nowSeconds() - c.minutesAgo * 60;
        DetailedTranscriptionViewModel& page = shown(300);
        page.appeared();
        harness.clock.advance(0ms);
        EXPECT_EQ(page.currentPlaybackTime(), c.expected) << "at once";
        harness.clock.advance(100ms);
        if (c.line.isEmpty())
            EXPECT_TRUE(log.linesContainingAny({u"Restored"_s, u"expired"_s}).isEmpty());
        else
            EXPECT_TRUE(log.contains(c.line)) << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(pagePlayer->hasPlayer(), c.expected > 0) << "a restored player waits, unstarted";
        EXPECT_FALSE(page.isPlaying());
        const int created = harness.players.created;
        page.handleKey(Qt::Key_Space, 0);
        EXPECT_EQ(harness.players.created, created + 1);
        EXPECT_EQ(player()->calls.first(), u"seek %1"_s.arg(c.expected)) << "the first play starts there";
        page.disappeared();
        harness.clock.advance(50ms);
    }
}

// Leaving a page that stands at 1 second or before, not playing, keeps the
// record the last tick or page wrote.
TEST_F(DetailPagePlaybackTest, leavingWritesTheRecordOnlyPastTheFirstSecondOrWhilePlaying) {
    struct Case {
        const char* name;
        bool playing;
        double position;
        bool writes;
    };
    const Case cases[] = {
        {"stopped at 0", false, 0, false},
        {"stopped at 1 s", false, 1, false},
        {"stopped just past 1 s", false, 1.01, true},
        {"playing at 0.5 s", true, 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid earlier = QUuid::createUuid();
        record().lastPlaybackMessageID = earlier;
        record().lastPlaybackTime = 42;
        DetailedTranscriptionViewModel& page = shown();
        if (c.playing)
            page.playFromTimestamp(c.position);
        else
            page.setCurrentPlaybackTime(c.position);
        harness.clock.advance(10s);
        page.disappeared();
        EXPECT_EQ(record().lastPlaybackMessageID, c.writes ? note->id() : earlier);
        EXPECT_EQ(record().lastPlaybackTime, c.writes ? c.position : 42);
        if (c.writes) {
            EXPECT_EQ(record().lastPlaybackDuration, 100);
            EXPECT_EQ(record().lastPlaybackTimestamp, harness.clock.nowSeconds());
        }
        harness.clock.advance(50ms);
    }
}

// A play started while the restore waits keeps its player: the idle
// restored one would have replaced it, and the next tick would have taken
// it for the end.
TEST_F(DetailPagePlaybackTest, aPlayDuringTheRestoreKeepsPlaying) {
    record().lastPlaybackMessageID = note->id();
    record().lastPlaybackTime = 30;
    record().lastPlaybackTimestamp = harness.clock.nowSeconds();
    DetailedTranscriptionViewModel& page = shown();
    page.appeared();
    harness.clock.advance(0ms);
    ASSERT_EQ(page.currentPlaybackTime(), 30);
    harness.clock.advance(50ms);
    page.handleKey(Qt::Key_Space, 0);
    FakeAudioPlayer* const playing = player();
    harness.clock.advance(50ms);
    EXPECT_EQ(harness.players.created, 1) << "the restore made no second player";
    EXPECT_FALSE(log.linesContainingAny({u"Restored playback position"_s}).size());
    playing->position = 31;
    harness.clock.advance(250ms);
    EXPECT_EQ(flags(page), u"playing running"_s);
    EXPECT_EQ(page.currentPlaybackTime(), 31);
    EXPECT_EQ(state->currentlyPlayingMessageID(), note->id());
}

// A start the preflight refuses, a file no player can be made for (one
// the decoder cannot read), or a player that does not start: the page logs
// why without the file's path, ends stopped a turn later and tells the user
// in its error alert, whether the play key or the floating player's seek
// asked for it.
TEST_F(DetailPagePlaybackTest, aFailedStartLogsWhyEndsStoppedAndTellsTheUser) {
    struct Case {
        const char* name;
        std::function<void(StateHarness&)> fault;
        QString line;
        QString told;
    };
    const Case cases[] = {
        {"no player can be made", [](StateHarness& h) { h.players.createError.emplace(); },
         u"Error playing audio: no audio player is built"_s, u"Playback is not available yet."_s},
        {"the file is refused", [](StateHarness& h) { h.playbackMedia.audioFile.format.sampleRate = 0; },
         u"Error playing audio: playback refused reason=invalid_sample_rate"_s,
         u"The audio file has no valid sample rate."_s},
        {"the file cannot be read",
         [](StateHarness& h) {
             h.players.createFault = [](const QString&) {
                 throw QtAudioPlayerError(QtAudioPlayerError::Kind::unreadable);
             };
         },
         u"Error playing audio: player not created code=playback_file_unreadable"_s,
         u"The audio file could not be opened."_s},
        {"the player does not start", [](StateHarness& h) { h.players.playSucceeds = false; },
         u"Error playing audio: the player did not start"_s, u"The audio could not be played."_s},
    };
    for (const Case& c : cases) {
        for (const bool bySeek : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bySeek ? ", by a seek" : ", by the play key"));
            StateHarness& h = harness;
            c.fault(h);
            log.clear();
            dialogs.clear();
            DetailedTranscriptionViewModel& page = shown();
            page.setCurrentPlaybackTime(20);
            page.setFollowPaused(true);
            if (bySeek)
                pagePlayer->seek(30);
            else
                page.handleKey(Qt::Key_Space, 0);
            const QStringList lines = log.linesContainingAny({u"Error playing audio"_s, u"Playback stopped"_s});
            EXPECT_EQ(lines, QStringList{c.line});
            EXPECT_FALSE(pagePlayer->hasPlayer());
            EXPECT_EQ(dialogs.count(), 0) << "told on a later turn, not inside the failed step";
            harness.clock.advance(0ms);
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(log.linesContainingAny({u"Error playing audio"_s, u"Playback stopped"_s}),
                      (QStringList{c.line, u"DetailedTranscriptionView: Playback stopped."_s}));
            EXPECT_EQ(flags(page), u"stopped running"_s);
            EXPECT_EQ(page.currentPlaybackTime(), 0);
            EXPECT_FALSE(page.followPaused());
            EXPECT_FALSE(state->currentlyPlayingMessageID());
            ASSERT_EQ(dialogs.count(), 1);
            EXPECT_EQ(dialogs.last().title, u"Error"_s);
            EXPECT_EQ(dialogs.last().message, c.told);
            EXPECT_EQ(dialogs.last().buttons, QStringList{u"OK"_s});
            dialogs.press(0);
            h.players.createError.reset();
            h.players.createFault = nullptr;
            h.playbackMedia.audioFile.format.sampleRate = 16000;
            h.players.playSucceeds = true;
        }
    }
}

// Leaving while playing pauses at once and lets the player go 50 ms later;
// a deletion from the page's menu leaves the page the same way.
TEST_F(DetailPagePlaybackTest, leavingWhilePlayingStopsThePlayer50MillisecondsLater) {
    allowRecycleBin();
    for (const bool deletes : {false, true}) {
        SCOPED_TRACE(deletes ? "deleted" : "left");
        DetailedTranscriptionViewModel& page = shown();
        page.playFromTimestamp(10);
        if (deletes) {
            page.confirmDelete();
            dialogs.press(0);
            EXPECT_EQ(dismissed, 1);
        }
        page.disappeared();
        EXPECT_EQ(flags(page), u"stopped running"_s);
        EXPECT_FALSE(player()->playing);
        harness.clock.advance(49ms);
        EXPECT_EQ(harness.players.alive(), 1);
        if (!deletes) {
            EXPECT_EQ(state->currentlyPlayingMessageID(), note->id()) << "still named until the player goes";
        }
        harness.clock.advance(1ms);
        EXPECT_EQ(harness.players.alive(), 0);
        EXPECT_FALSE(state->currentlyPlayingMessageID());
    }
}

// A refused deletion leaves the page and its playback as they were.
TEST_F(DetailPagePlaybackTest, aDeletionTheLibraryRefusesKeepsPlaying) {
    harness.library.recycle = [](const QList<std::shared_ptr<Message>>&) { return false; };
    DetailedTranscriptionViewModel& page = shown();
    page.playFromTimestamp(10);
    page.confirmDelete();
    dialogs.press(0);
    EXPECT_EQ(dismissed, 0);
    EXPECT_EQ(flags(page), u"playing running"_s);
    EXPECT_TRUE(player()->playing);
}

// The page's playback silences a note card of the home list; a note without
// audio plays nothing.
TEST_F(DetailPagePlaybackTest, playingStopsTheHomeListsPlayerAndNeedsAudio) {
    const std::shared_ptr<Message> other = addNote(u"Another note."_s);
    ASSERT_TRUE(record().playAudioForMessage(*other, false));
    ASSERT_TRUE(record().audioPlayer);
    DetailedTranscriptionViewModel& page = shown();
    page.playFromTimestamp(2);
    EXPECT_FALSE(record().audioPlayer) << "the card's player was stopped and let go";
    EXPECT_EQ(harness.players.alive(), 1);
    EXPECT_EQ(state->currentlyPlayingMessageID(), note->id());

    const std::shared_ptr<Message> silent = addNote(u"No audio."_s, false);
    DetailedTranscriptionViewModel& bare = page.message() == silent ? page : this->page(silent);
    bare.setFollowPaused(true);
    const int created = harness.players.created;
    bare.playFromTimestamp(2);
    EXPECT_EQ(harness.players.created, created);
    EXPECT_FALSE(bare.isPlaying());
    EXPECT_FALSE(bare.followPaused()) << "the play still asks to follow";
}

// The floating player hides three seconds after the last reveal, even while
// playing, and comes back with the pointer; never while a screen reader
// runs; an open menu or a focused control holds it, and the hide starts
// when the menu closes or the focus leaves.
TEST_F(DetailPagePlaybackTest, theFloatingPlayerHidesByItselfUnlessHeld) {
    DetailedTranscriptionViewModel& page = shown();
    EXPECT_TRUE(pagePlayer->isPlayerVisible()) << "up from the start";
    harness.clock.advance(10s);
    EXPECT_TRUE(pagePlayer->isPlayerVisible()) << "until something schedules its hide";
    page.playFromTimestamp(0);
    harness.clock.advance(2999ms);
    EXPECT_TRUE(pagePlayer->isPlayerVisible());
    harness.clock.advance(1ms);
    EXPECT_FALSE(pagePlayer->isPlayerVisible()) << "hidden while the audio plays";
    EXPECT_TRUE(page.isPlaying());
    page.handleKey(Qt::Key_Right, 0);
    EXPECT_FALSE(pagePlayer->isPlayerVisible()) << "the keys do not reveal it";
    pagePlayer->pointerHovered();
    EXPECT_TRUE(pagePlayer->isPlayerVisible());
    harness.clock.advance(2s);
    pagePlayer->pointerHovered();
    harness.clock.advance(2s);
    EXPECT_TRUE(pagePlayer->isPlayerVisible()) << "each movement starts the three seconds again";

    // An open menu: the pointer neither reveals nor hides it.
    harness.clock.advance(1s);
    ASSERT_FALSE(pagePlayer->isPlayerVisible());
    page.menuTrackingBegan();
    pagePlayer->pointerHovered();
    EXPECT_FALSE(pagePlayer->isPlayerVisible());
    page.menuTrackingEnded();
    pagePlayer->pointerHovered();
    ASSERT_TRUE(pagePlayer->isPlayerVisible());
    page.menuTrackingBegan();
    harness.clock.advance(10s);
    EXPECT_TRUE(pagePlayer->isPlayerVisible()) << "held while the menu is open";
    page.menuTrackingEnded();
    harness.clock.advance(3s);
    EXPECT_FALSE(pagePlayer->isPlayerVisible()) << "closing the menu starts the hide";

    // The keyboard's focus on one of its controls shows it and holds it,
    // whatever the pointer does; the hide starts when the focus leaves.
    pagePlayer->setControlFocused(true);
    EXPECT_TRUE(pagePlayer->isPlayerVisible());
    pagePlayer->pointerHovered();
    harness.clock.advance(10s);
    EXPECT_TRUE(pagePlayer->isPlayerVisible()) << "held while a control has the focus";
    pagePlayer->setControlFocused(false);
    harness.clock.advance(2999ms);
    EXPECT_TRUE(pagePlayer->isPlayerVisible());
    harness.clock.advance(1ms);
    EXPECT_FALSE(pagePlayer->isPlayerVisible()) << "the focus gone, it hides";

    // With a screen reader it stays.
    announcer.running = true;
    pagePlayer->pointerHovered();
    harness.clock.advance(60s);
    EXPECT_TRUE(pagePlayer->isPlayerVisible());
    EXPECT_FALSE(pagePlayer->isPlayerHideScheduled());
}

// The pointer reveals the player only where the note's audio is on disk.
TEST_F(DetailPagePlaybackTest, withoutTheAudioFileThePointerRevealsNothing) {
    DetailedTranscriptionViewModel& page = shown();
    pagePlayer->revealPlayer();
    harness.clock.advance(3s);
    ASSERT_FALSE(pagePlayer->isPlayerVisible());
    QFile::remove(QUrl(note->audioFileURLString().value()).toLocalFile());
    clearFileExistsCache();
    ASSERT_FALSE(page.audioFileExists());
    pagePlayer->pointerHovered();
    EXPECT_FALSE(pagePlayer->isPlayerVisible());
}

// The duration the note knows reaches the page when it appears.
TEST_F(DetailPagePlaybackTest, theKnownDurationArrivesOnAppearing) {
    note->setCachedAudioDuration(321.5);
    DetailedTranscriptionViewModel& page = this->page(note);
    page.appeared();
    harness.clock.advance(0ms);
    EXPECT_EQ(page.audioDuration(), 321.5);
}
