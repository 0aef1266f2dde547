// A meeting held without headphones, end to end: on a private PulseAudio
// daemon espeak-ng says a sentence on the far side (played into the default
// null sink, whose monitor the capture records), and the microphone hears
// that sentence again 0.3 s later and 6 dB quieter, then a sentence of its
// own. Both tracks go through the program's capture manager into a pipeline
// of the program's factory, whose continuous analysers run on PocketSphinx;
// at the stop the segments, kept as the coordinator keeps them, go through
// echo suppression's stop pass, which must drop the overheard copy and keep
// the microphone's own sentence and the far side's.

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
constexpr std::chrono::seconds kRecognitionBound(90);
// When the microphone's own sentence starts, after the echo and a pause.
constexpr double kPauseSeconds = 1.5;

// PocketSphinx hears espeak-ng's voice poorly, and differently on each
// track: of the sentences tried, this one comes out near enough alike on
// both, run after run, for the copy to be told from the original. (The
// fixtures' usual sentence does not: its words come out different.)
const QString kRemoteSentence = u"We need to finish the project and send the report to the team."_s;
// The far side plays this much below full scale, its copy 6 dB lower still:
// at full scale PocketSphinx hears the far side's track worse.
constexpr double kRemoteGainDB = -6;
const QString kLocalSentence = u"Thank you, that sounds good to me. I will call you tomorrow."_s;
// Louder than the null sink's monitor is when nothing plays.
constexpr float kSpeechPeak = 0.02f;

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
    TempDir clips;
    const QString remoteClip = clips.file(u"remote.wav"_s);
    const QString bareRemote = clips.file(u"bare.wav"_s);
    const QString echoClip = clips.file(u"echo.wav"_s);
    const QString pause = clips.file(u"pause.wav"_s);
    const QString ownClip = clips.file(u"own.wav"_s);
    const QString microphoneClip = clips.file(u"microphone.wav"_s);
    // The copy starts when the far side's speech does: the microphone plays
    // from the moment that speech reaches the capture.
    const QString spoken = clips.file(u"spoken.wav"_s);
    // At espeak-ng's own pace, which PocketSphinx hears best here.
    ASSERT_TRUE(SpeechFixtures::espeakWav(spoken, kRemoteSentence));
    ASSERT_TRUE(SpeechFixtures::run(u"sox"_s, {spoken, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, bareRemote}));
    const auto decibels = [](double gain) { return QString::number(gain) + u"dB"_s; };
    ASSERT_TRUE(SpeechFixtures::run(u"sox"_s, {bareRemote, remoteClip, u"pad"_s, u"0.2"_s, u"0.2"_s, u"vol"_s,
                                               decibels(kRemoteGainDB)}));
    ASSERT_TRUE(SpeechFixtures::run(u"sox"_s, {bareRemote, echoClip, u"delay"_s, u"0.3"_s, u"vol"_s,
                                               decibels(kRemoteGainDB - 6)}));
    ASSERT_TRUE(SpeechFixtures::makeSilenceWav(pause, kPauseSeconds));
    ASSERT_TRUE(SpeechFixtures::makeSpeechWav(ownClip, kLocalSentence, 0.2));
    ASSERT_TRUE(SpeechFixtures::run(u"sox"_s, {echoClip, pause, ownClip, microphoneClip}));
    const std::vector<float> microphoneSpeech = decodeAt16k(microphoneClip).samples;
    ASSERT_FALSE(microphoneSpeech.empty());
    const double ownStart = double(decodeAt16k(echoClip).samples.size()) / kRate + kPauseSeconds;

    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    PulsePipeSource microphone(daemon, {.name = u"voice"_s, .rate = kRate});
    daemon.pactl({u"set-default-source"_s, u"voice"_s});
    TempDir home;
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    ScreenRecordingPermissionCache::shared().resetForTesting();
    std::unique_ptr<ApplicationServices> services = ApplicationServices::createForLinux(
        std::make_unique<FakeSettingsStore>(), QCoreApplication::applicationFilePath());
    QList<TranscriptSegment> kept;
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
        auto farSideSpeaks = std::make_shared<std::atomic<bool>>(false);
        manager.onSystemAudioSamples = [weak, farSideSpeaks](const std::vector<float>& samples) {
            if (std::any_of(samples.begin(), samples.end(), [](float x) { return std::abs(x) > kSpeechPeak; }))
                farSideSpeaks->store(true);
            if (const std::shared_ptr<MeetingTranscriptionPipeline> live = weak.lock())
                live->appendSamples(MeetingAudioStream::system, samples);
        };
        manager.onMicAudioSamples = [weak](const std::vector<float>& samples) {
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

        // The far side, and the microphone's clip once its speech is heard:
        // the copy in the clip is 0.3 s late.
        QProcess player;
        startPaplay(player, daemon, u"speakers"_s, remoteClip);
        ASSERT_TRUE(spinUntil([&] { return farSideSpeaks->load(); }, kRecognitionBound));
        microphone.play(microphoneSpeech);
        ASSERT_TRUE(spinUntil([&] { return player.state() == QProcess::NotRunning && microphone.hasPlayed(); },
                              kRecognitionBound));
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
