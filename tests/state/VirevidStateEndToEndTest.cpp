// One recorded note from its admission to its committed text on the Virevid
// backend, through the real library store in a temporary home: espeak-ng
// speech made at test time, a model that loads from a synthetic file while
// the note waits, and the scripted runtime "recognising" it. What is asserted
// is what the user finds, in memory and after the index is read again.
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"

#include "RealAudioPipeline.h"
#include "StateHarness.h"
#include "audio/decode/AudioFileDecoder.h"
#include "audio/normalize/NormalizedAudioSource.h"
#include "core/LinuxFileOps.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageRow.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "library/storage/markdown/TranscriptMarkdownRequest.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/speech/SpeechFixtures.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#if defined(MURMURSCRIBE_HAVE_VIREVID_LIBRARY) && __has_include("virevid-model-gen/VirevidModelFiles.h")
#include "runtimes/virevid/VirevidCppRuntime.h"
#include "virevid-model-gen/VirevidModelFiles.h"
#include "state/models/ModelsState.h"
#include "state/library/LibraryState.h"
#include "support/SpinUntil.h"
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// This sentence serves as the speech espeak-ng synthesizes and, with a leading space, as the
// scripted decode, so a committed text equal to it came through the run and not from a
// placeholder.
const QString kSpokenText = u"The quick brown fox jumps over the lazy dog."_s;

// A fixed number of event loop passes lets queued work start without waiting for an outcome. It
// suits a check that something has not finished yet; waits for a result use spinUntil.
void pumpEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Joins the real audio pipeline, which brings the decoder and the normalizer, to a state whose
// model loads and engine calls are scripted by the harness.
class VirevidStateEndToEnd : public ::testing::Test, public RealAudioPipeline {
protected:
    // All members are initialised before this body runs, so the store and the state already exist.
    // The hooks set here are read when a run reaches them, which is why they can still be plugged
    // in now.
    VirevidStateEndToEnd() {
        storage->setLegacyDataMigrated(true);
        state->setStatusBarController(harness.statusBar.create());
        harness.virevidRuns.decoder = &decoder;
        harness.virevidRuns.normalizer = &normalizer;
        harness.virevidRuns.markdownWriter = [this](const TranscriptMarkdownRequest& request) {
            return writeTranscriptMarkdown(*storage, request);
        };
    }
    // The state goes before the wait, so that a save it queues up to its end is included. Only
    // then may the members go, among them the store and the temporary home the saves write to.
    ~VirevidStateEndToEnd() override {
        state.reset();
        storage->waitForPendingSaves();
    }

    // A recorded note whose audio, espeak-ng speaking `text`, lies in the
    // library's own folder, published as the library's only note.
    std::shared_ptr<Message> recordNote(const QString& text) {
        // A null result means that no speech could be made, and each test turns it into a skip
        // instead of a failure.
        if (QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty())
            return nullptr;
        // The index is read straight from the store here, so the flag saying that it was read is
        // set by hand, before the save at the end of this method.
        state->setMessages(storage->loadMessages());
        state->library().hasLoadedMessageIndex = true;
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 22:00"_s, 1'800'000'000.0,
                                              MessageSourceType::recorded, std::nullopt);
        // Both texts start as the status placeholder, so a run that wrote nothing can be told from
        // one that committed words.
        note->setText(StatusTexts::kTranscribing.text());
        note->setRawText(StatusTexts::kTranscribing.text());
        const QString folder = storage->audioDirectory(MessageSourceType::recorded);
        QDir().mkpath(folder);
        // The note's id names the audio file, which keeps the names unique. Qt would put braces
        // around the id by default, hence WithoutBraces.
        const QString audio = folder + u'/' + note->id().toString(QUuid::WithoutBraces) + u".wav"_s;
        if (!SpeechFixtures::espeakWav(audio, text))
            return nullptr;
        // The reference is set once the WAV exists, so the note does not point at a missing file.
        setAudioFileURL(*note, QUrl::fromLocalFile(audio), false, fixture.clock);
        // The list is copied, extended and set back as a whole, then the caches are refreshed,
        // then the index is saved. The save comes last because reloaded() can find the note only
        // once it is on disk.
        QList<std::shared_ptr<Message>> notes = state->messages();
        notes.append(note);
        state->setMessages(notes);
        state->refreshMessageIndexCaches();
        EXPECT_TRUE(state->library().saveMessages());
        return note;
    }

    // The note as a fresh store reads it from disk.
    std::shared_ptr<Message> reloaded(const QUuid& id) { return fixture.reloadedNote(*storage, id); }

    // Declaration order matters: the state is built last, on the store, the fixture and the
    // harness, and C++ destroys members in reverse, so it would also go first.
    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    // The state runs on the fixture's settings and clock, not the harness's own. A test that wants
    // time to pass must therefore advance fixture.clock.
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(
        harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage), true);
};

} // namespace

