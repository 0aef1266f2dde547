#include "speakers/DiarizationManager.h"

#include "DiarizationManagerFixture.h"
#include "ToneFiles.h"
#include "core/CancelledError.h"
#include "fakes/runtimes/speakermodel/ToySpeakerModelRuntime.h"
#include "fakes/speakers/FakeDiarizationNoteHost.h"
#include "fakes/speakers/FakeOnnxSpeakerModelFiles.h"
#include "fakes/speakers/FakeSpeakerDiarizationRunner.h"
#include "library/receipts/DiarizationRunReceipt.h"
#include "library/record/Message.h"
#include "models/ModelCatalogue.h"
#include "speakers/DiarizationRunTexts.h"
#include "speakers/alignment/MeetingSpeakerRebuild.h"
#include "speakers/store/OnnxSpeakerModelError.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using RunKind = DiarizationManagerState::Kind;
using OnnxEnding = FakeSpeakerDiarizationRunner::Ending;

const QString kOnnxRepairKey = QString::fromUtf16(DiarizationManager::kOnnxRepairRecordKey);
const QString kInstalledIdentity = u"aaaabbbbccccddddeeeeffff0000111122223333444455556666777788889999"_s;

// Two speakers as the tone file has them: S1 1-3 s, S2 4-6 s.
SpeakerDiarizationAnswer twoSpeakers() {
    return {{{{1.0f, 3.0f, 0}, {4.0f, 6.0f, 1}}, 2}, std::nullopt};
}

// Some line holds `part`.
bool anyLineHas(const LogCapture& log, const QString& part) {
    return !log.linesContainingAny({part}).isEmpty();
}

struct OnnxStartedRun {
    std::optional<bool> result;
    bool done = false;
};

QCoro::Task<> driveOnnxRun(QCoro::Task<bool> run, std::shared_ptr<OnnxStartedRun> outcome) {
    try {
        outcome->result = co_await std::move(run);
    } catch (const std::exception&) {
        outcome->result = std::nullopt;
    }
    outcome->done = true;
}

// A manager over the ONNX speaker models: scripted files and runner, the real
// gate, normaliser and duration reader, and notes in memory.
class DiarizationOnnx : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(firstMissingTool({u"sox"_s}));
        files = std::make_unique<FakeOnnxSpeakerModelFiles>(dir.file(u"support/Murmurscribe/Models/"
                                                                      "SpeakerDiarizationONNX"_s));
        parts = std::make_unique<DiarizationManagerParts>(
            toy, std::nullopt, ResumableTransferOptions{},
            DiarizationManager::OnnxSpeakers{*files, runner, u"c128-split-w8a8"_s, 2});
        runner.answer(twoSpeakers());
        QObject::connect(&manager(), &DiarizationManager::stateChanged, &manager(),
                         [this] { states.push_back(manager().state()); });
    }

    DiarizationManager& manager() { return parts->manager; }

    QString toneSpeakers(const QString& name) {
        const QString path = dir.file(name + u".wav"_s);
        EXPECT_TRUE(writeTwoToneSpeakers(dir.file(name + u'-'), path));
        return path;
    }

    std::shared_ptr<Message> addNote(MessageSourceType source = MessageSourceType::recorded) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-02 10:00"_s, 1'000.0, source,
                                              std::nullopt);
        note->setAudioFileURLString(QUrl::fromLocalFile(toneSpeakers(u"note"_s)).toString());
        note->setText(u"Hello there"_s);
        host.add(note);
        return note;
    }

    bool identify(const std::shared_ptr<Message>& note, std::optional<int> count = std::nullopt) {
        return runTask(manager().identifySpeakers(note, host, count, true));
    }
    std::shared_ptr<OnnxStartedRun> start(const std::shared_ptr<Message>& note) {
        auto outcome = std::make_shared<OnnxStartedRun>();
        drivers.push_back(driveOnnxRun(manager().identifySpeakers(note, host, std::nullopt, true), outcome));
        return outcome;
    }

    // The readiness alone, as a run's first step takes it.
    DiarizationManager::EnsuredSpeakerDiarizer ensure() {
        manager().setActiveMessageID(QUuid::createUuid());
        DiarizationManager::EnsuredSpeakerDiarizer ensured = runTask(manager().ensureSpeakerDiarizer());
        manager().setActiveMessageID(std::nullopt);
        return ensured;
    }
    void expectThrowsOnEnsure() {
        manager().setActiveMessageID(QUuid::createUuid());
        EXPECT_THROW(runTask(manager().ensureSpeakerDiarizer()), std::exception);
        manager().setActiveMessageID(std::nullopt);
    }

    std::vector<RunKind> kinds() const {
        std::vector<RunKind> result;
        for (const DiarizationManagerState& state : states) {
            if (result.empty() || result.back() != state.kind)
                result.push_back(state.kind);
        }
        return result;
    }

    TempDir dir;
    ToySpeakerModelRuntime toy;
    FakeSpeakerDiarizationRunner runner;
    std::unique_ptr<FakeOnnxSpeakerModelFiles> files;
    std::unique_ptr<DiarizationManagerParts> parts;
    FakeDiarizationNoteHost host;
    std::vector<DiarizationManagerState> states;
    std::vector<QCoro::Task<>> drivers;
    LogCapture log;
};

} // namespace

