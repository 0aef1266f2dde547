// A meeting held without headphones, end to end: on a private PulseAudio
// daemon a human reader says a sentence on the far side (one of
// PocketSphinx's own test recordings, played into the default null sink,
// whose monitor the capture records), and the microphone hears that
// sentence again 0.3 s later and 6 dB quieter, then an espeak-ng sentence
// of its own. Both tracks go through the program's capture manager into a pipeline
// of the program's factory, whose continuous analysers run on PocketSphinx;
// at the stop the segments, kept as the coordinator keeps them, go through
// echo suppression's stop pass, which must drop the overheard copy and keep
// the microphone's own sentence and the far side's.
//
// PocketSphinx hears a recording differently depending on where its
// samples fall within the decoder's 10 ms frames, and each track's frames
// count from that track's first sample. So the copy is placed as a real
// echo is: a fixed delay of whole frames after the far side's speech as the
// tracks show it. That is as near as the test can place it: both tracks are
// kept on the monotonic clock by the capture, which stretches each by a few
// samples as the sound server's timing wanders (more on a loaded machine),
// so the copy lands some tens of samples off its frames, differently in
// every run. espeak-ng's voice, which the model hears poorly, then came out
// in other words on the two tracks now and then (a copy "we took you to the
// product" of "we need to finish the project"), and the matcher rightly
// kept it. A human reader is heard near enough alike wherever the samples
// fall for that not to happen.

#include "app/ApplicationMeetings.h"

#include "app/ApplicationServices.h"
#include "app/VirevidCppDemoApp.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/pipeline/ChunkedTranscriptionPipeline.h"
#include "meeting/pipeline/MeetingEchoSuppression.h"
#include "platform/speech/PocketSphinxModelFolder.h"
#include "platform/speech/SpeechFixtures.h"
#include "state/VirevidState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "support/DecodedAudio.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PrivateHomeEnvironment.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulseClientProcess.h"
#include "support/PulseDefaultSink.h"
#include "support/PulsePipeSource.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace app_meeting_echo_test {
namespace {

constexpr double kWindowSeconds = 2.0;
constexpr int kRate = 16'000;
// Only a guard against a hang: recognition, and the stop's wait for an
// analyser still working through what it was given, take what the machine
// gives them, a fraction of a core on a loaded 2-core one. The suite's own
// limit per test is above it.
constexpr std::chrono::minutes kRecognitionBound(5);
// When the microphone's own sentence starts, after the echo and a pause.
constexpr double kPauseSeconds = 1.5;

// "unless to be rather cold hearted and rather selfish is to be ill
// disposed", 5 s: of the reader's sentences the one PocketSphinx hears
// alike at other levels, offsets and stretches (one word of fourteen
// changes), where the others changed two or three words side by side.
const QString kRemoteRecording =
    u"/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0890.wav"_s;
// The far side plays this much below the recording, its copy 6 dB lower
// still, as a loudspeaker heard across a room is.
constexpr double kRemoteGainDB = -6;
// The silence before and after the far side's sentence.
constexpr double kFarSidePadSeconds = 0.2;
const QString kLocalSentence = u"Thank you, that sounds good to me. I will call you tomorrow."_s;
// Louder than the null sink's monitor is when nothing plays (silence), and
// below the recording's own room noise, so that the far side is heard from
// its first sample on: the copy's place is worked out when the far side is
// first heard, and must still lie ahead of the microphone's clip then,
// where the reader's first, quiet word would be noticed 0.25 s late.
constexpr float kSpeechPeak = 0.001f;
// The copy's delay: whole frames, so that it falls within its frames as
// the far side's speech does within theirs.
constexpr std::int64_t kEchoDelaySamples = kRate * 3 / 10;
// A click too faint to be heard as speech, the first sound on the
// microphone's track: where it lands shows where each frame of the
// microphone's clip goes on that track.
constexpr float kClick = 1e-3f;
// The microphone's clip is silence this long after the click until the
// copy takes its place: room for the far side to start and be heard.
constexpr double kHoldSeconds = 30;

// The first sample of `samples` louder than `level`, counting from
// `counted` samples before them; -1 when none is.
std::int64_t firstLouder(const std::vector<float>& samples, float level, std::int64_t counted) {
    const auto at = std::find_if(samples.begin(), samples.end(), [&](float x) { return std::abs(x) > level; });
    return at == samples.end() ? -1 : counted + std::int64_t(at - samples.begin());
}

// Where a stream's callbacks have got to, and where they first heard sound.
struct HeardTrack {
    std::atomic<std::int64_t> counted {0};
    std::atomic<std::int64_t> firstSound {-1};
    float level = 0;