// Follows the run through three stages: waiting for the model, decoding, and committed. At each
// one the note in memory and the note on disk are both looked at, since a crash in between would
// leave the user with the disk copy.
TEST_F(VirevidStateEndToEnd, aRecordingWaitsForItsModelAndEndsCommitted) {
    const std::shared_ptr<Message> note = recordNote(kSpokenText);
    if (!note)
        GTEST_SKIP() << "espeak-ng is not installed";
    const QUrl audio = *audioFileURL(*note);

    // The model is still loading from its file when the recording stops.
    state->setActiveBackend(u"virevid"_s);
    // The hold is set before the load is started. The other way round, the load could finish first
    // and the run would find a ready model instead of having to wait.
    harness.modelLoads.writeSyntheticVirevidModel(state->currentModel());
    harness.modelLoads.holdVirevidLoads = true;
    state->models().loadVirevidModel();
    // Waits until the load has reached its hold. From here the model is surely still loading, and
    // finishVirevidLoad() has a load to release.
    ASSERT_TRUE(spinUntil([&] { return harness.modelLoads.pendingVirevidLoads() == 1; }));
    EXPECT_FALSE(state->isModelLoaded());
    FakeVirevidRuntime::DecodeScript script;
    // The segment begins with a space, while the committed text is expected to equal kSpokenText
    // without it, so the run has to trim what the engine returns.
    script.segments = {{" " + kSpokenText.toStdString(), 0, 250}};
    harness.modelLoads.virevidRuntime.decodes.push_back(script);

    // Both stay empty unless a hook fills them during the run, so the comparisons further down
    // also fail if no hook was reached.
    std::optional<TranscriptionGateOperation> admittedAs;
    std::optional<QString> textOnDiskWhileRunning;
    harness.virevidRuns.afterDecode = [&] {
        if (const auto lease = harness.transcriptionGate.activeLease())
            admittedAs = lease->operation;
        if (const std::shared_ptr<Message> stored = reloaded(note->id()))
            textOnDiskWhileRunning = stored->text();
    };
    // The same look is taken after normalization and after the decode. The values of the later one
    // remain, so both steps must run under the same lease and with the same text on disk.
    harness.virevidRuns.afterNormalize = [&](const NormalizedAudioSourceReceipt&) { harness.virevidRuns.afterDecode(); };

    bool done = false;
    std::exception_ptr error;
    // The driver owns the running coroutine and reports through the two pointers. It is declared
    // after `error` and `done`, so it is destroyed before the variables it writes to.
    QCoro::Task<> driver =
        runtask_detail::driveVoid(state->dispatch().transcribeMessage(note, std::nullopt, audio, false), &error, &done);
    pumpEvents();
    // The transcription has started but cannot end: it waits for the held model, and the note has
    // to say so in memory and in the saved index.
    ASSERT_FALSE(done);
    EXPECT_EQ(note->text(), u"Loading model..."_s);
    {
        const std::shared_ptr<Message> stored = reloaded(note->id());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->text(), u"Loading model..."_s);
    }
    // The lease is already held during the wait for the model, so the gate counts the note as the
    // active work before any decoding begins.
    EXPECT_EQ(harness.transcriptionGate.activeLease()->operation, TranscriptionGateOperation::recordingTranscription);
    EXPECT_EQ(transcriptionGateWaitTimeoutSeconds(TranscriptionGateOperation::recordingTranscription), 120.0);

    harness.modelLoads.finishVirevidLoad();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    // The waiting run sleeps on the fake clock, so a loaded model alone does not wake it. One step
    // of 50 ms ends the current sleep and lets it look again.
    fixture.clock.advance(std::chrono::milliseconds(50));
    ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(60)));
    // An exception inside the coroutine is kept in `error`; throwing it again here makes the test
    // fail with the real cause instead of with the checks that follow.
    if (error)
        std::rethrow_exception(error);

    EXPECT_TRUE(log.contains(u"Model loaded, proceeding with transcription"_s));
    EXPECT_EQ(admittedAs, TranscriptionGateOperation::recordingTranscription);
    // The saved text went from "Loading model..." back to the transcribing status before the
    // decode, so a reader of the index sees which stage the note is in.
    EXPECT_EQ(textOnDiskWhileRunning, StatusTexts::kTranscribing.text());

    // Committed: the text, its receipts, the Markdown beside the audio, the cue.
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
    EXPECT_EQ(note->text(), kSpokenText);
    ASSERT_TRUE(note->asrRouteReceipt());
    EXPECT_EQ(note->asrRouteReceipt()->backend, u"virevid"_s);
    ASSERT_TRUE(note->asrRouteReceipt()->virevidExecution);
    // One committed note gives exactly one finished cue; the test below expects none for a
    // recycled note.
    EXPECT_EQ(harness.virevidRuns.finishedSounds, 1);
    // This path appears only in the failure message. The search itself walks the whole library and
    // accepts any Markdown file that contains the sentence, wherever the library puts it.
    const QString markdown = QFileInfo(audio.toLocalFile()).path() + u'/' +
                             QFileInfo(audio.toLocalFile()).completeBaseName() + u".md"_s;
    bool foundMarkdown = false;
    for (QDirIterator it(fixture.defaultLibrary(), {u"*.md"_s}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(kSpokenText))
            foundMarkdown = true;
    }
    EXPECT_TRUE(foundMarkdown) << "no Markdown transcript in the library, expected near " << markdown.toStdString();
    // The end of the run must give everything back: the current note, the transcribing flag and
    // the gate's lease. A lease left behind would still count as active work for the next note.
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_FALSE(state->isTranscribing());
    EXPECT_FALSE(harness.transcriptionGate.activeLease());

    // The index read again holds exactly what the state holds.
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    // Whole rows are compared as JSON, so a field changed in memory after the last save, or one
    // lost in saving or reading, shows up without being named here.
    EXPECT_EQ(QJsonDocument(messageRowJson(*stored)).toJson(), QJsonDocument(messageRowJson(*note)).toJson());
    ASSERT_TRUE(stored->asrRouteReceipt() && stored->asrRouteReceipt()->virevidExecution);
}

