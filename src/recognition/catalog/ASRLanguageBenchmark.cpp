/*
 * Compares recognition models by their published error figure per language and derives labels and
 * recommendations from that. The constant tables are turned once into a hash by model and support
 * code, and asrLanguageBenchmarkResult() is the one reader of it: it checks language support first
 * and gives none where no figure exists. The rankings build on that function and on the order of
 * allASRLanguageBenchmarkModels(), which settles ties. Lower figures are better throughout. The
 * rest supplies names, card texts and the caption.
 */
#include "recognition/catalog/ASRLanguageBenchmark.h"

#include "core/LocalizedText.h"
#include "core/RawText.h"
#include "recognition/catalog/ASRBackend.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

using Model = ASRLanguageBenchmarkModel;
using Metric = ASRLanguageBenchmarkResult::Metric;

// The view points at a string literal in the tables below, so it stays valid for the whole run.
struct Figure {
    QStringView code;
    double percentage;
};

// Per model, by support code ("zh" for both Chinese scripts).
constexpr Figure kParakeetFigures[] = {
    {u"bg", 12.282524}, {u"cs", 10.85353}, {u"da", 15.681685}, {u"de", 3.717348}, {u"el", 20.960273},
    {u"en", 5.885238}, {u"es", 3.772112}, {u"et", 15.4}, {u"fi", 10.031489}, {u"fr", 4.945664}, {u"hr", 12.48898},
    {u"hu", 13.631523}, {u"it", 2.476123}, {u"lt", 18.001346}, {u"lv", 20.704846}, {u"mt", 19.18772},
    {u"nl", 6.905253}, {u"pl", 6.335616}, {u"pt", 5.688807}, {u"ro", 9.536392}, {u"ru", 5.715219},
    {u"sk", 8.584285}, {u"sl", 18.492215}, {u"sv", 13.12163}, {u"uk", 5.105008},
};

// A figure counts only if its code is also in the model's language set, because
// asrLanguageBenchmarkResult() asks the set before the table. Adding a language therefore means
// changing both places.
constexpr Figure kSenseVoiceFigures[] = {
    {u"en", 8.460029}, {u"ja", 6.781895}, {u"ko", 7.846991}, {u"yue", 37.230315}, {u"zh", 7.689637},
};

constexpr Figure kQwen3ASR17BFigures[] = {
    {u"ar", 14.31833}, {u"cs", 24.587285}, {u"da", 22.235225}, {u"de", 2.846618}, {u"el", 30.221789},
    {u"en", 4.487494}, {u"es", 3.381894}, {u"fa", 30.316092}, {u"fi", 27.710301}, {u"fr", 4.56864},
    {u"hi", 13.188518}, {u"hu", 36.634718}, {u"id", 4.910558}, {u"it", 2.582243}, {u"ja", 5.741907},
    {u"ko", 3.53795}, {u"mk", 18.571857}, {u"ms", 10.615908}, {u"nl", 7.364074}, {u"pl", 12.585616},
    {u"pt", 5.166052}, {u"ro", 20.201778}, {u"ru", 5.649902}, {u"sv", 19.802277}, {u"th", 6.527011},
    {u"tl", 23.314917}, {u"tr", 8.809332}, {u"vi", 4.908523}, {u"yue", 6.435552}, {u"zh", 6.491928},
};

