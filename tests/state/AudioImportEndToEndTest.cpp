// Audio files imported the whole way through the real library store in a
// temporary home: espeak-ng speech transcribed by the system speech backend
// over the machine's PocketSphinx models; an MP3 cut short that the Virevid
// path (its scripted runtime over the real decoders) refuses to take for
// whole; a two-hour file staged and measured. What is asserted is what the
// user finds, in memory and in the index read again from disk.
#include "state/VirevidState.h"

#include "RealAudioPipeline.h"
#include "StateHarness.h"
#include "StateSystemSpeech.h"
#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "fakes/platform/FakeCloudFileStatus.h"
#include "fakes/platform/FakeDialogService.h"
#include "import/ImportStaging.h"
#include "library/receipts/AudioImportDurationAssessment.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "fakes/runtimes/FakeVirevidRuntime.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/storage/markdown/TranscriptMarkdownRequest.h"
#include "platform/speech/SpeechFixtures.h"
#include "state/import/MediaImportSharedOperations.h"
#include "state/import/MediaImportState.h"
#include "state/library/LibraryState.h"
#include "state/models/ModelsState.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include "ImportEndToEndSupport.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using ImportEndToEndSupport::hasLetters;
using ImportEndToEndSupport::kRunBound;
using ImportEndToEndSupport::sha256Of;



// Looks for the program on the search path, so that tests which generate their media with it can
// be skipped where it is not installed.
bool haveFfmpeg() {
    return !QStandardPaths::findExecutable(u"ffmpeg"_s).isEmpty();
}

// Joins the application state to a real transcript store in a temporary home, with scripted
// dialogs, cloud status and Virevid runtime around it. The constructor wires the parts together
// before an import can start, and the destructor winds them down in a fixed order.
class AudioImportEndToEnd : public ::testing::Test, public RealAudioPipeline {
protected:
    AudioImportEndToEnd() {
        storage->setLegacyDataMigrated(true);
        // The harness's library gets the real store's own folders, so the state and the store
        // agree on where imported audio belongs.
        importedFolder = storage->audioDirectory(MessageSourceType::imported);
        harness.library.audioDirectories.insert(MessageSourceType::imported, importedFolder);
        harness.library.storageDirectories.insert(MessageSourceType::imported, importedFolder);
        harness.library.mediaRoots.insert(MessageSourceType::imported,
                                          storage->ownedMediaRoots(MessageSourceType::imported).value_or(QStringList()));
        harness.virevidRuns.decoder = &decoder;
        harness.virevidRuns.normalizer = &normalizer;
        // The writer looks up the store when it is called, so the store has to outlive any run
        // that may still write a transcript.
        harness.virevidRuns.markdownWriter = [this](const TranscriptMarkdownRequest& request) {
            return writeTranscriptMarkdown(*storage, request);
        };
        // Made only after the folders and run hooks above are set, because it is built on the
        // harness, the speech backend and the store.
        state = speech.makeState(harness, harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage),
                                 *storage);
        state->setStatusBarController(harness.statusBar.create());
        state->mediaImport().attachImportLayers(dialogs, stager, cloud);
        state->setMessages(storage->loadMessages());
        // Set by hand, since the messages were handed over directly on the line before.
        state->library().hasLoadedMessageIndex = true;
    }
    ~AudioImportEndToEnd() override {
        // The order matters: staging work finishes first, then the state goes, and last come the
        // saves it may still have queued. Waiting for the saves earlier could miss one queued
        // while the state was in use.
        stager->waitUntilIdle();
        state.reset();
        storage->waitForPendingSaves();
    }

    // Only builds the path. The Downloads folder does not exist until a test creates it.
    QString sourcePath(const QString& name) const { return fixture.root.path() + u"/Downloads/"_s + name; }


    // The caller must keep the returned task and spin until it is done before asking for its
    // result.
    RunningTask<std::shared_ptr<Message>> start(const QString& path) {
        return RunningTask<std::shared_ptr<Message>>(state->mediaImport().importAudioFile(
            fileURLFromFileSystemPath(QFile::encodeName(path)), std::nullopt));
    }

    // Reads the note from storage again, so that what is compared is the saved record and not the
    // object in memory.
    std::shared_ptr<Message> reloaded(const QUuid& id) { return fixture.reloadedNote(*storage, id); }

    // Declared first, so it captures the log while the members below are built and until they are
    // destroyed.
    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    PocketSphinxSystemSpeech speech{harness};
    // Made from the fixture, which therefore has to be declared above it; the state comes later
    // still and is destroyed before the store.
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    // The stager shares this object, which is how a test can hold the stager's opening of a file.
    std::shared_ptr<FaultInjectingFileOps> ops = std::make_shared<FaultInjectingFileOps>();
    std::shared_ptr<ImportStager> stager = std::make_shared<ImportStager>(ops, std::make_shared<FakeClock>());
    std::shared_ptr<FakeCloudFileStatus> cloud = std::make_shared<FakeCloudFileStatus>();
    FakeDialogService dialogs;
    std::unique_ptr<VirevidState> state;
    QString importedFolder;
};

} // namespace

