/*
 * Pins the table of measured error rates per model and language, and the advice drawn from it. A
 * lookup by support code yields a figure or nothing; the best, most accurate and recommended
 * models are found by comparing those figures, where smaller is better. Filters narrow which
 * models take part. The last tests cover the texts shown beside the figures.
 */
#include "recognition/catalog/ASRLanguageBenchmark.h"

#include "recognition/catalog/CatalogPrinters.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Model = ASRLanguageBenchmarkModel;
using Language = TranscriptionLanguage;

} // namespace

// The two lists run parallel to the model list, so this also pins the order of the models. That
// order matters beyond display, because it settles ties in recommendations.
TEST(ASRLanguageBenchmarkModel, namesEachModelAndDecodesOnlyExactRawTexts) {
    const QStringList raws{u"parakeet"_s,     u"senseVoice"_s,   u"qwen3ASR17B"_s,
                           u"virevidTurbo"_s, u"virevidSmall"_s, u"appleSpeech"_s};
    const QStringList names{u"Parakeet"_s,      u"SenseVoice Small"_s, u"Qwen3-ASR 1.7B"_s,
                            u"Virevid Large V3 Turbo"_s, u"Virevid Small"_s, u"System speech"_s};
    // Asserted first, so that the loop cannot index past the end of the shorter list.
    ASSERT_EQ(static_cast<qsizetype>(allASRLanguageBenchmarkModels().size()), raws.size());
    for (qsizetype i = 0; i < raws.size(); ++i) {
        const Model model = allASRLanguageBenchmarkModels().at(i);
        EXPECT_EQ(asrLanguageBenchmarkModelRawText(model), raws.at(i));
        EXPECT_EQ(asrLanguageBenchmarkModelFromRaw(raws.at(i)), model);
        EXPECT_EQ(asrLanguageBenchmarkModelDisplayName(model), names.at(i));
    }
    EXPECT_EQ(asrLanguageBenchmarkModelFromRaw(u"Parakeet"), std::nullopt);
    // Differs from the valid text only in the case of "ASR", a spelling close to the backend's own
    // raw text, which must not be accepted here.
    EXPECT_EQ(asrLanguageBenchmarkModelFromRaw(u"qwen3Asr17B"), std::nullopt);
}

