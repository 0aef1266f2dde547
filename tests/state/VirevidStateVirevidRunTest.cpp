// The Virevid run of a note end to end on the scripted engine: real audio
// files made with sox, the real decoders and normaliser, and the real library
// store; after each run the index is loaded again from disk, so what is
// asserted is what the user finds after a restart.
#include "state/VirevidState.h"
#include "support/HangBound.h"

#include "RealAudioPipeline.h"
#include "StateHarness.h"
#include "StateIndexSeed.h"
#include "state/ProgressTicker.h"
#include "audio/decode/AudioDecodeError.h"
#include "core/LinuxFileOps.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/speech/SpeechFixtures.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/virevid/VirevidRunFixture.h"
#ifdef MURMURSCRIBE_HAVE_VIREVID_LIBRARY
#include "runtimes/virevid/VirevidCppRuntime.h"
#include "virevid-model-gen/VirevidModelFiles.h"
#endif
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/recording/RecordingState.h"
#include "state/engines/EngineRunsState.h"
#include "state/import/MediaImportState.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

using RunTerminal = VirevidExecutionResultReceipt::Terminal;
using RunSpeech = std::optional<std::vector<std::pair<float, float>>>;

// A tone of the given length as 16 kHz mono 16-bit WAV.
bool makeRunTone(const QString& path, double seconds) {
    // sox does not create missing folders, so the target's folder is made first.
    QDir().mkpath(QFileInfo(path).path());
    QProcess sox;
    // The null input plus a synthesised sine needs no source file. Three decimals keep the lengths
    // near a limit exact: 20.1 becomes "20.100", which is 321,600 samples at 16 kHz.
    sox.start(u"sox"_s, {u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, path, u"synth"_s,
                         QString::number(seconds, 'f', 3), u"sine"_s, u"440"_s, u"vol"_s, u"0.2"_s});
    // waitForFinished is also false when sox could not start, so that case ends as a plain failure
    // too.
    return sox.waitForFinished(kHangBoundMs) && sox.exitStatus() == QProcess::NormalExit && sox.exitCode() == 0;
}

// What the index on disk holds of a note after its run.
struct RunStoredNote {
    QString text;
    // Holds the resolved status, worked out from the loaded note, and not a raw stored field.
    MessageTranscriptionStatus status = MessageTranscriptionStatus::normal;
    std::optional<QString> failureDetail;
    std::optional<double> cachedAudioDuration;
    // This and the members below come from the note's route receipt and stay empty when it has
    // none; the last two also need an execution receipt inside it.
    QString segmentation;
    std::optional<QString> audioPreparation;
    std::optional<RunTerminal> terminal;
    std::optional<bool> persisted;
};

// Joins the scripted engine with the real audio decoders. A test scripts the runtime, calls
// startNote() to put a note and its audio on disk, runs it with transcribe(), then reads the
// result back with reloaded(). The fakes in `run` are the hooks for making a step between these
// fail or wait.
class VirevidStateVirevidRun : public VirevidRunFixture, public RealAudioPipeline {
protected:
    void SetUp() override {
        // This override replaces the base SetUp, so it has to be called by hand.
        VirevidRunFixture::SetUp();
        // The skip returns from SetUp and the test body is not run, but TearDown still is. That
        // works because the state and the storage are built by member initialisers.
        if (QStandardPaths::findExecutable(u"sox"_s).isEmpty())
            GTEST_SKIP() << "sox is missing: no audio to transcribe";
        storage->setLegacyDataMigrated(true);
        state->setStatusBarController(harness.statusBar.create());
        state->setSelectedLanguageCode(u"en"_s);
        // The fixture keeps its own reference, so a test can still query the engine after the
        // state has let go of it.
        shared = std::shared_ptr<VirevidContext>(std::move(engine));
        state->virevidContext = shared;
        run.decoder = &decoder;
        run.normalizer = &normalizer;
        // Markdown goes through the real writer by default, so tests can look for the file on
        // disk; a test may put its own function here.
        run.markdownWriter = [this](const TranscriptMarkdownRequest& request) {
            return writeTranscriptMarkdown(*storage, request);
        };
        // A few bytes are enough for a detector model, because the speech ranges come from the
        // scripted runtime.
        writeFileBytes(vadModel, "silero weights");
    }
    void TearDown() override {
        // The state uses the storage, so it goes first; the wait then lets queued saves finish
        // before the fixture's folders are removed.
        state.reset();
        storage->waitForPendingSaves();
    }

    QString library() const { return fixture.defaultLibrary(); }