// The first readiness downloads both files, shows the download with the
// published total and then the check of the files, and loads both models in
// the runner with the preset's cut; the next one reuses them.
TEST_F(DiarizationOnnx, downloadsVerifiesAndLoadsOnceAndShowsEachPhase) {
    manager().setActiveMessageID(QUuid::createUuid());
    const DiarizationManager::EnsuredSpeakerDiarizer first = runTask(manager().ensureSpeakerDiarizer());
    ASSERT_TRUE(first.diarizer);
    EXPECT_EQ(first.modelIdentity, u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s);
    EXPECT_EQ(files->downloads(), 1);
    EXPECT_EQ(files->cleanUps(), 1);
    EXPECT_EQ(parts->lastCheck.value(), u"verified_and_loaded"_s);

    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], DiarizationManagerState::preparingModels());
    EXPECT_EQ(states[1], DiarizationManagerState::downloadingModels(0, FakeOnnxSpeakerModelFiles::kApproximateBytes));
    EXPECT_NE(std::find(states.begin(), states.end(),
                        DiarizationManagerState::downloadingModels(0.5, FakeOnnxSpeakerModelFiles::kPublishedBytes)),
              states.end());
    // The step after the transfers is their check, shown as such.
    EXPECT_FALSE(manager().unpacksModelArchive());
    EXPECT_EQ(kinds(), (std::vector<RunKind>{RunKind::preparingModels, RunKind::downloadingModels, RunKind::extractingModels,
                                          RunKind::preparingModels}));

    ASSERT_EQ(runner.loads().size(), 1u);
    const SpeakerDiarizationLoadOptions options = runner.loads().front();
    EXPECT_EQ(options.segmentationModel, files->segmentationModelPath());
    EXPECT_EQ(options.embeddingModel, files->embeddingModelPath());
    EXPECT_EQ(options.threads, 2);
    EXPECT_EQ(options.clusteringThreshold, 0.5f);
    EXPECT_EQ(options.minDurationOn, 0.2f);
    EXPECT_EQ(options.minDurationOff, 0.0f);
    EXPECT_TRUE(log.contains(u"[Diarization] downloading speaker models (model.onnx, "
                             "3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx, reason=not_installed)"_s));
    EXPECT_EQ(log.countStartingWith(u"[Diarization] speaker models verified and loaded in "_s), 1);
    EXPECT_TRUE(anyLineHas(log, u"(pyannote segmentation 3.0 + 3D-Speaker ERes2Net base, cpu threads=2)"_s));

    states.clear();
    const DiarizationManager::EnsuredSpeakerDiarizer second = runTask(manager().ensureSpeakerDiarizer());
    EXPECT_EQ(second.diarizer, first.diarizer);
    EXPECT_EQ(second.modelLoadSeconds, 0);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(runner.loads().size(), 1u);
    EXPECT_EQ(files->downloads(), 1);
}

