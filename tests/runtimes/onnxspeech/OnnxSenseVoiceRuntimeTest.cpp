#include "runtimes/onnxspeech/OnnxSenseVoiceRuntime.h"

#include "OnnxRuntimeTestSupport.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using Kind = SpeechRunnerFailure::Kind;

namespace {

// A folder with the tokens and the given weight files.
void writeSenseVoiceFolder(const TempDir& folder, const QStringList& weights) {
    touchFile(folder.file(u"tokens.txt"_s));
    for (const QString& name : weights)
        touchFile(folder.file(name));
}

class OnnxSenseVoiceRuntimeTest : public ::testing::Test {
protected:
    OnnxSenseVoiceRuntimeTest() { writeSenseVoiceFolder(folder, {u"model.int8.onnx"_s}); }

    std::unique_ptr<SenseVoiceModel> load(SenseVoiceLoadOptions options = {}) {
        return runtime.loadModel(folder.path(), options);
    }

    TempDir folder;
    FakeSpeechRunner runner;
    OnnxSenseVoiceRuntime runtime {runner, 3};
};

// What the library answers, tags left in its text or not, becomes the text
// without tags, the language the model heard and one segment over the span
// its tokens cover, which carries the emotion and the event.
TEST_F(OnnxSenseVoiceRuntimeTest, mapsTheRunnersAnswerOntoTextLanguageAndTheFirstSegment) {
    struct Case {
        const char* name;
        OnnxSpeechResult answer;
        QString text;
        std::optional<QString> language;
        QVariantMap segment;
    };
    const qsizetype samples = 48'000;
    const Case cases[] = {
        {"tags apart from the text",
         {u"hello world"_s, {u"hello"_s, u" world"_s}, {0.48, 1.80}, u"<|en|>"_s, u"<|NEUTRAL|>"_s, u"<|Speech|>"_s},
         u"hello world"_s,
         u"en"_s,
         {{u"text"_s, u"hello world"_s}, {u"start"_s, 0.48}, {u"end"_s, 3.0}, {u"language"_s, u"en"_s},
          {u"emotion"_s, u"NEUTRAL"_s}, {u"event"_s, u"Speech"_s}}},
        {"tags left in the text",
         {u"<|zh|><|HAPPY|><|BGM|><|withitn|>你好。"_s, {}, {}, {}, {}, {}},
         u"你好。"_s,
         u"zh"_s,
         {{u"text"_s, u"你好。"_s}, {u"start"_s, 0.0}, {u"end"_s, 3.0}, {u"language"_s, u"zh"_s},
          {u"emotion"_s, u"HAPPY"_s}, {u"event"_s, u"BGM"_s}}},
        {"no speech and no emotion",
         {QString(), {}, {}, u"<|nospeech|>"_s, u"<|EMO_UNKNOWN|>"_s, u"<|Event_UNK|>"_s},
         QString(),
         std::nullopt,
         {{u"text"_s, QString()}, {u"start"_s, 0.0}, {u"end"_s, 3.0}, {u"event"_s, u"Event_UNK"_s}}},
        {"bare tag names and a time past the audio",
         {u" Ok"_s, {u" Ok"_s}, {3.5}, u"ja"_s, u"SAD"_s, QString()},
         u" Ok"_s,
         u"ja"_s,
         {{u"text"_s, u" Ok"_s}, {u"start"_s, 3.0}, {u"end"_s, 3.0}, {u"language"_s, u"ja"_s},
          {u"emotion"_s, u"SAD"_s}}},
    };
    const std::unique_ptr<SenseVoiceModel> model = load();
    const std::vector<float> audio(samples, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner.answer(c.answer);
        const SenseVoiceModelOutput output = model->transcribe(audio, u"auto"_s, true);
        EXPECT_EQ(output.text, c.text);
        EXPECT_EQ(output.language, c.language);
        ASSERT_EQ(output.segments.size(), 1);
        EXPECT_EQ(output.segments.first(), c.segment);
    }
}

// The library loads its weights once, in the runner, in the precision of
// the file: nothing is listed for the engine to convert.
TEST_F(OnnxSenseVoiceRuntimeTest, leavesNothingToConvertOrEvaluate) {
    const std::unique_ptr<SenseVoiceModel> model = load();
    EXPECT_TRUE(model->parameters().empty());
    model->evaluateParameters();
    EXPECT_EQ(runner.senseVoiceLoads().size(), 1u);
}

// Forced fp32 takes "model.onnx" where the folder has it; otherwise the
// quantised file comes first. Without any weights, or without the tokens,
// the runner is never asked.
TEST_F(OnnxSenseVoiceRuntimeTest, choosesTheWeightsFileByTheSettingAndWhatTheFolderHolds) {
    struct Case {
        const char* name;
        QStringList files;
        bool tokens;
        bool forceFloat32;
        QString chosen;
    };
    const Case cases[] = {
        {"both, not forced", {u"model.int8.onnx"_s, u"model.onnx"_s}, true, false, u"model.int8.onnx"_s},
        {"both, forced", {u"model.int8.onnx"_s, u"model.onnx"_s}, true, true, u"model.onnx"_s},
        {"quantised only, forced", {u"model.int8.onnx"_s}, true, true, u"model.int8.onnx"_s},
        {"full only, not forced", {u"model.onnx"_s}, true, false, u"model.onnx"_s},
        {"no weights", {}, true, false, QString()},
        {"no tokens", {u"model.int8.onnx"_s}, false, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir caseFolder;
        for (const QString& name : c.files)
            touchFile(caseFolder.file(name));
        if (c.tokens)
            touchFile(caseFolder.file(u"tokens.txt"_s));
        FakeSpeechRunner caseRunner;
        OnnxSenseVoiceRuntime caseRuntime(caseRunner, 2);
        LogCapture log;
        if (c.chosen.isEmpty()) {
            EXPECT_EQ(outcomeOf([&] { caseRuntime.loadModel(caseFolder.path(), {c.forceFloat32}); }),
                      loaderError(MlxLoaderError::Kind::unreadableModel));
            EXPECT_TRUE(caseRunner.senseVoiceLoads().empty());
            continue;
        }
        caseRuntime.loadModel(caseFolder.path(), {c.forceFloat32});
        const std::vector<SenseVoiceOnnxOptions> loads = caseRunner.senseVoiceLoads();
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].modelFile, caseFolder.file(c.chosen));
        EXPECT_EQ(loads[0].tokensFile, caseFolder.file(u"tokens.txt"_s));
        EXPECT_EQ(loads[0].language, u"auto"_s);
        EXPECT_TRUE(loads[0].inverseTextNormalization);
        EXPECT_EQ(loads[0].threads, 2);
        EXPECT_TRUE(log.contains(u"[SenseVoice] ONNX weights: "_s + c.chosen));
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains(caseFolder.path())) << line.toStdString();
    }
}