// Both Chinese scripts share the support code "zh" and so return the same 6.491928. The metric
// belongs to the language: Chinese, Cantonese and Thai use CER, Czech and Bengali WER. Figures are
// compared exactly, without tolerance, and may exceed 100, since inserted words count as errors
// too.
TEST(ASRLanguageBenchmarkModel, looksUpFiguresBySupportCodeWithTheLanguagesMetric) {
    using R = ASRLanguageBenchmarkResult;
    using M = R::Metric;
    struct Case {
        Model model;
        Language language;
        std::optional<R> expected;
    };
    const Case cases[] = {
        {Model::parakeet, Language::czech, R{10.85353, M::wer}},
        {Model::qwen3ASR17B, Language::traditionalChinese, R{6.491928, M::cer}},
        {Model::qwen3ASR17B, Language::simplifiedChinese, R{6.491928, M::cer}},
        {Model::appleSpeech, Language::cantonese, R{8.68523, M::cer}},
        {Model::virevidSmall, Language::thai, R{23.521487, M::cer}},
        {Model::appleSpeech, Language::bengali, R{102, M::wer}},
        // Supported but never measured.
        {Model::virevidTurbo, Language::latin, std::nullopt},
        {Model::appleSpeech, Language::czech, std::nullopt},
        // Not supported: Parakeet's model has no Japanese, Virevid no Odia.
        {Model::parakeet, Language::japanese, std::nullopt},
        {Model::virevidTurbo, Language::odia, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(asrLanguageBenchmarkModelRawText(c.model).toStdString() + " " +
                     transcriptionLanguageCode(c.language).toStdString());
        EXPECT_EQ(asrLanguageBenchmarkResult(c.model, c.language), c.expected);
    }
    // Automatic is supported by each model yet has no figure, so support must not be read as a
    // promise that a result exists.
    for (const Model model : allASRLanguageBenchmarkModels()) {
        EXPECT_TRUE(asrLanguageBenchmarkSupportsLanguage(Language::automatic, model));
        EXPECT_EQ(asrLanguageBenchmarkResult(model, Language::automatic), std::nullopt);
    }
    // Rounded to one decimal for display: 2.476123 becomes 2.5, and 101.633394 is not capped at
    // 100.
    EXPECT_EQ((ASRLanguageBenchmarkResult{2.476123, M::wer}.displayText()), u"2.5% WER"_s);
    EXPECT_EQ((ASRLanguageBenchmarkResult{101.633394, M::cer}.displayText()), u"101.6% CER"_s);
}

// The model measurements support: the Parakeet model has its 25 languages
// although the Parakeet backend takes automatic only.
TEST(ASRLanguageBenchmarkModel, supportFollowsTheModelsLanguageSets) {
    EXPECT_TRUE(asrLanguageBenchmarkSupportsLanguage(Language::german, Model::parakeet));
    EXPECT_FALSE(asrLanguageBenchmarkSupportsLanguage(Language::korean, Model::parakeet));
    EXPECT_TRUE(asrLanguageBenchmarkSupportsLanguage(Language::traditionalChinese, Model::senseVoice));
    EXPECT_FALSE(asrLanguageBenchmarkSupportsLanguage(Language::russian, Model::senseVoice));
    EXPECT_TRUE(asrLanguageBenchmarkSupportsLanguage(Language::tagalog, Model::qwen3ASR17B));
    EXPECT_FALSE(asrLanguageBenchmarkSupportsLanguage(Language::ukrainian, Model::qwen3ASR17B));
    EXPECT_FALSE(asrLanguageBenchmarkSupportsLanguage(Language::maithili, Model::virevidSmall));
    EXPECT_TRUE(asrLanguageBenchmarkSupportsLanguage(Language::maithili, Model::appleSpeech));
}

// The two answers differ on purpose in one respect: most accurate is simply the smallest figure,
// while best also requires that figure not to be above 20. Without figures, as for Latin, both
// stay empty.
TEST(ASRLanguageBenchmarkModel, bestAndMostAccurateFollowTheSmallestFigure) {
    struct Case {
        const char* name;
        Language language;
        std::vector<Model> best;
        std::optional<Model> mostAccurate;
    };
    const Case cases[] = {
        // Turbo and Qwen3 tie at 2.582243, Parakeet is lower.
        {"Italian", Language::italian, {Model::parakeet}, Model::parakeet},
        // Turbo and Apple Speech tie for "zh" but SenseVoice and Qwen3 are lower.
        {"Simplified Chinese", Language::simplifiedChinese, {Model::qwen3ASR17B}, Model::qwen3ASR17B},
        {"Traditional Chinese", Language::traditionalChinese, {Model::qwen3ASR17B}, Model::qwen3ASR17B},
        {"Cantonese", Language::cantonese, {Model::qwen3ASR17B}, Model::qwen3ASR17B},
        // The smallest figure is far above 20: most accurate, yet best for nobody.
        {"Amharic", Language::amharic, {}, Model::virevidSmall},
        {"Latin", Language::latin, {}, std::nullopt},
        {"automatic", Language::automatic, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Collected in model list order, which the expected vectors have to follow should a row
        // ever name several models.
        std::vector<Model> best;
        for (const Model model : allASRLanguageBenchmarkModels()) {
            if (asrLanguageBenchmarkIsBestForLanguage(model, c.language))
                best.push_back(model);
        }
        EXPECT_EQ(best, c.best);
        EXPECT_EQ(asrLanguageBenchmarkMostAccurateModel(c.language), c.mostAccurate);
    }
}

TEST(ASRLanguageBenchmarkModel, filterNarrowsTheComparison) {
    const ASRLanguageBenchmarkFilter noQwen = [](Model model) { return model != Model::qwen3ASR17B; };
    // With Qwen3 left out, the 8.68523 of Apple Speech is the smallest Cantonese figure. The next
    // line leaves the filter off, Qwen3 takes part again with a lower figure, and Apple Speech
    // loses the title.
    EXPECT_TRUE(asrLanguageBenchmarkIsBestForLanguage(Model::appleSpeech, Language::cantonese, noQwen));
    EXPECT_FALSE(asrLanguageBenchmarkIsBestForLanguage(Model::appleSpeech, Language::cantonese));
    // A model the filter rejects is never best, whatever its figure.
    EXPECT_FALSE(asrLanguageBenchmarkIsBestForLanguage(Model::qwen3ASR17B, Language::cantonese, noQwen));
    // Above 20 nothing is best, even alone.
    const ASRLanguageBenchmarkFilter turboOnly = [](Model model) { return model == Model::virevidTurbo; };
    EXPECT_FALSE(asrLanguageBenchmarkIsBestForLanguage(Model::virevidTurbo, Language::cantonese, turboOnly));
    // Ties are all best: alone together, Turbo and Qwen3 share Italian.
    const ASRLanguageBenchmarkFilter tied = [](Model model) {
        return model == Model::virevidTurbo || model == Model::qwen3ASR17B;
    };
    // Parakeet, lower than both, is kept out by the filter; with it taking part, neither of the
    // two would be best.
    EXPECT_TRUE(asrLanguageBenchmarkIsBestForLanguage(Model::virevidTurbo, Language::italian, tied));
    EXPECT_TRUE(asrLanguageBenchmarkIsBestForLanguage(Model::qwen3ASR17B, Language::italian, tied));
}

TEST(ASRLanguageBenchmarkModel, recommendedAlternativeLeavesOutTheCurrentAndTheRejected) {
    const ASRLanguageBenchmarkFilter all = [](Model) { return true; };
    // The current model is left out even though the filter admits it. Taking Qwen3 away as well,
    // in the next check, moves the advice on to Turbo.
    EXPECT_EQ(asrLanguageBenchmarkRecommendedAlternative(Language::english, Model::parakeet, all), Model::qwen3ASR17B);
    const ASRLanguageBenchmarkFilter noQwen = [](Model model) { return model != Model::qwen3ASR17B; };
    EXPECT_EQ(asrLanguageBenchmarkRecommendedAlternative(Language::english, Model::parakeet, noQwen),
              Model::virevidTurbo);
    // Equal figures: the earlier model wins.
    EXPECT_EQ(asrLanguageBenchmarkRecommendedAlternative(Language::italian, Model::parakeet, all), Model::qwen3ASR17B);
    EXPECT_EQ(asrLanguageBenchmarkRecommendedAlternative(Language::latin, Model::parakeet, all), std::nullopt);
    EXPECT_EQ(asrLanguageBenchmarkRecommendedAlternative(Language::automatic, Model::parakeet, all), std::nullopt);
}

// Turbo's lead over Qwen3 decides whether a hint appears, but the model named is the most accurate
// one. For Czech the gap is 24.59 - 11.94 = 12.65, and Parakeet with 10.85353 is named instead of
// Turbo. For Danish the gap is 8.61 and Turbo itself is named. A missing Qwen3 figure or a Turbo
// figure above 20 gives no hint.
TEST(ASRLanguageBenchmarkModel, qwen3CardNamesAMoreAccurateModelOnlyForAClearGap) {
    struct Case {
        const char* name;
        Language language;
        std::optional<Model> expected;
    };
    const Case cases[] = {
        // Turbo 11.94 against Qwen3 24.59; Parakeet is most accurate and best.
        {"Czech", Language::czech, Model::parakeet},
        // Qwen3 is the better one here.
        {"German", Language::german, std::nullopt},
        // Turbo 13.63 against Qwen3 22.24, and Turbo itself is the most accurate.
        {"Danish", Language::danish, Model::virevidTurbo},
        // Turbo is above 20.
        {"Cantonese", Language::cantonese, std::nullopt},
        // No Qwen3 figure.
        {"Ukrainian", Language::ukrainian, std::nullopt},
        {"automatic", Language::automatic, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asrLanguageBenchmarkQwen3CardRecommendation(c.language), c.expected);
    }
}

// The speeds published for these models were measured on other hardware: the
// cards say what a model is, never how fast it runs.
TEST(ASRLanguageBenchmarkModel, cardLinesClaimNoSpeed) {
    for (const char* key : {"model_parakeet_specs", "model_sensevoice_specs", "model_qwen3_specs",
                            "model_large_description", "model_small_description"}) {
        SCOPED_TRACE(key);
        const QString line = asrLanguageBenchmarkModelCardSpecsText(key);
        // The multiplication sign would mark a speed factor, so it is barred along with the word
        // "realtime".
        EXPECT_FALSE(line.contains(u'\u00d7')) << line.toStdString();
        EXPECT_FALSE(line.contains(u"realtime"_s)) << line.toStdString();
        EXPECT_TRUE(line.contains(u"parameters"_s)) << line.toStdString();
    }
    // The number agrees with the 30 support codes of Qwen3, in which both Chinese scripts count
    // once.
    EXPECT_EQ(asrLanguageBenchmarkModelCardSpecsText("model_qwen3_specs"), u"1.7B parameters \u00b7 30 languages"_s);
    // An unknown key comes back unchanged, so a missing text shows up as its key and not as an
    // empty line.
    EXPECT_EQ(asrLanguageBenchmarkModelCardSpecsText("model_without_specs"), u"model_without_specs"_s);
}

TEST(ASRLanguageBenchmarkModel, captionNamesTheRevisionCorpusAndSystem) {
    const QString caption = asrLanguageBenchmarkCaption();
    const QStringList parts = caption.split(u" \u00b7 "_s);
    // Checked before the parts are read by index; a separator inside one of the texts would raise
    // the count and stop the test here.
    ASSERT_EQ(parts.size(), 4);
    const QStringList harness = parts.at(0).split(u' ');
    ASSERT_EQ(harness.size(), 2);
    // Only the length of the revision is fixed, so it can change without touching this test, while
    // the corpus, system and note are pinned word for word.
    EXPECT_EQ(harness.at(1).size(), 8);
    EXPECT_EQ(parts.at(1), u"FLEURS Clean30"_s);
    EXPECT_EQ(parts.at(2), u"macOS 27.0 (26A5421a)"_s);
    // The second literal has no u prefix of its own; joined literals take the encoding of the
    // first, and the suffix applies to the whole.
    EXPECT_EQ(parts.at(3), u"One value per language: corpus-micro FLEURS Clean30 with publisher human reference text. "
                           "Mild and Daily are excluded."_s);
}