// A damaged install is installed again once.
TEST_F(DiarizationOnnx, reinstallsDamagedFilesOnce) {
    files->install(kInstalledIdentity);
    files->failNextQuickChecks({{u"segmentation/model.onnx"_s, ParakeetIntegrityReason::sizeMismatch, 0}});
    ensure();
    EXPECT_EQ(files->downloads(), 1);
    EXPECT_EQ(files->invalidations(), 1);
    EXPECT_TRUE(log.contains(u"[Diarization] downloading speaker models (model.onnx, "
                             "3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx, reason=verification_failed)"_s));
    EXPECT_EQ(log.countStartingWith(u"[ModelIntegrity] component=onnx-speakers event=core_ml_skipped"_s), 1);
    EXPECT_EQ(runner.loads().size(), 1u);
}

// Damage found right after an install is refused with the check's issue.
TEST_F(DiarizationOnnx, refusesFilesDamagedRightAfterTheirInstall) {
    const ParakeetIntegrityIssue issue{u"embedding"_s, ParakeetIntegrityReason::missing, 0};
    files->failNextQuickChecks({issue});
    expectThrowsOnEnsure();
    EXPECT_EQ(parts->lastCheck.value(), u"failed "_s + issue.logFields());
    EXPECT_EQ(files->downloads(), 1);
    EXPECT_TRUE(runner.loads().empty());
}

// Another process replaced the folder while it was checked: it is checked
// again rather than reinstalled.
TEST_F(DiarizationOnnx, checksAgainWhenAnotherProcessReplacedTheFolder) {
    files->install(kInstalledIdentity);
    const ParakeetIntegrityIssue issue{u"embedding"_s, ParakeetIntegrityReason::missing, 0};
    files->failNextQuickChecks({issue});
    files->refuseNextInvalidations(1);
    ensure();
    EXPECT_EQ(files->downloads(), 0);
    EXPECT_EQ(files->invalidations(), 1);
    EXPECT_EQ(runner.loads().size(), 1u);
}

// Each download failure leaves its mark on the last check: a refused file its
// code (also in the integrity log), anything else "download_failed".
TEST_F(DiarizationOnnx, recordsWhyADownloadFailed) {
    files->failNextDownload(std::make_exception_ptr(OnnxSpeakerModelError::fileChecksumMismatch(u"embedding/e.onnx"_s)));
    expectThrowsOnEnsure();
    EXPECT_EQ(parts->lastCheck.value(), u"install_failed file_sha256_mismatch embedding/e.onnx"_s);
    EXPECT_TRUE(anyLineHas(log, u"[ModelIntegrity] component=onnx-speakers event=install_failed"_s));

    files->failNextDownload(std::make_exception_ptr(ModelError::serverUnavailable()));
    expectThrowsOnEnsure();
    EXPECT_EQ(parts->lastCheck.value(), u"download_failed"_s);
    EXPECT_TRUE(runner.loads().empty());
}