    // A recorded note of `seconds` of audio in the library, being transcribed.
    std::shared_ptr<Message> startNote(double seconds, MessageSourceType source = MessageSourceType::recorded,
                                       const std::function<void(Message&)>& prepare = {}) {
        // The creation time is fixed so that a test can tell the note's date from other times, as
        // the Markdown check does with 1,800,000,000.
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 10:00"_s, 1'800'000'000.0, source,
                                              std::nullopt);
        // The note starts with the placeholder text. Tests for runs that must change nothing
        // compare against this same text.
        note->setText(StatusTexts::kTranscribing.text());
        note->setRawText(StatusTexts::kTranscribing.text());
        // Each call overwrites audioPath, so it names the audio of the latest note started.
        audioPath = library() + u"/Audio/Recorded/"_s + note->id().toString(QUuid::WithoutBraces) + u".wav"_s;
        EXPECT_TRUE(makeRunTone(audioPath, seconds));
        note->setAudioFileURLString(QUrl::fromLocalFile(audioPath).toString(QUrl::FullyEncoded));
        // The route receipt has to be there before the run: reloaded() later reads the
        // segmentation, the audio preparation and the execution result from it.
        note->setAsrRouteReceipt(ASRRouteReceipt::atDispatch(1'800'000'000.0, u"virevid"_s, u"ggml-small"_s, u"en"_s,
                                                             u"en"_s, true));
        // Runs before the index is written, so what it adds, such as an import transaction, is on
        // disk from the start.
        if (prepare)
            prepare(*note);
        // The index is seeded with this note alone, which is why later tests expect exactly one
        // stored message. Callers get the object that came back from loading, not the one built
        // above, and must use it to see the run's changes.
        const std::shared_ptr<Message> loaded =
            loadIndexIntoState(*state, *storage, library(), library() + u"/messages.json"_s, {note}).front();
        state->setCurrentTranscribingMessage(loaded);
        return loaded;
    }

    void transcribe(const std::shared_ptr<Message>& note) {
        // The event loop keeps running while the task is awaited, which is what lets onGuiThread()
        // get its work done during a run.
        runTask(state->engineRuns().transcribeWithVirevid(QUrl(*note->audioFileURLString())), std::chrono::seconds(120));
    }

    std::optional<RunStoredNote> reloaded(const QUuid& id) {
        // Reads through the fixture from disk, so a change that was made in memory but not saved
        // does not show. A note absent from the index gives nullopt.
        const std::shared_ptr<Message> note = fixture.reloadedNote(*storage, id);
        if (!note)
            return std::nullopt;
        RunStoredNote stored{note->text(), resolvedTranscriptionStatus(*note), note->transcriptionFailureDetail(),
                             note->cachedAudioDuration(), {}, {}, {}, {}};
        // The receipt members start out empty and are filled in just as far as the stored receipts
        // reach.
        if (const std::optional<ASRRouteReceipt>& receipt = note->asrRouteReceipt()) {
            stored.segmentation = receipt->segmentation;
            stored.audioPreparation = receipt->audioPreparation;
            if (receipt->virevidExecution) {
                stored.terminal = receipt->virevidExecution->result.terminal;
                stored.persisted = receipt->virevidExecution->result.persisted;
            }
        }
        return stored;
    }

    // Blocks the engine's thread until the GUI thread has run `work`.
    void onGuiThread(std::function<void()> work) {
        // Call this from the engine's thread or another worker. On the GUI thread the sleep would
        // block the very loop that has to deliver the call. Both `work` and `done` are captured by
        // reference, so the wait has to outlast the queued call.
        std::atomic<bool> done = false;
        QMetaObject::invokeMethod(
            qApp,
            [&work, &done] {
                work();
                // Set after the work has returned, so a caller that sees it also sees everything
                // the work changed.
                done = true;
            },
            Qt::QueuedConnection);
        const QDeadlineTimer deadline(std::chrono::seconds(60));
        while (!done.load() && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Matches by prefix, so expected lines can stop before a part that varies, such as a hash.
    bool logged(const QString& prefix) const { return log.countStartingWith(prefix) > 0; }
    QString logText() const { return log.lines().join(u'\n'); }

    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    // A reference into the harness, so changes made here are what the state's services see.
    FakeVirevidRunServices& run = harness.virevidRuns;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    // The settings, the clock and the storage come from the storage fixture and not from the
    // harness. Advancing fixture.clock therefore moves the time this state sees, and
    // fixture.settings is where a test places user settings.
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(
        harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage), true);
    std::shared_ptr<VirevidContext> shared;
    // The path has an effect once a test puts it into run.vadModelPath; the file itself is written
    // in SetUp.
    QString vadModel = models.path() + u"/ggml-silero-v6.2.0.bin"_s;
    QString audioPath;
};

// The same sentence is expected bare as the note's failure detail, after "Error: " as its text,
// and after a longer prefix in the log and the status item.
QString runWindowFailedText() {
    return u"Transcription could not be completed. Your audio was kept so you can retry."_s;
}
QString runSpeechWithoutTextText() {
    return u"Speech was detected, but no reliable transcript was produced. Your audio was kept so you can retry."_s;
}

} // namespace