// The note moved to the Recycle Bin while the engine is inside its call:
// the abort reaches that call, nothing is committed into the recycled note
// and the run ends without leaving anything transcribing.
TEST_F(VirevidStateEndToEnd, aNoteRecycledMidRunStopsItsCallAndGetsNoText) {
    const std::shared_ptr<Message> note = recordNote(kSpokenText);
    if (!note)
        GTEST_SKIP() << "espeak-ng is not installed";
    state->setActiveBackend(u"virevid"_s);
    harness.modelLoads.writeSyntheticVirevidModel(state->currentModel());
    state->models().loadVirevidModel();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));

    // The segment hook runs off the test's thread while the test spins, so the two sides signal
    // each other through atomics.
    std::atomic<bool> inCall = false;
    std::atomic<bool> recycled = false;
    FakeVirevidRuntime::DecodeScript script;
    // Two segments give the abort something to prevent: the call is stopped after " The quick
    // brown", and " fox." would follow if it went on.
    script.segments = {{" The quick brown", 0, 100}, {" fox.", 100, 250}};
    script.afterSegment = [&](int i) {
        if (i != 0)
            return;
        // Announces that the engine is inside its call, then keeps it there until the note is
        // recycled. The deadline uses real time, so a test that fails in between does not leave
        // this thread waiting for good.
        inCall = true;
        const QDeadlineTimer deadline(std::chrono::seconds(60));
        while (!recycled.load() && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    harness.modelLoads.virevidRuntime.decodes.push_back(script);

    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> driver = runtask_detail::driveVoid(
        state->dispatch().transcribeMessage(note, std::nullopt, *audioFileURL(*note), false), &error, &done);
    ASSERT_TRUE(spinUntil([&] { return inCall.load(); }));
    // What the Recycle Bin does once its move is saved.
    note->setIsDeleted(true);
    // The deletion is put into the caches and saved before the work is cancelled, so the cancelled
    // run meets a note that is already recycled in memory and on disk.
    state->refreshMessageIndexCaches();
    ASSERT_TRUE(state->library().saveMessages());
    state->dispatch().cancelActiveBackendWork();
    // Raised last, after the abort was requested. Raised earlier, the hook could return first and
    // the call could run through its second segment as if nothing had happened.
    recycled = true;
    ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(60)));
    if (error)
        std::rethrow_exception(error);

    EXPECT_TRUE(log.contains(u"[Virevid] Transcription cancelled"_s)) << "the call ended by its abort";
    // The full sentence and the first segment are both ruled out, because a partial text from the
    // stopped call would pass the first check alone.
    EXPECT_NE(note->text(), kSpokenText);
    EXPECT_FALSE(note->text().contains(u"quick brown"_s));
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    EXPECT_FALSE(state->isTranscribing());
    EXPECT_FALSE(harness.transcriptionGate.activeLease());
    EXPECT_EQ(harness.virevidRuns.finishedSounds, 0);
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    // Read back after the run has ended, so a late save by the run that undid the deletion would
    // be noticed.
    EXPECT_TRUE(stored->isDeleted());
    EXPECT_FALSE(stored->text().contains(u"quick brown"_s));
}