// Error rates are not capped at 100: they divide errors by the length of the reference, and
// inserted words count as errors. Amharic at 150.111773 is thus a valid entry.
constexpr Figure kVirevidTurboFigures[] = {
    {u"af", 33.767442}, {u"am", 150.111773}, {u"ar", 15.720809}, {u"as", 153.212703}, {u"az", 22.559041},
    {u"be", 47.98419}, {u"bg", 14.541677}, {u"bn", 83.518519}, {u"bs", 14.846305}, {u"ca", 5.798687},
    {u"cs", 11.942396}, {u"cy", 36.555057}, {u"da", 13.633704}, {u"de", 4.052244}, {u"el", 13.941019},
    {u"en", 5.492889}, {u"es", 3.616025}, {u"et", 19.08}, {u"fa", 30.926724}, {u"fi", 7.107512}, {u"fr", 5.965846},
    {u"gl", 12.227488}, {u"gu", 75.310345}, {u"ha", 115.721091}, {u"he", 26.513815}, {u"hi", 29.635376},
    {u"hr", 11.489862}, {u"hu", 14.589989}, {u"hy", 45.613456}, {u"id", 6.313574}, {u"is", 19.748306},
    {u"it", 2.582243}, {u"ja", 5.302475}, {u"jw", 51.621519}, {u"ka", 102.881537}, {u"kk", 23.180176},
    {u"km", 99.077289}, {u"kn", 72.065165}, {u"ko", 4.248564}, {u"lb", 90.186667}, {u"ln", 75.560859},
    {u"lo", 114.179803}, {u"lt", 23.283984}, {u"lv", 20.264317}, {u"mi", 48.164964}, {u"mk", 17.461746},
    {u"ml", 107.340946}, {u"mn", 102.025161}, {u"mr", 82.687035}, {u"ms", 9.223151}, {u"mt", 74.352414},
    {u"my", 104.883993}, {u"ne", 88.588791}, {u"nl", 5.689378}, {u"no", 8.993157}, {u"oc", 72.314348},
    {u"pa", 92.050424}, {u"pl", 5.450913}, {u"ps", 90.139731}, {u"pt", 5.442804}, {u"ro", 8.359356},
    {u"ru", 5.127368}, {u"sd", 122.769824}, {u"sk", 9.588093}, {u"sl", 19.147774}, {u"sn", 116.40625},
    {u"so", 119.039948}, {u"sr", 98.400492}, {u"sv", 8.777711}, {u"sw", 30.464072}, {u"ta", 71.278539},
    {u"te", 81.742287}, {u"tg", 103.861714}, {u"th", 13.397548}, {u"tl", 9.723757}, {u"tr", 5.953339},
    {u"uk", 6.332795}, {u"ur", 23.394225}, {u"uz", 118.148285}, {u"vi", 8.099063}, {u"yo", 113.09741},
    {u"yue", 36.750876}, {u"zh", 7.967367},
};

constexpr Figure kVirevidSmallFigures[] = {
    {u"af", 59.875969}, {u"am", 144.038748}, {u"ar", 32.811481}, {u"as", 108.973412}, {u"az", 49.524145},
    {u"be", 75.849802}, {u"bg", 39.678006}, {u"bn", 117.37037}, {u"bs", 39.601046}, {u"ca", 15.508753},
    {u"cs", 38.707411}, {u"cy", 61.92613}, {u"da", 34.142774}, {u"de", 8.673811}, {u"el", 31.635389},
    {u"en", 7.037764}, {u"es", 6.217482}, {u"et", 50.84}, {u"fa", 64.906609}, {u"fi", 25.910931},
    {u"fr", 13.240186}, {u"gl", 31.090047}, {u"gu", 108.910345}, {u"ha", 96.232135}, {u"he", 43.797766},
    {u"hi", 61.26196}, {u"hr", 33.764326}, {u"hu", 40.646077}, {u"hy", 94.360158}, {u"id", 16.310067},
    {u"is", 73.959342}, {u"it", 7.640608}, {u"ja", 11.366632}, {u"jw", 135.787867}, {u"ka", 248.203486},
    {u"kk", 75.219411}, {u"km", 109.418966}, {u"kn", 116.099665}, {u"ko", 7.302691}, {u"lb", 101.493333},
    {u"ln", 107.016706}, {u"lo", 103.138271}, {u"lt", 67.227456}, {u"lv", 53.487518}, {u"mi", 63.185774},
    {u"mk", 37.113711}, {u"ml", 167.156063}, {u"mn", 197.760049}, {u"mr", 109.94908}, {u"ms", 19.715258},
    {u"mt", 95.682763}, {u"my", 126.408657}, {u"ne", 118.838623}, {u"nl", 16.74696}, {u"no", 24.503095},
    {u"oc", 107.02956}, {u"pa", 103.395935}, {u"pl", 15.810502}, {u"ps", 93.488004}, {u"pt", 8.610086},
    {u"ro", 29.449916}, {u"ru", 11.365121}, {u"sd", 106.332599}, {u"sk", 32.433368}, {u"sl", 48.538651},
    {u"sn", 164.111328}, {u"so", 120.68299}, {u"sr", 100.430637}, {u"sv", 21.659676}, {u"sw", 86.788922},
    {u"ta", 79.771689}, {u"te", 103.194192}, {u"tg", 85.509378}, {u"th", 23.521487}, {u"tl", 25.598527},
    {u"tr", 14.239743}, {u"uk", 17.479806}, {u"ur", 38.833235}, {u"uz", 119.549982}, {u"vi", 18.116912},
    {u"yo", 202.40788}, {u"yue", 119.011617}, {u"zh", 20.499913},
};

