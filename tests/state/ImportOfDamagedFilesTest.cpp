// Imported files that are not whole: an M4A cut short with its index at the
// front transcribes what it holds and says that it ended early, on its first
// run and on a retry; a file whose bytes hold no readable audio (holes under
// an audio name, an M4A that lost its index) fails as soon as it is staged,
// and its copy goes. Over the real media probe and decoders; the Virevid
// engine runs on its scripted runtime.
#include "ImportFlowScene.h"

#include "RealAudioPipeline.h"
#include "audio/AudioFixtures.h"
#include "audio/decode/AudioDecodeError.h"
#include "core/LinuxFileOps.h"
#include "library/media/MediaFileProbe.h"
#include "library/receipts/AudioImportDurationAssessment.h"
#include "library/record/MessageAudioReferences.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "state/engines/EngineRunsState.h"
#include "state/import/AudioImportFlowSupport.h"
#include "state/import/MediaImportSharedOperations.h"
#include "state/library/imports/ImportLeftoverFiles.h"
#include "state/models/ModelsState.h"
#include "support/LogCapture.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;
using Stage = AudioImportStage;
using Reason = AudioImportFailureReason;

namespace {

constexpr double kDeclaredSeconds = 10.0;

class ImportOfDamagedFiles : public ::testing::Test, public RealAudioPipeline, public ImportFlowScene {
protected:
    ImportOfDamagedFiles() {
        harness.virevidRuns.decoder = &decoder;
        harness.virevidRuns.normalizer = &normalizer;
        state->mediaImport().setTrackInspection(LinuxFileOps::shared(), MediaFileProbe::shared());
    }

    // A 10 s M4A with its index at the front, cut to 40 %, copied to `name`.
    QString cutShortSource(const QString& name) {
        const QString path = root.filePath(name);
        AudioFixtures::writeBytes(path, AudioFixtures::readAll(AudioFixtures::shared().path(u"truncated.m4a"_s)));
        return path;
    }

    void loadModel(const std::string& words) { harness.loadScriptedVirevidModel(*state, words); }

    template <typename T>
    T finish(RunningTask<T>& run) {
        EXPECT_TRUE(spinUntil([&] {
            if (!run.done())
                harness.clock.advance(std::chrono::milliseconds(50));
            return run.done();
        }, std::chrono::seconds(120)));
        if constexpr (std::is_void_v<T>) {
            if (run.outcome->error)
                std::rethrow_exception(run.outcome->error);
        } else {
            return run.result();
        }
    }

    std::shared_ptr<Message> importFile(const QString& path) {
        RunningTask<std::shared_ptr<Message>> run(state->mediaImport().importAudioFile(
            fileURLFromFileSystemPath(QFile::encodeName(path)), std::nullopt));
        return finish(run);
    }

    // What a completed import of the cut file must hold: the words, the
    // declared and the decoded length, no failure, and the notice.
    void expectEndedEarly(const Message& note) {
        const AudioImportTransactionReceipt& receipt = *note.audioImportTransaction();
        EXPECT_EQ(receipt.stage, Stage::completed);
        EXPECT_EQ(receipt.failureReason, std::nullopt);
        EXPECT_EQ(note.text(), u"What the file held."_s);
        ASSERT_TRUE(receipt.ownedMedia);
        const OwnedAudioImportReceipt& media = *receipt.ownedMedia;
        EXPECT_EQ(media.durationAssessment, AudioImportDurationAssessment::suspiciousShortfall);
        ASSERT_TRUE(media.sourceDurationSeconds && media.decodedDurationSeconds);
        EXPECT_NEAR(*media.sourceDurationSeconds, kDeclaredSeconds, 0.05);
        EXPECT_NEAR(*media.decodedDurationSeconds, 3.9, 0.1);
        EXPECT_EQ(AudioImportFlowSupport::importEndedEarlyNotice(note),
                  u"The file ended early: only 00:03 of its 00:10 could be read and transcribed."_s);
    }