    void hear(const std::vector<float>& samples) {
        const std::int64_t before = counted.fetch_add(std::int64_t(samples.size()));
        if (firstSound.load() < 0)
            firstSound.store(firstLouder(samples, level, before));
    }
};

QString describe(const QList<TranscriptSegment>& segments) {
    QStringList lines;
    for (const TranscriptSegment& segment : segments)
        lines.append(u"%1 %2-%3 %4"_s.arg(segment.speaker.isMe() ? u"mic"_s : u"remote"_s)
                         .arg(segment.startTime, 0, 'f', 2)
                         .arg(segment.endTime, 0, 'f', 2)
                         .arg(segment.text));
    return lines.join(u'\n');
}

// The program's suppression, its stop pass as the coordinator runs it.
MeetingEchoSuppressionOutcome suppressEchoesAtStop(const QList<TranscriptSegment>& segments,
                                                   const SettingsStore& defaults, const Clock& clock) {
    TextMatchingMeetingEchoSuppression suppression(defaults, clock);
    return suppression.apply(segments, MeetingEchoSuppressionPass::stop);
}

} // namespace

TEST(ApplicationMeetingEcho, theOverheardCopyOfTheFarSideIsRemovedAndTheMicrophonesOwnSentenceKept) {
    REQUIRE_TOOLS(u"espeak-ng"_s, u"sox"_s, u"paplay"_s, u"pulseaudio"_s, u"pactl"_s);
    REQUIRE_ENGLISH_SPEECH_MODEL();
    REQUIRE_NOTHING_MISSING(QFile::exists(kRemoteRecording) ? QString() : u"pocketsphinx-testdata"_s);
    TempDir clips;
    const QString remoteClip = clips.file(u"remote.wav"_s);
    const QString bareRemote = clips.file(u"bare.wav"_s);
    const QString echoClip = clips.file(u"echo.wav"_s);
    const QString pause = clips.file(u"pause.wav"_s);
    const QString ownClip = clips.file(u"own.wav"_s);
    const QString microphoneClip = clips.file(u"microphone.wav"_s);
    const QString ownSpoken = clips.file(u"ownspoken.wav"_s);
    // sox dithers with fresh noise on each run unless told not to: the clips
    // are the same sound in every run.
    const auto sox = [](const QStringList& arguments) {
        return SpeechFixtures::run(u"sox"_s, QStringList{u"-D"_s} + arguments);
    };
    ASSERT_TRUE(sox({kRemoteRecording, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, bareRemote}));
    const auto decibels = [](double gain) { return QString::number(gain) + u"dB"_s; };
    ASSERT_TRUE(sox({bareRemote, remoteClip, u"pad"_s, QString::number(kFarSidePadSeconds),
                     QString::number(kFarSidePadSeconds), u"vol"_s, decibels(kRemoteGainDB)}));
    // The copy without its delay, which its place on the track gives it.
    ASSERT_TRUE(sox({bareRemote, echoClip, u"vol"_s, decibels(kRemoteGainDB - 6)}));
    ASSERT_TRUE(SpeechFixtures::makeSilenceWav(pause, kPauseSeconds));
    ASSERT_TRUE(SpeechFixtures::espeakWav(ownSpoken, kLocalSentence, {u"-s"_s, u"150"_s}));
    ASSERT_TRUE(sox({ownSpoken, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, ownClip, u"pad"_s, u"0.2"_s,
                     u"0.2"_s}));
    ASSERT_TRUE(sox({echoClip, pause, ownClip, microphoneClip}));
    const std::vector<float> microphoneSpeech = decodeAt16k(microphoneClip).samples;
    ASSERT_FALSE(microphoneSpeech.empty());
    const std::int64_t echoSamples = std::int64_t(decodeAt16k(echoClip).samples.size());
    // Where, in the far side's clip, the capture first hears it speak, and
    // how far into the clip its speech (its copy's first sample) starts.
    const std::vector<float> farSide = decodeAt16k(remoteClip).samples;
    const std::int64_t heardInClip = firstLouder(farSide, kSpeechPeak, 0);
    ASSERT_GE(heardInClip, 0);
    const std::int64_t speechInClip = std::llround(kFarSidePadSeconds * kRate);

    // The far side's output at the recording's own rate, as the
    // microphone's source is: neither track is resampled on its way, so the
    // copy differs from the original only by where the capture places it.
    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers rate=16000 channels=1"_s}};
    // The clip reaches the track whole whatever the load: a lost block
    // would shift the copy within its frames.
    PulsePipeSource microphone(daemon, {.name = u"voice"_s, .rate = kRate, .wholeClips = true});
    daemon.pactl({u"set-default-source"_s, u"voice"_s});
    TempDir home;
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    ScreenRecordingPermissionCache::shared().resetForTesting();
    std::unique_ptr<ApplicationServices> services = ApplicationServices::createForLinux(
        std::make_unique<FakeSettingsStore>(), QCoreApplication::applicationFilePath());
    QList<TranscriptSegment> kept;
    // When, on the microphone's track, its own sentence starts.
    double ownStart = 0;
    {
        VirevidCppDemoApp app(*services, nullptr, /*hostedByTestRunner=*/true, 0.0);
        VirevidState& state = app.state();
        state.completeInitialization();
        ASSERT_TRUE(spinUntil([&] { return state.systemSpeech().appleSpeechCapabilityStorage.isReady(); },
                              std::chrono::seconds(30)));
        ApplicationMeetings& meetings = *services->meetingCoordination;
        ASSERT_TRUE(waitForDefaultSink(*services->audioDevices, u"speakers"_s));
        MeetingCaptureManager& manager = meetings.captureManager();

        const std::shared_ptr<MeetingTranscriptionPipeline> pipeline = meetings.pipelines().make(kWindowSeconds);
        const auto* chunked = dynamic_cast<const ChunkedTranscriptionPipeline*>(pipeline.get());
        ASSERT_NE(chunked, nullptr);
        // As the coordinator keeps what the pipeline hands it.
        pipeline->onSegmentTranscribed = [&](const ChunkedTranscriptResult& result) {
            TranscriptSegment segment;
            segment.id = QUuid::createUuid();
            segment.speaker = result.source;
            segment.startTime = result.startTime;
            segment.endTime = result.endTime;
            segment.text = result.text.trimmed();
            segment.sentences = result.sentences;
            kept.append(segment);
            return true;
        };
        const std::weak_ptr<MeetingTranscriptionPipeline> weak = pipeline;
        // The tracks as the analysers receive them, sample for sample.
        auto systemTrack = std::make_shared<HeardTrack>();
        systemTrack->level = kSpeechPeak;
        auto microphoneTrack = std::make_shared<HeardTrack>();
        manager.onSystemAudioSamples = [weak, systemTrack](const std::vector<float>& samples) {
            systemTrack->hear(samples);
            if (const std::shared_ptr<MeetingTranscriptionPipeline> live = weak.lock())
                live->appendSamples(MeetingAudioStream::system, samples);
        };
        manager.onMicAudioSamples = [weak, microphoneTrack](const std::vector<float>& samples) {
            microphoneTrack->hear(samples);
            if (const std::shared_ptr<MeetingTranscriptionPipeline> live = weak.lock())
                live->appendSamples(MeetingAudioStream::microphone, samples);
        };
        LogCapture log;
        runTask(pipeline->prepareAppleSpeechAnalyzers(true));
        ASSERT_TRUE(chunked->hasAppleSpeechAnalyzer(MeetingAudioStream::microphone))
            << log.lines().join(u'\n').toStdString();

        TempDir session;
        runTask(manager.startCapture(u"us.zoom.xos"_s, true, MeetingAudioHostKind::app,
                                     {session.file(u"system.m4a"_s), session.file(u"mic.wav"_s)}));
        ASSERT_FALSE(manager.systemAudioUnavailable());
        ASSERT_FALSE(manager.microphoneUnavailable());
        pipeline->start();

        // The click, then the far side; once the far side is heard, the
        // microphone's clip goes on with the copy at its place on the track.
        std::vector<float> held(std::size_t(kHoldSeconds * kRate), 0.0f);
        held.front() = kClick;
        microphone.play(std::move(held));
        ASSERT_TRUE(spinUntil([&] { return microphoneTrack->firstSound.load() >= 0; }, kRecognitionBound));
        QProcess player;
        startPaplay(player, daemon, u"speakers"_s, remoteClip);
        ASSERT_TRUE(spinUntil([&] { return systemTrack->firstSound.load() >= 0; }, kRecognitionBound));
        const std::int64_t farSpeech = systemTrack->firstSound.load() - heardInClip + speechInClip;
        const std::int64_t copyStart = farSpeech + kEchoDelaySamples;
        ASSERT_TRUE(microphone.continueClipAt(std::size_t(copyStart - microphoneTrack->firstSound.load()),
                                              microphoneSpeech));
        ownStart = double(copyStart + echoSamples) / kRate + kPauseSeconds;
        ASSERT_TRUE(spinUntil([&] { return player.state() == QProcess::NotRunning && microphone.hasPlayed(); },
                              kRecognitionBound));
        ASSERT_EQ(microphone.clipFramesLost(), 0);
        // A window past the last word, so that its utterance has ended.
        const std::size_t owned = chunked->appleSpeechWindows().size();
        ASSERT_TRUE(spinUntil([&] { return chunked->appleSpeechWindows().size() >= owned + 2; }, kRecognitionBound));
        runTask(manager.stopCapture());
        runTask(pipeline->stop(std::nullopt), kRecognitionBound);
        ASSERT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech continuous analyzers finalized (system=ok, mic=ok)"_s))
            << log.lines().join(u'\n').toStdString();
    }
    services.reset();

    const auto spokenBy = [](const QList<TranscriptSegment>& segments, bool me, double from, double to) {
        return std::any_of(segments.begin(), segments.end(), [&](const TranscriptSegment& segment) {
            return segment.speaker.isMe() == me && segment.endTime > from && segment.startTime < to;
        });
    };
    // What PocketSphinx made of both sides, before suppression.
    ASSERT_TRUE(spokenBy(kept, false, 0, ownStart)) << describe(kept).toStdString();
    ASSERT_TRUE(spokenBy(kept, true, 0, ownStart - 0.5)) << describe(kept).toStdString();
    ASSERT_TRUE(spokenBy(kept, true, ownStart, 1e9)) << describe(kept).toStdString();

    FakeSettingsStore defaults;
    FakeClock clock;
    const MeetingEchoSuppressionOutcome outcome = suppressEchoesAtStop(kept, defaults, clock);
    SCOPED_TRACE((u"before:\n"_s + describe(kept) + u"\nafter:\n"_s + describe(outcome.segments)).toStdString());
    // The far side is kept whole; the microphone's copy of it is gone and
    // its own sentence stays.
    const auto remote = [](const QList<TranscriptSegment>& segments) {
        QList<TranscriptSegment> found;
        std::copy_if(segments.begin(), segments.end(), std::back_inserter(found),
                     [](const TranscriptSegment& segment) { return !segment.speaker.isMe(); });
        return found;
    };
    EXPECT_EQ(remote(outcome.segments), remote(kept));
    EXPECT_FALSE(spokenBy(outcome.segments, true, 0, ownStart - 0.5));
    EXPECT_TRUE(spokenBy(outcome.segments, true, ownStart, 1e9));
    // The record holds the removed copy, and only it.
    ASSERT_TRUE(outcome.record.has_value());
    ASSERT_EQ(outcome.record->suppressed.size(), 1);
    const MeetingSuppressedEchoSegment& removed = outcome.record->suppressed.front();
    EXPECT_LT(removed.startTime, ownStart);
    EXPECT_FALSE(removed.removedText.isEmpty());
    EXPECT_EQ(outcome.receipt.pass, MeetingEchoSuppressionPass::stop);
}

} // namespace app_meeting_echo_test