// The support check accepts any language for this model, so this table alone decides where it has
// a figure. Polish, for example, is missing here and leaves the model out of that ranking.
constexpr Figure kAppleSpeechFigures[] = {
    {u"bn", 102}, {u"de", 6.262559}, {u"en", 8.803335}, {u"es", 5.41103}, {u"fr", 7.607008}, {u"gu", 104.524138},
    {u"hi", 101.499871}, {u"it", 4.386275}, {u"ja", 6.357111}, {u"kn", 103.833253}, {u"ko", 4.309041},
    {u"ml", 102.175095}, {u"mr", 102.232667}, {u"ne", 102.126941}, {u"pa", 101.749421}, {u"pt", 9.348093},
    {u"ta", 113.013699}, {u"te", 101.633394}, {u"ur", 101.689256}, {u"yue", 8.68523}, {u"zh", 7.967367},
};

// Languages written without spaces are measured by characters.
Metric metricOf(QStringView code) {
    // Expects support codes, so "zh" covers both Chinese scripts. The metric depends on the code
    // alone, which means all models share one metric for a given language and their percentages
    // can be compared directly.
    static const QSet<QString> characterLanguages{u"ja"_s, u"km"_s, u"ko"_s, u"lo"_s,
                                                   u"my"_s, u"th"_s, u"yue"_s, u"zh"_s};
    return characterLanguages.contains(code.toString()) ? Metric::cer : Metric::wer;
}

// The array length N is deduced from the argument, so a table can grow without a count to
// maintain. If a code appeared twice, the later figure would replace the earlier one.
template <std::size_t N>
QHash<QString, ASRLanguageBenchmarkResult> figuresOf(const Figure (&figures)[N]) {
    QHash<QString, ASRLanguageBenchmarkResult> byCode;
    for (const Figure& figure : figures)
        byCode.insert(figure.code.toString(), ASRLanguageBenchmarkResult{figure.percentage, metricOf(figure.code)});
    return byCode;
}

// Built on the first call and kept from then on; C++ makes that first initialisation happen once
// even with several threads. A new model needs a row here, otherwise it has no figures.
const QHash<Model, QHash<QString, ASRLanguageBenchmarkResult>>& benchmarkTable() {
    static const QHash<Model, QHash<QString, ASRLanguageBenchmarkResult>> table{
        {Model::parakeet, figuresOf(kParakeetFigures)},
        {Model::senseVoice, figuresOf(kSenseVoiceFigures)},
        {Model::qwen3ASR17B, figuresOf(kQwen3ASR17BFigures)},
        {Model::virevidTurbo, figuresOf(kVirevidTurboFigures)},
        {Model::virevidSmall, figuresOf(kVirevidSmallFigures)},
        {Model::appleSpeech, figuresOf(kAppleSpeechFigures)},
    };
    return table;
}

constexpr QStringView kSeparator = u" \u00b7 ";