    LogCapture log;
};

} // namespace

TEST_F(ImportOfDamagedFiles, aFileCutShortTranscribesWhatItHoldsAndSaysSo) {
    REQUIRE_TOOLS(u"ffmpeg"_s);
    loadModel(" What the file held.");
    const std::shared_ptr<Message> note = importFile(cutShortSource(u"Cut talk.m4a"_s));
    ASSERT_TRUE(note);
    expectEndedEarly(*note);
    EXPECT_EQ(index.saved.back(), (SavedImportStage{Stage::completed, u"What the file held."_s}));
    EXPECT_TRUE(log.contains(u"[Import] the file ends early: it holds 3.9 s of the 10.0 s it declares"_s))
        << log.lines().join(u'\n').toStdString();
    // A whole file says nothing of the kind.
    EXPECT_EQ(AudioImportFlowSupport::importEndedEarlyNotice(Message(QUuid::createUuid(), u"t"_s, 1.0,
                                                                     MessageSourceType::imported, u"x"_s)),
              std::nullopt);
}

// After a restart nothing of the first run is known: the retry finds out
// again that the copy ends early, and completes as the first run would have.
TEST_F(ImportOfDamagedFiles, aRetryOfACopyCutShortCompletesToo) {
    REQUIRE_TOOLS(u"ffmpeg"_s);
    const QUuid transactionID = QUuid::createUuid();
    const QString staged =
        importedFolder + u"/audio-import-"_s + transactionID.toString(QUuid::WithoutBraces).toLower() + u".m4a"_s;
    AudioFixtures::writeBytes(staged, AudioFixtures::readAll(AudioFixtures::shared().path(u"truncated.m4a"_s)));
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-28 10:00"_s, 1'800'000'000.0,
                                          MessageSourceType::imported, u"Cut talk"_s);
    AudioImportTransactionReceipt transaction = AudioImportTransactionReceipt::begin(transactionID, false, 1.0);
    transaction.stage = Stage::recoverableInterrupted;
    transaction.failureReason = Reason::processInterrupted;
    OwnedAudioImportReceipt owned = makeStagedAudioReceipt(staged, 1.0, LinuxFileOps::shared(), QString());
    owned.sourceFileExtension = u"m4a"_s;
    owned.sourceDurationSeconds = kDeclaredSeconds;
    transaction.ownedMedia = owned;
    note->setAudioImportTransaction(transaction);
    setAudioFileURL(*note, QUrl::fromLocalFile(staged), false, harness.clock);
    setLibrary(*state, {note});
    loadModel(" What the file held.");

    RunningTask<void> retry(state->mediaImport().retryAudioImport(note));
    finish(retry);
    EXPECT_EQ(note->audioImportTransaction()->generation, 2u);
    expectEndedEarly(*note);
}

