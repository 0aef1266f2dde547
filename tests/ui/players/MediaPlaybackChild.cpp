// A program for the tests of the media players on a sound server that is
// missing or goes away: Qt Multimedia reaches the sound server once per
// process, so each case needs a process of its own. It prints what it saw,
// one line each, and ends with status 0 unless a step hung. argv[1]:
//   video-page        the video page of a note over a real video and the real
//                     player, on whatever sound server the environment
//                     names: a click on a cue, then the page's alert as
//                     "alert <title>|<message>", or "no alert" once the
//                     video plays;
//   restarted-server  on a private sound server that is restarted after the
//                     second of six rounds, each round opens a video, plays
//                     it, seeks in it and closes it, then does the same with
//                     a note's audio: "round <n> video played" or "... video
//                     refused", and the same for "audio".

#include "audio/playback/QtAudioPlayer.h"
#include "core/InFlightEditFlusher.h"
#include "import/VideoFixtures.h"
#include "library/record/Message.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/media/QtVideoPlayback.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "support/ChildOutput.h"
#include "support/PrivatePulseAudio.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/WavWriter.h"
#include "ui/players/VideoPlayerController.h"
#include "ui/players/VideoPlayerViewModel.h"
#include "ui/video/HarnessVideoPage.h"
#include "ui/video/VideoSubtitleEditorViewModel.h"

#include <QGuiApplication>
#include <QVideoFrame>
#include <QVideoSink>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRounds = 6;
constexpr int kRestartAfterRound = 1;

QUrl rampVideo() {
    return QUrl::fromLocalFile(VideoFixtures::shared().path(u"ramp-12s.mp4"_s));
}

// A step that never comes ends the program with a failure.
void waitFor(const std::function<bool()>& done, const QString& what) {
    if (!spinUntil(done)) {
        printChildLine(u"hung "_s + what);
        std::exit(2);
    }
}

int videoPage() {
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    const QString timed = u"[00:00:01.000 --> 00:00:02.000] One\n"
                          u"[00:00:03.000 --> 00:00:04.000] Two\n"
                          u"[00:00:05.000 --> 00:00:06.500] Three"_s;
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-31 09:00"_s, 1'798'707'600.0,
                                          MessageSourceType::imported, u"ramp.mp4"_s);
    note->setOriginalVideoURLString(rampVideo().toString());
    note->setRawText(u"One Two Three"_s);
    note->setText(u"One Two Three"_s);
    note->setRawTimestampedText(timed);
    note->setTimestampedText(timed);
    state->setMessages({note});

    QtVideoPlaybackFactory players(QtTimerSource::shared());
    HarnessVideoPage made(harness, *state, note, InFlightEditFlusher::shared(), &players);
    VideoSubtitleEditorViewModel& page = made.page;
    page.handleAppear();
    made.waitForCues(kHangBound);
    VideoPlayerController& player = *page.player();
    // The inline player loads the video once its view shows.
    waitFor([&] { return page.inlinePlayer() != nullptr; }, u"the inline player"_s);
    page.inlinePlayer()->appeared();
    waitFor([&] { return player.videoSink()->videoFrame().isValid(); }, u"the first picture"_s);

    page.rowClicked(1);
    waitFor([&] { return made.dialogs.count() > 0 || player.currentTime() > 3.5; }, u"the cue's playback"_s);
    if (made.dialogs.count() == 0) {
        printChildLine(u"no alert"_s);
    } else {
        const AlertSpec& alert = made.dialogs.last();
        printChildLine(u"alert "_s + alert.title + u'|' + alert.message);
    }
    printChildLine(player.isPlaying() ? u"playing"_s : u"not playing"_s);
    page.handleDisappear();
    return 0;
}

QString videoRound() {
    QtVideoPlaybackFactory players(QtTimerSource::shared());
    VideoPlayerController controller(players, QtTimerSource::shared());
    bool refused = false;
    QObject::connect(&controller, &VideoPlayerController::playbackFailed, [&refused] { refused = true; });
    controller.load(rampVideo());
    waitFor([&] { return controller.videoSink()->videoFrame().isValid(); }, u"the video's first picture"_s);
    controller.play();
    waitFor([&] { return refused || controller.currentTime() > 0.3; }, u"the video's start"_s);
    controller.seek(6.0);
    waitFor([&] { return !controller.isSeeking(); }, u"the video's seek"_s);
    return refused ? u"video refused"_s : u"video played"_s;
}

QString audioRound(const QString& path) {
    QtAudioPlayerFactory factory(FfmpegMediaDecoder::shared());
    const std::unique_ptr<AudioPlayer> player = factory.create(path);
    if (!player->play())
        return u"audio refused"_s;
    waitFor([&] { return player->currentTime() > 0.3; }, u"the audio's start"_s);
    player->setCurrentTime(2.0);
    waitFor([&] { return player->currentTime() >= 2.0; }, u"the audio's seek"_s);
    player->stop();
    return u"audio played"_s;
}

int restartedServer() {
    PrivatePulseAudio daemon({u"module-null-sink sink_name=murmur_restarted rate=16000 channels=1"_s});
    qputenv("PULSE_SERVER", daemon.server().toUtf8());
    TempDir dir;
    const QString wav = dir.file(u"note.wav"_s);
    WavWriter().write(wav, 16'000 * 4);
    for (int round = 0; round < kRounds; ++round) {
        printChildLine(u"round %1 "_s.arg(round) + videoRound());
        printChildLine(u"round %1 "_s.arg(round) + audioRound(wav));
        if (round == kRestartAfterRound) {
            daemon.kill();
            daemon.start();
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QtAudioPlayerFactory::pinMediaBackend();
    QGuiApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    try {
        if (mode == u"video-page")
            return videoPage();
        if (mode == u"restarted-server")
            return restartedServer();
    } catch (const std::exception& error) {
        printChildLine(u"failed "_s + QString::fromUtf8(error.what()));
        return 3;
    }
    printChildLine(u"unknown mode "_s + mode);
    return 4;
}
