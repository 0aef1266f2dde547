// The generated speaker models as the program hears them: each load starts
// the real speech runner, which runs the real library's diarization, and the
// program's side stays up whatever the library does to the runner.

#include "runtimes/onnxspeech/client/LocalSpeakerDiarizationRunner.h"

#include "core/CancelledError.h"
#include "runtimes/onnxspeech/SpeechRunnerChildren.h"
#include "runtimes/onnxspeech/SpeechRunnerTestSupport.h"
#include "support/LogCapture.h"
#include "support/OnnxSpeechTestModels.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <numbers>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = SpeechRunnerFailure::Kind;

const QString kSpeakerModels = QStringLiteral(MURMUR_ONNX_SPEECH_TEST_MODELS);
const QString kSpeakerRunner = QStringLiteral(MURMUR_SPEECH_RUNNER);
constexpr qint64 kRate = 16000;

// A turn of one voice of the fixtures: the generator's marker tones.
struct Turn {
    int voice;
    double start;
    double end;
};
constexpr double kVoiceTones[] = {3000.0, 4500.0, 6000.0};
// The generator's three-voices-16k.wav.
const std::vector<Turn> kFixtureTurns = {{0, 0.0, 6.0}, {1, 7.0, 13.0}, {2, 14.0, 20.0}, {0, 21.0, 25.0}};
// The library's turns end within a few of the segmentation's 17 ms frames
// of the fixture's.
constexpr float kTurnTolerance = 0.05f;

SpeakerDiarizationLoadOptions speakerModels(const QString& folder) {
    SpeakerDiarizationLoadOptions options;
    options.segmentationModel = folder + u"/segmentation.onnx"_s;
    options.embeddingModel = folder + u"/embedding.onnx"_s;
    return options;
}

using Read = std::function<void(qint64 start, qint64 count, float* destination)>;

Read readFrom(const std::vector<float>& samples) {
    return [&samples](qint64 start, qint64 count, float* destination) {
        std::memcpy(destination, samples.data() + start, size_t(count) * sizeof(float));
    };
}

// The voices' tones as the generator writes them, made block by block for
// recordings too long to hold.
Read readTurns(std::vector<Turn> turns) {
    return [turns = std::move(turns)](qint64 start, qint64 count, float* destination) {
        for (qint64 i = 0; i < count; ++i) {
            const double t = double(start + i) / kRate;
            double sample = 0;
            for (const Turn& turn : turns) {
                if (t >= turn.start && t < turn.end) {
                    const double fade = std::clamp(std::min(t - turn.start, turn.end - t) / 0.01, 0.0, 1.0);
                    sample += 0.3 * fade * std::sin(2 * std::numbers::pi * kVoiceTones[turn.voice] * (t - turn.start));
                }
            }
            destination[i] = float(sample);
        }
    };
}

// The turns, in order, each on its voice's speaker: the same voice is the
// same speaker, two voices are two.
void expectTurns(const SpeakerDiarizationClustering& clustering, const std::vector<Turn>& turns) {
    ASSERT_EQ(clustering.segments.size(), turns.size());
    std::map<int, int> speakerOfVoice;
    std::set<int> speakers;
    for (size_t i = 0; i < turns.size(); ++i) {
        SCOPED_TRACE(i);
        const SpeakerDiarizationSegment& segment = clustering.segments[i];
        EXPECT_NEAR(segment.start, turns[i].start, kTurnTolerance);
        EXPECT_NEAR(segment.end, turns[i].end, kTurnTolerance);
        const auto [known, added] = speakerOfVoice.emplace(turns[i].voice, segment.speaker);
        EXPECT_EQ(known->second, segment.speaker);
        if (added) {
            EXPECT_TRUE(speakers.insert(segment.speaker).second) << "two voices on one speaker";
        }
    }
    EXPECT_EQ(clustering.numSpeakers, int(speakers.size()));
}

std::set<int> speakersOf(const SpeakerDiarizationClustering& clustering) {
    std::set<int> speakers;
    for (const SpeakerDiarizationSegment& segment : clustering.segments)
        speakers.insert(segment.speaker);
    return speakers;
}

class SpeakerDiarizationRunnerModels : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(missingOnnxSpeechTestModels(kSpeakerModels));
        m_fixture = onnxSpeechTestFixture(kSpeakerModels, u"three-voices-16k.wav"_s);
        ASSERT_FALSE(m_fixture.empty());
        ASSERT_TRUE(childProcesses().isEmpty()) << "the test starts with a child process of its own";
    }

    void TearDown() override { EXPECT_TRUE(childProcesses().isEmpty()) << "a runner was left behind"; }

    std::unique_ptr<LoadedSpeakerDiarizationModel> load() {
        return m_runner.loadSpeakerDiarization(speakerModels(kSpeakerModels + u"/speakers"_s));
    }

    SpeakerDiarizationAnswer diarizeFixture(LoadedSpeakerDiarizationModel& model, std::optional<int> count,
                                            std::vector<double>* progress = nullptr) {
        return model.diarize(
            qint64(m_fixture.size()), readFrom(m_fixture), count,
            [progress](double fraction) {
                if (progress)
                    progress->push_back(fraction);
            },
            {});
    }

    LocalSpeakerDiarizationRunner m_runner{kSpeakerRunner};
    std::vector<float> m_fixture;
};