// The decode receipt stops a run that decoded less than its file holds;
// a run that decoded all that a copy cut short holds goes on, and the
// shortfall stays in the receipt without a failure reason.
TEST_F(ImportOfDamagedFiles, onlyTheCopysOwnEndExplainsAShortDecode) {
    struct Case {
        const char* name;
        std::optional<double> held;
        double decoded;
        bool stops;
    };
    const Case cases[] = {
        {"a whole file decoded short", std::nullopt, 3.9, true},
        {"a cut file decoded to its end", 3.9, 3.9, false},
        {"a cut file decoded short of its end", 8.0, 3.9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString staged =
            importedFolder + u"/audio-import-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces) + u".m4a"_s;
        AudioFixtures::writeBytes(staged, "bytes");
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-28 10:00"_s, 1'800'000'000.0,
                                              MessageSourceType::imported, u"talk"_s);
        AudioImportTransactionReceipt transaction =
            AudioImportTransactionReceipt::begin(QUuid::createUuid(), false, 1.0);
        transaction.stage = Stage::transcribing;
        OwnedAudioImportReceipt owned = makeStagedAudioReceipt(staged, 1.0, LinuxFileOps::shared(), QString());
        owned.sourceDurationSeconds = kDeclaredSeconds;
        transaction.ownedMedia = owned;
        note->setAudioImportTransaction(transaction);
        setLibrary(*state, {note});
        ASSERT_TRUE(state->mediaImport().beginAudioImport(note->id(), 1));
        if (c.held)
            state->mediaImport().noteCopyCutShort(note->id(), 1, *c.held);
        state->mediaImport().currentAudioImportGeneration = 1;
        state->setCurrentTranscribingMessage(note);

        bool stopped = false;
        try {
            runTask(state->engineRuns().persistAudioDecodeReceiptAwaited(u"av_audio_file"_s, c.decoded, c.decoded));
        } catch (const NormalizedAudioSourceError&) {
            stopped = true;
        }
        EXPECT_EQ(stopped, c.stops);
        const AudioImportTransactionReceipt& saved = *note->audioImportTransaction();
        EXPECT_EQ(saved.ownedMedia->durationAssessment, AudioImportDurationAssessment::suspiciousShortfall);
        EXPECT_EQ(saved.failureReason == Reason::suspiciousDuration, c.stops);

        state->setCurrentTranscribingMessage(nullptr);
        state->mediaImport().currentAudioImportGeneration.reset();
        state->mediaImport().endAudioImport(note->id());
    }
}

// Bytes that no reader here takes audio from: gigabytes of holes under an
// audio name, and an M4A whose index (at its end) was cut off. The note fails
// once its copy is staged, saying why, and then the copy is removed: no
// model is waited for, nothing is transcribed, no Retry is offered.
TEST_F(ImportOfDamagedFiles, aFileWithNoReadableAudioFailsAtOnceAndLosesItsCopy) {
    const QString holes = root.filePath(u"holes.m4a"_s);
    {
        QFile file(holes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(64) << 20));
    }
    const QString indexLast = root.filePath(u"index-last.m4a"_s);
    {
        FfmpegAudioFileWriters writers(LinuxFileOps::shared());
        const std::unique_ptr<AudioFileWriter> writer =
            writers.create(indexLast, AudioFileSpec{AudioFileFormat::m4aAac, 48'000, 1, 0});
        std::vector<float> samples(48'000 * 3);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.3f * float(std::sin(2 * std::numbers::pi * 440.0 * double(i) / 48'000.0));
        writer->write(samples);
        writer->finish();
    }
    const QString damaged = root.filePath(u"Interview.m4a"_s);
    const QByteArray whole = AudioFixtures::readAll(indexLast);
    AudioFixtures::writeBytes(damaged, whole.left(whole.size() / 2));

    struct Case {
        const char* name;
        QString source;
        QString text;
    };
    const Case cases[] = {
        {"holes", holes,
         u"Audio import failed: The file could not be opened as audio. (Invalid data found when processing input)"_s},
        {"index cut off", damaged,
         u"Audio import failed: The file is damaged or ends early, so its audio cannot be read. (Invalid data found "
         "when processing input)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLibrary(*state, {});
        index.saved.clear();
        const std::shared_ptr<Message> note = importFile(c.source);
        ASSERT_TRUE(note);
        const AudioImportTransactionReceipt& receipt = *note->audioImportTransaction();
        EXPECT_EQ(receipt.stage, Stage::failed);
        EXPECT_EQ(receipt.failureReason, Reason::stagingFailed);
        EXPECT_EQ(receipt.ownedMedia, std::nullopt);
        EXPECT_EQ(note->text(), c.text);
        EXPECT_EQ(note->audioFileURLString(), std::nullopt);
        EXPECT_FALSE(hasRecoverableImportMedia(*note));
        const std::vector<SavedImportStage> expected{{Stage::staging, u"Processing audio..."_s},
                                                     {Stage::failed, c.text}};
        EXPECT_EQ(index.saved, expected);
        EXPECT_TRUE(folderEntries().isEmpty());
    }
    EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired"_s), 0);
}
