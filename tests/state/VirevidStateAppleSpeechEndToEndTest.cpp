// Notes transcribed for real by the system speech backend over the
// machine's PocketSphinx models: espeak-ng speech converted by sox, a
// recording and an import kept by the real library store, each admitted
// through the dispatch. What is asserted is what the user finds, in memory
// and after the index is read again from disk; the recognised words are
// PocketSphinx's, so only their shape is asserted, never the exact text.
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"

#include "StateHarness.h"
#include "StateSystemSpeech.h"
#include "state/ProgressTicker.h"
#include "audio/decode/AudioFileDecoder.h"
#include "core/LinuxFileOps.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/receipts/AudioImportTransactionReceipt.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageRow.h"
#include "state/library/imports/ImportLeftoverFiles.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "library/storage/markdown/TranscriptMarkdownRequest.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/speech/SpeechFixtures.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/systemspeech/SystemSpeechState.h"
#include "state/library/LibraryState.h"
#include "state/import/MediaImportState.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A real recognition on a loaded two-core machine can take well over the
// usual bound.
constexpr std::chrono::seconds kRunBound(120);

// The audio a note can carry: the recorder's 16 kHz mono, or 44.1 kHz
// stereo as a file from elsewhere typically is.
struct NoteSpeechFormat {
    const char* name;
    bool stereo44k;
};

// The speech of `text` in `format` as 16-bit WAV; `seconds` is its length.
bool makeSpeechAudio(const QString& path, const QString& text, NoteSpeechFormat format, double& seconds) {
    const QString mono = format.stereo44k ? path + u".mono.wav"_s : path;
    bool ok = SpeechFixtures::makeSpeechWav(mono, text);
    seconds = SpeechFixtures::wavSeconds(mono);
    if (format.stereo44k) {
        ok = ok && SpeechFixtures::run(u"sox"_s, {mono, u"-r"_s, u"44100"_s, u"-c"_s, u"2"_s, u"-b"_s, u"16"_s, path});
        QFile::remove(mono);
    }
    return ok;
}

QByteArray indexRowsOf(const QList<std::shared_ptr<Message>>& notes) {
    QJsonArray array;
    for (const std::shared_ptr<Message>& note : notes)
        array.append(messageRowJson(*note));
    return QJsonDocument(array).toJson();
}

bool systemSpeechTextHasLetters(const QString& text) {
    for (const QChar c : text) {
        if (c.isLetter())
            return true;
    }
    return false;
}

// What the run looked like while the engine worked on the note.
struct SystemSpeechDuringRun {
    bool transcribing = false;
    std::optional<TranscriptionGateOperation> gate;
    bool canTranscribe = false;
    bool canCancel = false;
};