// Each input alone: how its length decides the path, the detector and the
// mode, and what the note, its receipt, the status item and the index end with.
TEST_F(VirevidStateVirevidRun, eachInputEndsWithItsStatusReceiptAndSavedIndex) {
    const QString noSpeech = StatusTexts::kNoSpeechDetected.text();
    struct Case {
        const char* name;
        double seconds;
        bool withDetectorModel = true;
        // Two levels of optional: `{}` scripts no answer for the length probe, while
        // `std::optional<double>()` scripts the answer that the length is unknown.
        std::optional<std::optional<double>> probe;
        RunSpeech speech;
        // One script for each expected engine call, taken in order.
        std::vector<FakeVirevidRuntime::DecodeScript> decodes;
        QStringList fillerWords;
        // Expected.
        QString text;
        MessageTranscriptionStatus status;
        std::optional<QString> detail;
        QString segmentation;
        // When true, the normaliser must run exactly once and the receipt must hold an audio
        // preparation; when false, neither may happen.
        bool diskBacked = false;
        std::optional<RunTerminal> terminal;
        std::optional<bool> persisted;
        QString logLine;
        std::optional<QString> statusText;
    };
    // A non-zero rc makes the call fail after its segments were delivered, so " half" and " part"
    // below reach the run and must still not end up in the note.
    const auto say = [](std::vector<FakeVirevidRuntime::ScriptedSegment> segments, int rc = 0) {
        FakeVirevidRuntime::DecodeScript script;
        script.segments = std::move(segments);
        script.rc = rc;
        return script;
    };
    // The lengths sit on both sides of each limit. With the detector, 20.0 s is one window and
    // 20.1 s is segmented; without it, 30.0 s is still one window and 30.1 s is a long-form pass.
    // The sample counts follow from 16 kHz: 900 s gives 14,400,000 and 25 s gives 400,000. The
    // character counts leave out the leading space: "[MUSIC]" is 7 and "um uh um" is 8.
    const std::vector<Case> cases = {
        {"20.0 s runs as one window", 20.0, true, {}, {}, {say({{" Hello there.", 0, 200}})}, {},
         u"Hello there."_s, MessageTranscriptionStatus::normal, std::nullopt, u"virevid_native_segments"_s, false,
         RunTerminal::complete, true,
         u">>>>>> Audio duration: 20.0 seconds (≤20s), VAD disabled (single Virevid mel window, no chunking)"_s,
         std::nullopt},
        {"20.1 s is segmented by the detector", 20.1, true, {}, RunSpeech{{{100.f, 1500.f}}},
         {say({{" Hello there.", 0, 200}})}, {}, u"Hello there."_s, MessageTranscriptionStatus::normal,
         std::nullopt, u"virevid_silero_vad"_s, false, RunTerminal::complete, true,
         u">>>>>> Audio duration: 20.1 seconds (>20s, VAD enabled)"_s, std::nullopt},
        {"25 s without the detector runs as one window", 25.0, false, {}, {}, {say({{" Fine.", 0, 100}})}, {},
         u"Fine."_s, MessageTranscriptionStatus::normal, std::nullopt, u"virevid_native_segments"_s, false,
         RunTerminal::complete, true,
         u">>>>>> Audio duration: 25.0 seconds (≤20s), VAD disabled (single Virevid mel window, no chunking)"_s,
         std::nullopt},
        {"30.0 s without the detector runs as one window", 30.0, false, {}, {}, {say({{" Still fine.", 0, 100}})},
         {}, u"Still fine."_s, MessageTranscriptionStatus::normal, std::nullopt, u"virevid_native_segments"_s, false,
         RunTerminal::complete, true,
         u">>>>>> Audio duration: 30.0 seconds (≤20s), VAD disabled (single Virevid mel window, no chunking)"_s,
         std::nullopt},
        {"30.1 s without the detector is one long-form pass", 30.1, false, {}, {},
         {say({{" First part.", 0, 2900}, {" Last part.", 2900, 3010}})}, {}, u"First part. Last part."_s,
         MessageTranscriptionStatus::normal, std::nullopt, u"virevid_native_segments"_s, false,
         RunTerminal::complete, true, u"⚠️ Speech detector model not found: 30.1 seconds decoded as one long-form pass"_s,
         std::nullopt},
        {"900 s is read from a disk-backed copy", 900.0, true, {}, RunSpeech{{{100.f, 1500.f}}},
         {say({{" Long talk.", 0, 200}})}, {}, u"Long talk."_s, MessageTranscriptionStatus::normal, std::nullopt,
         u"virevid_silero_vad"_s, true, RunTerminal::complete, true,
         u"Prepared bounded Virevid input: 14400000 samples, coverage=1.000, decoder=av_audio_file"_s, std::nullopt},
        {"an unmeasurable length is read from a disk-backed copy", 25.0, true, std::optional<double>(),
         RunSpeech{{{100.f, 1500.f}}}, {say({{" Short talk.", 0, 200}})}, {}, u"Short talk."_s,
         MessageTranscriptionStatus::normal, std::nullopt, u"virevid_silero_vad"_s, true, RunTerminal::complete, true,
         u"Prepared bounded Virevid input: 400000 samples, coverage=1.000, decoder=av_audio_file"_s, std::nullopt},
        {"annotations only are no speech", 10.0, true, {}, {}, {say({{" [MUSIC]", 0, 300}})}, {}, noSpeech,
         MessageTranscriptionStatus::noSpeech, std::nullopt, u"virevid_native_segments"_s, false,
         RunTerminal::complete, true, u"⚠️ Transcription produced only non-speech annotations (7 chars, hash="_s,
         std::nullopt},
        {"filler words only are no speech", 10.0, true, {}, {}, {say({{" um uh um", 0, 300}})},
         {u"um"_s, u"uh"_s}, noSpeech, MessageTranscriptionStatus::noSpeech, std::nullopt,
         u"virevid_native_segments"_s, false, RunTerminal::complete, true,
         u"[Virevid] Result was only filler words: no letters or digits left after filler-word removal (8 "
         u"characters; content redacted) — treated as no text"_s,
         std::nullopt},
        {"speech detected but no text fails closed", 25.0, true, {}, RunSpeech{{{100.f, 1500.f}}},
         {say({{" [MUSIC]", 0, 200}})}, {}, u"Error: "_s + runSpeechWithoutTextText(),
         MessageTranscriptionStatus::failed, runSpeechWithoutTextText(), u"virevid_silero_vad"_s, false,
         RunTerminal::needsAttention, false, u"Transcription error: "_s + runSpeechWithoutTextText(),
         u"Transcription failed: "_s + runSpeechWithoutTextText()},
        {"a failed window of a streaming run fails closed over its preview", 120.1, true, {},
         RunSpeech{{{100.f, 2500.f}}}, {say({{" part", 0, 100}}, -1)}, {}, u"Error: "_s + runWindowFailedText(),
         MessageTranscriptionStatus::failed, runWindowFailedText(), u"virevid_silero_vad"_s, false,
         RunTerminal::needsAttention, false, u"Transcription error: "_s + runWindowFailedText(),
         u"Transcription failed: "_s + runWindowFailedText()},
        {"a failed engine call fails closed", 10.0, true, {}, {}, {say({{" half", 0, 100}}, -1)}, {},
         u"Error: "_s + runWindowFailedText(), MessageTranscriptionStatus::failed, runWindowFailedText(),
         u"virevid_native_segments"_s, false, RunTerminal::needsAttention, false,
         u"Transcription error: "_s + runWindowFailedText(), u"Transcription failed: "_s + runWindowFailedText()},
    };
    // All cases share one state, so everything a case sets is set again or cleared here before the
    // next run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.vadModelPath = c.withDetectorModel ? std::optional(vadModel) : std::nullopt;
        run.probeAnswer = c.probe;
        harness.transcriptTextRules.fillerWords = c.fillerWords;
        // Removal is switched on just for a case that lists filler words, so other cases show
        // their text without it.
        state->setRemoveFillerWordsEnabled(!c.fillerWords.isEmpty());
        // Cleared first, so a case without speech ranges does not inherit those of the case before
        // it.
        runtime.speechByMinSpeechMs.clear();
        if (c.speech)
            runtime.speechByMinSpeechMs = {{250, c.speech}};
        // Assigning, not appending, drops scripts that an earlier case left unused.
        runtime.decodes.assign(c.decodes.begin(), c.decodes.end());
        harness.statusBar.statusTexts.clear();
        log.clear();
        // The counter runs on over the cases, so each case compares the difference.
        const int normalizationsBefore = run.normalizations;

        const std::shared_ptr<Message> note = startNote(c.seconds);
        // Taken after startNote(), so saves made while seeding the index are not counted against
        // the run.
        const int blockingBefore = blockingIndexSaves(log);
        transcribe(note);

        EXPECT_EQ(blockingIndexSaves(log), blockingBefore) << "no save of the run holds the window";
        EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
        // Whatever the outcome, the state must be ready for another note: no current message, no
        // cancel number left over, and the suspension lifted.
        EXPECT_TRUE(state->canTranscribe());
        EXPECT_FALSE(state->engineRuns().virevidCancelOperation.has_value());
        EXPECT_FALSE(run.suspended.load());
        EXPECT_EQ(run.normalizations - normalizationsBefore, c.diskBacked ? 1 : 0);
        EXPECT_TRUE(normalizedLeftovers().isEmpty()) << normalizedLeftovers().join(u' ').toStdString();
        // The original recording must survive every outcome, failed ones included, because the
        // failure texts promise a retry.
        EXPECT_TRUE(QFileInfo::exists(audioPath));
        EXPECT_TRUE(logged(c.logLine)) << logText().toStdString();
        if (c.statusText) {
            EXPECT_TRUE(harness.statusBar.statusTexts.contains(*c.statusText))
                << harness.statusBar.statusTexts.join(u" | ").toStdString();
        }

        const std::optional<RunStoredNote> stored = reloaded(note->id());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->text, c.text);
        EXPECT_EQ(stored->status, c.status);
        EXPECT_EQ(stored->failureDetail, c.detail);
        EXPECT_EQ(stored->segmentation, c.segmentation);
        EXPECT_EQ(stored->audioPreparation.has_value(), c.diskBacked);
        EXPECT_EQ(stored->terminal, c.terminal);
        EXPECT_EQ(stored->persisted, c.persisted);
        // The object in memory must agree with what was read back from disk.
        EXPECT_EQ(note->text(), c.text);
        // A failed note without an execution result may lack a duration; the failed cases here do
        // have one, so theirs is checked as well.
        if (c.status != MessageTranscriptionStatus::failed || c.terminal) {
            EXPECT_NEAR(stored->cachedAudioDuration.value_or(0), c.seconds, 0.01);
        }

        // The Markdown file sits beside the audio under the same base name, and exists just for a
        // normal transcript: failed and no-speech notes get none.
        const QString markdown = QFileInfo(audioPath).path() + u'/' + QFileInfo(audioPath).completeBaseName() +
                                 u".md"_s;
        EXPECT_EQ(QFileInfo::exists(markdown), c.status == MessageTranscriptionStatus::normal);
    }
}