// The model cards' detail lines that ship, by key; a key without one shows what
// the translations hold for it. They carry no speed: the speeds published for
// these models were measured on other hardware, and this machine's own
// benchmarks run random-weight models under shared load, which says nothing a
// user could rely on.
struct SpecsText {
    const char* key;
    const char* englishDefault;
};
constexpr SpecsText kSpecsTexts[] = {
    {"model_parakeet_specs", "0.6B parameters \u00b7 25 European languages"},
    {"model_sensevoice_specs", "234M parameters \u00b7 5 languages"},
    {"model_qwen3_specs", "1.7B parameters \u00b7 30 languages"},
    {"model_large_description", "809M parameters \u00b7 the most accurate Virevid model"},
    {"model_small_description", "244M parameters \u00b7 quick and light"},
};

// The key must be a valid C string. A listed key brings its English default along; for another key
// Qt returns the key itself when no translation is found. The comment is passed to Qt as the
// disambiguation, so it is part of the lookup.
QString specsText(const char* key, const char* comment) {
    for (const SpecsText& entry : kSpecsTexts) {
        if (qstrcmp(entry.key, key) == 0)
            return LocalizedText{"ASRLanguageBenchmarkModel", entry.key, comment, entry.englishDefault}.text();
    }
    return QCoreApplication::translate("ASRLanguageBenchmarkModel", key, comment);
}

// An empty filter admits every model. When this returns true, a figure exists for the pair, and
// asrLanguageBenchmarkIsBestForLanguage() relies on that when it reads the percentage without a
// further test.
bool takesPart(Model model, TranscriptionLanguage language, const ASRLanguageBenchmarkFilter& filter) {
    return (!filter || filter(model)) && asrLanguageBenchmarkResult(model, language).has_value();
}

// The first model with the smallest figure among those the test lets in.
std::optional<Model> smallestFigure(TranscriptionLanguage language, const std::function<bool(Model)>& admitted) {
    if (language == TranscriptionLanguage::automatic)
        return std::nullopt;
    std::optional<Model> best;
    // Starting at infinity lets the first figure found win, and best stays empty if no admitted
    // model has one.
    double smallest = std::numeric_limits<double>::infinity();
    for (const Model model : allASRLanguageBenchmarkModels()) {
        if (!admitted(model))
            continue;
        const std::optional<ASRLanguageBenchmarkResult> result = asrLanguageBenchmarkResult(model, language);
        // The strict comparison keeps the earlier model on a tie. For Italian without Parakeet,
        // Qwen3 and Virevid Turbo both stand at 2.582243, and Qwen3 is returned because it is
        // listed first.
        if (result && result->percentage < smallest) {
            smallest = result->percentage;
            best = model;
        }
    }
    return best;
}

} // namespace

