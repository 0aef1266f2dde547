// The Parakeet run of a note end to end: through the dispatch, over a real
// engine object on the scripted toolkit, real audio files, the real decoders
// and normaliser and the real library store; and its two routes, audio in
// memory up to 300 s and a disk-backed copy beyond, with the copy's record
// in the route receipt and its removal on every exit.
#include "ParakeetRunScene.h"

#include "audio/AudioFixtures.h"
#include "audio/decode/AudioDecodeError.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "state/ProgressTicker.h"
#include "platform/speech/SpeechFixtures.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "recognition/dispatch/TranscriptionBackendWatchdog.h"
#include "support/SpinUntil.h"
#include "state/engines/EngineRunsState.h"
#include "core/TaskHandle.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;
using parakeet_run::ParakeetRunScene;

namespace {

class VirevidStateParakeetRun : public ParakeetRunScene {
protected:
    void hold(bool value) {
        std::lock_guard lock(answers->mutex);
        answers->hold = value;
    }
};

// Spoken words made with espeak-ng where it is installed, a tone otherwise.
bool makeSpeech(const QString& path) {
    if (QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty())
        return parakeet_run::makeToneSeconds(path, 3.0);
    return SpeechFixtures::espeakWav(path, u"Hello there, this is a short note."_s);
}

} // namespace

// Through the dispatch: the note committed with its route receipt, the
// Markdown beside its audio and the finished cue; the index read again from
// disk holds the same; no log line holds the words.
TEST_F(VirevidStateParakeetRun, aDispatchedNoteEndsCommittedAndSaved) {
    state->setSoundEffectsEnabled(true);
    answer(u"Hello there, this is a short note."_s);
    const std::shared_ptr<Message> note = startNote(makeSpeech, false);
    runTask(state->dispatch().transcribeMessage(note, std::nullopt, audioURL(), false), std::chrono::seconds(120));

    EXPECT_EQ(note->text(), u"Hello there, this is a short note."_s);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
    EXPECT_EQ(state->lastTranscribedText(), note->text());
    EXPECT_EQ(run.finishedSounds, 1);
    EXPECT_EQ(harness.followUpWork.titles, QList<QUuid>{note->id()});
    EXPECT_EQ(run.memoryDecodes, 1);
    EXPECT_EQ(run.normalizations, 0);
    EXPECT_TRUE(state->canTranscribe());
    EXPECT_FALSE(state->isTranscribing());
    EXPECT_EQ(state->currentTranscribingMessage(), nullptr);

    ASSERT_EQ(run.markdownRequests.size(), 1);
    EXPECT_EQ(run.markdownRequests.front().createdAt, 1'800'000'000.0);
    ASSERT_TRUE(QFileInfo::exists(markdownPath()));
    QFile markdown(markdownPath());
    ASSERT_TRUE(markdown.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(markdown.readAll()).contains(note->text()));

    const std::optional<parakeet_run::StoredNote> stored = reloaded(note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text, note->text());
    EXPECT_EQ(stored->status, MessageTranscriptionStatus::normal);
    ASSERT_TRUE(stored->cachedAudioDuration);
    EXPECT_NEAR(*stored->cachedAudioDuration, note->cachedAudioDuration().value_or(-1), 1e-6);
    EXPECT_GT(*stored->cachedAudioDuration, 0.3);
    ASSERT_TRUE(stored->receipt);
    EXPECT_EQ(stored->receipt, note->asrRouteReceipt());
    // The in-memory route leaves the receipt's preparation as the dispatch stored it.
    EXPECT_EQ(stored->receipt->audioPreparation, std::nullopt);

    EXPECT_EQ(log.countStartingWith(u"⏱️ [Parakeet] Transcribed "_s), 1);
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(u"short note"_s)) << line.toStdString();
}

