// A meeting transcribed while it records, in the composed program. On a
// private PulseAudio daemon espeak-ng speech played into the default null
// sink is the other side (its monitor is what the capture records), and a
// pipe source that says something else is the user's microphone. The
// program's capture manager feeds a pipeline of the program's factory, as
// the coordinator wires them, and the app-wide state transcribes its windows
// on the system speech backend over PocketSphinx, whose continuous
// analysers take both tracks. The words are PocketSphinx's, so only their
// shape is asserted.

#include "app/ApplicationMeetings.h"

#include "app/ApplicationServices.h"
#include "app/VirevidCppDemoApp.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/pipeline/ChunkedTranscriptionPipeline.h"
#include "meeting/pipeline/MeetingAudioChunkSpool.h"
#include "platform/tempdir/TemporaryFolders.h"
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
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

// Named as well: the test files are compiled in batches.
namespace app_meeting_transcription_test {
namespace {

// Short windows, so that a few seconds of speech fill several of them.
constexpr double kWindowSeconds = 2.0;
constexpr int kRate = 16'000;
// Only a guard against a hang: recognition, and the stop's wait for an
// analyser still working through what it was given, take what the machine
// gives them, a fraction of a core on a loaded 2-core one. The suite's own
// limit per test is above it.
constexpr std::chrono::minutes kRecognitionBound(5);
// How much of each track the pipeline hears: both sides' speech, which
// begins within a few seconds of the capture's start, and the silence after
// it; well below the 40 s an analyser's input holds.
constexpr double kHeardSeconds = 20.0;

struct Segment {
    bool fromMicrophone = false;
    QString text;
    double start = 0;
    double end = 0;
    // Whether the capture still ran when it arrived.
    bool whileRecording = false;
};

// A short window through a new pipeline of the program's factory, flushed by
// an immediate stop: what was reported, and whether any text came of it.
struct FlushedWindow {
    std::vector<ChunkedTranscriptionWindowResult> windows;
    int segments = 0;
};

FlushedWindow flushOneWindow(ApplicationMeetings& meetings) {
    FlushedWindow flushed;
    const std::shared_ptr<MeetingTranscriptionPipeline> pipeline = meetings.pipelines().make(kWindowSeconds);
    pipeline->onSegmentTranscribed = [&](const ChunkedTranscriptResult&) { return ++flushed.segments > 0; };
    pipeline->onWindowProcessed = [&](const ChunkedTranscriptionWindowResult& result) {
        flushed.windows.push_back(result);
    };
    runTask(pipeline->prepareAppleSpeechAnalyzers(true));
    pipeline->start();
    pipeline->appendSamples(MeetingAudioStream::system, std::vector<float>(800, 0.25f));
    runTask(pipeline->stop(std::nullopt));
    return flushed;
}

::testing::AssertionResult givenUpUnheard(const FlushedWindow& flushed) {
    if (flushed.segments != 0)
        return ::testing::AssertionFailure() << flushed.segments << " segments";
    if (flushed.windows.size() != 1)
        return ::testing::AssertionFailure() << flushed.windows.size() << " windows";
    const ChunkedTranscriptionWindowResult& window = flushed.windows.front();
    if (window.stream != MeetingAudioStream::system || window.window != MeetingAudioChunkWindow{0, 800} ||
        window.terminal != MeetingSessionJournal::LiveTranscriptionWindow::Terminal::failed)
        return ::testing::AssertionFailure() << "not the failed system window of 800 samples";
    return ::testing::AssertionSuccess();
}

} // namespace

// Before the app-wide state is attached nothing can transcribe: a window of
// the program's pipeline is given up as failed, and no text comes of it. The
// same holds once the state went (at the end of the test below).
TEST(ApplicationMeetingTranscription, windowsBeforeTheStateIsAttachedAreGivenUpUnheard) {
    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    TempDir home;
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    std::unique_ptr<ApplicationServices> services = ApplicationServices::createForLinux(
        std::make_unique<FakeSettingsStore>(), QCoreApplication::applicationFilePath());
    EXPECT_TRUE(givenUpUnheard(flushOneWindow(*services->meetingCoordination)));
    services.reset();
}

// With system speech, the active backend here, each side streams into its
// own continuous analyser: sentences come while the meeting records, the
// windows are never read and are reported once, at stop, after the last
// sentence, and both analysers finalise cleanly.
TEST(ApplicationMeetingTranscription, bothSidesStreamIntoTheirAnalyzersWhileTheMeetingRecordsAndTheSpoolGoesAtStop) {
    REQUIRE_TOOLS(u"espeak-ng"_s, u"sox"_s, u"paplay"_s, u"pulseaudio"_s, u"pactl"_s);
    REQUIRE_ENGLISH_SPEECH_MODEL();
    TempDir clips;
    const QString remoteClip = clips.file(u"remote.wav"_s);
    const QString localClip = clips.file(u"local.wav"_s);
    ASSERT_TRUE(SpeechFixtures::makeSpeechWav(remoteClip, SpeechFixtures::kSentence, 0.2));
    ASSERT_TRUE(SpeechFixtures::makeSpeechWav(localClip, u"Thank you, that sounds good to me. I will send the report."_s, 0.2));
    const std::vector<float> localSpeech = decodeAt16k(localClip).samples;
    ASSERT_FALSE(localSpeech.empty());

    PrivatePulseAudio daemon{{u"module-null-sink sink_name=speakers"_s}};
    PulsePipeSource microphone(daemon, {.name = u"voice"_s, .rate = kRate});
    daemon.pactl({u"set-default-source"_s, u"voice"_s});
    TempDir home;
    PrivateHomeEnvironment environment(home.path(), daemon.server());
    ScreenRecordingPermissionCache::shared().resetForTesting();
    std::unique_ptr<ApplicationServices> services = ApplicationServices::createForLinux(
        std::make_unique<FakeSettingsStore>(), QCoreApplication::applicationFilePath());
    {
        VirevidCppDemoApp app(*services, nullptr, /*hostedByTestRunner=*/true, 0.0);
        VirevidState& state = app.state();
        state.completeInitialization();
        ASSERT_TRUE(spinUntil([&] { return state.systemSpeech().appleSpeechCapabilityStorage.isReady(); },
                              std::chrono::seconds(30)));
        ASSERT_EQ(state.activeBackend(), u"appleSpeechTranscriber"_s);
        ApplicationMeetings& meetings = *services->meetingCoordination;
        ASSERT_TRUE(waitForDefaultSink(*services->audioDevices, u"speakers"_s));
        MeetingCaptureManager& manager = meetings.captureManager();

        // Wired as the coordinator wires a session's pipeline.
        const std::shared_ptr<MeetingTranscriptionPipeline> pipeline = meetings.pipelines().make(kWindowSeconds);
        const auto* chunked = dynamic_cast<const ChunkedTranscriptionPipeline*>(pipeline.get());
        ASSERT_NE(chunked, nullptr);
        // The session's spool, in the program's private temporary folder.
        const QString spool = chunked->chunkSpool().rootDirectory();
        const QString spools = services->temporaryFolders->folder(MeetingAudioChunkSpool::kFolderName.toString());
        ASSERT_FALSE(spool.isEmpty());
        EXPECT_EQ(QFileInfo(spool).absolutePath(), QFileInfo(spools).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(spool).isDir());
        std::vector<Segment> segments;
        bool liveOnly = true;
        std::vector<ChunkedTranscriptionWindowResult> windows;
        std::vector<QList<ChunkedTranscriptionWindowResult>> batches;
        std::size_t segmentsBeforeBatch = 0;
        bool stopping = false;
        bool batchWhileStopping = false;
        pipeline->onSegmentTranscribed = [&](const ChunkedTranscriptResult& result) {
            segments.push_back({result.source.isMe(), result.text, result.startTime, result.endTime,
                                manager.isCapturing()});
            liveOnly = liveOnly && result.isContinuousLiveSegment;
            return true;
        };
        pipeline->onWindowProcessed = [&](const ChunkedTranscriptionWindowResult& result) { windows.push_back(result); };
        pipeline->onWindowsProcessed = [&](const QList<ChunkedTranscriptionWindowResult>& results) {
            batches.push_back(results);
            segmentsBeforeBatch = segments.size();
            batchWhileStopping = stopping;
        };
        // The pipeline hears each track's first kHeardSeconds, the speech and
        // some silence after it, while the capture records on: the analysers
        // then have the same audio to work through however slowly the machine
        // lets them decode, and their input never falls as far behind as its
        // bound while the test waits for their sentences.
        const std::weak_ptr<MeetingTranscriptionPipeline> weak = pipeline;
        const auto forwardTo = [weak](MeetingAudioStream stream) {
            return [weak, stream, heard = qint64(0)](const std::vector<float>& samples) mutable {
                const qint64 room = std::max<qint64>(qint64(kHeardSeconds * kRate) - heard, 0);
                const auto count = std::size_t(std::min<qint64>(room, qint64(samples.size())));
                heard += qint64(count);
                const std::shared_ptr<MeetingTranscriptionPipeline> live = weak.lock();
                if (live && count > 0)
                    live->appendSamples(stream, std::vector<float>(samples.begin(), samples.begin() + qint64(count)));
            };
        };
        manager.onSystemAudioSamples = forwardTo(MeetingAudioStream::system);
        manager.onMicAudioSamples = forwardTo(MeetingAudioStream::microphone);
        LogCapture log;
        runTask(pipeline->prepareAppleSpeechAnalyzers(true));
        ASSERT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech continuous analyzers prepared"_s))
            << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(chunked->hasAppleSpeechAnalyzer(MeetingAudioStream::system));
        EXPECT_TRUE(chunked->hasAppleSpeechAnalyzer(MeetingAudioStream::microphone));

        TempDir session;
        runTask(manager.startCapture(u"us.zoom.xos"_s, true, MeetingAudioHostKind::app,
                                     {session.file(u"system.m4a"_s), session.file(u"mic.wav"_s)}));
        ASSERT_FALSE(manager.systemAudioUnavailable());
        ASSERT_FALSE(manager.microphoneUnavailable());
        pipeline->start();
        // The analysers' text is on the track files' clocks already.
        EXPECT_EQ(pipeline->archiveLeadSamples(), (QHash<MeetingAudioStream, qint64>{
                                                      {MeetingAudioStream::system, 0},
                                                      {MeetingAudioStream::microphone, 0}}));

        // Both sides speak at once; the event loop keeps running meanwhile,
        // since the sentences reach the pipeline on it.
        microphone.play(localSpeech);
        QProcess player;
        startPaplay(player, daemon, u"speakers"_s, remoteClip);
        const auto spokenBy = [&](bool fromMicrophone) {
            return std::any_of(segments.begin(), segments.end(),
                               [&](const Segment& segment) { return segment.fromMicrophone == fromMicrophone; });
        };
        ASSERT_TRUE(spinUntil([&] { return spokenBy(false) && spokenBy(true); }, kRecognitionBound))
            << log.lines().join(u'\n').toStdString();
        ASSERT_TRUE(spinUntil([&] { return player.state() == QProcess::NotRunning; }));
        // A few windows past the speech, so that the drain has owned some.
        ASSERT_TRUE(spinUntil([&] { return chunked->appleSpeechWindows().size() >= 4; }, kRecognitionBound));
        runTask(manager.stopCapture());
        stopping = true;
        runTask(pipeline->stop(std::nullopt), kRecognitionBound);

        // Text came from both speakers, straight from the analysers, while
        // the meeting still recorded.
        EXPECT_TRUE(liveOnly);
        for (const Segment& segment : segments) {
            SCOPED_TRACE(segment.fromMicrophone ? "mic" : "system");
            EXPECT_TRUE(std::any_of(segment.text.begin(), segment.text.end(), [](QChar c) { return c.isLetter(); }));
            EXPECT_LT(segment.start, segment.end);
        }
        EXPECT_TRUE(std::any_of(segments.begin(), segments.end(),
                                [](const Segment& s) { return !s.fromMicrophone && s.whileRecording; }));
        EXPECT_TRUE(std::any_of(segments.begin(), segments.end(),
                                [](const Segment& s) { return s.fromMicrophone && s.whileRecording; }));

        // No window was read or recognised: the gate was never taken for one,
        // and none was reported on its own.
        EXPECT_FALSE(log.contains(u"operation=meeting-chunk"_s));
        EXPECT_TRUE(windows.empty());
        // All of them came once, in one batch, inside the stop and after the
        // last sentence, tiling each track from its first sample, none failed.
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_TRUE(batchWhileStopping);
        EXPECT_EQ(segmentsBeforeBatch, segments.size());
        EXPECT_TRUE(log.contains(u"[ChunkedPipeline] Apple Speech continuous analyzers finalized (system=ok, mic=ok)"_s))
            << log.lines().join(u'\n').toStdString();
        for (const MeetingAudioStream stream : {MeetingAudioStream::system, MeetingAudioStream::microphone}) {
            SCOPED_TRACE(stream == MeetingAudioStream::system ? "system" : "mic");
            qint64 next = 0;
            int count = 0;
            int speech = 0;
            for (const ChunkedTranscriptionWindowResult& result : batches.front()) {
                if (result.stream != stream)
                    continue;
                ++count;
                EXPECT_EQ(result.window.startSample, next);
                EXPECT_GT(result.window.sampleCount, 0);
                EXPECT_LE(result.window.sampleCount, qint64(kWindowSeconds * kRate));
                EXPECT_NE(result.terminal, MeetingSessionJournal::LiveTranscriptionWindow::Terminal::failed)
                    << "window at sample " << result.window.startSample;
                speech += result.terminal == MeetingSessionJournal::LiveTranscriptionWindow::Terminal::speech ? 1 : 0;
                next = result.window.startSample + result.window.sampleCount;
            }
            EXPECT_GE(count, 2);
            EXPECT_GE(speech, 1);
        }
        // The session's spool went with the stop, and nothing else of it is left.
        EXPECT_FALSE(QFileInfo::exists(spool));
        EXPECT_TRUE(QDir(spools).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    }
    // The state went with the program's windows: a later window is given up,
    // and no analyser opens without it.
    EXPECT_TRUE(givenUpUnheard(flushOneWindow(*services->meetingCoordination)));
    services.reset();
}

} // namespace app_meeting_transcription_test