class VirevidStateAppleSpeechEndToEnd : public ::testing::TestWithParam<NoteSpeechFormat> {
protected:
    VirevidStateAppleSpeechEndToEnd() {
        storage->setLegacyDataMigrated(true);
        // The program measures a note's audio with its decoder.
        harness.virevidRuns.decoder = &decoder;
        harness.virevidRuns.markdownWriter = [this](const TranscriptMarkdownRequest& request) {
            return writeTranscriptMarkdown(*storage, request);
        };
        state = speech.makeState(harness, harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage),
                                 *storage);
        const auto observe = [this] {
            if (!state->isTranscribing())
                return;
            during.transcribing = true;
            if (const auto lease = harness.transcriptionGate.activeLease())
                during.gate = lease->operation;
            during.canTranscribe |= state->canTranscribe();
            during.canCancel |= state->canCancelTranscription();
        };
        QObject::connect(state.get(), &VirevidState::isTranscribingChanged, state.get(), observe);
        QObject::connect(state.get(), &VirevidState::canTranscribeChanged, state.get(), observe);
        QObject::connect(state.get(), &VirevidState::canCancelTranscriptionChanged, state.get(), observe);
    }
    ~VirevidStateAppleSpeechEndToEnd() override {
        state.reset();
        storage->waitForPendingSaves();
    }

    // A note whose audio lies in the library's folder for its source,
    // published and saved as the library's only note.
    std::shared_ptr<Message> addNote(MessageSourceType source, const QString& audioPath) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 22:00"_s, 1'800'000'000.0, source,
                                              std::nullopt);
        note->setText(StatusTexts::kTranscribing.text());
        note->setRawText(StatusTexts::kTranscribing.text());
        setAudioFileURL(*note, QUrl::fromLocalFile(audioPath), false, fixture.clock);
        return note;
    }
    void publish(const std::shared_ptr<Message>& note) {
        QList<std::shared_ptr<Message>> notes = state->messages();
        notes.append(note);
        state->setMessages(notes);
        state->refreshMessageIndexCaches();
        ASSERT_TRUE(state->library().saveMessages());
    }


    void transcribe(const std::shared_ptr<Message>& note) {
        bool done = false;
        std::exception_ptr error;
        QCoro::Task<> driver = runtask_detail::driveVoid(
            state->dispatch().transcribeMessage(note, std::nullopt, *audioFileURL(*note), false), &error, &done);
        ASSERT_TRUE(spinUntil([&] { return done; }, kRunBound)) << "the run did not end";
        if (error)
            std::rethrow_exception(error);
    }

    // The note as a fresh store reads it from disk.
    std::shared_ptr<Message> reloaded(const QUuid& id) { return fixture.reloadedNote(*storage, id); }

    // What every note carried through to its text shows.
    void expectCommitted(const std::shared_ptr<Message>& note) {
        const QString audio = audioFileURL(*note)->toLocalFile();
        EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal)
            << note->text().size() << " characters";
        EXPECT_NE(note->text(), StatusTexts::kTranscribing.text());
        EXPECT_TRUE(systemSpeechTextHasLetters(note->text())) << note->text().size() << " characters";

        const std::optional<ASRRouteReceipt>& receipt = note->asrRouteReceipt();
        ASSERT_TRUE(receipt);
        EXPECT_EQ(receipt->backend, u"appleSpeechTranscriber"_s);
        EXPECT_EQ(receipt->segmentation, u"apple_speechanalyzer_file_final"_s);
        EXPECT_EQ(receipt->resolvedLocaleIdentifier, std::optional<QString>(u"en_US"_s));
        EXPECT_EQ(receipt->effectiveLanguage, u"en_US"_s);
        EXPECT_EQ(receipt->systemAssetState, std::optional<QString>(u"installed"_s));
        EXPECT_TRUE(receipt->runtimeOSVersion);

        // Admitted under the gate and shown as transcribing, cancellable,
        // while the engine worked; no second note could start meanwhile.
        EXPECT_TRUE(during.transcribing);
        EXPECT_EQ(during.gate, std::optional(note->sourceType() == MessageSourceType::imported
                                                 ? TranscriptionGateOperation::fileTranscription
                                                 : TranscriptionGateOperation::recordingTranscription));
        EXPECT_FALSE(during.canTranscribe);
        EXPECT_TRUE(during.canCancel);

        // The Markdown transcript beside the audio holds the committed text.
        const QString markdown = QFileInfo(audio).path() + u'/' + QFileInfo(audio).completeBaseName() + u".md"_s;
        QFile file(markdown);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no Markdown transcript beside the audio";
        EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(note->text()));

        // The run is over: no progress, nothing transcribing, the gate free,
        // and readiness back to what the published snapshot says.
        EXPECT_FALSE(state->isTranscribing());
        EXPECT_FALSE(state->canCancelTranscription());
        EXPECT_EQ(state->progressTicker->transcriptionProgress(), 0.0);
        EXPECT_EQ(state->currentAudioDuration, 0.0);
        EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
        EXPECT_FALSE(harness.transcriptionGate.activeLease());
        EXPECT_EQ(state->systemSpeech().appleSpeechTranscriptionGeneration, std::nullopt);
        EXPECT_TRUE(state->systemSpeech().appleSpeechCapabilityStorage.isReady());
        EXPECT_EQ(state->canTranscribe(), state->systemSpeech().appleSpeechCapabilityStorage.isReady());
        EXPECT_EQ(state->systemSpeech().appleSpeechStatusBypassLocale, std::nullopt);
        EXPECT_TRUE(QFileInfo(audio).isFile()) << "the audio stays with the note";

        // The index read again holds exactly what the state holds.
        storage->waitForPendingSaves();
        const std::unique_ptr<TranscriptStorage> fresh = fixture.makeStorage();
        EXPECT_EQ(indexRowsOf(fresh->loadMessages()), indexRowsOf(state->messages()));
        const std::shared_ptr<Message> stored = reloaded(note->id());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->text(), note->text());
    }

    LogCapture log;
    TranscriptStorageFixture fixture;
    StateHarness harness;
    PocketSphinxSystemSpeech speech{harness};
    AudioFileDecoder decoder{FfmpegMediaDecoder::shared(), LinuxFileOps::shared()};
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    std::unique_ptr<VirevidState> state;
    SystemSpeechDuringRun during;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Formats, VirevidStateAppleSpeechEndToEnd,
                         ::testing::Values(NoteSpeechFormat{"mono16k", false}, NoteSpeechFormat{"stereo44k", true}),
                         [](const ::testing::TestParamInfo<NoteSpeechFormat>& info) {
                             return std::string(info.param.name);
                         });

