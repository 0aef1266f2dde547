// Timed lines for a stored note on demand: the note's own without the gate,
// a meeting's from its manifest over the fake meeting store, a new Virevid
// run on the scripted runtime over real decoders, the system speech path
// over the machine's PocketSphinx, and the gate's 60 s wait on a fake clock.
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"

#include "RealAudioPipeline.h"
#include "StateHarness.h"
#include "SystemSpeechPath.h"
#include "audio/decode/AudioFileDecoder.h"
#include "audio/normalize/NormalizedAudioSource.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/speech/PocketSphinxModelFolder.h"
#include "platform/speech/PocketSphinxSpeechAnalyzers.h"
#include "platform/speech/PocketSphinxSpeechAssetInventory.h"
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "platform/speech/SpeechFixtures.h"
#include "recognition/applespeech/AppleSpeechCapabilityService.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"
#include "state/models/ModelsState.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Looks for a fragment, for log lines whose end carries an error text that the test doesn't fix.
bool logHasLine(const LogCapture& log, const QString& part) {
    for (const QString& line : log.lines()) {
        if (line.contains(part))
            return true;
    }
    return false;
}

// A 16 kHz mono 16-bit WAV of `seconds` of a quiet tone.
void writeTimestampWav(const QString& path, double seconds) {
    // The length is cut to whole samples: 2.0 s gives 32000 samples, which is 64000 bytes of audio
    // data.
    const qint32 samples = static_cast<qint32>(seconds * 16000);
    QFile file(path);
    // A failed ASSERT leaves only this helper, not the calling test, which would go on without a
    // usable file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    // QDataStream writes big-endian by default, while RIFF numbers are little-endian. The tags go
    // through writeRawData() because the stream operators would add a length in front of them.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus the data.
    out << qint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    // The fields depend on each other: 16000 samples of 2 bytes make 32000 bytes per second, and
    // the block size is 2 for one 16-bit channel. A change of format has to change them together.
    out << qint32(16) << qint16(1) << qint16(1) << qint32(16000) << qint32(32000) << qint16(2) << qint16(16);
    out.writeRawData("data", 4);
    out << qint32(samples * 2);
    // Twenty samples up and twenty down make a square wave of 16000 / 40 = 400 Hz, so the decoders
    // get a signal that isn't digital silence.
    for (qint32 i = 0; i < samples; ++i)
        out << qint16((i % 40) < 20 ? 300 : -300);
}

// The note has text but no timed lines, so recovery can't answer from the note itself unless a
// test adds them.
std::shared_ptr<Message> timestampNote(const QString& path, MessageSourceType source = MessageSourceType::imported) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, source, std::nullopt);
    note->setText(u"Some words."_s);
    note->setAudioFileURLString(QUrl::fromLocalFile(path).toString());
    return note;
}

// Joins the harness with real decoding and normalizing. The pipeline is a base class and so is
// destroyed after the members, which keeps the pointers handed to the harness valid for as long as
// the harness exists.
class VirevidStateTimestampRecovery : public ::testing::Test, public RealAudioPipeline {
protected:
    VirevidStateTimestampRecovery() {
        harness.virevidRuns.decoder = &decoder;
        harness.virevidRuns.normalizer = &normalizer;
    }

    // A deferred state has no status bar controller of its own, so one from the harness is set
    // here. The services are collected at this moment, so anything a test replaces in them must be
    // in place before the call.
    std::unique_ptr<VirevidState> makeState() {
        auto made = std::make_unique<VirevidState>(harness.services(), true);
        made->setStatusBarController(harness.statusBar.create());
        return made;
    }

    // The order matters: the backend is chosen first, then a model file is written for the state's
    // current model, and only then is the load requested. Loading finishes later, so the helper
    // waits for the flag before a test asks for a transcription.
    void loadVirevid(VirevidState& state) {
        state.setActiveBackend(u"virevid"_s);
        harness.modelLoads.writeSyntheticVirevidModel(state.currentModel());
        state.models().loadVirevidModel();
        ASSERT_TRUE(spinUntil([&] { return state.isModelLoaded(); }));
    }