// Spoken English imported from the Downloads folder: the note is on disk
// before the file is read, the library's copy is the file byte for byte,
// and the note ends with recognised words and its decode recorded.
TEST_F(AudioImportEndToEnd, aSpokenFileBecomesATranscribedNote) {
    if (!PocketSphinxSystemSpeech::englishModelAvailable())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    const QString source = sourcePath(u"Team call.wav"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(source).path()));
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(source, SpeechFixtures::kSentence));
    // The length of synthesised speech is not known beforehand, so it is measured and serves as
    // the reference for both recorded durations.
    const double seconds = SpeechFixtures::wavSeconds(source);
    ASSERT_TRUE(speech.publishEnglishReady(*state));

    // Must be set before the import starts. The run then stops at opening the source, which gives
    // the test time to look at the note in its earliest state.
    ops->holdOpen(source);
    RunningTask<std::shared_ptr<Message>> running = start(source);
    ASSERT_TRUE(spinUntil([&] { return ops->isOpenHeld(); }));
    ASSERT_EQ(state->messages().size(), 1);
    const QUuid id = state->messages().constFirst()->id();
    {
        // Flushes queued saves, so that a missing note means it was never saved and not that the
        // save was still under way.
        storage->waitForPendingSaves();
        const std::shared_ptr<Message> stored = reloaded(id);
        ASSERT_TRUE(stored) << "the note is not on disk before the file is read";
        EXPECT_EQ(stored->text(), u"Processing audio..."_s);
        // The title is the file name without its extension.
        EXPECT_EQ(stored->title(), u"Team call"_s);
        ASSERT_TRUE(stored->audioImportTransaction());
        EXPECT_EQ(stored->audioImportTransaction()->stage, AudioImportStage::staging);
        // There is no audio address yet, because the library's copy has not been made.
        EXPECT_EQ(stored->audioFileURLString(), std::nullopt);
    }
    // Until this call the run stays stopped at the open and could not finish within the bound
    // below.
    ops->releaseHeldOpen();
    ASSERT_TRUE(spinUntil([&] { return running.done(); }, kRunBound));
    const std::shared_ptr<Message> note = running.result();
    ASSERT_TRUE(note);

    const AudioImportTransactionReceipt& receipt = *note->audioImportTransaction();
    EXPECT_EQ(receipt.stage, AudioImportStage::completed);
    ASSERT_TRUE(receipt.ownedMedia);
    const QString staged = audioFileURL(*note)->toLocalFile();
    // The canonical path is compared because the staged address has links resolved, which the
    // configured folder need not have.
    EXPECT_EQ(QFileInfo(staged).path(), QFileInfo(importedFolder).canonicalFilePath());
    EXPECT_EQ(QFileInfo(staged).fileName(), receipt.ownedMedia->filename);
    EXPECT_EQ(sha256Of(staged), sha256Of(source));
    EXPECT_EQ(receipt.ownedMedia->sha256.toLatin1(), sha256Of(source));
    // An absent duration becomes 0 and so fails the comparison instead of being read from an empty
    // optional.
    EXPECT_NEAR(receipt.ownedMedia->sourceDurationSeconds.value_or(0), seconds, 0.05);
    // Recognition is real, so the exact words are not fixed; some letters are enough. On failure
    // only the length of the text is printed.
    EXPECT_TRUE(hasLetters(note->text())) << note->text().size() << " characters";
    EXPECT_TRUE(log.countStartingWith(u"[TranscriptionGate] acquired operation=file-transcription"_s) > 0);

    storage->waitForPendingSaves();
    const std::shared_ptr<Message> stored = reloaded(id);
    // Checks the note, its transaction and its media in turn, as the lines below dereference all
    // three.
    ASSERT_TRUE(stored && stored->audioImportTransaction() && stored->audioImportTransaction()->ownedMedia);
    EXPECT_EQ(stored->text(), note->text());
    EXPECT_EQ(stored->audioImportTransaction()->stage, AudioImportStage::completed);
    const OwnedAudioImportReceipt& media = *stored->audioImportTransaction()->ownedMedia;
    EXPECT_EQ(media.decoder, u"apple_speechanalyzer_av_audio_file"_s);
    EXPECT_NEAR(media.decodedDurationSeconds.value_or(0), seconds, 0.05);
    // The decoded length matches the source within the tolerance, so the import counts as
    // complete; the shortened MP3 in the next test gets the opposite verdict.
    EXPECT_EQ(media.durationAssessment, AudioImportDurationAssessment::complete);
    EXPECT_EQ(media.sha256, receipt.ownedMedia->sha256);
}