// Which route each length takes, and what the route receipt records: the
// bound itself stays in memory; beyond it, or without a readable length,
// the disk-backed copy, which is gone after the run.
TEST_F(VirevidStateParakeetRun, theLengthChoosesTheRouteAndTheReceiptRecordsIt) {
    struct Case {
        const char* name;
        double seconds;
        std::optional<std::optional<double>> probe;
        bool diskBacked;
    };
    const Case cases[] = {
        {"300.0 s in memory", 300.0, {}, false},
        {"300.5 s from a copy", 300.5, {}, true},
        {"an unreadable length from a copy", 4.0, std::optional<double>(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.probeAnswer = c.probe;
        run.memoryDecodes = 0;
        run.normalizations = 0;
        std::optional<NormalizedAudioSourceReceipt> prepared;
        run.afterNormalize = [&prepared](const NormalizedAudioSourceReceipt& receipt) { prepared = receipt; };
        const std::shared_ptr<Message> note = startNoteSeconds(c.seconds);
        const std::optional<ASRRouteReceipt> atDispatch = note->asrRouteReceipt();
        const int blockingBefore = blockingIndexSaves(log);
        runParakeet();
        EXPECT_EQ(blockingIndexSaves(log), blockingBefore) << "no save of the run holds the window";

        EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
        EXPECT_TRUE(note->text().startsWith(u"Hello there."_s));
        EXPECT_EQ(state->finalTextReadyMessageID(), note->id());
        EXPECT_EQ(run.normalizations, c.diskBacked ? 1 : 0);
        EXPECT_EQ(run.memoryDecodes, c.diskBacked ? 0 : 1);
        const std::optional<parakeet_run::StoredNote> stored = reloaded(note->id());
        ASSERT_TRUE(stored && stored->receipt);
        const ASRRouteReceipt& receipt = *stored->receipt;
        if (!c.diskBacked) {
            EXPECT_EQ(receipt.segmentation, atDispatch->segmentation);
            EXPECT_EQ(receipt.audioPreparation, std::nullopt);
            EXPECT_EQ(receipt.normalizedInputSHA256, std::nullopt);
            continue;
        }
        ASSERT_TRUE(prepared);
        EXPECT_EQ(receipt.segmentation, u"parakeet_bounded_300s_low_energy_chunks"_s);
        EXPECT_EQ(receipt.audioPreparation, u"disk_backed_float32_v1:av_audio_file"_s);
        EXPECT_EQ(receipt.normalizedInputSHA256, prepared->sha256);
        EXPECT_FALSE(prepared->sha256.isEmpty());
        EXPECT_EQ(receipt.inputCoverageRatio,
                  prepared->expectedDuration > 0 ? prepared->decodedDuration / prepared->expectedDuration : 0.0);
        EXPECT_FALSE(QFileInfo::exists(prepared->url.toLocalFile()));
        EXPECT_EQ(normalizedLeftovers(), QStringList());
        EXPECT_NEAR(stored->cachedAudioDuration.value_or(0), c.seconds, 0.01);
    }
}

// The coverage a copy records: its decoded share of the announced length,
// and 0 (never infinite) when nothing was announced.
TEST_F(VirevidStateParakeetRun, theCopysCoverageIsItsShareOfTheAnnouncedLength) {
    struct Case {
        double expected;
        double decoded;
        double coverage;
    };
    for (const Case c : {Case{0.0, 12.0, 0.0}, Case{60.0, 59.5, 59.5 / 60.0}, Case{60.0, 60.0, 1.0}}) {
        SCOPED_TRACE(c.expected);
        const std::shared_ptr<Message> note = startNoteSeconds(1.0);
        NormalizedAudioSourceReceipt copy;
        copy.url = QUrl::fromLocalFile(normalizedFolder() + u"/normalized-x.f32"_s);
        copy.sampleCount = static_cast<qint64>(c.decoded * 16'000);
        copy.expectedDuration = c.expected;
        copy.decodedDuration = c.decoded;
        copy.sha256 = u"abc"_s;
        copy.decoder = NormalizedAudioSourceReceipt::Decoder::avAssetReader;
        state->engineRuns().recordEngineRunDiskBackedInput(copy, u"parakeet_bounded_300s_low_energy_chunks"_s);
        const std::optional<ASRRouteReceipt>& receipt = note->asrRouteReceipt();
        ASSERT_TRUE(receipt);
        ASSERT_TRUE(receipt->inputCoverageRatio);
        EXPECT_DOUBLE_EQ(*receipt->inputCoverageRatio, c.coverage);
        EXPECT_EQ(receipt->audioPreparation, u"disk_backed_float32_v1:av_asset_reader"_s);
        EXPECT_EQ(receipt->normalizedInputSHA256, u"abc"_s);
        state->setCurrentTranscribingMessage(nullptr);
    }
    EXPECT_NEAR(59.5 / 60.0, 0.9916666, 1e-6);
}

// The copy goes on every exit: a failure after it was made, a note
// recycled before the engine call, and a cancel in the middle of a chunk.
TEST_F(VirevidStateParakeetRun, theCopyIsRemovedOnEveryExit) {
    std::optional<NormalizedAudioSourceReceipt> prepared;
    run.afterNormalize = [&prepared](const NormalizedAudioSourceReceipt& receipt) { prepared = receipt; };
    run.probeAnswer = std::optional<double>();
    {
        SCOPED_TRACE("engine error");
        answers->failures.push_back(std::make_exception_ptr(std::runtime_error("window broke")));
        const std::shared_ptr<Message> note = startNoteSeconds(2.0);
        runParakeet();
        EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
        ASSERT_TRUE(prepared);
        EXPECT_FALSE(QFileInfo::exists(prepared->url.toLocalFile()));
    }
    {
        SCOPED_TRACE("recycled before inference");
        prepared.reset();
        std::shared_ptr<Message> note;
        run.afterNormalize = [&](const NormalizedAudioSourceReceipt& receipt) {
            prepared = receipt;
            note->setIsDeleted(true);
        };
        note = startNoteSeconds(2.0);
        runParakeet();
        EXPECT_EQ(log.countStartingWith(u"[Parakeet] Ignoring prepared audio because its message was recycled"_s), 1);
        ASSERT_TRUE(prepared);
        EXPECT_FALSE(QFileInfo::exists(prepared->url.toLocalFile()));
        run.afterNormalize = [&prepared](const NormalizedAudioSourceReceipt& receipt) { prepared = receipt; };
    }
    {
        SCOPED_TRACE("cancelled mid-chunk");
        prepared.reset();
        const std::shared_ptr<Message> note = startNoteSeconds(2.0);
        hold(true);
        // The first case's window counts too: this run's own is the next.
        const int windowsBefore = windowsSeen();
        bool done = false;
        std::exception_ptr error;
        QCoro::Task<> driver = runtask_detail::driveVoid(state->dispatch().runParakeetTranscription(audioURL()), &error, &done);
        ASSERT_TRUE(spinUntil([&] { return windowsSeen() > windowsBefore && prepared.has_value(); }));
        EXPECT_TRUE(QFileInfo::exists(prepared->url.toLocalFile()));
        state->dispatch().cancelTranscription();
        ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(30)));
        EXPECT_EQ(log.countStartingWith(u"[Parakeet] Transcription cancelled"_s), 1);
        EXPECT_FALSE(QFileInfo::exists(prepared->url.toLocalFile()));
    }
    EXPECT_EQ(normalizedLeftovers(), QStringList());
}

// A copy's receipt that names a file elsewhere never deletes it.
TEST_F(VirevidStateParakeetRun, aReceiptNamingAnotherFileDeletesNothing) {
    TempDir elsewhere;
    const QString wrongCase = elsewhere.path() + u"/Murmurscribe-NormalizedAudio-V1"_s;
    const QString rightFolder = elsewhere.path() + u"/Murmurscribe-NormalizedAudio-v1"_s;
    QDir().mkpath(wrongCase);
    QDir().mkpath(rightFolder);
    const QStringList files = {wrongCase + u"/normalized-a.f32"_s, rightFolder + u"/other-a.f32"_s};
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1234");
        file.close();
        NormalizedAudioSourceReceipt copy;
        copy.url = QUrl::fromLocalFile(path);
        state->parakeetTranscriptionTask = std::make_shared<TaskHandle>();
        state->engineRuns().finishEngineRun(copy, state->parakeetTranscriptionTask, false);
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(state->parakeetTranscriptionTask, nullptr);
    }
    const QString own = rightFolder + u"/normalized-b.f32"_s;
    QFile file(own);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    NormalizedAudioSourceReceipt copy;
    copy.url = QUrl::fromLocalFile(own);
    state->engineRuns().finishEngineRun(copy, state->parakeetTranscriptionTask, false);
    EXPECT_FALSE(QFileInfo::exists(own));
}