// A load failure spends the one repair, keyed by the installed files'
// identity: a reinstall, then a final refusal; the next readiness refuses at
// once while the same files are installed, and a successful load clears it.
TEST_F(DiarizationOnnx, spendsTheRepairOnceForTheSameInstalledFiles) {
    files->install(kInstalledIdentity);
    files->setDownloadIdentity(kInstalledIdentity);
    runner.failLoads(2);
    expectThrowsOnEnsure();
    EXPECT_EQ(files->downloads(), 1);
    EXPECT_EQ(parts->settings.stringValue(kOnnxRepairKey), kInstalledIdentity);
    EXPECT_TRUE(anyLineHas(log, u"[ModelIntegrity] component=onnx-speakers event=core_ml_load_failed action=reinstall"_s));
    EXPECT_TRUE(anyLineHas(log, u"[ModelIntegrity] component=onnx-speakers event=core_ml_load_failed action=none"_s));
    EXPECT_EQ(log.countStartingWith(u"[Diarization] speaker models failed to load (action=reinstall): "_s), 1);
    EXPECT_EQ(parts->lastCheck.value(), u"load_failed"_s);

    runner.failLoads(1);
    expectThrowsOnEnsure();
    EXPECT_EQ(files->downloads(), 1);
    EXPECT_EQ(parts->lastCheck.value(), u"load_failed repair_used"_s);
    EXPECT_EQ(log.countStartingWith(u"[Diarization] speaker models failed to load (action=refuse_repair_used): "_s),
              1);

    ensure();
    EXPECT_FALSE(parts->settings.contains(kOnnxRepairKey));
    EXPECT_EQ(parts->lastCheck.value(), u"verified_and_loaded"_s);
}

// A record of other files than those installed is stale and goes; with
// nothing installed it stays.
TEST_F(DiarizationOnnx, clearsARepairRecordOfOtherInstalledFiles) {
    parts->settings.setValue(kOnnxRepairKey, u"old"_s);
    files->failNextDownload(std::make_exception_ptr(ModelError::serverUnavailable()));
    expectThrowsOnEnsure();
    EXPECT_EQ(parts->settings.stringValue(kOnnxRepairKey), u"old"_s);

    files->install(kInstalledIdentity);
    runner.failLoads(1);
    files->failNextDownload(std::make_exception_ptr(ModelError::serverUnavailable()));
    expectThrowsOnEnsure();
    // Not the stale record's files: the repair was still there to spend.
    EXPECT_TRUE(anyLineHas(log, u"[ModelIntegrity] component=onnx-speakers event=core_ml_load_failed action=reinstall"_s));
    EXPECT_EQ(parts->settings.stringValue(kOnnxRepairKey), kInstalledIdentity);
}

// Identification runs on the models in the runner: the whole recording goes
// to the runner once, the note reads by speaker, and the receipt and log
// lines name the ONNX models and the installed files.
TEST_F(DiarizationOnnx, identifiesSpeakersAndRecordsTheOnnxModels) {
    files->install(kInstalledIdentity);
    const std::shared_ptr<Message> note = addNote();
    ASSERT_TRUE(identify(note));

    ASSERT_TRUE(note->speakerTurns());
    const QList<SpeakerTurn>& turns = *note->speakerTurns();
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].speakerId, u"S1"_s);
    EXPECT_DOUBLE_EQ(turns[0].startTime, 1.0);
    EXPECT_EQ(turns[1].speakerId, u"S2"_s);
    EXPECT_DOUBLE_EQ(turns[1].endTime, 6.0);
    ASSERT_EQ(runner.diarizations().size(), 1u);
    EXPECT_NEAR(double(runner.diarizations().front().sampleCount), 7 * 16'000, 160);
    EXPECT_EQ(runner.diarizations().front().clusterCount, std::nullopt);

    ASSERT_TRUE(note->diarizationRunReceipt());
    const DiarizationRunReceipt& receipt = *note->diarizationRunReceipt();
    EXPECT_EQ(receipt.engine, u"sherpa-onnx"_s);
    EXPECT_EQ(receipt.modelArchive, u"model.onnx+3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx"_s);
    EXPECT_EQ(receipt.computeUnits, u"cpu"_s);
    EXPECT_EQ(receipt.feedBlockSeconds, std::nullopt);
    EXPECT_EQ(receipt.modelManifestSHA256, kInstalledIdentity);
    EXPECT_EQ(receipt.clusteringThreshold, 0.5);
    EXPECT_EQ(receipt.minimumSegmentDurationSeconds, 0.20000000298023224);
    EXPECT_EQ(receipt.speakerCountMethod, std::nullopt);
    EXPECT_EQ(receipt.speakerCountOutcome, u"auto"_s);
    EXPECT_EQ(receipt.rawClusterCount, 2);
    EXPECT_EQ(receipt.finalSpeakerCount, 2);
    EXPECT_TRUE(receipt.isValidStoredResult());
    EXPECT_EQ(log.countStartingWith(u"[Diarization] pyannote segmentation 3.0 + 3D-Speaker ERes2Net base, cpu "
                                    "threads=2, auto, 2 raw segments, model load "_s),
              1);
    EXPECT_EQ(log.countStartingWith(u"[Diarization] 2 turns, 2 speakers (hint: auto, engine: sherpa-onnx, auto) for "
                                    "note.wav"_s),
              1);
    EXPECT_EQ(log.countStartingWith(u"[Diarization] Nemotron 3"_s), 0);
    EXPECT_EQ(manager().state(), DiarizationManagerState::idle());
}