    // The normalised copies that are still on disk.
    QStringList leftoverCopies() const {
        // Searches subfolders too, so a copy left in a folder of its own is also found.
        QStringList found;
        QDirIterator it(normalizedRoot.path(), {u"normalized-*"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    // Declared before the harness, so the capture exists while the harness is built and is
    // destroyed after it.
    LogCapture log;
    StateHarness harness;
    TempDir audioRoot;
};

} // namespace

// The stored lines come back at once, even while other work holds the gate.
TEST_F(VirevidStateTimestampRecovery, theNotesOwnLinesTakeNoGate) {
    auto state = makeState();
    // Seeded after construction on purpose: the Parakeet line expected further down shows that
    // recovery reads the stored backend when it is asked.
    harness.settings.seed(u"activeASRBackend"_s, u"parakeet"_s);
    auto note = timestampNote(u"/nowhere.wav"_s);
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:01.000] hi"_s);
    // With the gate held, a request for it would have to queue. An immediate answer and a queue of
    // 0 together show that the stored lines bypass it.
    harness.transcriptionGate.hold();
    log.clear();
    EXPECT_EQ(runTask(state->dispatch().recoverTimestamps(note)), u"[00:00:00.000 --> 00:00:01.000] hi"_s);
    EXPECT_EQ(harness.transcriptionGate.queuedCount(), 0);
    EXPECT_TRUE(log.lines().isEmpty());
    // The second request does go through the gate, so it has to be free again first.
    harness.transcriptionGate.release();

    // The empty text counts as missing: the gated run is asked (and, with
    // no Parakeet engine, answers none).
    note->setTimestampedText(u""_s);
    EXPECT_EQ(runTask(state->dispatch().recoverTimestamps(note)), std::nullopt);
    EXPECT_TRUE(log.contains(u"[Parakeet] Context not available for timestamped transcription"_s));
    // A recovery that finds nothing leaves the note's own field as it was.
    EXPECT_EQ(note->timestampedText(), u""_s);
}

TEST_F(VirevidStateTimestampRecovery, aMeetingNoteIsAnsweredFromItsManifest) {
    auto state = makeState();
    auto note = timestampNote(audioRoot.path() + u"/session/combined.m4a"_s, MessageSourceType::meeting);
    const QUuid session = QUuid::createUuid();
    note->setMeetingSessionID(session);
    const QString folder = audioRoot.path() + u"/sessions/one"_s;
    using Segment = RecoveredMeetingTranscript::Segment;
    RecoveredMeetingTranscript manifest;
    // The segments are out of order and three must vanish: "(silence)", blank text, and "42 ...",
    // which has no letters. The rest is sorted by start time and the speaker's name is left out.
    // Times become hours, minutes, seconds and milliseconds: 62.5 gives 00:01:02.500, and
    // 3661.0004 gives 01:01:01.000 because the fraction is below a millisecond.
    manifest.segments = {
        {Segment::Speaker::remote, u"Ana"_s, 62.5, 64.25, u"And then we left."_s},
        {Segment::Speaker::me, std::nullopt, 1.0, 2.5, u"Hello there"_s},
        {Segment::Speaker::me, std::nullopt, 3.0, 4.0, u"(silence)"_s},
        {Segment::Speaker::remote, std::nullopt, 5.0, 6.0, u"  \n "_s},
        {Segment::Speaker::remote, std::nullopt, 7.0, 8.0, u"42 ..."_s},
        {Segment::Speaker::me, std::nullopt, 3661.0004, 3662.0, u"Late line"_s},
    };
    harness.meetingTranscripts.sessionFolders.insert(session, folder);
    harness.meetingTranscripts.manifests.insert(folder, manifest);

    // The gate is held to show that a meeting's manifest is answered without waiting for a running
    // transcription.
    harness.transcriptionGate.hold();
    EXPECT_EQ(runTask(state->dispatch().recoverTimestamps(note)),
              u"[00:00:01.000 --> 00:00:02.500]  Hello there\n"
              u"[00:01:02.500 --> 00:01:04.250]  And then we left.\n"
              u"[01:01:01.000 --> 01:01:02.000]  Late line"_s);
    EXPECT_EQ(harness.transcriptionGate.queuedCount(), 0);
    harness.transcriptionGate.release();
    EXPECT_EQ(harness.meetingTranscripts.loadedFolders, QStringList{folder});
    EXPECT_EQ(harness.meetingTranscripts.expectedSessions, QList<QUuid>{session}) << "the note's own session";

    // Nothing spoken, no readable manifest, no folder, no session: none.
    RecoveredMeetingTranscript silent;
    silent.segments = {{Segment::Speaker::me, std::nullopt, 1.0, 2.0, u"(silence)"_s}};
    // Inserting under the same folder replaces the first manifest. From here each step takes away
    // one more link of the chain from session to folder to manifest, and each must end in none.
    harness.meetingTranscripts.manifests.insert(folder, silent);
    EXPECT_EQ(runTask(state->dispatch().recoverTimestamps(note)), std::nullopt);
    harness.meetingTranscripts.manifests.clear();
    EXPECT_EQ(runTask(state->dispatch().recoverTimestamps(note)), std::nullopt);
    harness.meetingTranscripts.sessionFolders.clear();
    EXPECT_EQ(runTask(state->dispatch().recoverTimestamps(note)), std::nullopt);
    note->setMeetingSessionID(std::nullopt);
    // Taken just before the last request, because the earlier ones have already raised the
    // counter. Without a session ID the store must not be asked at all.
    const int lookups = harness.meetingTranscripts.lookups;
    EXPECT_EQ(runTask(state->dispatch().recoverTimestamps(note)), std::nullopt);
    EXPECT_EQ(harness.meetingTranscripts.lookups, lookups);
}

// Audio of 900 s or more, or of unknown length, is streamed from a copy;
// shorter audio is decoded in memory. No copy is left either way.
TEST_F(VirevidStateTimestampRecovery, virevidChoosesItsPathByTheProbedLength) {
    auto state = makeState();
    loadVirevid(*state);
    const QString audio = audioRoot.path() + u"/short.wav"_s;
    writeTimestampWav(audio, 2.0);
    struct Case {
        const char* name;
        std::optional<double> probe;
        QString path;
    };
    // The limit belongs to the streamed side: 899.9 stays in memory and exactly 900 doesn't. An
    // unknown length is treated like a long one, so audio of unexpected size isn't loaded whole.
    const std::vector<Case> cases = {
        {"899.9 s", 899.9, u"memory"_s},
        {"900 s", 900.0, u"streamed"_s},
        {"unknown", std::nullopt, u"streamed"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Only the probe's answer changes between rows. The file is 2 s long throughout, which is
        // why the logged duration is 2s even when the probe said 900.
        harness.virevidRuns.probeAnswer = c.probe;
        FakeVirevidRuntime::DecodeScript script;
        script.segments = {{" Hello", 0, 120}, {" world.", 120, 200}};
        // Each run uses one scripted decode, so a script is queued before every request.
        harness.modelLoads.virevidRuntime.decodes.push_back(script);
        const std::optional<QString> answer = runTask(state->dispatch().recoverTimestamps(timestampNote(audio)));
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->contains(u"Hello"_s)) << answer->toStdString();
        EXPECT_TRUE(answer->contains(u"-->"_s));
        EXPECT_TRUE(log.contains(u"[TimestampASR] stage=timestamp-regeneration path="_s + c.path + u" duration=2s"_s));
        EXPECT_TRUE(log.contains(u">>>>>> No custom vocabulary set"_s));
        EXPECT_FALSE(logHasLine(log, u"VAD"_s));
        EXPECT_TRUE(leftoverCopies().isEmpty()) << leftoverCopies().join(u", "_s).toStdString();
        // The lease must be given back after each run, or the next row would wait for the gate.
        EXPECT_FALSE(harness.transcriptionGate.activeLease());
    }
    // The counters run over all three rows: two streamed runs made one copy each, and the memory
    // run made none.
    EXPECT_EQ(harness.virevidRuns.normalizations, 2);
    EXPECT_EQ(harness.virevidRuns.memoryDecodes, 1);
}

TEST_F(VirevidStateTimestampRecovery, virevidVoiceActivityLinesAndTheVocabularyCount) {
    auto state = makeState();
    loadVirevid(*state);
    // Terms are separated by line breaks, trimmed, and dropped when blank. This text therefore
    // gives two terms, which reach the runtime as "alpha, beta".
    harness.settings.seed(u"customVocabulary"_s, u"  alpha \n\n\tbeta  "_s);
    struct Case {
        const char* name;
        double seconds;
        bool model;
        bool enabledLines;
        bool warning;
    };
    // With the model, voice activity detection needs more than 20 s, so 20.0 stays without it and
    // 20.1 gets it. Without the model a recording of 25 s passes silently and one of 31 s logs a
    // warning, so the warning has a higher limit of its own.
    const std::vector<Case> cases = {
        {"20 s with the model", 20.0, true, false, false},
        {"20.1 s with the model", 20.1, true, true, false},
        {"25 s without the model", 25.0, false, false, false},
        {"31 s without the model", 31.0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // The same path is used in each row; opening it for writing cuts the old content off, so
        // the file has exactly the new length.
        const QString audio = audioRoot.path() + u"/vad.wav"_s;
        writeTimestampWav(audio, c.seconds);
        harness.virevidRuns.probeAnswer = c.seconds;
        // No file is written at this path. The rows turn on whether a path is given, since the
        // decode itself is scripted.
        harness.virevidRuns.vadModelPath =
            c.model ? std::optional<QString>(audioRoot.path() + u"/ggml-silero-v6.2.0.bin"_s) : std::nullopt;
        FakeVirevidRuntime::DecodeScript script;
        script.segments = {{" Hello", 0, 120}};
        harness.modelLoads.virevidRuntime.decodes.push_back(script);
        EXPECT_TRUE(runTask(state->dispatch().recoverTimestamps(timestampNote(audio)), std::chrono::seconds(60)));
        EXPECT_EQ(log.contains(QString::asprintf(">>>>>> Audio duration: %.2f seconds (>20s, VAD enabled)", c.seconds)),
                  c.enabledLines);
        EXPECT_EQ(log.contains(u">>>>>> Enabling VAD for timestamped transcription"_s), c.enabledLines);
        EXPECT_EQ(log.contains(QString::asprintf("⚠️ WARNING: Audio is %.2f seconds, but VAD model not found!",
                                                 c.seconds)),
                  c.warning);
        // The user's terms stay out of the log; only their number is there.
        EXPECT_TRUE(log.contains(u">>>>>> Using custom vocabulary: 2 terms"_s));
        EXPECT_FALSE(logHasLine(log, u"alpha"_s));
        const std::vector<FakeVirevidRuntime::DecodeCall> calls = harness.modelLoads.virevidRuntime.decodeCalls();
        // back() on an empty vector is undefined, so the check has to stop the test here. The last
        // entry is the call made for the current row.
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().initialPrompt, std::optional<std::string>("alpha, beta"));
    }
}

// A run that did not complete answers none even with segments, and its copy goes.
TEST_F(VirevidStateTimestampRecovery, anIncompleteVirevidRunAnswersNone) {
    auto state = makeState();
    loadVirevid(*state);
    const QString audio = audioRoot.path() + u"/long.wav"_s;
    writeTimestampWav(audio, 2.0);
    // An unknown length selects the streamed path, so there is a copy that the failed run has to
    // remove.
    harness.virevidRuns.probeAnswer = std::optional<double>();
    FakeVirevidRuntime::DecodeScript script;
    script.segments = {{" Half of it", 0, 120}};
    // The result code marks the run as failed although a segment was produced. Half a transcript
    // must not be returned as if it were the whole.
    script.rc = 1;
    harness.modelLoads.virevidRuntime.decodes.push_back(script);
    EXPECT_EQ(runTask(state->dispatch().recoverTimestamps(timestampNote(audio))), std::nullopt);
    EXPECT_TRUE(logHasLine(log, u"Error getting timestamped transcription: "_s));
    EXPECT_TRUE(logHasLine(log, u"Timestamped transcription was incomplete"_s));
    EXPECT_EQ(harness.virevidRuns.normalizations, 1);
    EXPECT_TRUE(leftoverCopies().isEmpty());

    // The first decoder fails, the asset reader reads it: a normal memory run.
    log.clear();
    // A known short length selects the memory path, where the decoder failure set next is met. The
    // error's second text is the one that appears in the log.
    harness.virevidRuns.probeAnswer = 2.0;
    harness.virevidRuns.decodeFailure = std::make_exception_ptr(Error(u"x"_s, u"Unreadable header"_s, u"x"_s));
    FakeVirevidRuntime::DecodeScript again;
    again.segments = {{" Hello", 0, 120}};
    harness.modelLoads.virevidRuntime.decodes.push_back(again);
    EXPECT_TRUE(runTask(state->dispatch().recoverTimestamps(timestampNote(audio))));
    EXPECT_TRUE(log.contains(u"⚠️ AVAudioFile decoding failed: Unreadable header"_s));
    EXPECT_TRUE(log.contains(u"🔄 Attempting AVAssetReader fallback..."_s));
    EXPECT_TRUE(log.contains(u"[TimestampASR] stage=timestamp-regeneration path=memory duration=2s"_s));
}

// The other local engines run on a copy of their own, which goes whatever
// the engine answers: here engines that hold no model and fail.
TEST_F(VirevidStateTimestampRecovery, theOtherEnginesRemoveTheirCopyWhenTheyFail) {
    auto state = makeState();
    const QString audio = audioRoot.path() + u"/other.wav"_s;
    writeTimestampWav(audio, 2.0);
    struct Case {
        QString backend;
        QString failureLine;
    };
    const Case cases[] = {
        {u"senseVoice"_s, u"[SenseVoice] Failed to get timestamped transcription: "_s},
        {u"qwen3Asr17BMLX8Bit"_s, u"[Qwen3ASR17B] Failed to regenerate chunk timestamps: "_s},
    };
    // The contexts are assigned directly so that each backend has an engine to ask. Without one
    // the request could end before a copy is made, and the removal would not be tested.
    state->senseVoiceContext = harness.modelLoads.makeSenseVoiceContext();
    state->qwen3ASR17BContext = harness.modelLoads.makeQwen3ASR17BContext();
    int copies = harness.virevidRuns.normalizations;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend.toStdString());
        log.clear();
        state->setActiveBackend(c.backend);
        EXPECT_EQ(runTask(state->dispatch().recoverTimestamps(timestampNote(audio))), std::nullopt);
        EXPECT_TRUE(logHasLine(log, c.failureLine));
        // The expected count rises by one per row, so each engine makes exactly one copy. Together
        // with the empty folder this shows that the copy was made and then removed.
        EXPECT_EQ(harness.virevidRuns.normalizations, ++copies);
        EXPECT_TRUE(leftoverCopies().isEmpty()) << leftoverCopies().join(u", "_s).toStdString();
    }
}