// An MP3 cut to a third of its bytes still says 60 s in its header: the
// Virevid path decodes 20 s, saves the shortfall and does not take it for
// the whole file; the import ends interrupted, ready for a retry.
TEST_F(AudioImportEndToEnd, aTruncatedMp3EndsSuspiciousOnTheVirevidPath) {
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is missing";
    const QString whole = sourcePath(u"whole.mp3"_s);
    const QString cut = sourcePath(u"Lecture.mp3"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(whole).path()));
    // At 64 kbit/s, 60 s come to about 64,000 x 60 / 8 = 480,000 bytes. A third of that, 160,000
    // bytes, holds about 20 s of sound.
    ASSERT_TRUE(SpeechFixtures::run(u"ffmpeg"_s, {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s,
                                                 u"-i"_s, u"sine=frequency=440:duration=60"_s, u"-ac"_s, u"1"_s,
                                                 u"-b:a"_s, u"64k"_s, whole}));
    {
        // The inner block closes both files, and so flushes the shortened one to disk, before the
        // import reads it.
        QFile in(whole);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(bytes.size() / 3));
    }
    state->setActiveBackend(u"virevid"_s);
    // The model files must exist before loading is requested, and the import must wait until the
    // load is done.
    harness.modelLoads.writeSyntheticVirevidModel(state->currentModel());
    state->models().loadVirevidModel();
    ASSERT_TRUE(spinUntil([&] { return state->isModelLoaded(); }));
    // The runtime answers with this text although the audio is cut short, so the recogniser itself
    // gives no sign of trouble. Only the durations can show it.
    FakeVirevidRuntime::DecodeScript script;
    script.segments = {{" only the first third", 0, 100}};
    harness.modelLoads.virevidRuntime.decodes.push_back(script);

    RunningTask<std::shared_ptr<Message>> running = start(cut);
    ASSERT_TRUE(spinUntil([&] { return running.done(); }, kRunBound));
    const std::shared_ptr<Message> note = running.result();
    ASSERT_TRUE(note);

    const AudioImportTransactionReceipt& receipt = *note->audioImportTransaction();
    ASSERT_TRUE(receipt.ownedMedia);
    // The source length still comes out as 60 s while about 20 s are decoded. The gap of some 40 s
    // is what makes the result suspicious.
    EXPECT_NEAR(receipt.ownedMedia->sourceDurationSeconds.value_or(0), 60.0, 1.0);
    EXPECT_NEAR(receipt.ownedMedia->decodedDurationSeconds.value_or(0), 20.0, 1.5);
    EXPECT_EQ(receipt.ownedMedia->durationAssessment, AudioImportDurationAssessment::suspiciousShortfall);
    EXPECT_EQ(receipt.stage, AudioImportStage::recoverableInterrupted);
    EXPECT_EQ(receipt.failureReason, AudioImportFailureReason::suspiciousDuration);
    // The scripted text, without its leading space, must not stand as the finished transcript.
    EXPECT_NE(note->text(), u"only the first third"_s);
    // The staged copy is still there, so a retry needs no second import of the source.
    EXPECT_TRUE(hasRecoverableImportMedia(*note));

    storage->waitForPendingSaves();
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored && stored->audioImportTransaction());
    // The interrupted state has to be on disk too, or it would be lost with the note in memory.
    EXPECT_EQ(stored->audioImportTransaction()->stage, AudioImportStage::recoverableInterrupted);
    EXPECT_EQ(stored->audioImportTransaction()->failureReason, AudioImportFailureReason::suspiciousDuration);
}

