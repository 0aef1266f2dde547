// The generated ONNX speech models as the real speech toolkit hears them:
// each folder is loaded by the probe program in a process of its own, since
// the toolkit ends the process or throws on the damaged ones.

#include "support/PrintTo.h"
#include "support/RequiredTools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kModels = QStringLiteral(MURMUR_ONNX_SPEECH_TEST_MODELS);

struct ProbeRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QJsonObject result() const { return QJsonDocument::fromJson(out.trimmed()).object(); }
    std::string describe() const {
        return "exit status " + std::to_string(status) + ", code " + std::to_string(exitCode) + ", stdout: " +
               out.toStdString() + "stderr: " + err.right(2000).toStdString();
    }
};

ProbeRun runProbe(const QStringList& arguments) {
    QProcess probe;
    probe.start(QStringLiteral(MURMUR_ONNX_SPEECH_MODEL_PROBE), arguments);
    ProbeRun run;
    // A hang bound only: each model loads and answers in well under a second.
    run.finished = probe.waitForStarted(60'000) && probe.waitForFinished(120'000);
    run.status = probe.exitStatus();
    run.exitCode = probe.exitCode();
    run.out = probe.readAllStandardOutput();
    run.err = probe.readAllStandardError();
    return run;
}

QString fixture() {
    return kModels + u"/two-tones-16k.wav"_s;
}

ProbeRun senseVoice(const QString& folder, const QString& modelFile, const QString& language) {
    return runProbe({u"sense-voice"_s, kModels + u'/' + folder, modelFile, language, fixture()});
}

ProbeRun qwen3Asr(const QString& folder) {
    return runProbe({u"qwen3-asr"_s, kModels + u'/' + folder, fixture()});
}

QStringList strings(const QJsonValue& array) {
    QStringList list;
    for (const QJsonValue& item : array.toArray())
        list << item.toString();
    return list;
}

class OnnxSpeechTestModels : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(kModels.isEmpty() ? u"python3 with onnx and numpy (python3-onnx, python3-numpy)"_s
                                                  : QString());
    }
};

// The tones at 0.5 s and 1.8 s start the words in the model frames of 0.48 s
// and 1.80 s (60 ms each); the int8 file says one text, the float32 file
// another, and the language tag follows the hint.
TEST_F(OnnxSpeechTestModels, senseVoiceAnswersItsTextTagsAndTimes) {
    struct Case {
        QString modelFile;
        QString language;
        QString languageTag;
        QString text;
        QStringList tokens;
    };
    const Case cases[] = {
        {u"model.int8.onnx"_s, u"auto"_s, u"<|en|>"_s, u"hello world"_s, {u" hello"_s, u" world"_s}},
        {u"model.onnx"_s, u"auto"_s, u"<|en|>"_s, u"good morning"_s, {u" good"_s, u" morning"_s}},
        {u"model.int8.onnx"_s, u"zh"_s, u"<|zh|>"_s, u"hello world"_s, {u" hello"_s, u" world"_s}},
        {u"model.int8.onnx"_s, u"ja"_s, u"<|ja|>"_s, u"hello world"_s, {u" hello"_s, u" world"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.modelFile + u' ' + c.language).toStdString());
        const ProbeRun run = senseVoice(u"sense-voice"_s, c.modelFile, c.language);
        ASSERT_TRUE(run.finished && run.status == QProcess::NormalExit && run.exitCode == 0) << run.describe();
        const QJsonObject result = run.result();
        EXPECT_EQ(result.value(u"text"_s).toString(), c.text);
        EXPECT_EQ(strings(result.value(u"tokens"_s)), c.tokens);
        const QJsonArray times = result.value(u"timestamps"_s).toArray();
        ASSERT_EQ(times.size(), 2);
        EXPECT_DOUBLE_EQ(times.at(0).toDouble(), 0.48);
        EXPECT_DOUBLE_EQ(times.at(1).toDouble(), 1.80);
        EXPECT_EQ(result.value(u"lang"_s).toString(), c.languageTag);
        EXPECT_EQ(result.value(u"emotion"_s).toString(), u"<|HAPPY|>"_s);
        EXPECT_EQ(result.value(u"event"_s).toString(), u"<|Speech|>"_s);
    }
}

// The toolkit keeps what follows the model's <asr_text> marker.
TEST_F(OnnxSpeechTestModels, qwen3AsrAnswersItsText) {
    const ProbeRun run = qwen3Asr(u"qwen3-asr"_s);
    ASSERT_TRUE(run.finished && run.status == QProcess::NormalExit && run.exitCode == 0) << run.describe();
    const QJsonObject result = run.result();
    EXPECT_EQ(result.value(u"text"_s).toString(), u"hello there"_s);
    EXPECT_EQ(strings(result.value(u"tokens"_s)), (QStringList{u"hello"_s, u" there"_s}));
}

// Each damaged folder fails the way the toolkit fails on it: an exit(255)
// for missing or foreign metadata and inputs, an exception thrown through
// the C functions for what is not a whole ONNX file, an empty answer for
// features of the wrong size.
TEST_F(OnnxSpeechTestModels, damagedModelsFailAsTheToolkitDoes) {
    enum class Failure { exit255, exception, emptyResult };
    struct Case {
        QString engine;
        QString folder;
        Failure failure;
    };
    const Case cases[] = {
        {u"sense-voice"_s, u"sense-voice-missing-metadata"_s, Failure::exit255},
        {u"sense-voice"_s, u"sense-voice-qwen3-encoder"_s, Failure::exit255},
        {u"sense-voice"_s, u"sense-voice-garbage"_s, Failure::exception},
        {u"sense-voice"_s, u"sense-voice-truncated"_s, Failure::exception},
        {u"sense-voice"_s, u"sense-voice-empty"_s, Failure::exception},
        {u"sense-voice"_s, u"sense-voice-wrong-feature-size"_s, Failure::emptyResult},
        {u"qwen3-asr"_s, u"qwen3-asr-sense-voice-encoder"_s, Failure::exit255},
        {u"qwen3-asr"_s, u"qwen3-asr-garbage-decoder"_s, Failure::exception},
        {u"qwen3-asr"_s, u"qwen3-asr-truncated-decoder"_s, Failure::exception},
        {u"qwen3-asr"_s, u"qwen3-asr-empty-conv-frontend"_s, Failure::exception},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const QString folder = u"damaged/"_s + c.folder;
        const ProbeRun run = c.engine == u"qwen3-asr"_s ? qwen3Asr(folder)
                                                        : senseVoice(folder, u"model.int8.onnx"_s, u"auto"_s);
        ASSERT_TRUE(run.finished) << run.describe();
        ASSERT_EQ(run.status, QProcess::NormalExit) << run.describe();
        switch (c.failure) {
        case Failure::exit255:
            EXPECT_EQ(run.exitCode, 255) << run.describe();
            EXPECT_TRUE(run.out.isEmpty()) << run.describe();
            break;
        case Failure::exception:
            EXPECT_EQ(run.exitCode, 3) << run.describe();
            EXPECT_TRUE(run.out.startsWith("exception: ")) << run.describe();
            break;
        case Failure::emptyResult:
            EXPECT_EQ(run.exitCode, 0) << run.describe();
            EXPECT_EQ(run.result().value(u"text"_s).toString(), QString()) << run.describe();
            EXPECT_TRUE(run.result().value(u"tokens"_s).toArray().isEmpty()) << run.describe();
            break;
        }
    }
}

}  // namespace