// A recording that stops while the published state says the backend is not
// ready: the stop re-probe finds the installed model, publishes it, and the
// note goes the whole way on the real analyser.
TEST_P(VirevidStateAppleSpeechEndToEnd, aRecordingStoppedBeforeReadinessIsReprobedAndEndsCommitted) {
    if (!PocketSphinxSystemSpeech::englishModelAvailable())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    const QString folder = storage->audioDirectory(MessageSourceType::recorded);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString audio = folder + u"/recording.wav"_s;
    double seconds = 0;
    REQUIRE_SPEECH_FIXTURE(makeSpeechAudio(audio, SpeechFixtures::kSentence, GetParam(), seconds));
    const std::shared_ptr<Message> note = addNote(MessageSourceType::recorded, audio);
    publish(note);
    // Selected counts as loaded; the start-up refresh has not published yet.
    state->setModelLoaded(true);
    state->setCanTranscribe(false);
    ASSERT_FALSE(state->systemSpeech().appleSpeechCapabilityStorage.isReady());

    transcribe(note);

    EXPECT_TRUE(log.contains(u"[Apple Speech] stop re-probe in 0ms: reason=ready asset=installed locale=en_US"_s));
    // A ready re-probe leaves nothing to decide: no fallback, no refusal.
    EXPECT_EQ(log.countStartingWith(u"[Apple Speech] stop_reprobe: "_s), 0);
    EXPECT_TRUE(state->canTranscribe());
    expectCommitted(note);
    EXPECT_TRUE(note->cachedAudioDuration());
    EXPECT_NEAR(note->cachedAudioDuration().value_or(0), seconds, 0.05);
    EXPECT_FALSE(note->audioImportTransaction());
}

// An import under its import transaction: the decode is recorded in the
// transaction before the analyser runs, and the note ends committed with
// both receipts on disk.
TEST_P(VirevidStateAppleSpeechEndToEnd, anImportRecordsItsDecodeAndEndsCommitted) {
    if (!PocketSphinxSystemSpeech::englishModelAvailable())
        GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
    const QString folder = storage->audioDirectory(MessageSourceType::imported);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QUuid transactionID = QUuid::createUuid();
    const QString audio =
        folder + u"/audio-import-"_s + transactionID.toString(QUuid::WithoutBraces).toLower() + u".wav"_s;
    double seconds = 0;
    REQUIRE_SPEECH_FIXTURE(makeSpeechAudio(audio, SpeechFixtures::kSentence, GetParam(), seconds));
    const std::shared_ptr<Message> note = addNote(MessageSourceType::imported, audio);
    AudioImportTransactionReceipt transaction =
        AudioImportTransactionReceipt::begin(transactionID, false, fixture.clock.nowSeconds());
    transaction.ownedMedia =
        makeStagedAudioReceipt(audio, fixture.clock.nowSeconds(), LinuxFileOps::shared(), fixture.home);
    transaction.stage = AudioImportStage::transcribing;
    note->setAudioImportTransaction(transaction);
    state->mediaImport().activeAudioImportIDs.insert(note->id());
    state->mediaImport().activeAudioImportGenerations.insert(note->id(), transaction.generation);
    publish(note);
    ASSERT_TRUE(speech.publishEnglishReady(*state));

    transcribe(note);

    expectCommitted(note);
    EXPECT_EQ(log.countStartingWith(u"[Apple Speech] stop re-probe"_s), 0)
        << "a ready backend is not probed again at the stop";
    const std::shared_ptr<Message> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored->audioImportTransaction());
    const std::optional<OwnedAudioImportReceipt>& media = stored->audioImportTransaction()->ownedMedia;
    ASSERT_TRUE(media);
    EXPECT_EQ(media->decoder, std::optional<QString>(u"apple_speechanalyzer_av_audio_file"_s));
    EXPECT_NEAR(media->decodedDurationSeconds.value_or(0), seconds, 0.05);
    EXPECT_EQ(media->sourceFileExtension, std::optional<QString>(u"wav"_s));
    EXPECT_NEAR(stored->cachedAudioDuration().value_or(0), seconds, 0.05);
}