// Two hours of audio (a one-minute clip looped without re-encoding) import
// whole: the copy is the file, its length measured. The model reports a
// load error, so the run ends there without transcribing two hours.
TEST_F(AudioImportEndToEnd, aTwoHourFileIsStagedWholeAndMeasured) {
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is missing";
    const QString clip = sourcePath(u"clip.m4a"_s);
    const QString longFile = sourcePath(u"Two hours.m4a"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(clip).path()));
    ASSERT_TRUE(SpeechFixtures::run(u"ffmpeg"_s, {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s,
                                                 u"-i"_s, u"sine=frequency=300:duration=60"_s, u"-ac"_s, u"1"_s,
                                                 u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"24k"_s, clip}));
    // The loop count is the number of repeats after the first pass: 1 + 119 = 120 minutes, or 7200
    // s. Copying the stream avoids encoding two hours of sound.
    ASSERT_TRUE(SpeechFixtures::run(u"ffmpeg"_s, {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-stream_loop"_s,
                                                 u"119"_s, u"-i"_s, clip, u"-c"_s, u"copy"_s, longFile}));
    // Set before the import starts, so the run meets the error once the file has been staged and
    // measured.
    state->setModelLoadError(u"no model for this test"_s);

    RunningTask<std::shared_ptr<Message>> running = start(longFile);
    ASSERT_TRUE(spinUntil([&] { return running.done(); }, kRunBound));
    const std::shared_ptr<Message> note = running.result();
    ASSERT_TRUE(note);
    const AudioImportTransactionReceipt& receipt = *note->audioImportTransaction();
    ASSERT_TRUE(receipt.ownedMedia);
    // The size from Qt is signed and the receipt's count is unsigned, hence the conversion.
    EXPECT_EQ(receipt.ownedMedia->byteCount, quint64(QFileInfo(longFile).size()));
    EXPECT_EQ(receipt.ownedMedia->sha256.toLatin1(), sha256Of(longFile));
    EXPECT_EQ(sha256Of(audioFileURL(*note)->toLocalFile()), sha256Of(longFile));
    // Joining 120 copies can shift the total a little; 5 s leaves about 40 ms for each.
    EXPECT_NEAR(receipt.ownedMedia->sourceDurationSeconds.value_or(0), 7200.0, 5.0);
    EXPECT_EQ(receipt.ownedMedia->sourceFileExtension, u"m4a"_s);
    // The import ends as failed rather than interrupted, yet the receipt keeps the owned media and
    // the copy stays on disk, as the checks above show.
    EXPECT_EQ(receipt.stage, AudioImportStage::failed);
    EXPECT_EQ(receipt.failureReason, AudioImportFailureReason::modelUnavailable);
}
