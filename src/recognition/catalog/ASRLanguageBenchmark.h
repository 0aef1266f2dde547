#pragma once

#include "text/TranscriptionLanguage.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// The speech models whose accuracy is measured per language. Not ASRBackend:
// the Virevid backend has two models with figures of their own. The
// declaration order is the order in which every rule visits the models.
enum class ASRLanguageBenchmarkModel { parakeet, senseVoice, qwen3ASR17B, virevidTurbo, virevidSmall, appleSpeech };

// "parakeet", "senseVoice", "qwen3ASR17B", "virevidTurbo", "virevidSmall", "appleSpeech".
QString asrLanguageBenchmarkModelRawText(ASRLanguageBenchmarkModel model);
std::optional<ASRLanguageBenchmarkModel> asrLanguageBenchmarkModelFromRaw(QStringView raw);
const std::vector<ASRLanguageBenchmarkModel>& allASRLanguageBenchmarkModels();
QString asrLanguageBenchmarkModelDisplayName(ASRLanguageBenchmarkModel model);

inline std::size_t qHash(ASRLanguageBenchmarkModel model, std::size_t seed = 0) noexcept {
    return qHash(asrLanguageBenchmarkModelRawText(model), seed);
}

// One built-in figure: an error rate in percent (not capped at 100; lower is
// better), by words or, for languages written without spaces, characters.
struct ASRLanguageBenchmarkResult {
    enum class Metric { wer, cer };

    double percentage = 0;
    Metric metric = Metric::wer;
    bool operator==(const ASRLanguageBenchmarkResult&) const = default;

    // "WER" or "CER".
    static QString metricRawText(Metric metric);
    // As the model cards show it: "2.5% WER".
    QString displayText() const;
};

// Which other models may take part in a comparison.
using ASRLanguageBenchmarkFilter = std::function<bool(ASRLanguageBenchmarkModel)>;

// Automatic is supported by every model. Unlike the Parakeet backend, which
// takes automatic only, the Parakeet model is measured in its 25 languages.
bool asrLanguageBenchmarkSupportsLanguage(TranscriptionLanguage language, ASRLanguageBenchmarkModel model);
// None for automatic, for a language the model does not support and where
// nothing was measured.
std::optional<ASRLanguageBenchmarkResult> asrLanguageBenchmarkResult(ASRLanguageBenchmarkModel model,
                                                                     TranscriptionLanguage language);
// The model's figure is at most 20 and no worse than any other taking part
// (ties are all best); without a filter all six models take part.
bool asrLanguageBenchmarkIsBestForLanguage(ASRLanguageBenchmarkModel model, TranscriptionLanguage language,
                                           const ASRLanguageBenchmarkFilter& filter = {});
// The smallest figure, the earlier model on a tie; no upper limit.
std::optional<ASRLanguageBenchmarkModel> asrLanguageBenchmarkMostAccurateModel(TranscriptionLanguage language);
// As the most accurate model, but leaving out the current model and every
// model the filter rejects.
std::optional<ASRLanguageBenchmarkModel> asrLanguageBenchmarkRecommendedAlternative(
    TranscriptionLanguage language, ASRLanguageBenchmarkModel current, const ASRLanguageBenchmarkFilter& filter);
// The model that the Qwen3-ASR card names as more accurate for the language.
std::optional<ASRLanguageBenchmarkModel> asrLanguageBenchmarkQwen3CardRecommendation(TranscriptionLanguage language);

// The localised specification line of a card: parameters and languages.
QString asrLanguageBenchmarkModelCardSpecsText(const char* localizationKey);
// The line shown beside the figures: harness, revision, corpus and system.
QString asrLanguageBenchmarkCaption();
