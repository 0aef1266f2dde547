// A note's page playing sox-made tones through the program's own player into
// a null sink of a private PulseAudio daemon, whose monitor stands in for
// the time that passes; the system's timers drive the page's ticks.
#include "ui/detail/DetailPagePlayback.h"

#include "audio/playback/AudioPlaybackPreflight.h"
#include "audio/playback/QtAudioPlayer.h"
#include "export/SubtitleExportSavePanel.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDialogService.h"
#include "library/record/Message.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "speakers/manager/ToneFiles.h"
#include "state/StateHarness.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PulseSinkMonitor.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "ui/detail/DetailExportServices.h"
#include "ui/detail/DetailedTranscriptionViewModel.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kPageSink = u"murmur_page_playback"_s;

class DetailPagePlaybackOnPulse : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PulsePlaybackSuite::setUp(kPageSink); }

    void SetUp() override {
        if (!PulsePlaybackSuite::setUpError().empty())
            FAIL() << "the sound server for the player: " << PulsePlaybackSuite::setUpError();
        harness.playbackPreflightOverride = &preflight;
        harness.timersOverride = &QtTimerSource::shared();
        state = harness.makeState();
        announcer.running = false;
    }
    void TearDown() override {
        page.reset();
        state.reset();
    }

    // A page over a note whose audio is `seconds` of a sox tone.
    DetailedTranscriptionViewModel& pageForTone(double seconds) {
        note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-01 09:00"_s, 1'772'355'600.0,
                                         MessageSourceType::recorded, std::nullopt);
        note->setText(u"A tone."_s);
        const QString path = dir.file(u"tone.wav"_s);
        EXPECT_TRUE(writeToneFile(path, 16'000, 1, 440, seconds)) << "sox could not write the tone";
        note->setAudioFileURLString(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
        note->setCachedAudioDuration(seconds);
        state->setMessages({note});
        page = std::make_unique<DetailedTranscriptionViewModel>(
            DetailedTranscriptionViewModel::Services{*state, harness.settings, QtTimerSource::shared(), dialogs,
                                                     exportServices, nullptr, &announcer, {}, {}, false},
            note, false);
        page->appeared();
        EXPECT_TRUE(spinUntil([&] { return page->audioDuration() == seconds; }));
        return *page;
    }
    static PulseSinkMonitor& monitor() { return PulsePlaybackSuite::monitor(); }

    LogCapture log;
    TempDir dir;
    QtAudioPlayerFactory players{FfmpegMediaDecoder::shared()};
    AudioPlaybackPreflight preflight{FfmpegMediaDecoder::shared(), players};
    StateHarness harness;
    std::unique_ptr<VirevidState> state;
    FakeDialogService dialogs;
    DetailExportServices exportServices;
    FakeAnnouncer announcer;
    std::shared_ptr<Message> note;
    std::unique_ptr<DetailedTranscriptionViewModel> page;
};

} // namespace

// Space plays into the sink, pauses with the position held and the sink
// quiet, resumes from there, and the end puts the page back to the start.
TEST_F(DetailPagePlaybackOnPulse, playsPausesResumesAndEnds) {
    DetailedTranscriptionViewModel& shown = pageForTone(2.5);
    const qint64 start = monitor().frames();
    ASSERT_TRUE(shown.handleKey(Qt::Key_Space, Qt::NoModifier));
    EXPECT_EQ(state->currentlyPlayingMessageID(), note->id());
    ASSERT_TRUE(spinUntil([&] { return shown.currentPlaybackTime() > 0.4; }));
    EXPECT_TRUE(monitor().soundSince(start));

    shown.handleKey(Qt::Key_Space, Qt::NoModifier);
    ASSERT_TRUE(shown.isAudioPaused());
    const double held = shown.currentPlaybackTime();
    // What the sink had taken before the pause drains first.
    ASSERT_TRUE(monitor().waitForSinkTime(0.5));
    const qint64 quietFrom = monitor().frames();
    ASSERT_TRUE(monitor().waitForSinkTime(0.5));
    EXPECT_FALSE(monitor().soundSince(quietFrom));
    EXPECT_EQ(shown.currentPlaybackTime(), held);
    // Paused before the tone's end: how far past 0.4 s it got depends on
    // how soon this thread ran again, which a loaded machine delays.
    EXPECT_LT(held, 2.5);

    shown.handleKey(Qt::Key_Space, Qt::NoModifier);
    EXPECT_FALSE(shown.isAudioPaused());
    const qint64 resumed = monitor().frames();
    ASSERT_TRUE(spinUntil([&] { return shown.currentPlaybackTime() > held + 0.2; }));
    EXPECT_TRUE(monitor().soundSince(resumed));

    ASSERT_TRUE(spinUntil([&] { return !shown.isPlaying(); }, 10s)) << "the end is seen by a tick";
    EXPECT_EQ(shown.currentPlaybackTime(), 0);
    EXPECT_FALSE(state->currentlyPlayingMessageID());
    EXPECT_EQ(state->recording().lastPlaybackMessageID, note->id());
}

// At 2× the position runs twice as fast as the sound server's clock.
TEST_F(DetailPagePlaybackOnPulse, twiceTheSpeedPlaysTwiceAsFarInTheSameTime) {
    DetailedTranscriptionViewModel& shown = pageForTone(8);
    for (int step = 0; step < 3; ++step)
        shown.pagePlayer()->cyclePlaybackSpeed();
    ASSERT_EQ(shown.pagePlayer()->playbackSpeedLabel(), u"2×"_s);
    shown.playFromTimestamp(0);
    ASSERT_TRUE(spinUntil([&] { return shown.currentPlaybackTime() > 0.3; }));
    const double from = shown.currentPlaybackTime();
    ASSERT_TRUE(monitor().waitForSinkTime(1.5));
    const double moved = shown.currentPlaybackTime() - from;
    EXPECT_GT(moved, 2.2) << "1.5 s of sink time moved the position by " << moved << " s";
    EXPECT_LT(moved, 3.8);
    shown.disappeared();
    ASSERT_TRUE(spinUntil([&] { return !shown.pagePlayer()->hasPlayer(); }));
    EXPECT_FALSE(state->currentlyPlayingMessageID());
}