// Another transcription holds the gate past the 60 s wait (fake clock).
TEST_F(VirevidStateTimestampRecovery, aGateHeldPastSixtySecondsAnswersNone) {
    // The clock and the gate are declared before the state, so they outlive it. The override must
    // be set before makeState(), which collects the services.
    FakeClock clock{1'000.0};
    TranscriptionOperationGate gate(clock, clock, nullptr);
    harness.transcriptionGateOverride = &gate;
    auto state = makeState();
    // A QCoro task starts running when it is called, so the free gate is taken at once and the
    // next line can check it. This lease is kept until the end of the test.
    QCoro::Task<TranscriptionOperationGate::Lease> holding = gate.acquire(TranscriptionGateOperation::fileTranscription, 1);
    ASSERT_TRUE(gate.activeLease());

    // The outer optional says whether the request has finished and the inner one is its answer. A
    // single optional couldn't tell "still waiting" from "no timed lines".
    std::optional<std::optional<QString>> answer;
    // The coroutine uses the lambda's captures after it is suspended, so the lambda has to be a
    // named object that lives as long as the task.
    auto asking = [&]() -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> recovering = state->dispatch().recoverTimestamps(timestampNote(u"/x.wav"_s));
        answer = co_await std::move(recovering);
    };
    QCoro::Task<> driver = asking();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer);
    // 59 s is still within the wait and must leave the request pending. The further 2 s bring the
    // total to 61 and pass the limit without any real waiting.
    clock.advance(std::chrono::seconds(59));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer);
    clock.advance(std::chrono::seconds(2));
    // Moving the clock makes the wait expire, but the coroutine may need the event loop to resume.
    // The assertion also protects the dereference that follows.
    ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
    EXPECT_TRUE(logHasLine(log, u"[TimestampASR] Gate failed: "_s));
    gate.release(*gate.activeLease());
}