// A count the threshold did not find is met by the runner's second
// clustering; the receipt keeps the raw count and the outcome, and a count
// over the model's limit is asked as the limit.
TEST_F(DiarizationOnnx, meetsARequestedCountByClustering) {
    files->install(kInstalledIdentity);
    runner.answer({{{{1.0f, 2.0f, 0}, {2.0f, 3.0f, 2}, {4.0f, 6.0f, 1}}, 3}, {{{{1.0f, 3.0f, 0}, {4.0f, 6.0f, 1}}, 2}}});
    const std::shared_ptr<Message> note = addNote();
    ASSERT_TRUE(identify(note, 2));
    EXPECT_EQ(runner.diarizations().back().clusterCount, 2);
    const DiarizationRunReceipt& receipt = *note->diarizationRunReceipt();
    EXPECT_EQ(receipt.mode, DiarizationRunReceipt::Mode::exactCount);
    EXPECT_EQ(receipt.speakerCountMethod, u"clustering"_s);
    EXPECT_EQ(receipt.speakerCountOutcome, u"merged"_s);
    EXPECT_EQ(receipt.rawClusterCount, 3);
    EXPECT_EQ(receipt.finalSpeakerCount, 2);
    EXPECT_TRUE(anyLineHas(log, u"(hint: 2, engine: sherpa-onnx, requested 2 < found 3: merged S3->S1)"_s));

    ASSERT_TRUE(identify(note, 11));
    EXPECT_EQ(runner.diarizations().back().clusterCount, 8);
    EXPECT_EQ(note->diarizationRunReceipt()->speakerCountOutcome, u"revealed"_s);
    EXPECT_TRUE(anyLineHas(log, u"requested 8 > found 3 (requested 11, model limit 8): clustered into 8 -> 2 speakers"_s));
}

// A recording without speech ends as "no speakers", keeping what the note had.
TEST_F(DiarizationOnnx, endsWithoutSpeakersWhenTheRunnerFindsNone) {
    files->install(kInstalledIdentity);
    runner.answer({});
    const std::shared_ptr<Message> note = addNote();
    note->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{QUuid::createUuid(), u"S9"_s, 0.0, 1.0}});
    const std::optional<QList<SpeakerTurn>> before = note->speakerTurns();
    EXPECT_FALSE(identify(note));
    EXPECT_EQ(manager().state(), DiarizationManagerState::failed(kSpeakerNoneFound.text()));
    EXPECT_EQ(note->speakerTurns(), before);
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->failureReason, DiarizationRunReceipt::FailureReason::noSpeakers);
}