#if defined(MURMURSCRIBE_HAVE_VIREVID_LIBRARY) && __has_include("virevid-model-gen/VirevidModelFiles.h")

// The same road once over the real library with a generated model whose
// weights are random: its words mean nothing, so only the shape of the
// outcome is asserted.
TEST_F(VirevidStateEndToEnd, overTheRealLibraryTheNoteEndsAsTheRunDecidesWithItsReceipts) {
    const std::shared_ptr<Message> note = recordNote(kSpokenText);
    if (!note)
        GTEST_SKIP() << "espeak-ng is not installed";
    const QUrl audio = *audioFileURL(*note);
    VirevidCppRuntime library;
    // The engine object must go before the library it runs on, on every way
    // out of the test.
    struct ReleaseEngineFirst {
        // A reference to the fixture's own pointer: resetting it here leaves the fixture's
        // destructor with a null pointer, for which reset() does nothing. Declared after
        // `library`, this object is destroyed before it.
        std::unique_ptr<VirevidState>& state;
        ~ReleaseEngineFirst() {
            state.reset();
            // Work on the pool can outlast the state and still use the library, so the pool is
            // drained before the library goes.
            QThreadPool::globalInstance()->waitForDone();
        }
    } releaseEngineFirst{state};
    harness.modelLoads.virevidRuntimeOverride = &library;
    // The first call yields the path of the model file and the generated model is then written
    // over it. Both happen before the load starts, and the override is in place by then too.
    const QString model = harness.modelLoads.writeSyntheticVirevidModel(VirevidModel::small, QByteArray());
    writeVirevidSpeechModel(QFile::encodeName(model).toStdString(), VirevidSpeechModelShape::tiny(), 11);
    state->setActiveBackend(u"virevid"_s);
    state->setCurrentModel(VirevidModel::small);
    state->models().loadVirevidModel();

    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> driver =
        runtask_detail::driveVoid(state->dispatch().transcribeMessage(note, std::nullopt, audio, false), &error, &done);
    // The 50 ms polls of the wait run on the fake clock; once the model is
    // in, time stands still, so no time-out of the run can fire.
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded() || state->modelLoadError(); }, std::chrono::seconds(60)));
    fixture.clock.advance(std::chrono::milliseconds(50));
    ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(120)));
    if (error)
        std::rethrow_exception(error);
    ASSERT_TRUE(state->isModelLoaded());

    // Random weights may produce some text or none, so both outcomes count. A failure status does
    // not, and neither placeholder may be left in the note.
    const MessageTranscriptionStatus status = resolvedTranscriptionStatus(*note);
    EXPECT_TRUE(status == MessageTranscriptionStatus::normal || status == MessageTranscriptionStatus::noSpeech)
        << note->text().size() << " characters, status " << static_cast<int>(status);
    EXPECT_NE(note->text(), StatusTexts::kTranscribing.text());
    EXPECT_NE(note->text(), u"Loading model..."_s);
    ASSERT_TRUE(note->asrRouteReceipt());
    EXPECT_EQ(note->asrRouteReceipt()->backend, u"virevid"_s);
    // The receipt is required for either outcome, so a note without speech also records which
    // engine ran.
    ASSERT_TRUE(note->asrRouteReceipt()->virevidExecution);
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(QJsonDocument(messageRowJson(*stored)).toJson(), QJsonDocument(messageRowJson(*note)).toJson());
}

#endif
