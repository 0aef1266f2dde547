// The identification run over the real speech runner and library, on the
// generated speaker models installed where the model files say.

#include "speakers/DiarizationManager.h"

#include "DiarizationManagerFixture.h"
#include "fakes/runtimes/speakermodel/ToySpeakerModelRuntime.h"
#include "fakes/speakers/FakeDiarizationNoteHost.h"
#include "fakes/speakers/FakeOnnxSpeakerModelFiles.h"
#include "library/receipts/DiarizationRunReceipt.h"
#include "library/record/Message.h"
#include "runtimes/onnxspeech/client/LocalSpeakerDiarizationRunner.h"
#include "support/OnnxSpeechTestModels.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kGeneratedModels = QStringLiteral(MURMUR_ONNX_SPEECH_TEST_MODELS);
const QString kSpeechRunner = QStringLiteral(MURMUR_SPEECH_RUNNER);
// SetUp installs the model files under this identity, and the test expects the same string back as
// the receipt's modelManifestSHA256, so both sides must keep using the one constant.
const QString kRunnerIdentity = u"5555666677778888999900001111222233334444555566667777888899990000"_s;

// The fixture's turns: A 0-6 s, B 7-13 s, C 14-20 s, A 21-25 s.
struct FixtureTurn {
    double start;
    double end;
};
// Seconds, in playing order, because the test compares turn i of the note with entry i here. The
// first and last entries are the same voice.
constexpr FixtureTurn kFixtureTurns[] = {{0, 6}, {7, 13}, {14, 20}, {21, 25}};
// Within a few of the segmentation's frames.
constexpr double kTurnTolerance = 0.1;

class DiarizationRunner : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, so the body can use files, parts
    // and note without checking them for null.
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(missingOnnxSpeechTestModels(kGeneratedModels));
        files = std::make_unique<FakeOnnxSpeakerModelFiles>(dir.file(u"support/SpeakerDiarizationONNX"_s));
        // QFile::copy does not create missing folders, so both must exist before the models are
        // copied in. It also refuses to overwrite, which works here because each test gets its own
        // fixture object and folder.
        ASSERT_TRUE(QDir().mkpath(files->modelFolder() + u"/segmentation"_s));
        ASSERT_TRUE(QDir().mkpath(files->modelFolder() + u"/embedding"_s));
        ASSERT_TRUE(QFile::copy(kGeneratedModels + u"/speakers/segmentation.onnx"_s, files->segmentationModelPath()));
        ASSERT_TRUE(QFile::copy(kGeneratedModels + u"/speakers/embedding.onnx"_s, files->embeddingModelPath()));
        files->install(kRunnerIdentity);
        parts = std::make_unique<DiarizationManagerParts>(
            toy, std::nullopt, ResumableTransferOptions{},
            DiarizationManager::OnnxSpeakers{*files, runner, QString::fromUtf16(DiarizationManager::kPresetName), 1});
        note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-02 10:00"_s, 1'000.0,
                                         MessageSourceType::imported, std::nullopt);
        note->setAudioFileURLString(QUrl::fromLocalFile(kGeneratedModels + u"/three-voices-16k.wav"_s).toString());
        note->setText(u"Three voices"_s);
        host.add(note);
    }

    // Each call runs on the same note, so a later run's receipt is read from where the earlier one
    // was. A count of nullopt leaves the number of speakers to the run.
    bool identify(std::optional<int> count) {
        return runTask(parts->manager.identifySpeakers(note, host, count, true));
    }

    // Members are destroyed in reverse order, so parts goes before the files, runner and toy it
    // was built from, and dir goes last.
    TempDir dir;
    ToySpeakerModelRuntime toy;
    LocalSpeakerDiarizationRunner runner{kSpeechRunner};
    std::unique_ptr<FakeOnnxSpeakerModelFiles> files;
    std::unique_ptr<DiarizationManagerParts> parts;
    FakeDiarizationNoteHost host;
    std::shared_ptr<Message> note;
};

} // namespace

// The note reads by speaker at the fixture's turns, the first voice's two
// turns as one speaker; a count of two merges, one of four or eight clusters
// into more, and the receipt says which.
TEST_F(DiarizationRunner, identifiesTheFixturesThreeVoicesAndMeetsACount) {
    ASSERT_TRUE(identify(std::nullopt));
    ASSERT_TRUE(note->speakerTurns());
    const QList<SpeakerTurn> turns = *note->speakerTurns();
    // Fatal, because the loop indexes kFixtureTurns by the note's turns and a fifth would read
    // past its end.
    ASSERT_EQ(turns.size(), 4);
    for (qsizetype i = 0; i < turns.size(); ++i) {
        SCOPED_TRACE(i);
        // With the tolerance of 0.1, the second turn may start anywhere from 6.9 to 7.1 s.
        EXPECT_NEAR(turns[i].startTime, kFixtureTurns[i].start, kTurnTolerance);
        EXPECT_NEAR(turns[i].endTime, kFixtureTurns[i].end, kTurnTolerance);
    }
    EXPECT_EQ(turns[0].speakerId, turns[3].speakerId);
    // The set drops repeated ids, so two voices sharing one would give a size of 2.
    EXPECT_EQ(QSet<QString>({turns[0].speakerId, turns[1].speakerId, turns[2].speakerId}).size(), 3);
    const DiarizationRunReceipt automatic = *note->diarizationRunReceipt();
    EXPECT_EQ(automatic.engine, u"sherpa-onnx"_s);
    EXPECT_EQ(automatic.rawClusterCount, 3);
    EXPECT_EQ(automatic.finalSpeakerCount, 3);
    EXPECT_EQ(automatic.speakerCountOutcome, u"auto"_s);
    EXPECT_EQ(automatic.modelManifestSHA256, kRunnerIdentity);

    // Three is what the automatic run found, so asking for it leaves the clusters as they are.
    ASSERT_TRUE(identify(3));
    EXPECT_EQ(note->diarizationRunReceipt()->speakerCountOutcome, u"unchanged"_s);
    ASSERT_TRUE(identify(2));
    EXPECT_EQ(note->diarizationRunReceipt()->speakerCountOutcome, u"merged"_s);
    EXPECT_EQ(note->diarizationRunReceipt()->finalSpeakerCount, 2);
    // The raw count stays at the 3 clusters found before merging, while the final count drops to
    // 2.
    EXPECT_EQ(note->diarizationRunReceipt()->rawClusterCount, 3);
    for (const int count : {4, 8}) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(identify(count));
        EXPECT_EQ(note->diarizationRunReceipt()->speakerCountOutcome, u"revealed"_s);
        // Only a floor: with 8 asked for, a final count of 3 passes as well as 8.
        EXPECT_GE(note->diarizationRunReceipt()->finalSpeakerCount, 3);
    }
}