// Runner death mid-run fails that run alone: the note keeps its text, timed
// lines, translation and earlier speakers, the models count as fine (no
// repair, no new last check), and the next run starts a new runner.
TEST_F(DiarizationOnnx, aRunnerThatDiesFailsOnlyThatRunAndTheNextLoadsAgain) {
    files->install(kInstalledIdentity);
    const std::shared_ptr<Message> note = addNote();
    note->setTimestampedText(u"[00:00:01.000 --> 00:00:03.000] Hello there"_s);
    note->setRawTimestampedText(note->timestampedText());
    note->setTranslatedText(u"Hallo"_s);
    note->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{QUuid::createUuid(), u"S9"_s, 0.0, 1.0}});
    const std::optional<QList<SpeakerTurn>> turnsBefore = note->speakerTurns();
    runner.endNextRun(OnnxEnding::runnerDies);

    EXPECT_FALSE(identify(note));
    EXPECT_EQ(manager().state().kind, RunKind::failed);
    EXPECT_EQ(note->text(), u"Hello there"_s);
    EXPECT_EQ(note->timestampedText(), u"[00:00:01.000 --> 00:00:03.000] Hello there"_s);
    EXPECT_EQ(note->rawTimestampedText(), note->timestampedText());
    EXPECT_EQ(note->translatedText(), u"Hallo"_s);
    EXPECT_EQ(note->speakerTurns(), turnsBefore);
    EXPECT_EQ(note->diarizationRunReceipt(), std::nullopt);
    ASSERT_TRUE(note->diarizationLastAttemptReceipt());
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->terminal, DiarizationRunReceipt::Terminal::failed);
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->failureReason,
              DiarizationRunReceipt::FailureReason::inferenceFailed);
    EXPECT_EQ(parts->lastCheck.value(), u"verified_and_loaded"_s);
    EXPECT_FALSE(parts->settings.contains(kOnnxRepairKey));
    EXPECT_TRUE(runner.waitForNoLiveModels()) << runner.liveModels();

    ASSERT_TRUE(identify(note));
    EXPECT_EQ(runner.loads().size(), 2u);
    EXPECT_EQ(runner.diarizations().back().load, 2);
    EXPECT_EQ(files->downloads(), 0);
}

// A cancel mid-run stops the runner and ends the run as cancelled, the note
// as it was; the next run loads again.
TEST_F(DiarizationOnnx, aCancelStopsTheRunnerAndEndsTheRunAsCancelled) {
    files->install(kInstalledIdentity);
    const std::shared_ptr<Message> note = addNote();
    runner.endNextRun(OnnxEnding::waitsForStop);
    const std::shared_ptr<OnnxStartedRun> run = start(note);
    ASSERT_TRUE(spinUntil([&] { return runner.diarizations().size() == 1; }));
    manager().cancelRun();
    ASSERT_TRUE(spinUntil([&] { return run->done; }));

    EXPECT_EQ(run->result, false);
    EXPECT_EQ(note->speakerTurns(), std::nullopt);
    ASSERT_TRUE(note->diarizationLastAttemptReceipt());
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->terminal, DiarizationRunReceipt::Terminal::cancelled);
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->failureReason, DiarizationRunReceipt::FailureReason::cancelled);
    EXPECT_EQ(manager().activeMessageID(), std::nullopt);
    EXPECT_TRUE(runner.waitForNoLiveModels()) << runner.liveModels();
    EXPECT_EQ(files->cancelledDownloads(), 1);

    ASSERT_TRUE(identify(note));
    EXPECT_EQ(runner.loads().size(), 2u);
}

// A load that fails while the run is being cancelled is no failed load: no
// repair, no reinstall, no last check; the run ends as cancelled.
TEST_F(DiarizationOnnx, aLoadFailingDuringACancelIsNoLoadFailure) {
    files->install(kInstalledIdentity);
    parts->lastCheck.set(u"installed"_s);
    runner.holdLoads(true);
    runner.failLoads(1, SpeechRunnerFailure::Kind::loadCrashed);
    const std::shared_ptr<Message> note = addNote();
    const std::shared_ptr<OnnxStartedRun> run = start(note);
    ASSERT_TRUE(spinUntil([&] { return runner.loads().size() == 1; }));
    manager().cancelRun();
    runner.holdLoads(false);
    ASSERT_TRUE(spinUntil([&] { return run->done; }));

    EXPECT_EQ(run->result, false);
    EXPECT_EQ(note->diarizationLastAttemptReceipt()->terminal, DiarizationRunReceipt::Terminal::cancelled);
    EXPECT_FALSE(parts->settings.contains(kOnnxRepairKey));
    EXPECT_EQ(parts->lastCheck.value(), u"installed"_s);
    EXPECT_EQ(files->downloads(), 0);
    EXPECT_EQ(log.countStartingWith(u"[ModelIntegrity] component=onnx-speakers event=core_ml_load_failed"_s), 0);
}

