#include "runtimes/onnxspeech/OnnxSenseVoiceRuntime.h"

#include "core/Log.h"
#include "runtimes/mlx/MlxError.h"
#include "runtimes/onnxspeech/OnnxSpeechModelFolder.h"
#include "runtimes/onnxspeech/OnnxSpeechTags.h"
#include "runtimes/onnxspeech/SpeechRunner.h"
#include "runtimes/onnxspeech/SpeechRunnerFailureMapping.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kLogTag = u"SenseVoice";
constexpr QStringView kLoading = u"loading the SenseVoice model";
constexpr QStringView kQuantisedWeights = u"model.int8.onnx";
constexpr QStringView kFullWeights = u"model.onnx";
constexpr double kSampleRate = 16000;

// The model writes its tags first, in this order: language, emotion, event,
// then whether the text is normalised.
enum TagPosition { languageTag, emotionTag, eventTag };

// The languages the model knows as a hint; for any other the model decides.
QString modelLanguageHint(const QString& language) {
    static const QStringList known {u"zh"_s, u"en"_s, u"yue"_s, u"ja"_s, u"ko"_s};
    return known.contains(language) ? language : u"auto"_s;
}

// "nospeech" is the model's answer for no language at all.
std::optional<QString> languageOf(const QString& tag) {
    const QString language = tagName(tag);
    if (language.isEmpty() || language == u"nospeech"_s)
        return std::nullopt;
    return language;
}

QString emotionOf(const QString& tag) {
    const QString emotion = tagName(tag);
    return emotion == u"EMO_UNKNOWN"_s ? QString() : emotion;
}

// The library's answer as the engine reads the MLX library's: the text
// without the model's tags, one segment over the span the tokens cover
// (the engine times its sentences itself, over the whole call), the
// language and, on that segment, the emotion and event.
SenseVoiceModelOutput outputOf(const OnnxSpeechResult& result, qsizetype sampleCount) {
    const TaggedText tagged = splitModelTags(result.text);
    const auto leftInText = [&](int position) {
        return position < tagged.tags.size() ? tagged.tags[position] : QString();
    };
    const QString languageTagText = result.language.isEmpty() ? leftInText(languageTag) : result.language;
    const QString emotionTagText = result.emotion.isEmpty() ? leftInText(emotionTag) : result.emotion;
    const QString eventTagText = result.event.isEmpty() ? leftInText(eventTag) : result.event;

    SenseVoiceModelOutput output;
    output.text = tagged.text;
    output.language = languageOf(languageTagText);
    const double duration = static_cast<double>(sampleCount) / kSampleRate;
    const double start = result.tokenTimes.isEmpty() ? 0 : std::clamp(result.tokenTimes.first(), 0.0, duration);
    QVariantMap segment {{u"text"_s, tagged.text}, {u"start"_s, start}, {u"end"_s, duration}};
    if (output.language)
        segment.insert(u"language"_s, *output.language);
    if (const QString emotion = emotionOf(emotionTagText); !emotion.isEmpty())
        segment.insert(u"emotion"_s, emotion);
    if (const QString event = tagName(eventTagText); !event.isEmpty())
        segment.insert(u"event"_s, event);
    output.segments.append(segment);
    return output;
}

class OnnxSenseVoiceModel final : public SenseVoiceModel {
public:
    OnnxSenseVoiceModel(SpeechRunner& runner, SenseVoiceOnnxOptions options, std::unique_ptr<LoadedSpeechModel> loaded)
        : m_runner(runner), m_options(std::move(options)), m_loaded(std::move(loaded)) {}

    // The weights stay in the runner, in the precision of the file it
    // loaded: there is nothing to list, convert or materialise here.
    std::vector<SenseVoiceParameter> parameters() const override { return {}; }
    void convertParameter(const QString&, MlxDType) override {}
    void evaluateParameters() override {}

    SenseVoiceModelOutput transcribe(std::span<const float> samples, const QString& language,
                                     bool inverseTextNormalization) override {
        const QString hint = modelLanguageHint(language);
        if (m_loaded && (m_options.language != hint || m_options.inverseTextNormalization != inverseTextNormalization))
            m_loaded.reset();
        m_options.language = hint;
        m_options.inverseTextNormalization = inverseTextNormalization;
        try {
            // The library takes the hint and the normalisation when it
            // loads: another one means another runner, and one at a time.
            if (!m_loaded)
                m_loaded = m_runner.loadSenseVoice(m_options);
            return outputOf(m_loaded->transcribe(samples), static_cast<qsizetype>(samples.size()));
        } catch (const SpeechRunnerFailure& failure) {
            if (endsTheRunner(failure))
                m_loaded.reset();
            std::rethrow_exception(mlxFailureOf(failure, u"transcribing with the SenseVoice model"));
        }
    }

private:
    SpeechRunner& m_runner;
    SenseVoiceOnnxOptions m_options;
    std::unique_ptr<LoadedSpeechModel> m_loaded;
};

} // namespace

OnnxSenseVoiceRuntime::OnnxSenseVoiceRuntime(SpeechRunner& runner, int threads)
    : m_runner(runner), m_threads(std::max(threads, 1)) {}

bool OnnxSenseVoiceRuntime::isAvailable() const {
    return m_runner.isAvailable();
}

std::unique_ptr<SenseVoiceModel> OnnxSenseVoiceRuntime::loadModel(const QString& folder,
                                                                  const SenseVoiceLoadOptions& options) {
    if (!m_runner.isAvailable())
        throw MlxLoaderError::runtimeUnavailable(kLoading);
    const OnnxSpeechModelFolder files(folder);
    const QStringList weights = options.forceFloat32 ? QStringList {kFullWeights.toString(), kQuantisedWeights.toString()}
                                                     : QStringList {kQuantisedWeights.toString(), kFullWeights.toString()};
    SenseVoiceOnnxOptions onnx;
    const QString chosen = files.requireFirstFile(weights);
    onnx.modelFile = files.path(chosen);
    onnx.tokensFile = files.path(files.requireFirstFile({u"tokens.txt"_s}));
    onnx.threads = m_threads;
    if (options.forceFloat32 && chosen != kFullWeights)
        logLine(kLogTag, u"senseVoiceForceFloat32 is on but the model folder has no %1; loading %2"_s.arg(kFullWeights,
                                                                                                             chosen));
    logLine(kLogTag, u"ONNX weights: "_s + chosen);
    try {
        std::unique_ptr<LoadedSpeechModel> loaded = m_runner.loadSenseVoice(onnx);
        return std::make_unique<OnnxSenseVoiceModel>(m_runner, std::move(onnx), std::move(loaded));
    } catch (const SpeechRunnerFailure& failure) {
        std::rethrow_exception(mlxFailureOf(failure, kLoading));
    }
}