// A committed note: the cue, the follow-up work, the Markdown dated by the
// note, and the engine given the language, mode and vocabulary.
TEST_F(VirevidStateVirevidRun, aCommittedNoteGetsItsFollowUpWork) {
    // Spaces, tabs and blank lines are there to be cleaned away: the text must come out as the two
    // terms "alpha, beta" in the prompt and as "2 terms" in the log.
    fixture.settings.setValue(u"customVocabulary"_s, u"  alpha \n\n\tbeta\t\n"_s);
    state->setTranslationEnabled(true);
    state->setTranslationTargetLanguage(u"de"_s);
    state->setSoundEffectsEnabled(true);
    // The engine knows no regional code here: "zh-tw" must reach it as "zh", which is checked on
    // the recorded call.
    state->setSelectedLanguageCode(u"zh-tw"_s);
    // A start time different from the note's 1,800,000,000, so a Markdown date taken from the
    // wrong place would show.
    state->recording().recordingStartTime = 1'900'000'000.0;
    runtime.decodes.push_back({{{" 你好", 0, 200}}, 0, {}, {}});
    const std::shared_ptr<Message> note = startNote(4.0);
    transcribe(note);

    EXPECT_EQ(note->text(), u"你好"_s);
    EXPECT_EQ(state->lastTranscribedText(), u"你好"_s);
    EXPECT_EQ(state->finalTextReadyMessageID(), note->id());
    EXPECT_EQ(run.finishedSounds, 1);
    EXPECT_EQ(harness.followUpWork.titles, QList<QUuid>{note->id()});
    ASSERT_EQ(harness.followUpWork.translations.size(), 1);
    EXPECT_EQ(harness.followUpWork.translations.front().messageID, note->id());
    // The request leaves its language empty even though "de" is set on the state.
    EXPECT_EQ(harness.followUpWork.translations.front().targetLanguage, std::nullopt);
    ASSERT_EQ(run.markdownRequests.size(), 1);
    // Dated by the note, not by a recording start that may be another's.
    EXPECT_EQ(run.markdownRequests.front().createdAt, 1'800'000'000.0);
    EXPECT_EQ(run.markdownRequests.front().transcript, u"你好"_s);
    // The suspension must happen exactly once; lifting it more than once is accepted.
    EXPECT_EQ(run.suspensions.load(), 1);
    EXPECT_GE(run.resumptions.load(), 1);

    const std::vector<FakeVirevidRuntime::DecodeCall> calls = decodes();
    // Guards the back() calls below, which need at least one decode.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().language, std::optional<std::string>("zh"));
    EXPECT_EQ(calls.back().initialPrompt.value_or(std::string()).find("alpha, beta") != std::string::npos, true);
    // The vocabulary itself never reaches the log.
    EXPECT_FALSE(logText().contains(u"alpha"_s));
    EXPECT_TRUE(logged(u">>>>>> Using custom vocabulary: 2 terms, hash="_s));
}

// A quick dictation starts neither title nor translation; a meeting note
// plays no cue.
TEST_F(VirevidStateVirevidRun, dictationsAndMeetingsSkipTheirFollowUps) {
    state->setTranslationEnabled(true);
    state->setTranslationTargetLanguage(u"de"_s);
    state->setSoundEffectsEnabled(true);
    for (const MessageSourceType source : {MessageSourceType::fnQuick, MessageSourceType::meeting}) {
        SCOPED_TRACE(static_cast<int>(source));
        // The fakes collect over both passes, so they are emptied before each note.
        harness.followUpWork.titles.clear();
        harness.followUpWork.translations.clear();
        run.finishedSounds = 0;
        runtime.decodes.push_back({{{" words here", 0, 200}}, 0, {}, {}});
        const std::shared_ptr<Message> note = startNote(3.0, source);
        transcribe(note);
        EXPECT_EQ(note->text(), u"words here"_s);
        // The two sources are mirror images: the quick dictation plays one cue and starts no
        // follow-up work, the meeting note starts both kinds of work and plays none.
        const bool quick = source == MessageSourceType::fnQuick;
        EXPECT_EQ(harness.followUpWork.titles.isEmpty(), quick);
        EXPECT_EQ(harness.followUpWork.translations.isEmpty(), quick);
        EXPECT_EQ(run.finishedSounds, quick ? 1 : 0);
    }
}

// Above 120 s the segments reach the preview while the engine runs: the
// first one at once, then only every 30 (the clock does not move here).
TEST_F(VirevidStateVirevidRun, aLongRunStreamsItsSegmentsToThePreview) {
    // Streaming is wanted with the detector in use, so its model path and a speech range are both
    // set.
    run.vadModelPath = vadModel;
    runtime.speechByMinSpeechMs = {{250, RunSpeech{{{100.f, 2500.f}}}}};
    FakeVirevidRuntime::DecodeScript script;
    // Forty segments are enough for the first publication (w0) and one full batch of 30 (w1 to
    // w30), with nine left over.
    for (int i = 0; i < 40; ++i)
        script.segments.push_back({" w" + std::to_string(i), i * 50, i * 50 + 50});
    // Each segment is handled on the GUI thread before the next is decoded.
    script.afterSegment = [this](int i) {
        const QDeadlineTimer deadline(std::chrono::seconds(60));
        // Segment i waits for i + 1 heartbeats: the first needs one, the last needs 40. Without
        // this the engine could run ahead and the batches would not be predictable.
        while (run.heartbeats.load() < i + 1 && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    runtime.decodes.push_back(script);
    QStringList published;
    // Connected before the run starts, so the first publication is caught.
    QObject::connect(state.get(), &VirevidState::streamingAccumulatedTextChanged, state.get(),
                     [&] { published.append(state->streamingAccumulatedText()); });

    const std::shared_ptr<Message> note = startNote(120.1);
    transcribe(note);

    EXPECT_TRUE(logged(u"🌊 Using streaming transcription for 120s audio"_s));
    EXPECT_TRUE(logged(u"📊 Nominal segments: 41"_s));
    EXPECT_TRUE(logged(u"✅ Streaming transcription completed"_s));
    // At least three: "w0", the batch that ends with w30, and the empty text that clears the
    // preview at the end.
    ASSERT_GE(published.size(), 3);
    EXPECT_EQ(published.at(0), u"w0"_s);
    EXPECT_TRUE(published.at(1).startsWith(u"w0 w1"_s));
    EXPECT_TRUE(published.at(1).endsWith(u"w30"_s));
    EXPECT_TRUE(published.back().isEmpty());
    EXPECT_FALSE(state->isStreamingTranscription());
    EXPECT_TRUE(state->canCancelTranscription() == false);
    // The saved note ends with w39, so segments after the second publication are not lost when the
    // preview is cleared.
    const std::optional<RunStoredNote> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, MessageTranscriptionStatus::normal);
    EXPECT_TRUE(stored->text.startsWith(u"w0 w1"_s));
    EXPECT_TRUE(stored->text.endsWith(u"w39"_s));
}

// Without the detector's model a long note is one pass over all of its
// audio: its segments measure the progress as they come, and a cancel stops
// the pass with the audio and the preview's text kept.
TEST_F(VirevidStateVirevidRun, aLongNoteWithoutTheDetectorModelIsOneCancellablePassWithProgress) {
    run.vadModelPath = std::nullopt;
    FakeVirevidRuntime::DecodeScript script;
    // Each segment spans 3,000 units of 10 ms, which is 30 s, so the four cover 0 to 120 s of the
    // 130 s note.
    for (int i = 0; i < 4; ++i)
        script.segments.push_back({" part" + std::to_string(i), i * 3'000, (i + 1) * 3'000});
    // The first segment waits until the GUI thread has handled it, so its progress is on record.
    // The second blocks the engine until the cancel has run, so the abort is in place before the
    // third.
    script.afterSegment = [this](int i) {
        if (i == 0) {
            const QDeadlineTimer deadline(std::chrono::seconds(60));
            while (run.heartbeats.load() < 1 && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (i == 1) {
            onGuiThread([this] { runTask(state->cancelBackendTranscription(ASRBackend::virevid)); });
        }
    };
    runtime.decodes.push_back(script);
    std::vector<double> progress;
    // Collects the values as they change, since the progress seen during the run need not still be
    // there after it.
    QObject::connect(state->progressTicker.get(), &ProgressTicker::transcriptionProgressChanged, state.get(),
                     [&] { progress.push_back(state->progressTicker->transcriptionProgress()); });

    const std::shared_ptr<Message> note = startNote(130.0);
    transcribe(note);

    EXPECT_TRUE(logged(u"⚠️ Speech detector model not found: 130.0 seconds decoded as one long-form pass"_s))
        << logText().toStdString();
    const std::vector<FakeVirevidRuntime::DecodeCall> calls = decodes();
    // One call with all 130 × 16,000 = 2,080,000 samples shows that the audio was not cut into
    // windows.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front().samples.size(), std::size_t(130 * 16'000));
    EXPECT_FALSE(calls.front().params.single_segment);
    EXPECT_TRUE(calls.front().aborted);
    // The first segment ends at 30 s of 130.
    EXPECT_NE(std::find_if(progress.begin(), progress.end(),
                           [](double p) { return std::abs(p - 30.0 / 130.0) < 1e-9; }),
              progress.end())
        << ::testing::PrintToString(progress);

    const std::optional<RunStoredNote> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    // A cancelled streaming run keeps what its preview had shown.
    EXPECT_EQ(stored->text, u"part0 part1"_s);
    // A cancel is not an error: the note must not be marked failed, unlike one stopped by the
    // watchdog.
    EXPECT_NE(stored->status, MessageTranscriptionStatus::failed);
    EXPECT_EQ(stored->segmentation, u"virevid_native_segments"_s);
    EXPECT_TRUE(QFileInfo::exists(audioPath));
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
}

// No progress for the watchdog's time-out (the 300 s floor on the fake
// clock) stops the run, which then ends failed with its audio kept.
TEST_F(VirevidStateVirevidRun, theWatchdogStopsARunWithoutProgress) {
    FakeVirevidRuntime::DecodeScript script;
    script.segments = {{" before", 0, 100}, {" after", 100, 200}};
    script.afterSegment = [this](int i) {
        if (i != 0)
            return;
        // One second past the 300 s floor. The clock is moved on the GUI thread while the engine
        // waits.
        onGuiThread([this] { fixture.clock.advance(301.0); });
        const QDeadlineTimer deadline(std::chrono::seconds(60));
        // Keeps the decode at its first segment until the watchdog has asked for the abort. Going
        // on sooner would deliver " after" and could let the run complete.
        while (!shared->abortState().isAbortRequested() && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    runtime.decodes.push_back(script);
    const std::shared_ptr<Message> note = startNote(5.0);
    transcribe(note);

    EXPECT_TRUE(logged(u"Transcription error: "_s));
    const std::optional<RunStoredNote> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    // A watchdog stop ends as a failure, where a user's cancel does not.
    EXPECT_EQ(stored->status, MessageTranscriptionStatus::failed);
    EXPECT_TRUE(QFileInfo::exists(audioPath));
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_TRUE(state->canTranscribe());
}

// A stopped run's partial text is no transcript: the note says its audio
// was kept. A note recycled meanwhile is left as it was.
TEST_F(VirevidStateVirevidRun, aCancelledOrRecycledRunCommitsNothing) {
    struct Case {
        const char* name;
        // Runs on the GUI thread while the engine is held after its first segment.
        std::function<void(VirevidState&, Message&)> duringRun;
        QString text;
        bool deleted;
    };
    // At 5 s the run does not stream, so the cancelled note gets a message in place of its partial
    // text, unlike the 130 s note above. The recycled note keeps the placeholder it started with.
    const std::vector<Case> cases = {
        {"cancelled", [](VirevidState& s, Message&) { runTask(s.cancelBackendTranscription(ASRBackend::virevid)); },
         u"Transcription cancelled. Your audio was kept."_s, false},
        {"recycled",
         [this](VirevidState& s, Message& note) {
             // The flag is set before the caches are rebuilt, so the state's lookups already treat
             // the note as deleted when the cancelled run ends.
             note.setIsDeleted(true);
             s.refreshMessageIndexCaches();
             runTask(s.cancelBackendTranscription(ASRBackend::virevid));
             // Saves the recycled note here, so the check on disk reads it in its deleted state.
             storage->saveMessages(s.messages(), false);
         },
         StatusTexts::kTranscribing.text(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared ahead of the script because the hook captures it by reference; startNote()
        // fills it before the run begins.
        std::shared_ptr<Message> note;
        FakeVirevidRuntime::DecodeScript script;
        script.segments = {{" partial", 0, 100}, {" rest", 100, 200}};
        script.afterSegment = [&](int i) {
            if (i != 0)
                return;
            onGuiThread([&] { c.duringRun(*state, *note); });
        };
        runtime.decodes.assign({script});
        note = startNote(5.0);
        transcribe(note);

        const std::optional<RunStoredNote> stored = reloaded(note->id());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->text, c.text);
        EXPECT_NE(stored->status, MessageTranscriptionStatus::failed);
        EXPECT_EQ(note->isDeleted(), c.deleted);
        // Text from both segments must not appear, whichever way the run was ended.
        EXPECT_NE(note->text(), u"partial rest"_s);
        EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
        EXPECT_TRUE(QFileInfo::exists(audioPath));
    }
}

// A note recycled while its long file is normalised: nothing changes and no
// copy is left behind.
TEST_F(VirevidStateVirevidRun, aNoteRecycledDuringNormalisationIsLeftAlone) {
    // An unknown length sends even this 3 s note through the normaliser, which is the step the
    // test needs.
    run.probeAnswer = std::optional<double>();
    std::shared_ptr<Message> note;
    // Called once the copy exists and before any decode, which is the gap in which the note is
    // recycled.
    run.afterNormalize = [&](const NormalizedAudioSourceReceipt&) {
        note->setIsDeleted(true);
        state->refreshMessageIndexCaches();
    };
    note = startNote(3.0);
    transcribe(note);
    EXPECT_TRUE(logged(u"Ignoring prepared audio because its message was recycled"_s));
    EXPECT_TRUE(normalizedLeftovers().isEmpty());
    EXPECT_EQ(note->text(), StatusTexts::kTranscribing.text());
    // The run stopped before the engine was called; no decode was scripted for it either.
    EXPECT_TRUE(decodes().empty());
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
}

// The ends before any audio is read, and the second decoder.
TEST_F(VirevidStateVirevidRun, missingEngineFileOrDecoderEndTheNote) {
    // The audio-file reader refuses; the asset reader reads the file.
    run.decodeFailure = std::make_exception_ptr(AudioDecodeError::unsupportedFormat(u"xyz"_s));
    runtime.decodes.push_back({{{" rescued", 0, 100}}, 0, {}, {}});
    std::shared_ptr<Message> note = startNote(2.0);
    transcribe(note);
    EXPECT_EQ(note->text(), u"rescued"_s);
    // One read by the second reader shows that the text came by way of the fallback.
    EXPECT_EQ(run.assetReads, 1);
    EXPECT_TRUE(logged(u"🔄 Attempting AVAssetReader fallback..."_s));
    run.decodeFailure = nullptr;

    // Both refuse.
    run.decodeFailure = std::make_exception_ptr(AudioDecodeError::unsupportedFormat(u"xyz"_s));
    // With both readers refusing, the note fails with the empty-audio line and not with the
    // unsupported format of the first reader.
    run.assetReaderFailure = std::make_exception_ptr(AudioDecodeError(AudioDecodeError::Code::noAudioTrack));
    note = startNote(2.0);
    transcribe(note);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
    EXPECT_EQ(note->transcriptionFailureDetail(), transcriptionEmptyAudioLine());
    run.decodeFailure = nullptr;
    run.assetReaderFailure = nullptr;

    // The file went away.
    note = startNote(2.0);
    // The file is removed after startNote(), which creates it and would otherwise bring it back.
    QFile::remove(audioPath);
    // Emptied so that "File not found" can come from this run alone.
    harness.statusBar.statusTexts.clear();
    transcribe(note);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
    EXPECT_EQ(note->transcriptionFailureDetail(), transcriptionEmptyAudioLine());
    EXPECT_TRUE(harness.statusBar.statusTexts.contains(u"File not found"_s));
    EXPECT_TRUE(state->canTranscribe());

    // No engine object.
    state->virevidContext.reset();
    note = startNote(2.0);
    transcribe(note);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
    EXPECT_TRUE(logged(u"Virevid context not available — cleaning up stuck transcription"_s));
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
}

// The same path over the real Virevid library with a generated model of
// random weights: what it says means nothing, so only the structure is
// asserted: the note ends committed or without speech, as the path decides
// from what came out, with its receipts saved.
TEST_F(VirevidStateVirevidRun, theRealLibraryEndsTheNoteAsThePathDecides) {
#ifndef MURMURSCRIBE_HAVE_VIREVID_LIBRARY
    GTEST_SKIP() << "this build has no Virevid library";
#else
    // Local to this test, so the model file lives as long as the body and is removed with it.
    TempDir generated;
    const QString speechModel = generated.file(u"ggml-tiny-random.bin"_s);
    writeVirevidSpeechModel(speechModel.toStdString(), VirevidSpeechModelShape::tiny(), 23);
    VirevidCppRuntime library;
    // Takes the fixture's services but puts the real library in the place of the scripted runtime.
    VirevidContext::Services made{library, breaker,  settings,           files,    temporaryFolders, os,
                                  table,   encoderDiagnostics, registry, 2};
    // Replaces the scripted engine in the state alone; `shared` still refers to the scripted one.
    state->virevidContext = std::make_shared<VirevidContext>(made, VirevidContext::loadModel(made, speechModel));

    const std::shared_ptr<Message> note = startNote(3.0);
    // Speech where espeak-ng can make it; the tone otherwise.
    if (SpeechFixtures::espeakWav(audioPath, u"The quick brown fox jumps over the lazy dog."_s)) {
        ASSERT_TRUE(QFileInfo(audioPath).size() > 1000);
    }
    transcribe(note);
    // The context was built on `library`, a local that ends with this body, while the state lives
    // until TearDown, so the context is released here.
    state->virevidContext.reset();

    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_TRUE(state->canTranscribe());
    const std::optional<RunStoredNote> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->terminal);
    EXPECT_EQ(stored->segmentation, u"virevid_native_segments"_s);
    // Random weights may give text or none, so each outcome is checked for consistency: text goes
    // with a complete result, no text with the no-speech status and its fixed line.
    if (stored->status == MessageTranscriptionStatus::normal) {
        EXPECT_EQ(*stored->terminal, RunTerminal::complete);
        EXPECT_FALSE(stored->text.trimmed().isEmpty());
        EXPECT_NE(stored->text, StatusTexts::kTranscribing.text());
    } else {
        EXPECT_EQ(stored->status, MessageTranscriptionStatus::noSpeech);
        EXPECT_EQ(stored->text, StatusTexts::kNoSpeechDetected.text());
    }
    // Both outcomes count as accepted results, so both must be recorded as persisted.
    EXPECT_EQ(stored->persisted, std::optional(true));
    EXPECT_TRUE(stored->cachedAudioDuration.has_value());
    const QString markdown =
        QFileInfo(audioPath).path() + u'/' + QFileInfo(audioPath).completeBaseName() + u".md"_s;
    EXPECT_EQ(QFileInfo::exists(markdown), stored->status == MessageTranscriptionStatus::normal);
#endif
}

// An imported note's decode is recorded in its import transaction; a save
// that fails ends the run failed, with the transaction as it was on disk.
TEST_F(VirevidStateVirevidRun, anImportRecordsItsDecodeOrFailsWhenItCannotBeSaved) {
    // Passed to startNote() as `prepare`, so the transaction is in the seeded index. The decoder,
    // decoded length and extension start empty and are the fields the run has to fill.
    const auto withImport = [](Message& note) {
        AudioImportTransactionReceipt transaction = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1.0);
        transaction.ownedMedia = OwnedAudioImportReceipt{u"a.wav"_s, 10, u"00"_s, 1.0, {}, {}, {}, {}, {}};
        note.setAudioImportTransaction(transaction);
    };
    for (const bool saveFails : {false, true}) {
        SCOPED_TRACE(saveFails);
        runtime.decodes.assign({FakeVirevidRuntime::DecodeScript{{{" imported words", 0, 100}}, 0, {}, {}}});
        const std::shared_ptr<Message> note = startNote(2.0, MessageSourceType::imported, withImport);
        // The run belongs to an import, so the state must hold the same generation as the note's
        // transaction, both as the current one and as the active one for this note.
        state->mediaImport().currentAudioImportGeneration = note->audioImportTransaction()->generation;
        state->mediaImport().activeAudioImportGenerations.insert(note->id(), *state->mediaImport().currentAudioImportGeneration);
        // The durable write and its atomic fallback both fail.
        if (saveFails) {
            fixture.fileOps.failNext(FaultInjectingFileOps::Op::rename, EIO);
            fixture.fileOps.failNext(FaultInjectingFileOps::Op::rename, EIO);
        }
        // Recorded calls add up over both passes, so the failing pass compares against the count
        // before its run.
        const std::size_t decodesBefore = decodes().size();
        transcribe(note);

        storage->waitForPendingSaves();
        // A second storage object reads the index from disk, so nothing held in memory by the
        // first can hide a lost save.
        const std::unique_ptr<TranscriptStorage> fresh = fixture.makeStorage();
        const QList<std::shared_ptr<Message>> stored = fresh->loadMessages();
        ASSERT_EQ(stored.size(), 1);
        const std::optional<OwnedAudioImportReceipt> media = stored.front()->audioImportTransaction()->ownedMedia;
        ASSERT_TRUE(media);
        // When the save fails, the owned media from the seeded transaction must still be there and
        // the note must be failed; otherwise the decode facts are stored: 2.0 s, the decoder's
        // name and "wav".
        if (saveFails) {
            EXPECT_EQ(resolvedTranscriptionStatus(*stored.front()), MessageTranscriptionStatus::failed);
            EXPECT_TRUE(logged(u"Transcription error: Could not persist the audio decode receipt"_s));
            // The engine never ran on audio whose receipt could not be kept.
            EXPECT_EQ(decodes().size(), decodesBefore);
        } else {
            EXPECT_EQ(stored.front()->text(), u"imported words"_s);
            EXPECT_EQ(media->decoder, std::optional<QString>(u"av_audio_file"_s));
            EXPECT_NEAR(media->decodedDurationSeconds.value_or(0), 2.0, 0.01);
            EXPECT_EQ(media->sourceFileExtension, std::optional<QString>(u"wav"_s));
        }
        // The generation belongs to this pass's note; the next pass creates a new one and
        // registers it itself.
        state->mediaImport().currentAudioImportGeneration.reset();
        state->mediaImport().activeAudioImportGenerations.clear();
        log.clear();
    }
}

// An import whose decode stopped well short of its source is not transcribed
// as if it were whole: the shortfall is saved and the note fails.
TEST_F(VirevidStateVirevidRun, anImportDecodedShortOfItsSourceIsNotTranscribed) {
    const auto withImport = [](Message& note) {
        AudioImportTransactionReceipt transaction = AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1.0);
        // The import measured 10 s; the file decodes to 2 s.
        transaction.ownedMedia = OwnedAudioImportReceipt{u"a.wav"_s, 10, u"00"_s, 1.0, {}, 10.0, {}, {}, {}};
        note.setAudioImportTransaction(transaction);
    };
    // A script is ready although no decode is expected, so a run that went ahead would yield text
    // and fail the checks below.
    runtime.decodes.assign({FakeVirevidRuntime::DecodeScript{{{" first words only", 0, 100}}, 0, {}, {}}});
    const std::shared_ptr<Message> note = startNote(2.0, MessageSourceType::imported, withImport);
    state->mediaImport().currentAudioImportGeneration = note->audioImportTransaction()->generation;
    state->mediaImport().activeAudioImportGenerations.insert(note->id(), *state->mediaImport().currentAudioImportGeneration);
    // The count must be the same after the run: 2 s out of a measured 10 s has to be noticed
    // before the engine is called.
    const std::size_t decodesBefore = decodes().size();
    transcribe(note);

    storage->waitForPendingSaves();
    const std::unique_ptr<TranscriptStorage> fresh = fixture.makeStorage();
    const QList<std::shared_ptr<Message>> stored = fresh->loadMessages();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(resolvedTranscriptionStatus(*stored.front()), MessageTranscriptionStatus::failed);
    EXPECT_NE(stored.front()->text(), u"first words only"_s);
    const std::optional<AudioImportTransactionReceipt>& transaction = stored.front()->audioImportTransaction();
    ASSERT_TRUE(transaction && transaction->ownedMedia);
    // The shortfall is stored in two places: as the assessment of the media and as the reason the
    // transaction failed.
    EXPECT_EQ(transaction->ownedMedia->durationAssessment,
              std::optional(AudioImportDurationAssessment::suspiciousShortfall));
    EXPECT_EQ(transaction->failureReason, std::optional(AudioImportFailureReason::suspiciousDuration));
    EXPECT_TRUE(logged(u"Transcription error: Audio decoder stopped early"_s));
    EXPECT_EQ(decodes().size(), decodesBefore);
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(audioPath));
}

// The plain text loses made-up credits, the timed lines keep what the
// engine heard; a quick dictation also loses the no-audio notice.
TEST_F(VirevidStateVirevidRun, theFinalTextIsCleanedForItsNote) {
    runtime.decodes.push_back({{{" Hello (字幕製作:林曉風)", 0, 100}}, 0, {}, {}});
    // The engine keeps the result of its last run, and finalVirevidText() builds the final text
    // from it; no note is involved here.
    runTask(shared->fullTranscribe(seconds(2), u"en"_s, QString(), u"fast"_s, false, std::nullopt, false));
    const EngineRunsState::VirevidFinalText recorded =
        runTask(state->engineRuns().finalVirevidText(shared, TranscriptionLanguage::english, false, false));
    // The bracketed credit goes from the plain text together with the space before it, while the
    // timed text still holds it.
    EXPECT_EQ(recorded.text, u"Hello"_s);
    EXPECT_TRUE(recorded.timestampedText.contains(u"字幕製作"_s));

    const QString notice = u" Hello there. No audio detected, please check your microphone"_s;
    runtime.decodes.push_back({{{notice.toStdString(), 0, 100}}, 0, {}, {}});
    runTask(shared->fullTranscribe(seconds(2), u"en"_s, QString(), u"fast"_s, false, std::nullopt, false));
    // The last argument marks a quick dictation; it is the one difference from the call further
    // down.
    const EngineRunsState::VirevidFinalText dictated =
        runTask(state->engineRuns().finalVirevidText(shared, TranscriptionLanguage::english, false, true));
    EXPECT_EQ(dictated.text, u"Hello there."_s);
    EXPECT_TRUE(logged(u"Removed Virevid no-audio hallucination from Fn dictation result"_s));
    // Cleared so that the removal line logged for the dictation is not found again by the last
    // check.
    log.clear();
    // Cleans the same engine result a second time without a new run, so keeping the notice is due
    // to the flag alone.
    const EngineRunsState::VirevidFinalText kept =
        runTask(state->engineRuns().finalVirevidText(shared, TranscriptionLanguage::english, false, false));
    EXPECT_TRUE(kept.text.contains(u"check your microphone"_s));
    EXPECT_FALSE(logged(u"Removed Virevid no-audio hallucination from Fn dictation result"_s));
}

// Only a run's own copy in the normaliser's folder is ever deleted.
TEST_F(VirevidStateVirevidRun, onlyTheRunsOwnCopyIsRemoved) {
    TempDir elsewhere;
    // The one path that has both the normaliser's folder and the "normalized-" name. The next two
    // each lack one of these and must survive.
    const QString own = normalizedRoot.path() + u"/Murmurscribe-NormalizedAudio-v1/normalized-x.f32"_s;
    const QString foreignName = normalizedRoot.path() + u"/Murmurscribe-NormalizedAudio-v1/keep.f32"_s;
    const QString foreignFolder = elsewhere.file(u"normalized-y.f32"_s);
    for (const QString& path : {own, foreignName, foreignFolder}) {
        QDir().mkpath(QFileInfo(path).path());
        writeFileBytes(path, "data");
    }
    for (const QString& path : {own, foreignName, foreignFolder}) {
        NormalizedAudioSourceReceipt receipt;
        receipt.url = QUrl::fromLocalFile(path);
        EngineRunsState::removeTemporaryNormalizedAudio(receipt);
    }
    // A run without a normalised copy passes no receipt, which must be accepted and do nothing.
    EngineRunsState::removeTemporaryNormalizedAudio(std::nullopt);
    // Checked after all the calls, so the two other files have also outlived the removal of the
    // run's own copy.
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo::exists(foreignName));
    EXPECT_TRUE(QFileInfo::exists(foreignFolder));
}

// The state going away while the accepted result is written out still lets
// the main-thread watchdog run again and leaves no normalised copy behind.
TEST_F(VirevidStateVirevidRun, aStateGoneDuringTheMarkdownWriteLeavesNothingBehind) {
    // Forces the normalised copy, so there is something that could be left behind.
    run.probeAnswer = std::optional<double>();
    runtime.decodes.assign({FakeVirevidRuntime::DecodeScript{{{" kept words", 0, 100}}, 0, {}, {}}});
    // The writer runs off the GUI thread, so it can hold the run here while the GUI thread
    // destroys the state. The run then resumes with the state gone.
    run.markdownWriter = [this](const TranscriptMarkdownRequest&) {
        onGuiThread([this] { state.reset(); });
        return false;
    };
    const std::shared_ptr<Message> note = startNote(2.0);
    transcribe(note);
    // Shows that the state really went away during the write; the remaining checks would mean
    // little otherwise.
    ASSERT_EQ(state, nullptr);
    EXPECT_EQ(run.suspensions.load(), 1);
    // Suspended once and no longer suspended, so the release happened without the state's help.
    EXPECT_FALSE(run.suspended.load());
    EXPECT_TRUE(normalizedLeftovers().isEmpty());
}