// The result goes to the note the run started on; an edit saved to that
// note while the run went on is kept, and another note is not touched.
TEST_F(DiarizationOnnx, appliesTheResultOnlyToItsNoteAndKeepsEditsMadeMeanwhile) {
    files->install(kInstalledIdentity);
    const std::shared_ptr<Message> note = addNote();
    const std::shared_ptr<Message> other = addNote();
    other->setSpeakerTurns(QList<SpeakerTurn>{SpeakerTurn{QUuid::createUuid(), u"S7"_s, 0.0, 2.0}});
    const std::optional<QList<SpeakerTurn>> otherTurns = other->speakerTurns();
    runner.holdRuns(true);
    const std::shared_ptr<OnnxStartedRun> run = start(note);
    ASSERT_TRUE(spinUntil([&] { return runner.diarizations().size() == 1; }));
    note->setText(u"Edited while identifying"_s);
    note->setTranslatedText(u"Übersetzt"_s);
    runner.holdRuns(false);
    ASSERT_TRUE(spinUntil([&] { return run->done; }));

    EXPECT_EQ(run->result, true);
    EXPECT_EQ(note->text(), u"Edited while identifying"_s);
    EXPECT_EQ(note->translatedText(), u"Übersetzt"_s);
    ASSERT_TRUE(note->speakerTurns());
    EXPECT_EQ(note->speakerTurns()->size(), 2);
    EXPECT_EQ(other->speakerTurns(), otherTurns);
    EXPECT_EQ(other->text(), u"Hello there"_s);
    EXPECT_EQ(other->diarizationRunReceipt(), std::nullopt);
    EXPECT_EQ(other->diarizationLastAttemptReceipt(), std::nullopt);
}

// A meeting note's other side takes the ONNX models' speakers.
TEST_F(DiarizationOnnx, rebuildsAMeetingWithTheOnnxSpeakers) {
    files->install(kInstalledIdentity);
    const std::shared_ptr<Message> note = addNote(MessageSourceType::meeting);
    const QUuid session = QUuid::createUuid();
    note->setMeetingSessionID(session);
    host.meetingTranscripts.insert(session, twoTrackMeetingTranscript());

    ASSERT_TRUE(identify(note));
    ASSERT_TRUE(note->speakerSegments());
    ASSERT_EQ(note->speakerSegments()->size(), 2);
    EXPECT_EQ(note->speakerSegments()->at(0).speakerId, u"__mq_me"_s);
    EXPECT_EQ(note->speakerSegments()->at(1).speakerId, u"S2"_s);
    EXPECT_EQ(note->diarizationRunReceipt()->engine, u"sherpa-onnx"_s);
}

// Without a runner or a source of the files no run can give a result: it is
// refused at once, with no receipt and no model work.
TEST_F(DiarizationOnnx, refusesAtOnceWithoutARunnerOrASource) {
    for (const bool runnerAvailable : {false, true}) {
        SCOPED_TRACE(runnerAvailable);
        runner.setAvailable(runnerAvailable);
        files->setHasSource(runnerAvailable ? false : true);
        EXPECT_FALSE(manager().canRunSpeakerModel());
        const std::shared_ptr<Message> note = addNote();
        EXPECT_FALSE(identify(note));
        EXPECT_EQ(manager().state(), DiarizationManagerState::failed(kSpeakerIdentificationNotAvailable.text()));
        EXPECT_EQ(note->diarizationLastAttemptReceipt(), std::nullopt);
    }
    EXPECT_EQ(files->cleanUps(), 0);
    EXPECT_TRUE(runner.loads().empty());
    runner.setAvailable(true);
    files->setHasSource(true);
    EXPECT_TRUE(manager().canRunSpeakerModel());
}