// A failed in-memory decode is answered once with the asset reader, and
// the run goes on; a second failure fails the note with its audio kept.
TEST_F(VirevidStateParakeetRun, theAssetReaderStandsInOnceForAFailedDecode) {
    run.decodeFailure = std::make_exception_ptr(std::runtime_error("cannot read"));
    const std::shared_ptr<Message> note = startNoteSeconds(2.0);
    runParakeet();
    EXPECT_EQ(log.countStartingWith(u"[Parakeet] AVAudioFile decoding failed: "_s), 1);
    EXPECT_EQ(log.countStartingWith(u"[Parakeet] Attempting AVAssetReader fallback..."_s), 1);
    EXPECT_EQ(run.assetReads, 1);
    EXPECT_EQ(note->text(), u"Hello there."_s);

    log.clear();
    run.assetReaderFailure = std::make_exception_ptr(std::runtime_error("still cannot read"));
    const std::shared_ptr<Message> second = startNoteSeconds(2.0);
    runParakeet();
    EXPECT_EQ(run.assetReads, 2);
    EXPECT_EQ(resolvedTranscriptionStatus(*second), MessageTranscriptionStatus::failed);
    EXPECT_EQ(log.countStartingWith(u"[Parakeet] Transcription error: "_s), 1);
    EXPECT_TRUE(QFileInfo::exists(audioPath));
}