QString asrLanguageBenchmarkModelRawText(ASRLanguageBenchmarkModel model) {
    switch (model) {
    case Model::parakeet: return u"parakeet"_s;
    case Model::senseVoice: return u"senseVoice"_s;
    case Model::qwen3ASR17B: return u"qwen3ASR17B"_s;
    case Model::virevidTurbo: return u"virevidTurbo"_s;
    case Model::virevidSmall: return u"virevidSmall"_s;
    case Model::appleSpeech: return u"appleSpeech"_s;
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<ASRLanguageBenchmarkModel> asrLanguageBenchmarkModelFromRaw(QStringView raw) {
    // Searches by means of the function that writes the raw text, so the spellings are kept in one
    // place for both directions.
    return valueFromRawText<ASRLanguageBenchmarkModel>(allASRLanguageBenchmarkModels(),
                                                       raw, asrLanguageBenchmarkModelRawText);
}

const std::vector<ASRLanguageBenchmarkModel>& allASRLanguageBenchmarkModels() {
    // The order matters beyond display, since smallestFigure() resolves equal figures in favour of
    // the earlier entry. A model left out here can't be recommended or found by its raw text.
    static const std::vector<Model> all{Model::parakeet,     Model::senseVoice,   Model::qwen3ASR17B,
                                        Model::virevidTurbo, Model::virevidSmall, Model::appleSpeech};
    return all;
}

// Only the Parakeet and system speech names go through the translations; the others are fixed
// product names, the same in every language.
QString asrLanguageBenchmarkModelDisplayName(ASRLanguageBenchmarkModel model) {
    static constexpr LocalizedText kParakeetName{"ASRLanguageBenchmarkModel", "model_parakeet_name",
                                                 "Built-in Parakeet model name (version-free since 1.6.4)",
                                                 "Parakeet"};
    // This desktop's own recogniser; the key keeps the name it has elsewhere.
    static constexpr LocalizedText kSystemSpeechName{"ASRLanguageBenchmarkModel", "Apple Speech",
                                                     "Name of the desktop's own speech recogniser", "System speech"};
    switch (model) {
    case Model::parakeet: return kParakeetName.text();
    case Model::senseVoice: return u"SenseVoice Small"_s;
    case Model::qwen3ASR17B: return u"Qwen3-ASR 1.7B"_s;
    case Model::virevidTurbo: return u"Virevid Large V3 Turbo"_s;
    case Model::virevidSmall: return u"Virevid Small"_s;
    case Model::appleSpeech: return kSystemSpeechName.text();
    }
    Q_UNREACHABLE();
    return {};
}

QString ASRLanguageBenchmarkResult::metricRawText(Metric metric) {
    return metric == Metric::cer ? u"CER"_s : u"WER"_s;
}

QString ASRLanguageBenchmarkResult::displayText() const {
    // Rounds to one decimal with a point whatever the user's locale: 3.717348 as WER becomes "3.7%
    // WER". Ranking uses the unrounded value, so two models may show the same text and still
    // differ in rank.
    return QString::number(percentage, 'f', 1) + u"% "_s + metricRawText(metric);
}

// The arguments are in the opposite order to asrLanguageBenchmarkResult(), language first and
// model second.
bool asrLanguageBenchmarkSupportsLanguage(TranscriptionLanguage language, ASRLanguageBenchmarkModel model) {
    if (language == TranscriptionLanguage::automatic)
        return true;
    switch (model) {
    case Model::parakeet: return isInParakeetLanguageSet(language);
    case Model::senseVoice: return isInSenseVoiceLanguageSet(language);
    case Model::qwen3ASR17B: return isInQwen3LanguageSet(language);
    case Model::virevidTurbo:
    case Model::virevidSmall: return !isInVirevidExcludedLanguageSet(language);
    // Accepts any language because no set for system speech is kept here; whether there is a
    // figure is left to the table.
    case Model::appleSpeech: return true;
    }
    return false;
}

std::optional<ASRLanguageBenchmarkResult> asrLanguageBenchmarkResult(ASRLanguageBenchmarkModel model,
                                                                     TranscriptionLanguage language) {
    // Automatic is turned away here on its own, since the support check would accept it although
    // no single language's figure could apply.
    if (language == TranscriptionLanguage::automatic || !asrLanguageBenchmarkSupportsLanguage(language, model))
        return std::nullopt;
    // Copies the inner hash, which is cheap because Qt shares the data until it is changed. A
    // model without a row yields an empty hash, and the lookup below then finds nothing.
    const QHash<QString, ASRLanguageBenchmarkResult> figures = benchmarkTable().value(model);
    const auto found = figures.constFind(transcriptionLanguageSupportCode(language));
    if (found == figures.cend())
        return std::nullopt;
    return *found;
}

// Several models can be best at once, unlike in smallestFigure(), which names one. The filter
// narrows both the model asked about and its rivals, so the answer holds among the admitted
// models.
bool asrLanguageBenchmarkIsBestForLanguage(ASRLanguageBenchmarkModel model, TranscriptionLanguage language,
                                           const ASRLanguageBenchmarkFilter& filter) {
    if (!takesPart(model, language, filter))
        return false;
    const double own = asrLanguageBenchmarkResult(model, language)->percentage;
    // A model above 20 percent is not called best even when it leads. For Afrikaans, Virevid Turbo
    // has the lowest figure at 33.767442, and still no model earns the label.
    if (own > 20)
        return false;
    double smallest = own;
    for (const Model other : allASRLanguageBenchmarkModels()) {
        // The check guarantees that a figure exists before it is dereferenced, and it skips rivals
        // the filter shuts out.
        if (takesPart(other, language, filter))
            smallest = std::min(smallest, asrLanguageBenchmarkResult(other, language)->percentage);
    }
    // The small margin lets equal figures pass together. For Italian with Parakeet filtered out,
    // Qwen3 and Virevid Turbo at 2.582243 both count as best.
    return own <= smallest + 0.000001;
}

std::optional<ASRLanguageBenchmarkModel> asrLanguageBenchmarkMostAccurateModel(TranscriptionLanguage language) {
    return smallestFigure(language, [](Model) { return true; });
}

// Finds the best of the other models and does not compare it with the current one, so the answer
// can be less accurate. For English with Qwen3 current at 4.487494, Virevid Turbo is returned at
// 5.492889.
std::optional<ASRLanguageBenchmarkModel> asrLanguageBenchmarkRecommendedAlternative(
    TranscriptionLanguage language, ASRLanguageBenchmarkModel current, const ASRLanguageBenchmarkFilter& filter) {
    return smallestFigure(language, [&](Model model) { return model != current && (!filter || filter(model)); });
}

// Names a model to prefer over Qwen3 when Virevid Turbo is clearly ahead of it, otherwise none.
// German gives none, because Qwen3 leads there with 2.846618 against 4.052244.
std::optional<ASRLanguageBenchmarkModel> asrLanguageBenchmarkQwen3CardRecommendation(TranscriptionLanguage language) {
    const std::optional<ASRLanguageBenchmarkResult> turbo = asrLanguageBenchmarkResult(Model::virevidTurbo, language);
    const std::optional<ASRLanguageBenchmarkResult> qwen = asrLanguageBenchmarkResult(Model::qwen3ASR17B, language);
    // The two presence tests must come first, since the later ones dereference both results. A
    // Turbo figure above 20 is too weak to base advice on, even if Qwen3 is worse.
    if (!turbo || !qwen || turbo->metric != qwen->metric || turbo->percentage > 20)
        return std::nullopt;
    const double gap = qwen->percentage - turbo->percentage;
    // The lead must reach both 1.5 points and a fifth of Turbo's figure. Below a Turbo figure of
    // 7.5 the fixed limit is the stricter one; at 10 the lead must be 2 points.
    if (gap < 1.5 || gap < 0.2 * turbo->percentage)
        return std::nullopt;
    const std::optional<Model> mostAccurate = asrLanguageBenchmarkMostAccurateModel(language);
    // Turbo's lead opens the recommendation, but another model may receive it. For Czech, Turbo
    // leads Qwen3 by 11.942396 to 24.587285, yet Parakeet has the lowest figure at 10.85353 and is
    // returned.
    if (mostAccurate && *mostAccurate != Model::qwen3ASR17B &&
        asrLanguageBenchmarkIsBestForLanguage(*mostAccurate, language))
        return mostAccurate;
    return Model::virevidTurbo;
}

QString asrLanguageBenchmarkModelCardSpecsText(const char* localizationKey) {
    return specsText(localizationKey, "Model card specs");
}

QString asrLanguageBenchmarkCaption() {
    // The lambda runs once, on the first call, and later calls return the stored text. It is
    // assembled from fixed English parts without the translations, and the revision is cut to its
    // first eight characters.
    static const QString caption = [] {
        const QString harness = u"murmur-asr-bench"_s;
        const QString revision = u"3f1c9a7e52b04d6e8a1f0c2d9b7e6a5f4c3b2a10"_s;
        return harness + u' ' + revision.left(8) + u" \u00b7 FLEURS Clean30 \u00b7 "_s + u"macOS 27.0 (26A5421a)"_s +
               kSeparator.toString() +
               u"One value per language: corpus-micro FLEURS Clean30 with publisher human reference text. Mild and "
               "Daily are excluded."_s;
    }();
    return caption;
}