// The system speech path over the machine's PocketSphinx English model.
TEST_F(VirevidStateTimestampRecovery, theSystemSpeechPathGivesTimedLinesOverPocketSphinx) {
    REQUIRE_ENGLISH_SPEECH_MODEL();
    // The spoken test audio is made by this program, so a machine without it skips the test and
    // doesn't fail it. The check comes before anything is set up.
    if (QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty())
        GTEST_SKIP() << "espeak-ng is not installed";
    const QString audio = audioRoot.path() + u"/spoken.wav"_s;
    ASSERT_TRUE(SpeechFixtures::espeakWav(audio, u"hello world this is a test"_s));

    SystemSpeechPath speech(harness, harness.settings);
    harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
    VirevidStateServices services = harness.services();
    // Changes this copy of the services, so it has to run before the state is constructed from
    // them.
    speech.install(services);
    {
        // The inner block ends the state before the services and the speech path it was built on.
        VirevidState state(services, true);
        // The language is set to match the English model and the English sentence that was spoken.
        state.setSelectedLanguageCode(u"en"_s);
        auto note = timestampNote(audio);
        const std::optional<QString> answer = runTask(state.dispatch().recoverTimestamps(note), std::chrono::seconds(60));
        ASSERT_TRUE(answer) << log.lines().join(u"\n"_s).toStdString();
        EXPECT_TRUE(answer->contains(u"-->"_s)) << answer->toStdString();
        EXPECT_TRUE(answer->startsWith(u"["_s)) << answer->toStdString();
        // Recovery hands the lines to the caller and doesn't store them in the note; keeping them
        // is up to whoever asked.
        EXPECT_EQ(note->timestampedText(), std::nullopt);
        EXPECT_FALSE(harness.transcriptionGate.activeLease());
    }
}