// Audio that cannot be transcribed fails the note with the detail line its
// error gives (on disk too) and the error's words in the status bar, and
// keeps the audio: an empty file, bytes that
// are no audio at all, and a prepared copy cut short so that its size is no
// longer four bytes a sample (refused before any window runs).
TEST_F(VirevidStateParakeetRun, badAudioFailsWithItsDetailAndKeepsTheAudio) {
    const auto writeBytes = [](QByteArray bytes) {
        return [bytes](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
    };
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    QRandomGenerator random(26);
    for (char& byte : noise)
        byte = static_cast<char>(random.bounded(256));
    std::optional<NormalizedAudioSourceReceipt> prepared;
    // The copy is cut by three bytes, so the engine finds this many.
    const auto cutSize = [&prepared] { return prepared ? prepared->sampleCount * 4 - 3 : -1; };
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        // Cuts the copy once it is written.
        bool cutCopy;
        std::optional<QString> detail;
        // What the error line and the status bar start with after "Transcription error: " / "Transcription failed: ".
        std::function<QString()> description;
    };
    const auto unreadable = [] { return u"The file could not be opened as audio."_s; };
    // A normalised-audio error has no detail line of its own: the failed
    // note shows none, and the status bar and the log give its words.
    const std::vector<Case> cases = {
        {"an empty file", writeBytes({}), false, transcriptionEmptyAudioLine(), unreadable},
        {"random bytes", writeBytes(noise), false, transcriptionEmptyAudioLine(), unreadable},
        {"a copy whose size is not four bytes a sample",
         [](const QString& path) { return parakeet_run::makeToneSeconds(path, 2.0); }, true, std::nullopt,
         [&cutSize] { return NormalizedAudioSourceError::invalidPayloadSize(cutSize()).userText(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        prepared.reset();
        const int windowsBefore = windowsSeen();
        // The copy's route: the cut happens to the disk-backed copy.
        run.probeAnswer = c.cutCopy ? std::optional<std::optional<double>>(std::optional<double>()) : std::nullopt;
        run.afterNormalize = [&prepared, cut = c.cutCopy](const NormalizedAudioSourceReceipt& receipt) {
            prepared = receipt;
            if (!cut)
                return;
            QFile copy(receipt.url.toLocalFile());
            copy.resize(receipt.sampleCount * 4 - 3);
        };
        const std::shared_ptr<Message> note = startNote(c.make);
        runParakeet();

        EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
        EXPECT_EQ(note->transcriptionFailureDetail(), c.detail);
        EXPECT_EQ(log.countStartingWith(u"[Parakeet] Transcription error: "_s + c.description()), 1)
            << log.lines().join(u'\n').toStdString();
        EXPECT_TRUE(harness.statusBar.statusTexts.value(harness.statusBar.statusTexts.size() - 1)
                        .startsWith(u"Transcription failed: "_s + c.description()));
        EXPECT_EQ(windowsSeen(), windowsBefore) << "no window runs over audio that cannot be read";
        EXPECT_TRUE(QFileInfo::exists(audioPath));
        EXPECT_TRUE(state->canTranscribe());
        EXPECT_EQ(state->currentTranscribingMessage(), nullptr);
        const std::optional<parakeet_run::StoredNote> stored = reloaded(note->id());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->status, MessageTranscriptionStatus::failed);
        EXPECT_EQ(stored->failureDetail, c.detail);
        if (c.cutCopy) {
            ASSERT_TRUE(prepared);
            EXPECT_FALSE(QFileInfo::exists(prepared->url.toLocalFile()));
        }
    }
    EXPECT_EQ(normalizedLeftovers(), QStringList());
}

// An MP4 with a picture as well as sound: the audio-file reader gives way to
// the asset reader, which the copy's record names on the disk-backed route;
// in memory the run falls back with its two lines. Either way the note is
// transcribed.
TEST_F(VirevidStateParakeetRun, anMP4WithVideoIsReadByTheAssetReader) {
    const QString video = AudioFixtures::shared().path(u"sine-48k-stereo.mp4"_s);
    const auto copyVideo = [&video](const QString& path) { return QFile::copy(video, path); };
    for (const bool diskBacked : {true, false}) {
        SCOPED_TRACE(diskBacked ? "disk-backed" : "in memory");
        log.clear();
        run.assetReads = 0;
        run.probeAnswer = diskBacked ? std::optional<std::optional<double>>(std::optional<double>()) : std::nullopt;
        const std::shared_ptr<Message> note = startNote(copyVideo, true, MessageSourceType::imported, u".mp4"_s);
        runParakeet();

        EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
        EXPECT_EQ(note->text(), u"Hello there."_s);
        const std::optional<parakeet_run::StoredNote> stored = reloaded(note->id());
        ASSERT_TRUE(stored && stored->receipt);
        if (diskBacked) {
            EXPECT_EQ(stored->receipt->audioPreparation, u"disk_backed_float32_v1:av_asset_reader"_s);
            EXPECT_EQ(stored->receipt->segmentation, u"parakeet_bounded_300s_low_energy_chunks"_s);
        } else {
            EXPECT_EQ(stored->receipt->audioPreparation, std::nullopt);
            EXPECT_EQ(log.countStartingWith(u"[Parakeet] AVAudioFile decoding failed: "_s), 1);
            EXPECT_EQ(log.count(u"[Parakeet] Attempting AVAssetReader fallback..."_s), 1);
            EXPECT_EQ(run.assetReads, 1);
        }
    }
    EXPECT_EQ(normalizedLeftovers(), QStringList());
}

// Only the disk-backed route hands the engine the chunk handler (progress,
// remaining time, the watchdog's renewal): its reports reach the run's
// estimator; an in-memory run starts it empty and leaves it so.
TEST_F(VirevidStateParakeetRun, chunkReportsReachTheEstimatorOnlyOnTheDiskBackedRoute) {
    run.probeAnswer = std::optional<double>();
    const std::shared_ptr<Message> diskBacked = startNoteSeconds(2.0);
    runParakeet();
    ASSERT_EQ(resolvedTranscriptionStatus(*diskBacked), MessageTranscriptionStatus::normal);
    EXPECT_TRUE(spinUntil([&] { return state->engineRuns().parakeetChunkETAEstimator.completedChunks == 1; }));

    run.probeAnswer.reset();
    const std::shared_ptr<Message> inMemory = startNoteSeconds(2.0);
    runParakeet();
    ASSERT_EQ(resolvedTranscriptionStatus(*inMemory), MessageTranscriptionStatus::normal);
    QCoreApplication::processEvents();
    EXPECT_EQ(state->engineRuns().parakeetChunkETAEstimator, ChunkedTranscriptionETAEstimator{});
    EXPECT_EQ(state->engineRuns().parakeetProgressTask, nullptr);
}

// The follow-up work by the kind of note: a quick dictation is neither
// titled nor translated, a meeting note plays no finished sound.
TEST_F(VirevidStateParakeetRun, theFollowUpWorkDependsOnTheKindOfNote) {
    state->setSoundEffectsEnabled(true);
    state->setTranslationEnabled(true);
    state->setTranslationTargetLanguage(u"de"_s);
    struct Case {
        MessageSourceType source;
        bool titled;
        int sounds;
    };
    for (const Case c : {Case{MessageSourceType::recorded, true, 1}, Case{MessageSourceType::fnQuick, false, 1},
                         Case{MessageSourceType::meeting, true, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.source));
        harness.followUpWork.titles.clear();
        harness.followUpWork.translations.clear();
        run.finishedSounds = 0;
        const std::shared_ptr<Message> note = startNote(
            [](const QString& path) { return parakeet_run::makeToneSeconds(path, 1.0); }, true, c.source);
        runParakeet();
        EXPECT_EQ(note->text(), u"Hello there."_s);
        EXPECT_EQ(harness.followUpWork.titles.contains(note->id()), c.titled);
        EXPECT_EQ(harness.followUpWork.translations.size(), c.titled ? 1 : 0);
        EXPECT_EQ(run.finishedSounds, c.sounds);
    }
}