// The library takes the hint and the normalisation at load: the model keeps
// one runner and loads another only when a call asks for other ones, ending
// the old one first. A hint the model does not know lets it decide.
TEST_F(OnnxSenseVoiceRuntimeTest, loadsAgainOnlyWhenTheHintOrTheNormalisationChanges) {
    const std::unique_ptr<SenseVoiceModel> model = load();
    const std::vector<float> audio(16'000, 0.0f);
    struct Call {
        QString language;
        bool normalise;
        int loads;
        QString loadedLanguage;
        bool loadedNormalised;
    };
    const Call calls[] = {
        {u"auto"_s, true, 1, u"auto"_s, true}, {QString(), true, 1, u"auto"_s, true},
        {u"en"_s, true, 2, u"en"_s, true},     {u"en"_s, true, 2, u"en"_s, true},
        {u"en"_s, false, 3, u"en"_s, false},   {u"de"_s, false, 4, u"auto"_s, false},
        {u"yue"_s, false, 5, u"yue"_s, false},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.language.toStdString() + (call.normalise ? " with ITN" : " without ITN"));
        model->transcribe(audio, call.language, call.normalise);
        const std::vector<SenseVoiceOnnxOptions> loads = runner.senseVoiceLoads();
        ASSERT_EQ(static_cast<int>(loads.size()), call.loads);
        EXPECT_EQ(loads.back().language, call.loadedLanguage);
        EXPECT_EQ(loads.back().inverseTextNormalization, call.loadedNormalised);
        EXPECT_EQ(loads.back().threads, 3);
        EXPECT_EQ(runner.liveModels(), 1);
        EXPECT_EQ(runner.transcriptions().back().load, call.loads);
    }
}

// A runner that crashed, died or hung counts as a crash of the engine's
// library; a refused model, an error for the audio and a missing runner are
// loader errors the breakers leave alone. After a failure that ended the
// runner, the next call loads the model again.
TEST_F(OnnxSenseVoiceRuntimeTest, eachRunnerFailureBecomesTheErrorTheEngineTellsApart) {
    struct Case {
        Kind kind;
        MlxOutcome outcome;
    };
    expectEachLoadFailureMapped(runner, [&] { load(); });

    const std::vector<float> audio(16'000, 0.0f);
    const Case transcriptions[] = {
        {Kind::transcriptionFailed, loaderError(MlxLoaderError::Kind::generationFailed)},
        {Kind::runnerDied, kCountedByTheBreaker},
        {Kind::timedOut, kCountedByTheBreaker},
    };
    for (const Case& c : transcriptions) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const std::unique_ptr<SenseVoiceModel> model = load();
        const size_t loadsBefore = runner.senseVoiceLoads().size();
        runner.failNextTranscription(c.kind);
        EXPECT_EQ(outcomeOf([&] { model->transcribe(audio, u"auto"_s, true); }), c.outcome);
        model->transcribe(audio, u"auto"_s, true);
        const size_t reloads = c.kind == Kind::transcriptionFailed ? 0 : 1;
        EXPECT_EQ(runner.senseVoiceLoads().size(), loadsBefore + reloads);
    }

    // A reload that fails leaves the model to try again at its next call.
    const std::unique_ptr<SenseVoiceModel> model = load();
    runner.failNextTranscription(Kind::runnerDied);
    EXPECT_EQ(outcomeOf([&] { model->transcribe(audio, u"auto"_s, true); }), kCountedByTheBreaker);
    runner.failNextLoad(Kind::loadCrashed);
    EXPECT_EQ(outcomeOf([&] { model->transcribe(audio, u"auto"_s, true); }), kCountedByTheBreaker);
    runner.answer({u"back"_s, {}, {}, {}, {}, {}});
    EXPECT_EQ(model->transcribe(audio, u"auto"_s, true).text, u"back"_s);
}

TEST_F(OnnxSenseVoiceRuntimeTest, withoutARunnerNothingLoads) {
    runner.setAvailable(false);
    EXPECT_FALSE(runtime.isAvailable());
    EXPECT_EQ(outcomeOf([&] { load(); }), loaderError(MlxLoaderError::Kind::runtimeUnavailable));
    EXPECT_TRUE(runner.senseVoiceLoads().empty());
}

} // namespace