// The fixture's four turns of three voices, as the threshold finds them, with
// progress that only grows; a request of the number it finds runs no second
// clustering (its progress stays in the first half).
TEST_F(SpeakerDiarizationRunnerModels, findsTheFixturesTurnsAndItsThreeSpeakers) {
    const std::unique_ptr<LoadedSpeakerDiarizationModel> model = load();
    for (const std::optional<int> count : {std::optional<int>(), std::optional<int>(3)}) {
        SCOPED_TRACE(count.value_or(-1));
        std::vector<double> progress;
        const SpeakerDiarizationAnswer answer = diarizeFixture(*model, count, &progress);
        expectTurns(answer.automatic, kFixtureTurns);
        EXPECT_FALSE(answer.requested.has_value());
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_GE(progress.front(), 0.0);
        EXPECT_DOUBLE_EQ(progress.back(), count ? 0.5 : 1.0);
    }
}

// A requested number of speakers other than the three found clusters the
// recording again into that many where the voices allow it; more than there
// are embeddings to cluster is answered too. The automatic clustering is the
// same either way, and the runner serves the next run.
TEST_F(SpeakerDiarizationRunnerModels, clustersAgainIntoARequestedNumberOfSpeakers) {
    struct Case {
        int count;
        // The speakers the requested clustering names; 0: any number.
        int speakers;
    };
    const Case cases[] = {{2, 2}, {1, 1}, {4, 0}, {8, 0}};
    const std::unique_ptr<LoadedSpeakerDiarizationModel> model = load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<double> progress;
        const SpeakerDiarizationAnswer answer = diarizeFixture(*model, c.count, &progress);
        expectTurns(answer.automatic, kFixtureTurns);
        ASSERT_TRUE(answer.requested.has_value());
        ASSERT_EQ(answer.requested->segments.size(), kFixtureTurns.size());
        if (c.speakers > 0) {
            EXPECT_EQ(int(speakersOf(*answer.requested).size()), c.speakers);
        }
        // The two turns of one voice stay on one speaker however it is cut.
        EXPECT_EQ(answer.requested->segments.front().speaker, answer.requested->segments.back().speaker);
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);
        EXPECT_TRUE(model->isAlive());
    }
    expectTurns(diarizeFixture(*model, std::nullopt).automatic, kFixtureTurns);
}

// Silence has no speakers, with or without a requested number, and nothing
// at all is answered without the library; the runner serves on.
TEST_F(SpeakerDiarizationRunnerModels, silenceAndNothingHaveNoSpeakers) {
    const std::unique_ptr<LoadedSpeakerDiarizationModel> model = load();
    const std::vector<float> silence(size_t(12 * kRate), 0.0f);
    for (const std::optional<int> count : {std::optional<int>(), std::optional<int>(2)}) {
        SCOPED_TRACE(count.value_or(-1));
        const SpeakerDiarizationAnswer answer =
            model->diarize(qint64(silence.size()), readFrom(silence), count, {}, {});
        EXPECT_TRUE(answer.automatic.segments.empty());
        if (answer.requested) {
            EXPECT_TRUE(answer.requested->segments.empty());
        }
    }
    bool read = false;
    const SpeakerDiarizationAnswer nothing =
        model->diarize(0, [&](qint64, qint64, float*) { read = true; }, 2, {}, {});
    EXPECT_EQ(nothing, SpeakerDiarizationAnswer{});
    EXPECT_FALSE(read);
    expectTurns(diarizeFixture(*model, std::nullopt).automatic, kFixtureTurns);
}

// Each damaged model fails its load in one clear way: the library threw
// through its C functions (what is not a whole ONNX file), ended the runner
// (a segmentation model without its metadata), or crashed it (an embedding
// model without its framework, which the library loads and only uses at its
// first embedding: the load's probe meets it, so no run ever does). No
// failure names a path, and the next load of good models works.
TEST_F(SpeakerDiarizationRunnerModels, eachDamagedModelFailsItsLoad) {
    struct Case {
        QString folder;
        Kind kind;
        QString code;
    };
    const Case cases[] = {
        {u"speakers-segmentation-garbage"_s, Kind::loadFailed, u"library_exception"_s},
        {u"speakers-segmentation-truncated"_s, Kind::loadFailed, u"library_exception"_s},
        {u"speakers-segmentation-empty"_s, Kind::loadFailed, u"library_exception"_s},
        {u"speakers-segmentation-missing-metadata"_s, Kind::loadFailed, u"runner_exited"_s},
        {u"speakers-embedding-garbage"_s, Kind::loadFailed, u"library_exception"_s},
        {u"speakers-embedding-missing-framework"_s, Kind::loadCrashed, u"runner_crashed"_s},
        {u"missing-folder"_s, Kind::loadFailed, u"model_unusable"_s},
    };
    const LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const std::optional<SpeechRunnerFailure> failure = speechRunnerFailureOf(
            [&] { m_runner.loadSpeakerDiarization(speakerModels(kSpeakerModels + u"/damaged/"_s + c.folder)); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind(), c.kind) << failure->logDetail().toStdString();
        EXPECT_EQ(failure->code(), c.code) << failure->logDetail().toStdString();
        EXPECT_FALSE(failure->logDetail().contains(kSpeakerModels)) << failure->logDetail().toStdString();
        EXPECT_TRUE(childProcesses().isEmpty());
        expectTurns(diarizeFixture(*load(), std::nullopt).automatic, kFixtureTurns);
    }
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(kSpeakerModels)) << line.toStdString();
}

// A runner that dies during a diarization (here: killed before its audio is
// sent, so it cannot have answered) fails that run only; the model is gone
// with it and the next load starts a new runner.
TEST_F(SpeakerDiarizationRunnerModels, aRunnerKilledDuringADiarizationFailsThatRunOnly) {
    const std::unique_ptr<LoadedSpeakerDiarizationModel> model = load();
    const QList<pid_t> runners = childProcesses();
    ASSERT_EQ(runners.size(), 1);
    const Read read = readFrom(m_fixture);
    const std::optional<SpeechRunnerFailure> failure = speechRunnerFailureOf([&] {
        model->diarize(
            qint64(m_fixture.size()),
            [&](qint64 start, qint64 count, float* destination) {
                if (start == 0)
                    ::kill(runners.first(), SIGKILL);
                read(start, count, destination);
            },
            std::nullopt, {}, {});
    });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), Kind::runnerDied);
    EXPECT_FALSE(model->isAlive());
    EXPECT_TRUE(childProcesses().isEmpty());
    const std::optional<SpeechRunnerFailure> again =
        speechRunnerFailureOf([&] { diarizeFixture(*model, std::nullopt); });
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->kind(), Kind::runnerDied);
    expectTurns(diarizeFixture(*load(), std::nullopt).automatic, kFixtureTurns);
}

// A stop ends the diarization at once wherever it is: while the library
// works (at its first progress), and before the run starts. The runner is
// killed and reaped; the model is gone.
TEST_F(SpeakerDiarizationRunnerModels, aStopEndsTheDiarizationAndItsRunner) {
    for (const bool beforeTheRun : {false, true}) {
        SCOPED_TRACE(beforeTheRun);
        const std::unique_ptr<LoadedSpeakerDiarizationModel> model = load();
        std::stop_source stop;
        if (beforeTheRun)
            stop.request_stop();
        int reports = 0;
        bool cancelled = false;
        try {
            model->diarize(
                qint64(m_fixture.size()), readFrom(m_fixture), std::nullopt,
                [&](double) {
                    ++reports;
                    stop.request_stop();
                },
                stop.get_token());
        } catch (const CancelledError&) {
            cancelled = true;
        }
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(reports, beforeTheRun ? 0 : 1);
        EXPECT_FALSE(model->isAlive());
        EXPECT_TRUE(childProcesses().isEmpty());
    }
}

// What the caller's read throws reaches the caller; the runner, which waits
// for audio that will not come, is ended.
TEST_F(SpeakerDiarizationRunnerModels, aFailingReadEndsTheRunAndItsRunner) {
    const std::unique_ptr<LoadedSpeakerDiarizationModel> model = load();
    EXPECT_THROW(model->diarize(
                     qint64(m_fixture.size()),
                     [](qint64, qint64, float*) { throw std::runtime_error("the recording could not be read"); },
                     std::nullopt, {}, {}),
                 std::runtime_error);
    EXPECT_FALSE(model->isAlive());
    EXPECT_TRUE(childProcesses().isEmpty());
}

// Two hours with four short turns far apart: made and sent block by block,
// never held whole here, and found at their offsets.
TEST_F(SpeakerDiarizationRunnerModels, findsTheTurnsOfATwoHourRecordingAtTheirOffsets) {
    const std::vector<Turn> turns = {{0, 600.0, 606.0}, {1, 3600.0, 3606.0}, {2, 6000.0, 6005.0},
                                     {0, 7180.0, 7185.0}};
    const std::unique_ptr<LoadedSpeakerDiarizationModel> model = load();
    const SpeakerDiarizationAnswer answer =
        model->diarize(2 * 3600 * kRate, readTurns(turns), std::nullopt, {}, {});
    expectTurns(answer.automatic, turns);
}

}  // namespace
